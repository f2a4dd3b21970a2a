#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "ui/editor/EditorTestSupport.h"

// Baking a Section's octave shift from the Section menu: one undo step of its
// own, named for the bake, or an error and no step at all.

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// "Verse", 4 bars on the 1/16 grid, shifted by offset octaves, with one note
// that may follow the scale.
Project bakeCommandSong(int offset, const NoteEvent& note)
{
    return aProject()
        .pitchSource(PitchSource::scale)
        .sections({aSection("Verse").patterns({aPattern("Pattern 1")
                                                   .category("Custom")
                                                   .length(16.0)
                                                   .quantized(Quantization::sixteenth)
                                                   .registerOffset(offset)
                                                   .notes({note})}),
                   aSection("Chorus").patterns({aPattern("Pattern 1").category("Custom").length(16.0)})});
}

class OctaveBakeCommandTest : public EditorTest
{
protected:
    void open(const Project& song)
    {
        editor = openEditorOn(song);
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};
} // namespace

TEST_F(OctaveBakeCommandTest, ARefusedBakeIsAnErrorWithoutAnUndoStep)
{
    const struct
    {
        const char* name;
        Project song;
        juce::String status;
    } cases[] = {
        {"no offsets", bakeCommandSong(0, aNote("n").at(0.0).fixed(60)),
         "ERROR - This Section plays at its written octave"},
        {"chord step out of range", bakeCommandSong(3, aNote("n").at(0.0).chordTone(0).octave(2)),
         "ERROR - A note in Verse would leave the octave range -4 to 4. Move it toward the middle, then bake the "
         "octave again."},
    };
    for (const auto& c : cases)
    {
        open(c.song);
        const auto snapshot = processor->getProjectSnapshot();
        editor->trace().lastUndoStepName.clear();
        editor->bakeOctave(0);
        EXPECT_EQ(editor->statusText, c.status) << c.name;
        EXPECT_EQ(processor->getProjectSnapshot(), snapshot) << c.name;
        EXPECT_EQ(undoSteps(), 0) << c.name;
        EXPECT_TRUE(editor->trace().lastUndoStepName.isEmpty()) << c.name;
    }
}

TEST_F(OctaveBakeCommandTest, ABakeIsAStepOfItsOwnUnderItsName)
{
    open(bakeCommandSong(3, aNote("n").at(0.0).fixed(60).octave(2)));
    // An earlier change still open for joining.
    editor->sequenceStrip.onRepeatsChanged(1, 2);
    ASSERT_EQ(undoSteps(), 1);

    editor->bakeOctave(0);
    const auto song = processor->getProject();
    const auto& pattern = song.sections[0].sequence[0];
    EXPECT_EQ(pattern.modifiers.registerOffset, 0);
    EXPECT_EQ(pattern.notes[0].target.fixedMidiNote, 120);
    EXPECT_EQ(pattern.notes[0].octave, 0);
    EXPECT_EQ(editor->statusText, "Baked the octave into the notes of Verse; it sounds the same. Undo restores it.");
    EXPECT_EQ(undoSteps(), 2);
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Bake octave into notes");

    // A command that begins no step of its own still makes a new one.
    editor->addSection();
    EXPECT_EQ(undoSteps(), 3);
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(processor->getProject().sections.size(), 2u);
    EXPECT_EQ(processor->getProject().sections[0].sequence[0].modifiers.registerOffset, 0);
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(processor->getProject().sections[0].sequence[0].modifiers.registerOffset, 3);
    EXPECT_EQ(processor->getProject().sections[1].repeatCount, 2);
}

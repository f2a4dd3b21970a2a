/*
 * Drives the editor's drag callbacks directly, with no window and no real drag, and reads the
 * results from its members. The fixture opens an editor on three Sections with the third active
 * and writes a small MIDI file to disk. Each test turns a strip tile into editor coordinates,
 * passes that point to the enter, move or drop callback, and checks the outline index, the status
 * text or the import dialog right after the call. No messages are pumped in between, so these
 * effects have to be synchronous.
 */
#include "engine/DunvaneAudioProcessor.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/ui/Theme.h"
#include "kit/ui/WelcomeDialog.h"
#include "support/MidiFileFixtures.h"
#include "support/TemporaryFolders.h"
#include "support/UiTestSupport.h"
#include "ui/dialogs/MidiImportDialog.h"
#include "ui/editor/EditorTestSupport.h"

// A MIDI file dragged over the editor: which drags it takes, the Section a
// drop goes to, the outline and the status while dragging.

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Each Section holds a single Pattern, so Pattern index 1 exists in none of them, and the active
// Section is neither the first nor the one the tile tests aim at. A drop that falls back to the
// active Section therefore gives index 2, while one on the middle tile gives 1.
class FileDragAndDropTest : public EditorTest
{
protected:
    FileDragAndDropTest()
    {
        startWith(aProject()
                      .pitchSource(PitchSource::written)
                      .sections({aSection("Intro").patterns({makePattern("Main", "Melody", 4.0)}),
                                 aSection("Verse").patterns({makePattern("Main", "Melody", 4.0)}),
                                 aSection("Outro").patterns({makePattern("Main", "Melody", 4.0)})})
                      .activeSection(2));
        editor = openEditor();
        // The size comes before any call to tileCentre, which reads the strip's laid-out bounds.
        editor->setSize(1360, 820);
        editor->welcomeDialog->setVisible(false);
        file = folder.get().getChildFile("x.mid");
        const auto on = juce::MidiMessage::noteOn(1, 60, (juce::uint8)100);
        const auto off = juce::MidiMessage::noteOff(1, 60).withTimeStamp(480);
        EXPECT_TRUE(writeMidiFixture(file, {{on, off}}, 480));
    }

    ~FileDragAndDropTest() override
    {
        // A test can end with the import dialog still open. Its modal state ends here while the
        // editor that owns it is alive; the editor then goes before the base class does, since it
        // refers to the processor and its clock reads a base member.
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState(0);
        editor.reset();
    }

    // The centre of strip tile index, or of the "+", in editor coordinates.
    juce::Point<int> tileCentre(int index) const
    {
        auto& strip = editor->sequenceStrip;
        // A negative index means the "+": a strip one pixel wide starting 20 pixels right of the
        // last tile, so if that tile ends at x = 300 the centre is x = 320 at half the strip's
        // height.
        const auto bounds = index >= 0 ? strip.getTileBounds(index)
                                       : juce::Rectangle<int>(strip.getTileBounds(strip.tileCount - 1).getRight() + 20,
                                                              0, 1, strip.getHeight());
        return editor->getLocalPoint(&strip, bounds.getCentre());
    }

    // Null when no import dialog is open. The editor keeps ownership, so the pointer must not
    // outlive it.
    MidiImportDialog* dialog()
    {
        return dynamic_cast<MidiImportDialog*>(editor->midiImportDialog.get());
    }

    // Declaration order matters: temporary has to exist before tmpdir takes its path, and in
    // reverse TMPDIR is restored before the folder object goes. Both are ready before the
    // constructor body opens the editor.
    TemporaryFolder folder, temporary;
    ScopedEnvironment tmpdir{"TMPDIR", temporary.get().getFullPathName().toRawUTF8()};
    juce::File file;
    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

TEST_F(FileDragAndDropTest, TakesExactlyOneMidiFile)
{
    struct Case
    {
        juce::StringArray files;
        bool interested;
    };
    // Nothing is created at these paths, so the answer has to come from the count and the
    // extension, whose case does not matter.
    const Case cases[] = {
        {{"/a/x.mid"}, true}, {{"/a/x.MIDI"}, true}, {{"/a/x.wav"}, false}, {{"/a/x.mid", "/a/y.mid"}, false},
        {{}, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(editor->isInterestedInFileDrag(c.files), c.interested) << c.files.joinIntoString(",");
        // A refused drop changes nothing and opens nothing.
        if (!c.interested)
        {
            // The middle tile is a valid target, so only the file list can be the reason for
            // refusing.
            const auto centre = tileCentre(1);
            editor->filesDropped(c.files, centre.x, centre.y);
            EXPECT_EQ(editor->midiImportDialog, nullptr);
        }
    }
}

TEST_F(FileDragAndDropTest, ATileTakesTheDropElseTheActiveSection)
{
    const auto outside = editor->getLocalBounds().getCentre();
    struct Case
    {
        const char* what;
        juce::Point<int> point;
        int section;
        bool outlined;
    };
    // The last two cases share Section 2 but differ in the outline: over the "+" the active tile
    // is outlined, outside the strip none is. No exit is sent between cases, so the third enter
    // must itself clear the outline left by the second.
    const Case cases[] = {
        {"tile 2", tileCentre(1), 1, true},
        {"the add button", tileCentre(-1), 2, true},
        {"outside the strip", outside, 2, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(editor->dropTargetSection(c.point.x, c.point.y), c.section) << c.what;
        editor->fileDragEnter({file.getFullPathName()}, c.point.x, c.point.y);
        EXPECT_EQ(editor->sequenceStrip.dropTargetIndex, c.outlined ? c.section : -1) << c.what;
        const auto name = juce::String(c.section == 1 ? "Verse" : "Outro");
        EXPECT_EQ(editor->statusText, "Drop MIDI to import a progression or notes into " + name
                                          + ". Your music stays unchanged until you choose and apply.")
            << c.what;
    }
    editor->fileDragExit({file.getFullPathName()});
    EXPECT_EQ(editor->sequenceStrip.dropTargetIndex, -1);

    // The outlined tile, rendered.
    const auto centre = tileCentre(1);
    editor->fileDragMove({file.getFullPathName()}, centre.x, centre.y);
    const auto image = render(editor->sequenceStrip);
    saveRendering(image, "midi-import", "catppuccin-mocha-strip-drop-outline");
    namespace theme = tavrel::theme;
    // The expected colour is looked up in the current theme state, and each channel may differ by
    // 2.
    const auto outline = theme::state().colours[(size_t)theme::familyAccentRole(theme::index(theme::Role::lavender))];
    const auto pixel = image.getPixelAt(SequenceStrip::tilePitch + 62, 1);
    EXPECT_NEAR(pixel.getRed(), outline.getRed(), 2);
    EXPECT_NEAR(pixel.getGreen(), outline.getGreen(), 2);
    EXPECT_NEAR(pixel.getBlue(), outline.getBlue(), 2);
}

TEST_F(FileDragAndDropTest, ADropOnATileImportsAtItsFirstPatternElsewhereAtTheShownOne)
{
    // The editor shows Pattern 1, which the one-Pattern Sections do not have:
    // a drop outside the strip asks for it and opens nothing.
    editor->shownPatternIndex = 1;
    const auto outside = editor->getLocalBounds().getCentre();
    editor->filesDropped({file.getFullPathName()}, outside.x, outside.y);
    EXPECT_EQ(dialog(), nullptr);

    // The shown Pattern index is still 1 here, so the dialog can open only because a drop on a
    // tile does not use it.
    const auto centre = tileCentre(1);
    // The move sets the outline first, which gives the drop something to clear.
    editor->fileDragMove({file.getFullPathName()}, centre.x, centre.y);
    editor->filesDropped({file.getFullPathName()}, centre.x, centre.y);
    EXPECT_EQ(editor->sequenceStrip.dropTargetIndex, -1);
    // Fatal on failure, because the next line dereferences the dialog.
    ASSERT_NE(dialog(), nullptr);
    // The title joins the file name without its extension, a right arrow and the Section's name.
    // The arrow is outside ASCII, hence fromUTF8.
    EXPECT_EQ(dialog()->target.getText(), juce::String::fromUTF8("x \xe2\x86\x92 Verse"));
}

TEST_F(FileDragAndDropTest, ADropOnAChangedSongOnlyRefreshesTheView)
{
    auto changed = processor->getProject();
    changed.sections[0].name = "Changed";
    // The song is replaced behind the open editor, whose view still shows the old one when the
    // drop arrives. The same drop would otherwise open the dialog; here it yields an ordinary
    // status message, not an error.
    ASSERT_TRUE(processor->replaceProject(changed, true, false).wasOk());
    const auto centre = tileCentre(1);
    editor->filesDropped({file.getFullPathName()}, centre.x, centre.y);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(editor->statusText, "The song changed; drop the MIDI file again into the refreshed view.");
    EXPECT_FALSE(editor->statusIsError);
}
} // namespace

/*
 * Sends key presses to the canvas and checks what they do to the selected notes. Two results
 * matter for each key: whether keyPressed claims it, and whether an edit was reported. A key that
 * is understood but blocked by a limit still returns true without reporting an edit, while a
 * canvas that may not be edited returns false. Every test loads its notes through showFocused(),
 * which clears the callback counts after selecting.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "support/SongBuilders.h"
#include "ui/timeline/CanvasTestSupport.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using Dunvane::test::fixedNote;

namespace
{
constexpr std::uint16_t cMajorKeysScale = 0xab5;

juce::KeyPress arrowKey(int code, int mods = 0)
{
    return juce::KeyPress(code, juce::ModifierKeys(mods), 0);
}

class CanvasKeysTest : public Dunvane::test::EditingCanvasFixture
{
protected:
    void showFocused(std::vector<NoteEvent> notes, std::vector<juce::String> selected)
    {
        show(std::move(notes));
        canvas.setSelectedNoteIds(selected);
        calls.clear();
    }
};

TEST_F(CanvasKeysTest, UpOnAFixedNoteAtTheTopChangesNothing)
{
    // 127 is the highest MIDI note. The key is still consumed, but no edit begins, so no empty
    // undo step arises.
    showFocused({fixedNote("a", 1.0, 1.0, 127)}, {"a"});
    EXPECT_TRUE(canvas.keyPressed(arrowKey(juce::KeyPress::upKey)));
    EXPECT_EQ(note(0).target.fixedMidiNote, 127);
    EXPECT_EQ(calls.editBegins, 0);
    EXPECT_EQ(calls.notesEdited, 0);
}

TEST_F(CanvasKeysTest, ArrowsMoveByScaleStepsSemitonesOrOctaves)
{
    struct Case
    {
        const char* what;
        bool stayInScale;
        int key, mods, from, to;
    };
    // From 62, a scale step skips 63 and lands on 64, while a semitone step stops at 63. Shift
    // moves 12 semitones with either setting. From 120 that would be 132, above 127, so the note
    // stays put and is not moved part of the way.
    const Case cases[] = {
        {"up in scale", true, juce::KeyPress::upKey, 0, 62, 64},
        {"up off scale", false, juce::KeyPress::upKey, 0, 62, 63},
        {"down in scale", true, juce::KeyPress::downKey, 0, 62, 60},
        {"shift up", true, juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 62, 74},
        {"shift down", false, juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 62, 50},
        {"shift up past the top", false, juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 120, 120},
    };
    for (const auto& c : cases)
    {
        showFocused({fixedNote("a", 1.0, 1.0, c.from)}, {"a"});
        canvas.setPitchContext(2, 7, 0, cMajorKeysScale);
        canvas.stayInScale = c.stayInScale;
        EXPECT_TRUE(canvas.keyPressed(arrowKey(c.key, c.mods))) << c.what;
        EXPECT_EQ(note(0).target.fixedMidiNote, c.to) << c.what;
        // The counts start from zero in each round, so this expects one report per real change and
        // none for the blocked octave.
        EXPECT_EQ(calls.notesEdited, c.from != c.to ? 1 : 0) << c.what;
    }
}

TEST_F(CanvasKeysTest, AdaptiveNotesMoveTheirStepOrOctaveWithinTheirLimits)
{
    // An adaptive note has no fixed pitch to raise: plain arrows change its index and shift
    // changes its octave. It starts one below both limits, so the first press of each kind works
    // and the second is blocked.
    showFocused({test::aNote("s").at(1.0).lasting(1.0).chordTone(31).octave(3)}, {"s"});
    EXPECT_TRUE(canvas.keyPressed(arrowKey(juce::KeyPress::upKey)));
    EXPECT_EQ(note(0).target.index, 32);
    EXPECT_TRUE(canvas.keyPressed(arrowKey(juce::KeyPress::upKey)));
    EXPECT_EQ(note(0).target.index, 32) << "no step past 32";
    EXPECT_TRUE(canvas.keyPressed(arrowKey(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ(note(0).octave, 4);
    EXPECT_TRUE(canvas.keyPressed(arrowKey(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ(note(0).octave, 4) << "no octave past 4";
}

TEST_F(CanvasKeysTest, LeftAndRightMoveTheGroupByGridStepsInsideTheSection)
{
    showFocused({fixedNote("a", 0.25, 0.5, 60), fixedNote("b", 7.0, 0.75, 62)}, {"a", "b"});
    // A step is 0.25. Note b then covers 7.25 to 8.0 and touches the end, so the next press moves
    // neither note, which keeps the distance between them.
    EXPECT_TRUE(canvas.keyPressed(arrowKey(juce::KeyPress::rightKey)));
    EXPECT_DOUBLE_EQ(note(0).startBeat, 0.5);
    EXPECT_DOUBLE_EQ(note(1).startBeat, 7.25) << "the later note reached the end";
    EXPECT_TRUE(canvas.keyPressed(arrowKey(juce::KeyPress::rightKey)));
    EXPECT_DOUBLE_EQ(note(1).startBeat, 7.25);
    EXPECT_EQ(calls.notesEdited, 1);
    for (int i = 0; i < 4; ++i)
        canvas.keyPressed(arrowKey(juce::KeyPress::leftKey));
    // Two of the four presses take a from 0.5 to 0 and b from 7.25 to 6.75; the other two are
    // blocked by a at the start of the Section.
    EXPECT_DOUBLE_EQ(note(0).startBeat, 0.0);
    EXPECT_DOUBLE_EQ(note(1).startBeat, 6.75);
}

TEST_F(CanvasKeysTest, SelectAllEscapeAndDelete)
{
    showFocused({fixedNote("a", 0.0, 0.5, 60), fixedNote("b", 2.0, 0.5, 62), fixedNote("c", 4.0, 0.5, 64)}, {"b"});
    EXPECT_TRUE(canvas.keyPressed(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(canvas.getSelectedNoteIds(), (std::vector<juce::String>{"a", "b", "c"}));
    EXPECT_EQ(canvas.focusedNoteIndex, 2);

    // Escape clears the focus along with the selection. Otherwise the focused note would stand in
    // for the selection and the Delete key below would remove it.
    EXPECT_TRUE(canvas.keyPressed(arrowKey(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(canvas.getSelectedNoteIds().empty());
    EXPECT_FALSE(canvas.keyPressed(arrowKey(juce::KeyPress::deleteKey))) << "no focused note";

    canvas.setSelectedNoteIds({"a", "c"});
    calls.clear();
    // Backspace works like Delete, and removing both notes counts as one edit.
    EXPECT_TRUE(canvas.keyPressed(arrowKey(juce::KeyPress::backspaceKey)));
    ASSERT_EQ(canvas.shownNotes().size(), 1u);
    EXPECT_EQ(note(0).id, "b");
    EXPECT_EQ(canvas.focusedNoteIndex, -1);
    EXPECT_EQ(calls.editBegins, 1);
    EXPECT_EQ(calls.notesEdited, 1);
}

TEST_F(CanvasKeysTest, AReadOnlyOrRefusingCanvasLeavesTheKeysAlone)
{
    showFocused({fixedNote("a", 1.0, 1.0, 60)}, {"a"});
    // The callback and the editable flag are tested one at a time, since either alone must block
    // edits. Returning false leaves the key to the parent components.
    canvas.canEdit = [] { return false; };
    EXPECT_FALSE(canvas.keyPressed(arrowKey(juce::KeyPress::upKey)));
    EXPECT_FALSE(canvas.keyPressed(arrowKey(juce::KeyPress::deleteKey)));
    canvas.canEdit = nullptr;
    canvas.editable = false;
    EXPECT_FALSE(canvas.keyPressed(arrowKey(juce::KeyPress::upKey)));
    EXPECT_FALSE(canvas.keyPressed(arrowKey(juce::KeyPress::leftKey, juce::ModifierKeys::altModifier)));
    EXPECT_EQ(note(0).target.fixedMidiNote, 60);
    EXPECT_EQ(canvas.shownNotes().size(), 1u);
    EXPECT_EQ(calls.editBegins, 0);
}
} // namespace

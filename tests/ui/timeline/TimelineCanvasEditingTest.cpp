/*
 * Calls the canvas's editing methods directly, without pointer or key events, and checks the
 * resulting notes, selection and focus. The fixture counts the callbacks, so the tests can also
 * tell whether an edit was begun and reported, or refused with a message and no edit. Most
 * expected values come from a few rules: starts stay inside the Section, lengths are cut at its
 * end, and a view holds at most 2048 events. Copying sets the clip length and the paste position
 * that later pastes use and advance.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "support/SongBuilders.h"
#include "ui/timeline/CanvasTestSupport.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using Dunvane::test::fixedNote;

namespace
{
const juce::String noRoom = "No room left in this Section. Lengthen it, or select notes earlier and copy again.";
const juce::String eventLimit = "This Section view has reached its event limit";

class CanvasEditingTest : public Dunvane::test::EditingCanvasFixture
{
protected:
    // Selecting notes can itself trigger callbacks, so the counters are cleared last and the tests
    // count their own actions alone.
    void showSelected(std::vector<NoteEvent> notes, std::vector<juce::String> selected, double lengthBeats = 8.0)
    {
        show(std::move(notes), lengthBeats);
        canvas.setSelectedNoteIds(selected);
        calls.clear();
    }

    // Starts come in list order, not in time order, so the tests also see where new notes were
    // inserted.
    std::vector<double> starts() const
    {
        std::vector<double> result;
        for (const auto& n : canvas.shownNotes())
            result.push_back(n.startBeat);
        return result;
    }
};

TEST_F(CanvasEditingTest, GridHelpersKeepStartsInsideTheSection)
{
    show({}, 8.0, Quantization::quarter);
    EXPECT_DOUBLE_EQ(canvas.snapToGrid(2.4), 2.0);
    EXPECT_DOUBLE_EQ(canvas.snapToGrid(2.6), 3.0);
    EXPECT_DOUBLE_EQ(canvas.snapToGrid(-3.0), 0.0);
    // The last start leaves room for one grid step: 8 - 1 = 7 on the 1/4 grid, and 8 - 1/3 = 23/3
    // with the triplet step set below.
    EXPECT_DOUBLE_EQ(canvas.lastStart(), 7.0);
    EXPECT_DOUBLE_EQ(canvas.clampStart(9.0), 7.0);
    canvas.ownSnapBeats = 1.0 / 3.0;
    EXPECT_NEAR(canvas.lastStart(), 23.0 / 3.0, 1e-9);
    EXPECT_NEAR(canvas.chosenLengthBeats(), 1.0 / 3.0, 1e-9) << "two thirds of 1/8";
}

TEST_F(CanvasEditingTest, CopyRoundsTheClipUpToOneTwoOrWholeBars)
{
    struct Case
    {
        double span, clip;
    };
    for (const auto& c : {Case{0.5, 1.0}, Case{1.0, 1.0}, Case{1.5, 2.0}, Case{2.5, 4.0}, Case{4.0, 4.0},
                          Case{5.0, 8.0}})
    {
        // Note b is placed so that the pair ends exactly span beats after 1.0. A span of 2.5 is
        // rounded up to 4, and 5.0 to two whole bars of 4, so the paste position becomes 1 + 8 =
        // 9.
        showSelected({fixedNote("a", 1.0, 0.25, 60), fixedNote("b", 1.0 + c.span - 0.25, 0.25, 62)}, {"a", "b"}, 16.0);
        ASSERT_TRUE(canvas.copySelectedNotes());
        EXPECT_DOUBLE_EQ(canvas.copiedLengthBeats, c.clip) << c.span;
        EXPECT_DOUBLE_EQ(canvas.pasteBeat, 1.0 + c.clip) << c.span;
    }
}

TEST_F(CanvasEditingTest, RepeatedPastesContinueOneClipLengthApart)
{
    // The notes run from 0.5 to 2.0, a span of 1.5 that makes a 2-beat clip. Pastes therefore
    // begin at 2.5 and 4.5. Although b is first in the list, the copies are added in time order, a
    // before b.
    showSelected({fixedNote("b", 1.5, 0.5, 62), fixedNote("a", 0.5, 1.0, 60)}, {"a", "b"});
    ASSERT_TRUE(canvas.copySelectedNotes());
    EXPECT_DOUBLE_EQ(canvas.copiedLengthBeats, 2.0);
    EXPECT_DOUBLE_EQ(canvas.pasteBeat, 2.5);

    canvas.pasteNotes();
    canvas.pasteNotes();
    EXPECT_EQ(starts(), (std::vector<double>{1.5, 0.5, 2.5, 3.5, 4.5, 5.5}));
    EXPECT_EQ(note(2).id, "note-user-3");
    EXPECT_EQ(note(5).id, "note-user-6");
    EXPECT_EQ(canvas.getSelectedNoteIds(), (std::vector<juce::String>{"note-user-5", "note-user-6"}));
    EXPECT_EQ(canvas.focusedNoteIndex, 5);
    EXPECT_EQ(calls.editBegins, 2);
    EXPECT_EQ(calls.notesEdited, 2);
}

TEST_F(CanvasEditingTest, APasteKeepsOnlyWhatFitsAndSaysSoWhenNothingFits)
{
    // The span of 3 beats becomes a 4-beat clip, which puts the paste position at 4 + 4 = 8,
    // exactly the end of the Section.
    showSelected({fixedNote("a", 4.0, 2.0, 60), fixedNote("b", 6.0, 1.0, 62)}, {"a", "b"});
    ASSERT_TRUE(canvas.copySelectedNotes());
    EXPECT_DOUBLE_EQ(canvas.pasteBeat, 8.0);
    canvas.pasteNotes();
    EXPECT_EQ(canvas.shownNotes().size(), 2u);
    EXPECT_EQ(calls.messages, juce::StringArray(noRoom));
    EXPECT_EQ(calls.editBegins, 0);

    // Placed earlier, the part past the end is cut off.
    canvas.pasteBeat = 6.5;
    // The copy of a starts at 6.5 and is cut from 2 beats to 1.5. The copy of b would start at 8.5
    // and is left out, so one note is added.
    canvas.pasteNotes();
    ASSERT_EQ(canvas.shownNotes().size(), 3u);
    EXPECT_DOUBLE_EQ(note(2).startBeat, 6.5);
    EXPECT_DOUBLE_EQ(note(2).durationBeats, 1.5);
    EXPECT_EQ(calls.editBegins, 1);
}

TEST_F(CanvasEditingTest, PasteAndDuplicateRefuseBeyondTheEventLimit)
{
    std::vector<NoteEvent> notes;
    // With 2047 notes, adding two would make 2049, so the whole edit is refused and not half done;
    // a single note still reaches 2048.
    for (int i = 0; i < 2047; ++i)
        notes.push_back(fixedNote("n" + juce::String(i), 0.0, 0.25, 60));
    showSelected(notes, {"n0", "n1"});
    ASSERT_TRUE(canvas.copySelectedNotes());
    canvas.pasteNotes();
    canvas.duplicateSelectedNotes();
    EXPECT_EQ(canvas.shownNotes().size(), 2047u);
    EXPECT_EQ(calls.messages, juce::StringArray(eventLimit, eventLimit));
    EXPECT_EQ(calls.editBegins, 0);

    canvas.setSelectedNoteIds({"n0"});
    canvas.duplicateSelectedNotes();
    EXPECT_EQ(canvas.shownNotes().size(), 2048u) << "one more fits";
}

TEST_F(CanvasEditingTest, DuplicatesGoOneStepLaterOrEarlierAtTheEnd)
{
    showSelected({fixedNote("a", 1.0, 0.5, 60), fixedNote("b", 7.75, 0.25, 62), fixedNote("c", 3.0, 0.5, 64)},
                 {"a", "b"});
    canvas.duplicateSelectedNotes();
    // One step is 0.25 here. The copy of a goes to 1.25, but the copy of b would start at 8.0, the
    // Section's end, so it goes back to 7.5.
    EXPECT_EQ(starts(), (std::vector<double>{1.0, 7.75, 3.0, 1.25, 7.5}));
    EXPECT_EQ(canvas.getSelectedNoteIds(), (std::vector<juce::String>{"note-user-4", "note-user-5"}));
    EXPECT_EQ(canvas.focusedNoteIndex, 4);
    EXPECT_EQ(calls.editBegins, 1);
    EXPECT_EQ(calls.notesEdited, 1);
}

TEST_F(CanvasEditingTest, NewIdsSkipEveryIdInUse)
{
    show({fixedNote("note-user-2", 0.0, 0.5, 60)});
    auto pattern = canvas.shown;
    // Ids must be unique across notes, progression and pedal together; with 2, 3 and 4 each taken
    // in a different list, the next free one is 5.
    pattern.progression.push_back(fixedNote("note-user-3", 0.0, 4.0, 48));
    pattern.pedal.push_back(Dunvane::test::makePedal("note-user-4", 0.0));
    canvas.setPerformance(pattern, true);
    EXPECT_EQ(canvas.newNoteId(), "note-user-5");
}

TEST_F(CanvasEditingTest, VelocityGoesToTheSelectionOrToTheNextDrawnNotes)
{
    showSelected({fixedNote("a", 0.0, 0.5, 60), fixedNote("b", 2.0, 0.5, 62)}, {"b"});
    // The result tells the caller whether notes were changed: true with a selection, false when
    // the value was stored for new notes.
    EXPECT_TRUE(canvas.chooseVelocity(127));
    EXPECT_EQ(note(1).velocity, 127);
    EXPECT_NE(note(0).velocity, 127);
    EXPECT_EQ(canvas.velocityLevel, 100) << "the level for new notes stays";
    EXPECT_EQ(calls.notesEdited, 1);
    EXPECT_EQ(calls.selectionChanges, 1);

    canvas.setSelectedNoteIds({});
    calls.clear();
    EXPECT_FALSE(canvas.chooseVelocity(70));
    EXPECT_EQ(canvas.velocityLevel, 70);
    EXPECT_EQ(calls.editBegins + calls.notesEdited, 0);
}

TEST_F(CanvasEditingTest, LengthChoicesStopAtTheSectionEndAndRefuseUnknownIndices)
{
    showSelected({fixedNote("a", 0.0, 0.5, 60), fixedNote("b", 7.0, 0.5, 62)}, {"a", "b"});
    EXPECT_FALSE(canvas.chooseLength(5));
    EXPECT_EQ(canvas.lengthChoice, 1);
    EXPECT_EQ(calls.editBegins, 0);

    // Choice 3 asks for 2 beats. Note b starts at 7.0 in an 8-beat Section, so it gets just the
    // one beat that is left.
    EXPECT_TRUE(canvas.chooseLength(3));
    EXPECT_EQ(canvas.lengthChoice, 3);
    EXPECT_DOUBLE_EQ(note(0).durationBeats, 2.0);
    EXPECT_DOUBLE_EQ(note(1).durationBeats, 1.0);
    EXPECT_EQ(calls.notesEdited, 1);
}

TEST_F(CanvasEditingTest, TheFocusedNoteStandsInForAnEmptySelectionExceptWhenCopying)
{
    showSelected({fixedNote("a", 0.0, 0.5, 60), fixedNote("b", 2.0, 0.5, 62)}, {});
    canvas.focusedNoteIndex = 1;
    EXPECT_EQ(canvas.getSelectedNoteIds(), std::vector<juce::String>{"b"});
    // Copying needs a real selection, while deleting in the next step accepts the focused note in
    // its place.
    EXPECT_FALSE(canvas.copySelectedNotes());
    canvas.deleteSelectedNotes();
    ASSERT_EQ(canvas.shownNotes().size(), 1u);
    EXPECT_EQ(note(0).id, "a");
}

TEST_F(CanvasEditingTest, KnobEditsNeedAFocusAndMayRebuildTheRows)
{
    showSelected({fixedNote("a", 0.0, 0.5, 60)}, {});
    const auto raise = [](NoteEvent& n) { n.target.fixedMidiNote = 72; };
    canvas.editSelectedNotes(raise);
    EXPECT_EQ(note(0).target.fixedMidiNote, 60) << "no focus";

    canvas.setSelectedNoteIds({"a"});
    canvas.canEdit = [] { return false; };
    canvas.editSelectedNotes(raise);
    EXPECT_EQ(note(0).target.fixedMidiNote, 60) << "refused";

    // An unset canEdit permits the edit, so the same call that was refused above now goes through.
    canvas.canEdit = nullptr;
    const auto before = canvas.generation;
    canvas.editSelectedNotes(raise);
    EXPECT_EQ(note(0).target.fixedMidiNote, 72);
    // The pitch change rebuilds the rows, which raises the generation by one. No edit callback
    // fires, because this method leaves beginning and committing the edit to its caller.
    EXPECT_EQ(canvas.generation, before + 1);
    ASSERT_EQ(canvas.lanes.size(), 1u);
    EXPECT_EQ(canvas.lanes[0].key.value, 72) << "the rows follow the pitch";
    EXPECT_EQ(calls.editBegins + calls.notesEdited, 0) << "the caller commits";
}
} // namespace

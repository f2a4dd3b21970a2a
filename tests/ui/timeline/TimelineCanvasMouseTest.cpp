/*
 * Drives the timeline canvas with synthetic mouse events and checks drawing, moving, resizing,
 * copying, selecting and the cursor. A test loads notes with show, turns beats and pitches into
 * points with at or centreOf, and sends a press, drags and a release through the fixture. It then
 * reads the notes, the selection and the counters in calls. A gesture that changes notes must
 * begin one edit and hand it over once, at the release; a refused or empty gesture must do
 * neither.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "support/SongBuilders.h"
#include "ui/timeline/CanvasTestSupport.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using Dunvane::test::fixedNote;

namespace
{
// A real press carries the mouse button as well as the key, so both flags are set.
const auto alt = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
const auto shift = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// Adds nothing to the fixture; TEST_F takes the suite's name from this class.
class CanvasMouseTest : public Dunvane::test::EditingCanvasFixture
{
};

//==============================================================================
// Drawing

TEST_F(CanvasMouseTest, ADoubleClickDrawsOneSelectedNoteSnappedDownToTheGrid)
{
    show({fixedNote("a", 0.0, 1.0, 60), fixedNote("b", 4.0, 1.0, 64)});

    // The first click of the pair starts a marquee and draws nothing.
    const auto point = at(3.2, 64);
    press(point);
    EXPECT_EQ(canvas.dragMode, Canvas::marqueeDrag);
    release(point);
    ASSERT_EQ(canvas.shownNotes().size(), 2u);

    // The last argument is the click count. Drawing already happens at this second press, not at
    // the release, so the button can stay down to size the new note.
    press(point, juce::ModifierKeys::leftButtonModifier, 2);
    ASSERT_EQ(canvas.shownNotes().size(), 3u);
    EXPECT_EQ(calls.editBegins, 1);
    EXPECT_EQ(calls.notesEdited, 0) << "the edit is handed over at the release";
    release(point);
    EXPECT_EQ(calls.editBegins, 1);
    EXPECT_EQ(calls.notesEdited, 1);

    const auto& drawn = note(2);
    EXPECT_EQ(drawn.id, "note-user-3");
    // The press at beat 3.2 snaps down to 3.0. The row under the pointer supplies the pitch.
    EXPECT_DOUBLE_EQ(drawn.startBeat, 3.0);
    EXPECT_DOUBLE_EQ(drawn.durationBeats, 0.5);
    EXPECT_EQ(drawn.velocity, 100);
    EXPECT_DOUBLE_EQ(drawn.chance, 1.0);
    EXPECT_EQ(drawn.target.basis, TargetBasis::fixed);
    EXPECT_EQ(drawn.target.fixedMidiNote, 64);
    EXPECT_EQ(canvas.getSelectedNoteIds(), std::vector<juce::String>{"note-user-3"});
    EXPECT_EQ(canvas.focusedNoteIndex, 2);
}

TEST_F(CanvasMouseTest, AnAltClickDrawsAndAClickOutsideTheGridDrawsNothing)
{
    show({fixedNote("a", 0.0, 1.0, 60)});
    click(at(5.0, 60), alt);
    ASSERT_EQ(canvas.shownNotes().size(), 2u);
    EXPECT_DOUBLE_EQ(note(1).startBeat, 5.0);
    EXPECT_EQ(calls.notesEdited, 1);

    // Left of the grid (over the label rail) and on a read-only canvas: no note.
    const juce::Point<float> onRail{canvas.timelineArea().getX() - 10.0f, at(0.0, 60).y};
    click(onRail, alt);
    canvas.editable = false;
    click(at(6.0, 60), alt);
    EXPECT_EQ(canvas.shownNotes().size(), 2u);
    EXPECT_TRUE(canvas.getSelectedNoteIds().empty());
}

TEST_F(CanvasMouseTest, DrawingIsRefusedAtTheEventLimit)
{
    // The events are spread over three lists: 2000 notes, 40 progression notes and 8 pedal events
    // make 2048 together. The notes go in first through show, and the other two lists are added to
    // a copy of the shown pattern.
    std::vector<NoteEvent> notes;
    for (int i = 0; i < 2000; ++i)
        notes.push_back(fixedNote("n" + juce::String(i), 0.0, 0.25, 60));
    show(notes);
    auto pattern = canvas.shown;
    for (int i = 0; i < 40; ++i)
        pattern.progression.push_back(fixedNote("p" + juce::String(i), 4.0, 1.0, 48));
    for (int i = 0; i < 8; ++i)
        pattern.pedal.push_back(Dunvane::test::makePedal("ped" + juce::String(i), i));
    canvas.setPerformance(pattern, true);
    calls.clear();

    doubleClick(at(6.0, 60));
    EXPECT_EQ(canvas.shownNotes().size(), 2000u);
    EXPECT_EQ(calls.messages, juce::StringArray("This Section view has reached its event limit"));
    // The refusal comes before an edit begins, so the owner gets a message but no empty edit.
    EXPECT_EQ(calls.editBegins, 0);
    EXPECT_EQ(calls.notesEdited, 0);
}

TEST_F(CanvasMouseTest, StayInScaleDrawsTheLowerNearestScalePitch)
{
    show({fixedNote("a", 0.0, 1.0, 60)});
    canvas.setPitchContext(2, 7, 0, test::cMajorMask);
    // Row 61 exists only in the view of all notes. The rows have changed, so the canvas is fitted
    // again before points are worked out from them.
    canvas.setPitchView(Canvas::allNotesView);
    fit();
    calls.clear();

    doubleClick(at(2.0, 61));
    ASSERT_EQ(canvas.shownNotes().size(), 2u);
    EXPECT_EQ(note(1).target.basis, TargetBasis::fixed);
    // Pitch 61 lies between the scale notes 60 and 62 at equal distance, and the lower one wins.
    // With the option off below, 61 is kept as drawn.
    EXPECT_EQ(note(1).target.fixedMidiNote, 60);
    EXPECT_EQ(note(1).octave, 0);
    EXPECT_EQ(note(1).target.chromaticOffset, 0);

    canvas.stayInScale = false;
    doubleClick(at(4.0, 61));
    EXPECT_EQ(note(2).target.fixedMidiNote, 61);
}

TEST_F(CanvasMouseTest, OnATripletGridADrawnQuarterLastsTwoThirdsAndOffGridStartsKeepTheirTiming)
{
    show({fixedNote("a", 6.0, 1.0, 60)});
    // The snap of one third of a beat belongs to the canvas and differs from the pattern's own
    // grid. The click lies 0.05 beats after the first third and snaps back to it. The chosen
    // quarter is shortened by the triplet ratio to 2/3 of a beat.
    canvas.ownSnapBeats = 1.0 / 3.0;
    canvas.lengthChoice = 2;

    doubleClick(at(1.0 / 3.0 + 0.05, 60));
    ASSERT_EQ(canvas.shownNotes().size(), 2u);
    EXPECT_NEAR(note(1).startBeat, 1.0 / 3.0, 1e-9);
    EXPECT_NEAR(note(1).durationBeats, 2.0 / 3.0, 1e-9);
    // One third of a beat is not on the pattern's grid, so the note is marked to keep its exact
    // start. Beat 3 is nine thirds and lies on both grids, so the next note needs no mark.
    EXPECT_TRUE(note(1).freeTiming);

    doubleClick(at(3.05, 60));
    ASSERT_EQ(canvas.shownNotes().size(), 3u);
    EXPECT_NEAR(note(2).startBeat, 3.0, 1e-9);
    EXPECT_FALSE(note(2).freeTiming) << "beat 3 lies on the Pattern's grid";
}

TEST_F(CanvasMouseTest, DraggingAfterDrawingSizesTheNewNote)
{
    show({fixedNote("a", 0.0, 1.0, 60)});
    const auto from = at(2.0, 60);
    // This complete click is the first of the pair; the press that follows has count 2, draws the
    // note and stays down.
    click(from);
    press(from, juce::ModifierKeys::leftButtonModifier, 2);
    dragTo(from.translated(2.0f, 0.0f));
    EXPECT_DOUBLE_EQ(note(1).durationBeats, 0.5) << "less than 3 px changes nothing";
    dragTo(at(4.0, 60));
    EXPECT_DOUBLE_EQ(note(1).durationBeats, 2.0);
    // Beat 2, where the note was drawn, is the anchor. Dragging to its left moves the start to
    // beat 1 and makes beat 2 the end, so the length is 1 and never negative.
    dragTo(at(1.0, 60));
    EXPECT_DOUBLE_EQ(note(1).startBeat, 1.0);
    EXPECT_DOUBLE_EQ(note(1).durationBeats, 1.0);
    release(at(1.0, 60));
    EXPECT_EQ(calls.editBegins, 1);
    EXPECT_EQ(calls.notesEdited, 1);
}

//==============================================================================
// Moving and resizing

TEST_F(CanvasMouseTest, AMovedNoteNeverStartsAfterTheLastGridStart)
{
    struct Case
    {
        Quantization grid;
        double lastStart;
    };
    // The last start is the pattern's length minus one grid step: 8 - 0.25 = 7.75 and 8 - 1 = 7.
    // Each pass expects a count of one, so this relies on show to reset the counters.
    for (const auto& c : {Case{Quantization::sixteenth, 7.75}, Case{Quantization::quarter, 7.0}})
    {
        // As short as a note may be, so that its end does not stop it first.
        show({fixedNote("a", 0.0, 0.125, 60), fixedNote("b", 2.0, 0.5, 62)}, 8.0, c.grid);
        canvas.selectedNoteIds.clear();
        // The drag ends 80 px beyond the right edge, so the limit and not the pointer decides the
        // final position.
        dragFromTo(centreOf(0), {canvas.timelineArea().getRight() + 80.0f, centreOf(0).y});
        EXPECT_DOUBLE_EQ(note(0).startBeat, c.lastStart);
        EXPECT_LE(note(0).startBeat + note(0).durationBeats, 8.0 + 1e-9);
        EXPECT_EQ(calls.editBegins, 1);
        EXPECT_EQ(calls.notesEdited, 1);
    }
}

TEST_F(CanvasMouseTest, AGroupStopsWhenItsEarliestNoteReachesTheStart)
{
    show({fixedNote("a", 1.0, 0.5, 60), fixedNote("b", 2.0, 0.5, 60)});
    canvas.setSelectedNoteIds({"a", "b"});
    // The pointer asks for more than one beat to the left, but a has only one beat of room. The
    // limited shift of one beat applies to both notes, which keeps their distance.
    dragFromTo(centreOf(1), centreOf(1).translated(-150.0f, 0.0f));
    EXPECT_DOUBLE_EQ(note(0).startBeat, 0.0);
    EXPECT_DOUBLE_EQ(note(1).startBeat, 1.0);
}

TEST_F(CanvasMouseTest, MovingAcrossRowsChangesThePitchOfTheWholeGroup)
{
    show({fixedNote("a", 1.0, 0.5, 60), fixedNote("b", 2.0, 0.5, 64), fixedNote("c", 3.0, 0.5, 67)});
    canvas.setSelectedNoteIds({"a", "b"});
    // The rows shown are 60, 64 and 67. Moving a up one row adds four semitones, and b gets the
    // same four, from 64 to 68. Counting in rows would have put it on 67.
    dragFromTo(centreOf(0), at(1.0, 64).translated(12.0f, 0.0f));
    EXPECT_EQ(note(0).target.fixedMidiNote, 64);
    EXPECT_EQ(note(1).target.fixedMidiNote, 68) << "the group keeps its interval";
    EXPECT_EQ(note(2).target.fixedMidiNote, 67) << "not selected";
}

TEST_F(CanvasMouseTest, ResizeHandlesKeepTheirLimits)
{
    struct Case
    {
        const char* what;
        bool endHandle;
        float dragBy; // px
        double focusedStart, focusedLength, otherLength;
    };
    // The focused note "a" lasts 1 beat from beat 2; "b" (0.0625 or 255 beats)
    // is selected with it for the end handle.
    const Case cases[] = {
        {"start handle past the end", false, 200.0f, 2.875, 0.125, 0.0625},
        {"end handle far left", true, -200.0f, 2.0, 0.125, 0.001},
        {"end handle far right", true, 400.0f, 2.0, 6.0, 256.0},
    };
    for (const auto& c : cases)
    {
        const auto otherLength = c.dragBy > 300.0f ? 255.0 : 0.0625;
        show({fixedNote("a", 2.0, 1.0, 60), fixedNote("b", 0.0, otherLength, 62)});
        canvas.setSelectedNoteIds(c.endHandle ? std::vector<juce::String>{"a", "b"} : std::vector<juce::String>{"a"});
        const auto r = canvas.noteRect(note(0));
        // One pixel inside the edge is enough to take hold of the handle instead of the note's
        // body.
        const auto grab = c.endHandle ? juce::Point<float>(r.getRight() - 1.0f, r.getCentreY())
                                      : juce::Point<float>(r.getX() + 1.0f, r.getCentreY());
        dragFromTo(grab, grab.translated(c.dragBy, 0.0f));
        EXPECT_NEAR(note(0).startBeat, c.focusedStart, 1e-9) << c.what;
        EXPECT_NEAR(note(0).durationBeats, c.focusedLength, 1e-9) << c.what;
        // With the start handle only a is selected, so b's expected length plays no part.
        if (c.endHandle)
        {
            EXPECT_NEAR(note(1).durationBeats, c.otherLength, 1e-9) << c.what;
        }
        EXPECT_EQ(calls.notesEdited, 1) << c.what;
    }
}

TEST_F(CanvasMouseTest, AltDragCopiesOnlyAfterThreePixels)
{
    show({fixedNote("a", 1.0, 1.0, 60)});
    const auto from = centreOf(0);

    press(from, alt);
    // Two pixels are below the threshold, so there is neither a copy nor an edit yet. The copy is
    // made once the drag has gone further, and from then on the copy moves while a stays.
    dragTo(from.translated(2.0f, 0.0f));
    EXPECT_EQ(canvas.shownNotes().size(), 1u);
    EXPECT_EQ(calls.editBegins, 0);
    dragTo(from.translated(100.0f, 0.0f));
    release(from.translated(100.0f, 0.0f));

    ASSERT_EQ(canvas.shownNotes().size(), 2u);
    EXPECT_EQ(note(0).id, "a");
    EXPECT_DOUBLE_EQ(note(0).startBeat, 1.0) << "the original stays";
    EXPECT_EQ(note(1).id, "note-user-2");
    EXPECT_DOUBLE_EQ(note(1).startBeat, 3.0);
    EXPECT_EQ(canvas.getSelectedNoteIds(), std::vector<juce::String>{"note-user-2"});
    EXPECT_EQ(calls.editBegins, 1);
    EXPECT_EQ(calls.notesEdited, 1);

    // An Alt-click without travel copies nothing.
    calls.clear();
    // On empty grid an Alt-click draws a note, but over a note it only prepares a copy, which
    // needs travel.
    click(centreOf(0), alt);
    EXPECT_EQ(canvas.shownNotes().size(), 2u);
    EXPECT_EQ(calls.editBegins, 0);
    EXPECT_EQ(calls.notesEdited, 0);
}

//==============================================================================
// Selection

TEST_F(CanvasMouseTest, TheMarqueeSelectsTheNotesItTouchesAndShiftAddsToTheSelection)
{
    show({fixedNote("a", 0.0, 0.5, 60), fixedNote("b", 2.0, 0.5, 62), fixedNote("c", 4.0, 0.5, 64),
          fixedNote("d", 6.0, 0.5, 65)});
    // The 10 px above and below make the rectangle reach past the centres of the outer rows. Its
    // right edge at 4.2 cuts through c, which lasts from 4.0 to 4.5, so touching a note is enough.
    const auto corner = at(1.5, 65).translated(0.0f, -10.0f);
    press(corner);
    dragTo(at(4.2, 60).translated(0.0f, 10.0f));
    // Checked before the release, because the selection follows the rectangle during the drag.
    EXPECT_EQ(canvas.getSelectedNoteIds(), (std::vector<juce::String>{"b", "c"}));
    EXPECT_FALSE(canvas.marqueeRect.isEmpty());
    release(at(4.2, 60));
    EXPECT_TRUE(canvas.marqueeRect.isEmpty());
    EXPECT_EQ(calls.editBegins, 0);

    // Shift keeps the selection; Shift-click toggles a note.
    press(at(5.5, 65).translated(0.0f, -10.0f), shift);
    dragTo(at(7.0, 65).translated(0.0f, 10.0f));
    release(at(7.0, 65));
    EXPECT_EQ(canvas.getSelectedNoteIds(), (std::vector<juce::String>{"b", "c", "d"}));
    // Taking c out of the selection must not leave the focus on it; it goes to d, which is still
    // selected.
    click(centreOf(2), shift);
    EXPECT_EQ(canvas.getSelectedNoteIds(), (std::vector<juce::String>{"b", "d"}));
    EXPECT_EQ(canvas.focusedNoteIndex, 3);
}

TEST_F(CanvasMouseTest, APressOnASelectedNoteKeepsTheGroupAndOnAnotherSelectsItAlone)
{
    show({fixedNote("a", 0.0, 0.5, 60), fixedNote("b", 2.0, 0.5, 62), fixedNote("c", 4.0, 0.5, 64)});
    canvas.setSelectedNoteIds({"a", "b"});
    // A press must not reduce the group, or several notes could not be dragged together. The focus
    // still moves to the pressed note.
    click(centreOf(1));
    EXPECT_EQ(canvas.getSelectedNoteIds(), (std::vector<juce::String>{"a", "b"}));
    EXPECT_EQ(canvas.focusedNoteIndex, 1);
    click(centreOf(2));
    EXPECT_EQ(canvas.getSelectedNoteIds(), std::vector<juce::String>{"c"});
}

TEST_F(CanvasMouseTest, CursorsFollowTheNoteUnderThePointerAndAlt)
{
    show({fixedNote("a", 2.0, 2.0, 60)});
    const auto r = canvas.noteRect(note(0));
    struct Case
    {
        juce::Point<float> where;
        bool altDown;
        int kind;
    };
    // The kinds run from 0 for empty grid and 1 for drawing with Alt to 2 for an edge, 3 for a
    // note's body and 4 for copying. An edge wins over Alt, so the start edge gives 2 even with
    // the key down.
    const Case cases[] = {
        {r.getCentre(), false, 3},
        {r.getCentre(), true, 4},
        {{r.getRight() - 1.0f, r.getCentreY()}, false, 2},
        {{r.getX() + 1.0f, r.getCentreY()}, true, 2},
        {at(6.0, 60), false, 0},
        {at(6.0, 60), true, 1},
    };
    for (const auto& c : cases)
    {
        canvas.mouseMove(Dunvane::test::mouseEventOn(
            canvas, c.where, c.altDown ? juce::ModifierKeys(juce::ModifierKeys::altModifier) : juce::ModifierKeys()));
        EXPECT_EQ(canvas.cursorKind, c.kind) << c.where.toString() << (c.altDown ? " alt" : "");
    }
}
} // namespace

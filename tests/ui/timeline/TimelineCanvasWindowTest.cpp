/*
 * Tests the canvas inside the editor's real window, where input goes through the window's peer and
 * the viewport. One test hands wheel turns to the peer with pretended modifier keys; the other
 * lets xdotool move and press the real pointer and reads the resulting notes from the processor's
 * project. Both begin with showEditor, which loads a 32-beat pattern of eight notes. Effects of
 * window events come with a delay, so they are awaited before the next step relies on them.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "support/SongBuilders.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/timeline/CanvasTestSupport.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Restores the modifier state that the wheel events below pretend.
class ScopedModifiers
{
public:
    // The modifier state is global to JUCE, so it is saved in the initialiser list, before the
    // body overwrites it.
    explicit ScopedModifiers(int flags) : saved(juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(flags);
    }

    ~ScopedModifiers()
    {
        juce::ModifierKeys::currentModifiers = saved;
    }

    // A copy would put the saved state back a second time, possibly over a newer one.
    ScopedModifiers(const ScopedModifiers&) = delete;
    ScopedModifiers& operator=(const ScopedModifiers&) = delete;

private:
    juce::ModifierKeys saved;
};

class TimelineCanvasWindowTest : public EditorWindowTest
{
protected:
    bool showEditor()
    {
        auto song = songWithSections(1);
        auto& pattern = song.sections[0].sequence[0];
        pattern.lengthBeats = 32.0;
        pattern.notes.clear();
        // The notes start at beats 0, 4 and so on up to 28 with pitches 60 to 67. The tests count
        // on these eight: a ninth note in the song is the new one.
        for (int n = 0; n < 8; ++n)
            pattern.notes.push_back(fixedNote("n" + juce::String(n), n * 4.0, 1.0, 60 + n));
        startWith(song);

        const auto shown = openInWindow();
        // A pointer that happens to rest over the window would otherwise cause hovers of its own.
        parkPointerOffTheWindow(*editor);
        return shown;
    }

    // A wheel turn handed to the window's peer at a point of the canvas.
    void wheelAt(juce::Point<float> onCanvas, float deltaX, float deltaY, int modifiers)
    {
        auto& canvas = editor->getTimelineCanvas();
        auto* peer = editor->getPeer();
        // The peer expects a point relative to itself, so the canvas point is converted by way of
        // the screen.
        const auto inPeer = peer->globalToLocal(canvas.localPointToGlobal(onCanvas));
        juce::MouseWheelDetails wheel{};
        wheel.deltaX = deltaX;
        wheel.deltaY = deltaY;
        // Lives until the function returns, so the pretended keys last through the event's
        // handling and no longer.
        const ScopedModifiers pretend(modifiers);
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::Time::currentTimeMillis(),
                               wheel);
    }

    // Asked for again before each wheel turn, because zooming and scrolling move the view. Adding
    // the scroll position keeps the point 200 px right of the rail's edge on screen: in a view
    // scrolled by 300 px it lies 500 px into the grid.
    juce::Point<float> visibleCentre() const
    {
        auto& canvas = editor->getTimelineCanvas();
        const auto& view = editor->timelineViewport;
        const auto area = canvas.timelineArea();
        return {area.getX() + (float)view.getViewPositionX() + 200.0f,
                (float)view.getViewPositionY() + view.getViewHeight() / 2.0f};
    }
};

TEST_F(TimelineCanvasWindowTest, WheelZoomsWithCtrlAndScrollsWithoutWhileTheRailStaysPinned)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(showEditor());
    auto& canvas = editor->getTimelineCanvas();
    auto& view = editor->timelineViewport;
    canvas.setPitchView(TimelineCanvas::allNotesView);
    // Without spare height the scroll down further on would have nowhere to go.
    ASSERT_GT(canvas.getHeight(), view.getViewHeight());

    // Ctrl: pitch zoom.
    wheelAt(visibleCentre(), 0.0f, 0.1f, juce::ModifierKeys::ctrlModifier);
    EXPECT_GT(canvas.zoomedLaneHeight, 24.0f);
    EXPECT_TRUE(canvas.timeZoomBars == 0.0);

    // Ctrl+Shift: time zoom.
    wheelAt(visibleCentre(), 0.0f, 0.3f, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    ASSERT_GT(canvas.timeZoomBars, 0.0);
    // The canvas must now be wider than the view, or the sideways scroll below could not move it.
    ASSERT_GT(canvas.getWidth(), view.getViewWidth());

    // No modifier: the view scrolls, down and then sideways.
    const auto zoomed = canvas.zoomedLaneHeight;
    const auto top = view.getViewPositionY();
    wheelAt(visibleCentre(), 0.0f, -0.5f, 0);
    EXPECT_TRUE(pumpUntil([&] { return view.getViewPositionY() != top; }));
    // A plain wheel turn must scroll and leave the pitch zoom alone.
    EXPECT_EQ(canvas.zoomedLaneHeight, zoomed);

    const auto left = view.getViewPositionX();
    wheelAt(visibleCentre(), -0.5f, 0.0f, 0);
    ASSERT_TRUE(pumpUntil([&] { return view.getViewPositionX() != left; }));
    // The rail's x is in canvas coordinates, so it stays at the view's left edge only if it moves
    // along with the scroll position.
    EXPECT_EQ(canvas.labelRail.getX(), view.getViewPositionX());
    EXPECT_EQ(canvas.scrollOffsetX, view.getViewPositionX());
}

TEST_F(TimelineCanvasWindowTest, ARealDoubleClickDrawsANoteAndAnAltDragCopiesOne)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    ASSERT_TRUE(showEditor());
    auto& canvas = editor->getTimelineCanvas();
    // Returns a copy of the notes in the project, so it tells what was really written to the song,
    // not just what the canvas shows.
    const auto songNotes = [this] { return processor->getProject().sections[0].sequence[0].notes; };

    // A double-click on empty grid draws a note; Undo takes it back.
    const auto point = canvas.localPointToGlobal(juce::Point<float>(xOfBeat(canvas, 2.1), yOfFixedRow(canvas, 62)));
    ASSERT_TRUE(movePointerOntoUntil(*editor, point.roundToInt(), [&] { return canvas.isMouseOver(); }));
    ASSERT_TRUE(runXdotool({"click", "--repeat", "2", "--delay", "60", "1"}));
    ASSERT_TRUE(pumpKnockingUntil(*editor, [&] { return songNotes().size() == 9; }));
    EXPECT_DOUBLE_EQ(songNotes()[8].startBeat, 2.0);
    EXPECT_EQ(songNotes()[8].target.fixedMidiNote, 62);
    processor->undoManager.undo();
    // Waits for the canvas and not the project, since the next step takes a note's rectangle from
    // the canvas.
    ASSERT_TRUE(pumpUntil([&] { return canvas.shownNotes().size() == 8; }));

    // Over a note: the dragging hand, and with Alt held the copying cursor
    // once the pointer moves.
    const auto noteCentre = canvas.noteRect(canvas.shownNotes()[0]).getCentre();
    const auto grab = canvas.localPointToGlobal(noteCentre).roundToInt();
    ASSERT_TRUE(movePointerOntoUntil(*editor, grab, [&] { return canvas.cursorKind == 3; }));
    // A failed ASSERT returns from the test at once. Set up before the key goes down, this guard
    // still releases Alt then, which would otherwise stay held on the display.
    struct AltReleased
    {
        ~AltReleased()
        {
            runXdotool({"keyup", "alt"});
        }
    } altReleased;
    ASSERT_TRUE(runXdotool({"keydown", "alt"}));
    int nudge = 0;
    // Pressing Alt moves no pointer, so the pointer is nudged to and fro by one pixel until the
    // cursor changes.
    ASSERT_TRUE(pumpKnockingUntil([&] { movePointerTo(grab + juce::Point<int>(++nudge % 2, 0)); },
                                  [&] { return canvas.cursorKind == 4; }));

    // The Alt-drag moves a copy two beats on; the original stays.
    const auto target = canvas.localPointToGlobal(juce::Point<float>(xOfBeat(canvas, 2.5), noteCentre.y)).roundToInt();
    ASSERT_TRUE(runXdotool({"mousedown", "1"}));
    // The press must have started a drag before the pointer moves on.
    ASSERT_TRUE(pumpKnockingUntil(*editor, [&] { return canvas.dragMode != 0; }));
    for (int step = 1; step <= 4; ++step)
    {
        // The move goes in quarters, and the fourth step ends exactly on the target.
        const auto at = grab + (target - grab) * step / 4;
        ASSERT_TRUE(runXdotool({"mousemove", "--sync", juce::String(at.x), juce::String(at.y)}));
    }
    ASSERT_TRUE(runXdotool({"mouseup", "1"}));
    ASSERT_TRUE(pumpKnockingUntil(*editor, [&] { return songNotes().size() == 9; }));
    const auto notes = songNotes();
    EXPECT_DOUBLE_EQ(notes[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ(notes[8].startBeat, 2.0);
    EXPECT_EQ(notes[8].target.fixedMidiNote, 60);
    parkPointerOffTheWindow(*editor);
}
} // namespace

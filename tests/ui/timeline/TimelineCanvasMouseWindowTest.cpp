// Note gestures on the canvas of an editor in a real window under Xvfb
// (skipped without a display or xdotool): the real pointer for hover and the
// cursor, xdotool for presses, drags and the Alt key.

#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/WelcomeDialog.h"
#include "support/SongBuilders.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/timeline/CanvasTestSupport.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Opens a whole editor on the desktop, so that events travel through the window system before they
// reach the canvas.
class CanvasMouseWindowTest : public EditorTest
{
protected:
    std::unique_ptr<DunvaneAudioProcessorEditor> editor;

    void TearDown() override
    {
        // A failed assertion can end a test while Alt is still held. The key state belongs to the
        // display and not to the test, so it would carry over into the next one.
        runXdotool({"keyup", "alt"});
        if (editor != nullptr && editor->isOnDesktop())
        {
            parkPointerOffTheWindow(*editor);
            editor->removeFromDesktop();
        }
        editor.reset();
    }

    bool showEditor()
    {
        // Sixteen beats with notes at 4 and 8 leave beats 2 and 6 free for the tests to draw and
        // drop on. The song is loaded before the editor is opened.
        auto song = songWithSections(1);
        auto& pattern = song.sections[0].sequence[0];
        pattern.lengthBeats = 16.0;
        pattern.notes = {fixedNote("a", 4.0, 1.0, 60), fixedNote("b", 8.0, 1.0, 62)};
        startWith(song);

        editor = openEditor();
        editor->welcomeDialog->setVisible(false);
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        parkPointerOffTheWindow(*editor);
        // The window appears asynchronously, so messages are pumped until it does. The callers
        // assert the result and stop if it never shows.
        return pumpUntil([this] { return editor->getPeer() != nullptr && editor->isShowing(); });
    }

    DunvaneAudioProcessorEditor::TimelineCanvas& canvas()
    {
        return editor->getTimelineCanvas();
    }

    // xdotool takes whole screen pixels, hence the rounding.
    juce::Point<int> onScreen(juce::Point<float> onCanvas)
    {
        return canvas().localPointToGlobal(onCanvas).roundToInt();
    }

    // Reads from the processor's project and not from the canvas, so a check passes only when the
    // edit has reached the song.
    std::vector<NoteEvent> songNotes() const
    {
        return processor->getProject().sections[0].sequence[0].notes;
    }
};

TEST_F(CanvasMouseWindowTest, ARealDoubleClickDrawsANoteThatUndoTakesBack)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    ASSERT_TRUE(showEditor());
    const auto point = onScreen({xOfBeat(canvas(), 2.1), yOfFixedRow(canvas(), 62)});
    // The click goes wherever the pointer is, so the test first waits until the canvas reports it.
    ASSERT_TRUE(movePointerOntoUntil(*editor, point, [&] { return canvas().isMouseOver(); }));

    ASSERT_TRUE(runXdotool({"click", "--repeat", "2", "--delay", "60", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return songNotes().size() == 3; }));
    const auto drawn = songNotes()[2];
    EXPECT_DOUBLE_EQ(drawn.startBeat, 2.0);
    EXPECT_EQ(drawn.target.fixedMidiNote, 62);

    // A single undo takes the note away again, so the double-click counts as one step.
    processor->undoManager.undo();
    EXPECT_EQ(songNotes().size(), 2u);
}

TEST_F(CanvasMouseWindowTest, ARealAltDragCopiesTheNoteUnderTheCopyingCursor)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    ASSERT_TRUE(showEditor());
    const auto grab = onScreen(canvas().noteRect(canvas().shownNotes()[0]).getCentre());
    ASSERT_TRUE(movePointerOntoUntil(*editor, grab, [&] { return canvas().cursorKind == 3; }))
        << "the dragging hand over a note";

    // Alt held over the note: the copying cursor once the pointer moves.
    ASSERT_TRUE(runXdotool({"keydown", "alt"}));
    // The cursor changes on mouse movement and not on the key press. Switching between two
    // neighbouring pixels makes real moves while staying over the note, for at most 20 tries.
    for (int nudge = 0; nudge < 20 && canvas().cursorKind != 4; ++nudge)
    {
        movePointerTo(grab + juce::Point<int>(nudge % 2, 0));
        pumpUntil([&] { return canvas().cursorKind == 4; }, 100);
    }
    ASSERT_EQ(canvas().cursorKind, 4);

    // The note is held at its centre, beat 4.5, so dropping at 6.5 is a shift of two beats and the
    // copy starts at 6. The height stays that of the note's row, which keeps the pitch at 60.
    const auto target = onScreen({xOfBeat(canvas(), 6.5), canvas().noteRect(canvas().shownNotes()[0]).getCentreY()});
    ASSERT_TRUE(runXdotool({"mousedown", "1"}));
    // The press must have arrived before the pointer moves, or the drag would not start from the
    // note.
    ASSERT_TRUE(pumpUntil([&] { return canvas().dragMode != 0; }));
    for (int step = 1; step <= 4; ++step)
    {
        // Multiplying before dividing makes step 4 land exactly on the target.
        const auto at = grab + (target - grab) * step / 4;
        ASSERT_TRUE(runXdotool({"mousemove", "--sync", juce::String(at.x), juce::String(at.y)}));
    }
    // The button goes up before Alt, so the key is held for the whole drag.
    ASSERT_TRUE(runXdotool({"mouseup", "1"}));
    ASSERT_TRUE(runXdotool({"keyup", "alt"}));

    ASSERT_TRUE(pumpUntil([&] { return songNotes().size() == 3; }));
    const auto notes = songNotes();
    EXPECT_DOUBLE_EQ(notes[0].startBeat, 4.0) << "the original stays";
    EXPECT_DOUBLE_EQ(notes[2].startBeat, 6.0);
    EXPECT_EQ(notes[2].target.fixedMidiNote, 60);
}
} // namespace

// The editor's timer in a real window under Xvfb (skipped without a display
// or xdotool): a click that Xlib read into its queue while JUCE waited for
// the X server reaches the editor without the pointer moving again.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "support/XlibQueue.h"
#include "ui/editor/EditorTestSupport.h"

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
struct PressCounter : juce::MouseListener
{
    void mouseEnter(const juce::MouseEvent&) override
    {
        entered = true;
    }

    void mouseDown(const juce::MouseEvent&) override
    {
        ++presses;
    }

    bool entered = false;
    int presses = 0;
};

class TimerWindowTest : public EditorWindowTest
{
protected:
    void TearDown() override
    {
        runXdotool({"mouseup", "1"});
        if (editor != nullptr)
        {
            editor->removeMouseListener(&counter);
            parkPointerOffTheWindow(*editor);
        }
        EditorWindowTest::TearDown();
    }

    PressCounter counter;
};

TEST_F(TimerWindowTest, APressWaitingInXlibsQueueReachesTheEditorWithoutAnotherEvent)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    startWith(songWithSections(2));
    ASSERT_TRUE(openInWindow());
    editor->addMouseListener(&counter, true);
    const auto onTheStatusLine = editor->getScreenBounds().getBottomLeft() + juce::Point<int>(200, -8);
    ASSERT_TRUE(movePointerOntoUntil(*editor, onTheStatusLine, [this] { return counter.entered; }));

    ASSERT_GT(sendThroughXdotoolIntoXlibsQueue({"mousedown", "1"}), 0);
    ASSERT_EQ(counter.presses, 0);

    // The message loop does not turn: the press can reach the editor only
    // through its timer, which a host calls whenever it pleases. (Left to the
    // loop, the press would wait for the next event from the X server, which
    // an idle editor may never get.)
    editor->timerCallback();
    EXPECT_EQ(counter.presses, 1);
}
} // namespace

// A press that waits in Xlib's queue, in a real window under Xvfb (skipped
// without a display or xdotool): readQueuedWindowEvents hands it on at once.

#include "kit/ui/QueuedWindowEvents.h"

#include "support/UiTestSupport.h"
#include "support/XlibQueue.h"

using namespace Dunvane::test;

namespace
{
struct PressedWindow : juce::Component
{
    PressedWindow()
    {
        setSize(200, 120);
        addMouseListener(&counter, false);
    }

    ~PressedWindow() override
    {
        removeMouseListener(&counter);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::darkslategrey);
    }

    PressCounter counter;
};

class QueuedWindowEventsWindowTest : public GuiTest
{
protected:
    void TearDown() override
    {
        runXdotool({"mouseup", "1"});
        if (window.isOnDesktop())
        {
            parkPointerOffTheWindow(window);
            window.removeFromDesktop();
        }
    }

    PressedWindow window;
};

TEST_F(QueuedWindowEventsWindowTest, APressWaitingInXlibsQueueReachesTheWindowWhenRead)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    window.setTopLeftPosition(40, 40);
    window.addToDesktop(0);
    window.setVisible(true);
    ASSERT_TRUE(pumpUntil([this] { return window.getPeer() != nullptr && window.isShowing(); }));
    ASSERT_TRUE(movePointerOntoUntil(window, window.getScreenBounds().getCentre(), [this] { return window.counter.entered; }));

    ASSERT_GT(sendThroughXdotoolIntoXlibsQueue({"mousedown", "1"}), 0);

    // No turn of the message loop has come since: the press waits in the
    // queue, where the socket's turning readable would never show it.
    ASSERT_EQ(window.counter.presses, 0);

    EXPECT_TRUE(tavrel::readQueuedWindowEvents());
    EXPECT_EQ(window.counter.presses, 1);
}
} // namespace

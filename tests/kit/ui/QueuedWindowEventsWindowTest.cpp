// A press that waits in Xlib's queue, in a real window under Xvfb (skipped
// without a display or xdotool): JUCE never hears of it by itself, and
// readQueuedWindowEvents hands it on at once.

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
    }

    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::darkslategrey);
    }

    void mouseEnter(const juce::MouseEvent&) override
    {
        entered = true;
    }

    void mouseDown(const juce::MouseEvent&) override
    {
        ++presses;
    }

    bool entered = false;
    int paints = 0;
    int presses = 0;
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

TEST_F(QueuedWindowEventsWindowTest, APressInXlibsQueueReachesTheWindowOnlyWhenRead)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    window.setTopLeftPosition(40, 40);
    window.addToDesktop(0);
    window.setVisible(true);
    ASSERT_TRUE(pumpUntil([this] { return window.getPeer() != nullptr && window.isShowing(); }));
    ASSERT_TRUE(movePointerOntoUntil(window, window.getScreenBounds().getCentre(), [this] { return window.entered; }));
    // A window that still paints hears from the server when a picture is
    // through, which would read the press along with it.
    ASSERT_TRUE(pumpUntil([this] { return window.paints > 0; }));
    settleWindowEvents();

    ASSERT_GT(sendThroughXdotoolIntoXlibsQueue({"mousedown", "1"}), 0);

    // Turns of the message loop alone do not bring it: the socket is empty.
    for (int turn = 0; turn < 20; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_EQ(window.presses, 0);

    EXPECT_TRUE(tavrel::readQueuedWindowEvents());
    EXPECT_EQ(window.presses, 1);
    EXPECT_FALSE(tavrel::readQueuedWindowEvents()) << "the queue is empty once read";
}
} // namespace

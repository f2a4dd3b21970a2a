#include "support/UiTestSupport.h"
#include "ui/widgets/CoalescedUpdate.h"

#include <gtest/gtest.h>

// The rate limit of a coalesced update holds whatever JUCE's timer thread was
// doing when the request came.

using namespace Dunvane::test;

namespace
{
class CoalescedUpdateTest : public GuiTest
{
};

// JUCE's timer thread counts a new timer down by all the time since it last
// woke, some of which passed before the timer was started: the busier the
// machine and the longer the thread slept, the earlier such a timer fires.
TEST_F(CoalescedUpdateTest, RunsNoSoonerThanItsIntervalAfterARequestWhenTheTimerThreadSleptLong)
{
    // A slow timer keeps the timer thread asleep for up to its period.
    struct Slow : juce::Timer
    {
        int ticks = 0;
        void timerCallback() override { ++ticks; }
    } slow;
    slow.startTimer(200);
    ASSERT_TRUE(pumpUntil([&] { return slow.ticks > 0; }, 5000));

    CoalescedUpdate update;
    update.minIntervalMs = 60;
    double ranAt = 0.0;
    update.callback = [&] { ranAt = juce::Time::getMillisecondCounterHiRes(); };

    // The message thread is busy for a while after the thread went to sleep.
    juce::Thread::sleep(120);
    const auto requestedAt = juce::Time::getMillisecondCounterHiRes();
    update.request(true);
    ASSERT_TRUE(pumpUntil([&] { return ranAt > 0.0; }, 5000));
    // Timers fire on whole milliseconds: allow one of rounding.
    EXPECT_GE(ranAt - requestedAt, 59.0);
}
} // namespace

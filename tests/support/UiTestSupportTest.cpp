#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

// The waits every window test goes through. Checking a state can take longer
// than the whole wait (grabbing a window's pixels on a loaded machine): the
// message loop still turns between two checks, so a state that only a message
// brings is seen.

using namespace Dunvane::test;

namespace
{
class UiTestSupportTest : public GuiTest
{
protected:
    // A check slower than the wait it belongs to, true once the posted
    // message ran.
    std::function<bool()> slowCheckOfAPostedMessage(int checkMs)
    {
        auto ran = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([ran] { *ran = true; });
        return [ran, checkMs]
        {
            juce::Thread::sleep(checkMs);
            return *ran;
        };
    }
};

TEST_F(UiTestSupportTest, ABriefWaitTurnsTheLoopOnceEvenWhenOneCheckOutlastsIt)
{
    EXPECT_TRUE(pumpBrieflyUntil(slowCheckOfAPostedMessage(50), 10));
}

TEST_F(UiTestSupportTest, AKnockingWaitTurnsTheLoopBetweenChecksSlowerThanItsKnocks)
{
    int knocks = 0;
    EXPECT_TRUE(pumpKnockingUntil([&] { ++knocks; }, slowCheckOfAPostedMessage(250), 3000));
    EXPECT_GE(knocks, 1);
}
} // namespace

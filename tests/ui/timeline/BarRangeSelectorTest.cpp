#include "ui/timeline/BarRangeSelector.h"

#include <gtest/gtest.h>

using namespace Dunvane;

namespace
{
TEST(OptionalBarSets, AreEqualWhenBothAbsentOrHoldingTheSameBars)
{
    const std::optional<BarSet> none;
    const std::optional<BarSet> oneTwo = BarSet({1, 2});

    EXPECT_EQ(none, std::optional<BarSet>{});
    EXPECT_EQ(oneTwo, std::optional<BarSet>(BarSet({2, 1})));
    EXPECT_NE(oneTwo, std::optional<BarSet>(BarSet({1, 3})));
    EXPECT_NE(oneTwo, std::optional<BarSet>(BarSet({1, 2, 3})));
    EXPECT_NE(oneTwo, none);
}

class SelectorTest : public ::testing::Test
{
protected:
    BarRangeSelector selector;
    int callbacks = 0;

    void SetUp() override
    {
        selector.onBarsChosen = [this](const BarSet&) { ++callbacks; };
        selector.onSelectionCleared = [this] { ++callbacks; };
    }
};

TEST_F(SelectorTest, SyncReportsOnlyRealChangesAndNeverCallsBack)
{
    EXPECT_FALSE(selector.syncSelection(std::nullopt));

    EXPECT_TRUE(selector.syncSelection(BarSet({1, 2})));
    EXPECT_EQ(selector.getSelection(), std::optional<BarSet>(BarSet({1, 2})));
    EXPECT_FALSE(selector.syncSelection(BarSet({1, 2})));

    EXPECT_TRUE(selector.syncSelection(BarSet({1, 3})));
    EXPECT_TRUE(selector.syncSelection(std::nullopt));
    EXPECT_FALSE(selector.getSelection().has_value());

    EXPECT_EQ(callbacks, 0);
}

TEST_F(SelectorTest, ASetWithoutBarsShowsNoSelection)
{
    ASSERT_TRUE(selector.syncSelection(BarSet({4})));

    EXPECT_TRUE(selector.syncSelection(BarSet{}));
    EXPECT_FALSE(selector.getSelection().has_value());
    EXPECT_FALSE(selector.syncSelection(BarSet{}));
    EXPECT_FALSE(selector.syncSelection(std::nullopt));
}
} // namespace

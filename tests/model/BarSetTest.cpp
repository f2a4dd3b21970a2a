/*
 * Checks that a BarSet keeps its bar indices sorted and free of duplicates, however it is built or
 * combined. Indices start at zero and may be negative, and the beat cases rest on four beats to a
 * bar. Many expectations read the bars vector itself, since its order is what the grouping into
 * runs and the naming are tested against.
 */
#include "model/BarSet.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

using namespace Dunvane;

using Bars = std::vector<std::int32_t>;
using Runs = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST(BarSet, BuildingSortsAndDropsDuplicatesButKeepsEveryIndex)
{
    EXPECT_EQ(BarSet({3, 1, 3}).bars, (Bars{1, 3}));
    EXPECT_EQ(BarSet({7, -2, 400, -2}).bars, (Bars{-2, 7, 400}));
    EXPECT_EQ(BarSet({2, 1}), BarSet({1, 2, 2}));
}

TEST(BarSet, SpanHoldsEveryBarBetweenItsEndsInEitherOrder)
{
    EXPECT_EQ(BarSet::span(5, 2).bars, (Bars{2, 3, 4, 5}));
    EXPECT_EQ(BarSet::span(2, 5), BarSet::span(5, 2));
    EXPECT_EQ(BarSet::span(4, 4).bars, (Bars{4}));

    // The span ends on the largest index, where an inclusive int32 loop that steps past its end
    // would overflow.
    const auto top = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(BarSet::span(top, top - 1).bars, (Bars{top - 1, top}));
}

TEST(BarSet, ContainsBeatCountsAHairBelowABarLineInTheNextBar)
{
    const BarSet set({0, 1});
    EXPECT_FALSE(set.containsBeat(-0.5));
    EXPECT_TRUE(set.containsBeat(-1e-10));
    EXPECT_TRUE(set.containsBeat(3.9999999999));
    EXPECT_TRUE(set.containsBeat(4.0));
    EXPECT_FALSE(set.containsBeat(8.0));

    const BarSet onlyBarOne({1});
    // With bar 0 absent, this passes only if the beat is moved up to bar 1; the set above would
    // accept either bar.
    EXPECT_TRUE(onlyBarOne.containsBeat(3.9999999999));
    EXPECT_FALSE(onlyBarOne.containsBeat(3.5));

    // None of these converts to an int32 index, so the answer must come before a cast, whose
    // result would be undefined.
    for (const auto beat : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_FALSE(BarSet({0, std::numeric_limits<std::int32_t>::max()}).containsBeat(beat)) << beat;
}

TEST(BarSet, SetOperationsKeepTheOrderInvariant)
{
    const BarSet set({1, 2, 5});
    EXPECT_EQ(set.united(BarSet({0, 2, 9})).bars, (Bars{0, 1, 2, 5, 9}));
    EXPECT_EQ(set.without(2).bars, (Bars{1, 5}));
    EXPECT_EQ(set.without(3), set);
    EXPECT_EQ(set.below(5).bars, (Bars{1, 2}));
    EXPECT_TRUE(set.below(0).bars.empty());
    EXPECT_TRUE(set.contains(5));
    EXPECT_FALSE(set.contains(4));
}

TEST(BarSet, RunsAreMaximalStretchesOfConsecutiveBars)
{
    EXPECT_EQ(BarSet({0, 1, 2, 5, 7, 8}).runs(), (Runs{{0, 2}, {5, 5}, {7, 8}}));
    EXPECT_TRUE(BarSet().runs().empty());
    EXPECT_EQ(BarSet({-1, 0, 3}).runs(), (Runs{{-1, 0}, {3, 3}}));

    const auto top = std::numeric_limits<std::int32_t>::max();
    const auto bottom = std::numeric_limits<std::int32_t>::min();
    // In wrapping arithmetic top + 1 equals bottom, yet the two must stay separate runs.
    EXPECT_EQ(BarSet({bottom, top}).runs(), (Runs{{bottom, bottom}, {top, top}}));
}

TEST(BarSet, NameJoinsRunsOfBarsCountedFromOne)
{
    EXPECT_EQ(BarSet({0, 1, 2, 5}).name(), juce::String::fromUTF8("bars 1\u20133, 6"));
    EXPECT_EQ(BarSet({3}).name(), "bar 4");
    EXPECT_EQ(BarSet({0, 2}).name(), "bars 1, 3");
    EXPECT_EQ(BarSet({4, 5}).name(), juce::String::fromUTF8("bars 5\u20136"));
}

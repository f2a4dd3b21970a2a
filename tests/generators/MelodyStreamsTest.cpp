/*
 * Checks the repeatable choices behind melody generation. melodyHash mixes a seed, an index and a
 * four-character tag into 32 bits; melodyPick reduces such a hash to a small range, and
 * sortByPushOrder uses it as a sort key. weightedPick takes a ready-made value instead, and
 * sortCostedPitches needs no hash at all. Equal inputs must give equal results, so exact values
 * and tie-breaking order are tested along with ranges.
 */
#include "generators/MelodyStreams.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Dunvane;

TEST(MelodyHash, KnownValuesWrapAt32Bits)
{
    // Exact literals catch a change in the mixing that range checks would miss, since any other
    // result would alter what a given seed produces.
    EXPECT_EQ(melodyHash(0, 0, MelodyTags::PUSH), 0x326676E5u);
    EXPECT_EQ(melodyHash(1, 0, MelodyTags::SHAP), 0x9BE80E37u);
    EXPECT_EQ(melodyHash(1, 1, MelodyTags::RSND), 0x654F1BB8u);
    EXPECT_EQ(melodyHash(12345, 7, MelodyTags::AIRY), 0xD88A23C9u);
}

TEST(MelodyHash, TagsAreTheirFourCharacters)
{
    struct Case
    {
        std::uint32_t tag;
        const char* text;
    };
    const Case cases[] = {
        {MelodyTags::melo, "melo"}, {MelodyTags::SHAP, "SHAP"}, {MelodyTags::IDNS, "IDNS"}, {MelodyTags::SEAM, "SEAM"},
        {MelodyTags::GEST, "GEST"}, {MelodyTags::GAMP, "GAMP"}, {MelodyTags::PLAN, "PLAN"}, {MelodyTags::SENT, "SENT"},
        {MelodyTags::DEVE, "DEVE"}, {MelodyTags::AIRY, "AIRY"}, {MelodyTags::RHYT, "RHYT"}, {MelodyTags::DENS, "DENS"},
        {MelodyTags::PUSH, "PUSH"}, {MelodyTags::STOP, "STOP"}, {MelodyTags::HIGH, "HIGH"}, {MelodyTags::LAND, "LAND"},
        {MelodyTags::FIGU, "FIGU"}, {MelodyTags::VLAN, "VLAN"}, {MelodyTags::VRHY, "VRHY"}, {MelodyTags::RSTA, "RSTA"},
        {MelodyTags::RSND, "RSND"}, {MelodyTags::RTRN, "RTRN"}, {MelodyTags::RSTO, "RSTO"}, {MelodyTags::RCHC, "RCHC"},
    };
    for (const auto& c : cases)
    {
        // The first character ends up in the highest byte: P, U, S, H give 0x50, 0x55, 0x53, 0x48.
        // The cast to unsigned char keeps a negative char from spreading its sign bits into the
        // upper bytes.
        std::uint32_t expected = 0;
        for (int i = 0; i < 4; ++i)
            expected = (expected << 8) | static_cast<unsigned char>(c.text[i]);
        EXPECT_EQ(c.tag, expected) << c.text;
    }
    EXPECT_EQ(MelodyTags::PUSH, 0x50555348u);
}

TEST(MelodyPick, SmallCountsAndLowBit)
{
    for (std::uint32_t seed : {0u, 1u, 99u, 0xFFFFFFFFu})
    {
        // Counts of 0 and 1 both give index 0, so a caller with an empty list must check for that
        // before indexing.
        EXPECT_EQ(melodyPick(seed, MelodyTags::RSTA, 0), 0);
        EXPECT_EQ(melodyPick(seed, MelodyTags::RSTA, 1), 0);
        EXPECT_EQ(melodyPick(seed, MelodyTags::RSTA, 2), static_cast<int>(melodyHash(seed, 0, MelodyTags::RSTA) & 1u));
        const int three = melodyPick(seed, MelodyTags::RTRN, 3);
        EXPECT_GE(three, 0);
        EXPECT_LT(three, 3);
    }
}

TEST(MelodyPick, OtherIsAlwaysDifferent)
{
    for (std::uint32_t seed = 0; seed < 40; ++seed)
    {
        EXPECT_EQ(melodyPickOther(0, seed, MelodyTags::RSND, 2), 1);
        EXPECT_EQ(melodyPickOther(1, seed, MelodyTags::RSND, 2), 0);
        // With one option or none there is nothing different to choose, and the current value
        // comes back, even 5 with a count of 0.
        EXPECT_EQ(melodyPickOther(0, seed, MelodyTags::RSND, 1), 0);
        EXPECT_EQ(melodyPickOther(5, seed, MelodyTags::RSND, 0), 5);
        for (int current = 0; current < 5; ++current)
        {
            const int other = melodyPickOther(current, seed, MelodyTags::RSND, 5);
            EXPECT_NE(other, current);
            EXPECT_GE(other, 0);
            EXPECT_LT(other, 5);
        }
    }
}

TEST(WeightedPick, FallbackAndOnlyPositiveWeights)
{
    for (std::uint32_t value : {0u, 1u, 6u, 7u, 12345u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(weightedPick({0, 0, 0, 0}, value, 3), 3);
        // Negative and zero weights are both treated as no weight, so the fallback index is
        // returned.
        EXPECT_EQ(weightedPick({-5, 0, -1, 0}, value, 2), 2);
        EXPECT_EQ(weightedPick({0, 7, 0, 0}, value, 0), 1);
        // The -9 must not reduce the total: only 5 + 5 = 10 counts, and the pick falls on index 1
        // or 3.
        EXPECT_NE(weightedPick({-9, 5, 0, 5}, value, 0), 0);
    }
    // Running sums: 10 | 20 | 30.
    EXPECT_EQ(weightedPick({10, 10, 10, 0}, 9, 3), 0);
    // A value equal to a running sum belongs to the next entry, so 10 picks index 1.
    EXPECT_EQ(weightedPick({10, 10, 10, 0}, 10, 3), 1);
    EXPECT_EQ(weightedPick({10, 10, 10, 0}, 29, 3), 2);
    // The value is taken modulo the total: 30 wraps to 0 and lands on index 0, not on the fallback
    // 3.
    EXPECT_EQ(weightedPick({10, 10, 10, 0}, 30, 3), 0);
}

TEST(PushOrder, RepeatsAndKeepsOneSixteenthInInputOrder)
{
    std::vector<int> first{96, 192, 288};
    std::vector<int> second = first;
    sortByPushOrder(first, 7);
    sortByPushOrder(second, 7);
    EXPECT_EQ(first, second);

    // Both ticks fall in sixteenth 8, since 100 / 12 and 96 / 12 truncate to 8. Their keys are
    // equal, and the sort must keep 100 first although it is the larger.
    std::vector<int> same{100, 96};
    sortByPushOrder(same, 7);
    EXPECT_EQ(same, (std::vector<int>{100, 96}));

    // Ascending keys.
    for (std::size_t i = 1; i < first.size(); ++i)
        EXPECT_LE(melodyHash(7, static_cast<std::uint32_t>(first[i - 1] / 12), MelodyTags::PUSH),
                  melodyHash(7, static_cast<std::uint32_t>(first[i] / 12), MelodyTags::PUSH));
}

TEST(CostedPitches, ByCostThenPitchStable)
{
    // Listed out of order, with ties on cost and one exact duplicate: cost decides first, then the
    // lower pitch, and both copies of 60 must survive.
    std::vector<CostedPitch> list{{5, 64}, {-3, 70}, {5, 60}, {-3, 62}, {5, 60}};
    sortCostedPitches(list);
    const std::vector<std::pair<std::int64_t, int>> expected{{-3, 62}, {-3, 70}, {5, 60}, {5, 60}, {5, 64}};
    // Stops on a size mismatch, because the loop below indexes both lists by the same position.
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(list[i].cost, expected[i].first);
        EXPECT_EQ(list[i].pitch, expected[i].second);
    }
}

/*
 * Checks how buildChordSkeleton groups source notes into chords with their root, third, fifth and
 * seventh, and how it records the stretches where something sounds. It also checks
 * soundingIntervals, which joins spans from several pitches into one list.
 */
#include "generators/ChordSkeleton.h"

#include "MelodyFixtures.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using MelodyFixtures::chordSource;

TEST(ChordSkeleton, HeldTriadIsOneChord)
{
    ChordSkeleton skeleton;
    ASSERT_TRUE(buildChordSkeleton(chordSource({{{60, 64, 67}, 0.0, 16.0}}, 16.0), skeleton).wasOk());
    ASSERT_EQ(skeleton.chords.size(), 1u);
    const auto& c = skeleton.chords.front();
    EXPECT_DOUBLE_EQ(c.start, 0.0);
    EXPECT_DOUBLE_EQ(c.end, 16.0);
    EXPECT_EQ(c.pitches, (std::vector<int>{60, 64, 67}));
    // Root, third and fifth are numbers within the octave: 60, 64 and 67 leave 0, 4 and 7 when
    // divided by 12.
    EXPECT_EQ(c.root, 0);
    EXPECT_TRUE(c.hasThird);
    EXPECT_EQ(c.third, 4);
    EXPECT_TRUE(c.hasFifth);
    EXPECT_EQ(c.fifth, 7);
    EXPECT_FALSE(c.hasSeventh);
    ASSERT_EQ(skeleton.coverage.size(), 1u);
    EXPECT_DOUBLE_EQ(skeleton.coverage[0].first, 0.0);
    EXPECT_DOUBLE_EQ(skeleton.coverage[0].second, 16.0);
    EXPECT_DOUBLE_EQ(skeleton.lengthBeats, 16.0);
}

TEST(ChordSkeleton, RolledChordIsOneChord)
{
    // The notes start up to 0.2 beats apart but end together at 8.0, so they count as one rolled
    // chord, not three.
    auto source = chordSource({{{60}, 0.0, 8.0}, {{64}, 0.1, 7.9}, {{67}, 0.2, 7.8}}, 8.0);
    ChordSkeleton skeleton;
    ASSERT_TRUE(buildChordSkeleton(source, skeleton).wasOk());
    ASSERT_EQ(skeleton.chords.size(), 1u);
    EXPECT_EQ(skeleton.chords[0].pitches, (std::vector<int>{60, 64, 67}));
}

TEST(ChordSkeleton, GapsStayInTheCoverage)
{
    // Nothing sounds from 3.0 to 4.0, so the coverage must stay in two parts.
    auto source = chordSource({{{60, 64, 67}, 0.0, 3.0}, {{55, 59, 62}, 4.0, 4.0}}, 8.0);
    ChordSkeleton skeleton;
    ASSERT_TRUE(buildChordSkeleton(source, skeleton).wasOk());
    EXPECT_EQ(skeleton.chords.size(), 2u);
    ASSERT_EQ(skeleton.coverage.size(), 2u);
    EXPECT_DOUBLE_EQ(skeleton.coverage[0].second, 3.0);
    EXPECT_DOUBLE_EQ(skeleton.coverage[1].first, 4.0);
}

TEST(ChordSkeleton, SoundingIntervalsJoinOverlapsAndTouches)
{
    // 60 and 64 overlap and give 0.0 to 3.0. 67 starts 1e-10 later, which still counts as
    // touching, and extends it to 4.0. The span from 5.0 stays apart.
    std::map<int, std::vector<Interval>> spans;
    spans[60] = {{0.0, 2.0}, {5.0, 6.0}};
    spans[64] = {{1.0, 3.0}};
    spans[67] = {{3.0 + 1e-10, 4.0}};
    const auto joined = soundingIntervals(spans);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_DOUBLE_EQ(joined[0].first, 0.0);
    EXPECT_DOUBLE_EQ(joined[0].second, 4.0);
    EXPECT_DOUBLE_EQ(joined[1].first, 5.0);
}

TEST(ChordSkeleton, NoChordsFailsAndLeavesTheResult)
{
    ChordSkeleton skeleton;
    // The odd length is a marker: it must survive the failure and not become the source's 8.0.
    skeleton.lengthBeats = 99.0;
    const auto result = buildChordSkeleton(chordSource({}, 8.0), skeleton);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), "There are no chords to perform");
    EXPECT_DOUBLE_EQ(skeleton.lengthBeats, 99.0);
}

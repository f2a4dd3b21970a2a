#include "ui/timeline/PitchLaneOrder.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Dunvane;
using Dunvane::test::fixedNote;

namespace
{
using Canvas = TimelineCanvas;

Canvas::PitchLane lane(int basis, int value, int octave = 0, int chromaticOffset = 0)
{
    Canvas::PitchLane result;
    result.key = {basis, value, chromaticOffset, octave};
    return result;
}

TEST(PitchLaneOrder, SortsRowsByBasisThenPitch)
{
    const auto less = [](const Canvas::PitchLane& a, const Canvas::PitchLane& b) { return pitchLaneLess(a, b, 7); };

    EXPECT_TRUE(less(lane(3, 60), lane(3, 62)));
    EXPECT_FALSE(less(lane(3, 62), lane(3, 60)));
    // Every scale row before every fixed row, whatever its pitch.
    EXPECT_TRUE(less(lane(1, 6, 4), lane(3, 0)));
    EXPECT_FALSE(less(lane(3, 0), lane(1, 6, 4)));
    // Chord rows group by octave before their index.
    EXPECT_TRUE(less(lane(0, 5, -1), lane(0, 0, 0)));
    // Scale rows by step + octave x steps: step 6 of octave 0 below step 0 of octave 1.
    EXPECT_TRUE(less(lane(1, 6, 0), lane(1, 0, 1)));
    EXPECT_TRUE(less(lane(1, 0, 1), lane(1, 8, 0))); // 7 below 8
    // Fixed rows by pitch including offset and octave.
    EXPECT_TRUE(less(lane(3, 61, 0, -2), lane(3, 60)));
    // Equal rows are not less in either direction.
    EXPECT_FALSE(less(lane(2, 1), lane(2, 1)));

    std::vector<Canvas::PitchLane> lanes = {lane(3, 62), lane(1, 2), lane(0, 1, 1), lane(3, 60), lane(0, 3, 0)};
    std::stable_sort(lanes.begin(), lanes.end(), less);
    std::vector<Canvas::PitchLaneKey> keys;

    for (const auto& l : lanes)
        keys.push_back(l.key);

    EXPECT_EQ(keys, (std::vector<Canvas::PitchLaneKey>{
                        {0, 3, 0, 0}, {0, 1, 0, 1}, {1, 2, 0, 0}, {3, 60, 0, 0}, {3, 62, 0, 0}}));
}

class OffScaleLaneTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    Canvas canvas;

    void SetUp() override
    {
        canvas.scaleMask = 0b101010110101; // C major
        canvas.shown.notes = {fixedNote("sharp", 0.0, 1.0, 61)};
    }
};

TEST_F(OffScaleLaneTest, OnlyUnusedFixedRowsOffTheScaleGo)
{
    EXPECT_TRUE(isUnusedOffScaleLane(lane(3, 63), canvas));  // D#, no note
    EXPECT_FALSE(isUnusedOffScaleLane(lane(3, 61), canvas)); // C#, a note sounds there
    EXPECT_FALSE(isUnusedOffScaleLane(lane(3, 62), canvas)); // D is in the scale
    EXPECT_FALSE(isUnusedOffScaleLane(lane(1, 1), canvas));  // not a fixed row
    EXPECT_FALSE(isUnusedOffScaleLane(lane(0, 3), canvas));

    auto listed = lane(3, 66);
    listed.noteIndices = {0};
    EXPECT_FALSE(isUnusedOffScaleLane(listed, canvas));
}
} // namespace

#include "model/Scales.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <utility>
#include <vector>

using namespace Dunvane;

namespace
{
PitchClassMask maskOf(std::initializer_list<int> pitchClasses)
{
    PitchClassMask mask = 0;

    for (auto pc : pitchClasses)
        mask = static_cast<PitchClassMask>(mask | (1u << pc));

    return mask;
}

const PitchClassMask cMajor = maskOf({0, 2, 4, 5, 7, 9, 11});
const std::vector<int> majorIntervals{0, 2, 4, 5, 7, 9, 11};
} // namespace

// Scale detection walks the catalogue in order and songs store these exact names, so both the
// order and every interval list are part of the saved-song contract.
TEST(ScaleCatalogue, HoldsTheTwentyScalesInTheirFixedOrder)
{
    struct Row
    {
        const char* name;
        std::vector<int> intervals;
    };

    const std::vector<Row> expected{
        {"Major", {0, 2, 4, 5, 7, 9, 11}},       {"Minor", {0, 2, 3, 5, 7, 8, 10}},
        {"Dorian", {0, 2, 3, 5, 7, 9, 10}},      {"Mixolydian", {0, 2, 4, 5, 7, 9, 10}},
        {"Lydian", {0, 2, 4, 6, 7, 9, 11}},      {"Phrygian", {0, 1, 3, 5, 7, 8, 10}},
        {"Hirajoshi", {0, 2, 3, 7, 8}},          {"Pent. Minor", {0, 3, 5, 7, 10}},
        {"Pent. Major", {0, 2, 4, 7, 9}},        {"Blues", {0, 3, 5, 6, 7, 10}},
        {"Egyptian", {0, 2, 5, 7, 10}},          {"Lydian Ext.", {0, 2, 4, 6, 7, 9, 11}},
        {"Dorian Ext.", {0, 2, 3, 5, 7, 9, 10}}, {"Ionian Sus", {0, 2, 4, 5, 7, 9, 11}},
        {"Harm. Minor", {0, 2, 3, 5, 7, 8, 11}}, {"Melodic Min.", {0, 2, 3, 5, 7, 9, 11}},
        {"Lydian Dom.", {0, 2, 4, 6, 7, 9, 10}}, {"Locrian", {0, 1, 3, 5, 6, 8, 10}},
        {"Whole Tone", {0, 2, 4, 6, 8, 10}},     {"Hungarian Min.", {0, 2, 3, 6, 7, 8, 11}},
    };

    const auto& catalogue = scaleCatalogue();
    ASSERT_EQ(catalogue.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        EXPECT_EQ(catalogue[i].name, juce::String(expected[i].name));
        EXPECT_EQ(catalogue[i].intervals, expected[i].intervals);
    }

    // Lookups hand out pointers into the catalogue, so it must be one object for the whole process.
    EXPECT_EQ(&scaleCatalogue(), &catalogue);
}

TEST(ScaleNames, CanonicalNameTrimsAndMapsOnlyTheExactLongNames)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };

    const std::vector<Case> cases{
        {" Major ", "Major"},
        {"Natural Minor", "Minor"},
        {"Harmonic Minor", "Harm. Minor"},
        {"Pentatonic Minor", "Pent. Minor"},
        {"Pentatonic Major", "Pent. Major"},
        {"Melodic Minor", "Melodic Min."},
        {"Lydian Dominant", "Lydian Dom."},
        {"Hungarian Minor", "Hungarian Min."},
        {"\t Natural Minor \n", "Minor"},
        // Aliases are case-sensitive and unlisted names pass through trimmed but untouched.
        {"natural minor", "natural minor"},
        {"  Something Else  ", "Something Else"},
        {"Harm. Minor", "Harm. Minor"},
        {"   ", ""},
        {"", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input << "\"");
        EXPECT_EQ(canonicalScaleName(c.input), juce::String(c.expected));
    }
}

TEST(ScaleLookup, ResolvesNamesCaseSensitivelyThroughAliases)
{
    struct Case
    {
        const char* name;
        int catalogueIndex; // -1 when the name is not a scale
    };

    const std::vector<Case> cases{
        {"Major", 0},
        {" Major ", 0},
        {"Natural Minor", 1},
        {"Pentatonic Minor", 7},
        {"Hungarian Minor", 19},
        // The duplicates keep their own entries even though their intervals repeat earlier ones.
        {"Lydian Ext.", 11},
        {"Ionian Sus", 13},
        {"major", -1},
        {"MAJOR", -1},
        {"Pent. minor", -1},
        {"Natural  Minor", -1},
        {"", -1},
        {"   ", -1},
    };

    const auto& catalogue = scaleCatalogue();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "name \"" << c.name << "\"");
        const bool known = c.catalogueIndex >= 0;

        EXPECT_EQ(isKnownScale(c.name), known);

        if (known)
        {
            EXPECT_EQ(findScaleEntry(c.name), &catalogue[(size_t)c.catalogueIndex]);
            EXPECT_EQ(scaleIntervals(c.name), catalogue[(size_t)c.catalogueIndex].intervals);
        }
        else
        {
            EXPECT_EQ(findScaleEntry(c.name), nullptr);
            EXPECT_TRUE(scaleIntervals(c.name).empty());
        }
    }
}

TEST(ScaleMask, SetsTheTransposedPitchClassesOfTheScale)
{
    struct Case
    {
        int root;
        const char* name;
        PitchClassMask expected;
    };

    const std::vector<Case> cases{
        {0, "Major", cMajor},
        {2, "Blues", maskOf({0, 2, 5, 7, 8, 9})},
        {11, "Pentatonic Major", maskOf({11, 1, 3, 6, 8})},
        {7, "Ionian Sus", maskOf({7, 9, 11, 0, 2, 4, 6})},
        {6, "Whole Tone", maskOf({0, 2, 4, 6, 8, 10})},
        // A root outside 0..11 is reduced to its pitch class rather than shifting past bit 11.
        {14, "Major", maskOf({2, 4, 6, 7, 9, 11, 1})},
        {-3, "Major", maskOf({9, 11, 1, 2, 4, 6, 8})},
        {0, "major", 0},
        {5, "", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "root " << c.root << ", scale \"" << c.name << "\"");
        ScaleSpec spec;
        spec.root = c.root;
        spec.name = c.name;
        EXPECT_EQ(scalePitchClassMask(spec), c.expected);
    }
}

// C++ % keeps the sign of a negative operand; the pitch class never does (and
// the tonic of a key below MIDI 55 needs the mathematical remainder).
TEST(ScaleArithmetic, PitchClassOfIsTheNonNegativeRemainder)
{
    const std::vector<std::pair<int, int>> cases{
        {0, 0},    {11, 11},  {12, 0},   {60, 0},   {127, 7},    {-1, 11},
        {-11, 1},  {-12, 0},  {-13, 11}, {-25, 11}, {-48, 0},    {-55, 5},
        {-132, 0}, {7 - 55, 0}, {11 - 55, 4}, {INT_MIN, 4}, {INT_MAX, 7},
    };
    static_assert(pitchClassOf(-1) == 11);

    for (const auto& [value, expected] : cases)
    {
        SCOPED_TRACE(value);
        EXPECT_EQ(pitchClassOf(value), expected);
    }
}

// Every fold lands in -6..+5, reaches the target class, and a tritone goes down.
TEST(ScaleArithmetic, PitchClassShiftIsTheShortestMoveWithTheTritoneDownwards)
{
    struct Case
    {
        int from;
        int to;
        int expected;
    };

    const std::vector<Case> cases{
        {0, 0, 0},  {0, 2, 2},   {0, 5, 5},   {0, 6, -6}, {0, 7, -5},  {0, 11, -1},
        {9, 0, 3},  {0, 9, -3},  {6, 0, -6},  {11, 0, 1}, {127, 0, 5}, {-1, 0, 1},
        {60, 66, -6}, {-7, 5, 0}, {36, 45, -3},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_EQ(pitchClassShift(c.from, c.to), c.expected);
    }

    for (int from = -24; from <= 24; ++from)
        for (int to = 0; to < 12; ++to)
        {
            const auto shift = pitchClassShift(from, to);
            EXPECT_GE(shift, -6);
            EXPECT_LE(shift, 5);
            EXPECT_EQ(pitchClassOf(from + shift), to);
        }
}

TEST(ScaleArithmetic, NearestPitchInSetPrefersTheLowerPitchAndStaysInMidiRange)
{
    struct Case
    {
        int pitch;
        PitchClassMask mask;
        int expected;
    };

    const std::vector<Case> cases{
        {61, maskOf({0, 2}), 60},
        {66, cMajor, 65},
        {6, maskOf({0}), 0},
        {60, cMajor, 60},
        {63, cMajor, 62},
        // Out-of-range input is clamped first, and a candidate above 127 or below 0 never wins.
        {-5, maskOf({0}), 0},
        {200, maskOf({0}), 120},
        {127, maskOf({0}), 120},
        {0, maskOf({11}), 11},
        // Without a set the pitch only comes back clamped; bits above the low twelve do not count.
        {130, 0, 127},
        {-3, 0, 0},
        {64, 0, 64},
        {61, 0xf000, 61},
        {61, static_cast<PitchClassMask>(0xf000 | maskOf({0})), 60},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", mask " << c.mask);
        EXPECT_EQ(nearestPitchInSet(c.pitch, c.mask), c.expected);
    }
}

TEST(ScaleArithmetic, StepInPitchClassSetMovesBySetPitchesAndSaturatesAtTheRangeEnds)
{
    struct Case
    {
        int pitch;
        int steps;
        PitchClassMask mask;
        int expected;
    };

    const std::vector<Case> cases{
        {60, 2, cMajor, 64},
        {60, 7, cMajor, 72},
        {64, -3, cMajor, 59},
        {60, -1, maskOf({0}), 48},
        // A pitch outside the set is snapped (lower on a tie) before it moves.
        {61, 0, cMajor, 60},
        {61, 1, cMajor, 62},
        {200, -1, cMajor, 125},
        // Movement stops at the last set pitch inside 0..127 instead of leaving the range.
        {127, 1, maskOf({7}), 127},
        {125, 5, cMajor, 127},
        {0, -1, cMajor, 0},
        {60, 1000, cMajor, 127},
        {60, -1000, cMajor, 0},
        // Without a set the step is a plain semitone count, clamped.
        {120, 20, 0, 127},
        {10, -20, 0, 0},
        {60, 3, 0xf000, 63},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", steps " << c.steps << ", mask " << c.mask);
        EXPECT_EQ(stepInPitchClassSet(c.pitch, c.steps, c.mask), c.expected);
    }
}

TEST(ScaleArithmetic, StepDistanceCountsSetPitchesBetweenTheSnappedEnds)
{
    struct Case
    {
        int from;
        int to;
        PitchClassMask mask;
        int expected;
    };

    const std::vector<Case> cases{
        {64, 60, cMajor, -2},
        {60, 64, cMajor, 2},
        {60, 60, cMajor, 0},
        {61, 61, cMajor, 0},
        {60, 72, cMajor, 7},
        {72, 48, cMajor, -14},
        // Both ends snap first: 61 lands on 60, so it is no step away from 60.
        {60, 61, cMajor, 0},
        {61, 64, cMajor, 2},
        {0, 127, maskOf({0}), 10},
        // Without a set the distance is the raw difference, not clamped.
        {50, 75, 0, 25},
        {75, 50, 0, -25},
        {200, -10, 0, -210},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to << ", mask " << c.mask);
        EXPECT_EQ(scaleStepDistance(c.from, c.to, c.mask), c.expected);
    }
}

// stepInPitchClassSet and scaleStepDistance must agree, otherwise transposing a written note by
// a measured distance does not land it where it was measured.
TEST(ScaleArithmetic, SteppingByTheMeasuredDistanceReachesTheTarget)
{
    const PitchClassMask blues = maskOf({2, 5, 7, 8, 9, 0});

    for (int from = 30; from <= 90; from += 7)
    {
        for (int to = 20; to <= 100; to += 5)
        {
            SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
            const int distance = scaleStepDistance(from, to, blues);
            EXPECT_EQ(stepInPitchClassSet(from, distance, blues), nearestPitchInSet(to, blues));
        }
    }
}

TEST(ScalePositions, PositionForPitchTakesTheNearestToneAndTheLowerOnATie)
{
    struct Case
    {
        int pitch;
        int root;
        const char* name;
        int degree;
        int degreeCount;
        int octave;
    };

    const std::vector<Case> cases{
        {61, 0, "Major", 0, 7, 1},
        {60, 0, "Major", 0, 7, 1},
        {48, 0, "Major", 0, 7, 0},
        {59, 0, "Major", 6, 7, 0},
        {64, 0, "Major", 2, 7, 1},
        {62, 2, "Dorian", 0, 7, 1},
        {57, 9, "Natural Minor", 0, 7, 0},
        {54, 0, "Blues", 3, 6, 0},
        // The tie between 58 (octave 0) and 60 (octave 1) goes to the lower tone.
        {59, 0, "Pent. Minor", 4, 5, 0},
        {0, 0, "Major", 0, 7, -4},
        // Candidates are not limited to the MIDI range.
        {-20, 0, "Major", 2, 7, -6},
        {200, 0, "Major", 4, 7, 12},
        {60, 0, "major", 0, 0, 0},
        {60, 0, "", 0, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", root " << c.root << ", scale \"" << c.name
                                        << "\"");
        ScaleSpec spec;
        spec.root = c.root;
        spec.name = c.name;
        const auto position = scalePositionForPitch(c.pitch, spec);
        EXPECT_EQ(position.degree, c.degree);
        EXPECT_EQ(position.degreeCount, c.degreeCount);
        EXPECT_EQ(position.octave, c.octave);
    }
}

TEST(ScalePositions, PitchInRescalesTheDegreeWithBankersRoundingAndClampsToMidiRange)
{
    struct Case
    {
        int degree;
        int degreeCount;
        int octave;
        int root;
        const char* name;
        int expected;
    };

    const std::vector<Case> cases{
        {0, 7, 0, 0, "Major", 48},
        {2, 7, -1, 7, "Mixolydian", 47},
        {6, 7, 0, 9, "Harmonic Minor", 68},
        // Seven tones read from a five-degree position: 1.5 rounds to 2, 4.5 rounds to 4.
        {1, 5, 0, 0, "Major", 52},
        {3, 5, 0, 0, "Major", 55},
        // 2.5 rounds down to the even index 2 on the six-tone Blues scale.
        {1, 3, 0, 0, "Blues", 53},
        // Degree 4 of 7 on a five-tone scale: 2.667 rounds to index 3.
        {4, 7, 0, 0, "Pent. Major", 55},
        // With fewer than two degrees there is nothing to rescale: always the root.
        {0, 1, 0, 5, "Major", 53},
        {0, 0, 1, 5, "Major", 65},
        // Out-of-range targets land on the nearest scale tone inside 0..127.
        {0, 7, 12, 11, "Major", 126},
        {0, 7, -12, 0, "Major", 0},
        {0, 7, -12, 2, "Major", 1},
        {0, 7, 0, 0, "major", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "degree " << c.degree << " of " << c.degreeCount << ", octave " << c.octave
                                        << ", root " << c.root << ", scale \"" << c.name << "\"");
        ScaleSpec spec;
        spec.root = c.root;
        spec.name = c.name;
        ScalePosition position;
        position.degree = c.degree;
        position.degreeCount = c.degreeCount;
        position.octave = c.octave;
        EXPECT_EQ(position.pitchIn(spec), c.expected);
    }
}

// Written notes are stored as positions and played back through pitchIn, so every pitch a scale
// can hold must survive the round trip unchanged.
TEST(ScalePositions, ScaleTonesRoundTripThroughTheirPosition)
{
    for (const char* name : {"Major", "Hirajoshi", "Blues", "Hungarian Minor"})
    {
        for (int root : {0, 5, 11})
        {
            ScaleSpec spec;
            spec.root = root;
            spec.name = name;
            const auto mask = scalePitchClassMask(spec);

            for (int pitch = 0; pitch <= 127; ++pitch)
            {
                if (!maskContains(mask, pitch))
                    continue;

                SCOPED_TRACE(testing::Message() << "scale \"" << name << "\", root " << root << ", pitch " << pitch);
                EXPECT_EQ(scalePositionForPitch(pitch, spec).pitchIn(spec), pitch);
            }
        }
    }
}

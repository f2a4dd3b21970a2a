/*
 * Pins down the step patterns that rhythms are made of: how a grid code sets the steps in a bar,
 * how text becomes levels from 0 for a rest to 3 for an accent, and how patterns are fitted,
 * rotated, spread evenly and measured. Most tests walk through a table of inputs and expected
 * steps. The even spreading is also checked as a round trip, in which makeEvenRhythm builds a
 * pattern, evenRhythmRotation finds its rotation, and building again from that rotation must give
 * the same pattern.
 */
#include "generators/RhythmPattern.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Dunvane;

namespace
{
using Levels = std::vector<std::uint8_t>;

// Stores the values exactly as given, without fitting them. The step list may therefore be empty
// or disagree with grid and bars, which the fitting and rotation tests rely on.
RhythmPattern patternOf(int grid, int bars, Levels steps)
{
    RhythmPattern pattern;
    pattern.grid = grid;
    pattern.bars = bars;
    pattern.steps = std::move(steps);
    return pattern;
}

// A juce::String made from a plain char pointer expects ASCII, so text with bytes above 127 has to
// be marked as UTF-8.
juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}
} // namespace

TEST(RhythmGrid, StepsPerBarFollowsTheGridCodes)
{
    // The codes 7, -1 and 1000 have no grid of their own and fall back to eight steps. The step
    // length follows from a four-beat bar: code 5 has 12 steps, so each lasts a third of a beat.
    const std::vector<std::pair<int, int>> cases{{0, 1},  {1, 2},  {2, 4}, {3, 8},  {4, 16},
                                                 {5, 12}, {6, 24}, {7, 8}, {-1, 8}, {1000, 8}};

    for (const auto& [grid, expected] : cases)
    {
        EXPECT_EQ(stepsPerBar(grid), expected) << "grid " << grid;
        EXPECT_DOUBLE_EQ(patternOf(grid, 1, {}).stepBeats(), 4.0 / expected) << "grid " << grid;
    }
}

TEST(RhythmGrid, DefaultPatternIsTheBarOfEighthsThatPresetsStartFrom)
{
    EXPECT_EQ(RhythmPattern{}, parseRhythm(3, "Xxxxxxxx"));
    EXPECT_EQ(RhythmPattern{}, patternOf(3, 1, {3, 2, 2, 2, 2, 2, 2, 2}));
}

TEST(RhythmParsing, TextBecomesStepLevelsAndBars)
{
    struct Case
    {
        int grid;
        juce::String text;
        Levels steps;
        int bars;
    };

    // Text with no step characters gives one bar of plain hits. In "| xq Z ," the single x is the
    // one step found, and it repeats to fill the bar. On grid 0 a bar is one step, so "o." already
    // makes two bars.
    const std::vector<Case> cases{
        {3, "X..x..x./..x.x...", {3, 0, 0, 2, 0, 0, 2, 0, 0, 0, 2, 0, 2, 0, 0, 0}, 2},
        {0, "o.", {1, 0}, 2},
        {3, "", Levels(8, 2), 1},
        {3, " / ", Levels(8, 2), 1},
        {3, "| xq Z ,", {2, 2, 2, 2, 2, 2, 2, 2}, 1},
        // 12 steps on eighths: one whole bar, the rest is cut.
        {3, "Xxo.Xxo.Xxo.", {3, 2, 1, 0, 3, 2, 1, 0}, 1},
        // 12 steps on quarters: three bars, held to two.
        {2, "Xxo.Xx.oXXXX", {3, 2, 1, 0, 3, 2, 0, 1}, 2},
        // A short figure repeats to fill its bar.
        {3, "X.x", {3, 0, 2, 3, 0, 2, 3, 0}, 1},
        {3, utf8("X\xc2\xb7x"), {3, 2, 3, 2, 3, 2, 3, 2}, 1},
        // Multi-byte characters of two, three and four bytes are skipped whole.
        {2, utf8("\xc3\x97X\xe2\x80\xa2.\xf0\x9f\xa5\x81xo"), {3, 0, 2, 1}, 1},
        {-1, "x.x.x.x.x.x.x.x.", {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0}, 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "grid " << c.grid << " text \"" << c.text.toStdString() << '"');
        const auto pattern = parseRhythm(c.grid, c.text);
        // An unknown grid code is kept as written even though it is laid out in eighths; the -1
        // row checks this.
        EXPECT_EQ(pattern.grid, c.grid);
        EXPECT_EQ(pattern.bars, c.bars);
        EXPECT_EQ(pattern.steps, c.steps);
    }
}

TEST(RhythmFitting, StepsRepeatOrAreCutToBarsTimesStepsPerBar)
{
    struct Case
    {
        RhythmPattern before;
        int bars;
        Levels steps;
    };

    // Bars are held to 1 or 2 first, so 0 and -4 become 1 and 7 becomes 2. The steps are then
    // repeated or cut to that length: three steps in a bar of eight give 1 2 3 1 2 3 1 2. An empty
    // list is filled with plain hits.
    const std::vector<Case> cases{
        {patternOf(3, 1, {1, 2, 3}), 1, {1, 2, 3, 1, 2, 3, 1, 2}},
        {patternOf(3, 2, {3, 0, 0, 2, 0, 0, 2, 0}), 2, {3, 0, 0, 2, 0, 0, 2, 0, 3, 0, 0, 2, 0, 0, 2, 0}},
        {patternOf(2, 1, {3, 2, 1, 0, 3, 3, 3, 3}), 1, {3, 2, 1, 0}},
        {patternOf(2, 0, {}), 1, {2, 2, 2, 2}},
        {patternOf(2, -4, {1}), 1, {1, 1, 1, 1}},
        {patternOf(0, 7, {3}), 2, {3, 3}},
        {patternOf(5, 1, {3, 0}), 1, {3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0}},
    };

    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "case " << i);
        auto pattern = cases[i].before;
        pattern.fitToGrid();
        EXPECT_EQ(pattern.grid, cases[i].before.grid);
        EXPECT_EQ(pattern.bars, cases[i].bars);
        EXPECT_EQ(pattern.steps, cases[i].steps);
    }
}

TEST(RhythmRotation, TurnsStepsLaterAndWrapsAround)
{
    auto pattern = patternOf(3, 1, {3, 2, 1, 0, 0, 0, 0, 1});

    auto once = pattern;
    // A positive turn moves steps later, and the last step, level 1 here, wraps round to the
    // front.
    once.rotate(1);
    EXPECT_EQ(once.steps, (Levels{1, 3, 2, 1, 0, 0, 0, 0}));

    // On eight steps, one step back is the same as seven forward, so a negative amount must wrap
    // and not index below zero.
    auto back = pattern;
    back.rotate(-1);
    auto seven = pattern;
    seven.rotate(7);
    EXPECT_EQ(back.steps, seven.steps);
    EXPECT_EQ(back.steps, (Levels{2, 1, 0, 0, 0, 0, 1, 3}));

    // Whole turns change nothing, in either direction and however many there are: 800 is a hundred
    // turns of eight.
    for (const int whole : {0, 8, -16, 800})
    {
        auto turned = pattern;
        turned.rotate(whole);
        EXPECT_EQ(turned, pattern) << "rotation " << whole;
    }

    // With no steps there is no length to wrap by; a remainder by zero must not be taken.
    auto empty = patternOf(3, 1, {});
    empty.rotate(3);
    EXPECT_TRUE(empty.steps.empty());
}

TEST(RhythmEvenSpreading, SpreadsPlainHitsEvenlyThenRotates)
{
    struct Case
    {
        int grid, bars, hits, rotation;
        int expectedBars;
        Levels steps;
    };

    // Hit number i lands on i times steps divided by hits, rounded up: three hits in eight steps
    // fall on 0, 3 and 6, and three in sixteen on 0, 6 and 11. Hits are held between 1 and the
    // number of steps, so -5 gives one hit and 9 gives eight. Rotation then moves the result
    // later, turning 0, 3, 6 into 1, 4, 7.
    const std::vector<Case> cases{
        {3, 1, 3, 0, 1, {2, 0, 0, 2, 0, 0, 2, 0}},
        {3, 1, 3, 1, 1, {0, 2, 0, 0, 2, 0, 0, 2}},
        {3, 1, 3, -1, 1, {0, 0, 2, 0, 0, 2, 0, 2}},
        {3, 1, 0, 0, 1, {2, 0, 0, 0, 0, 0, 0, 0}},
        {3, 1, -5, 0, 1, {2, 0, 0, 0, 0, 0, 0, 0}},
        {3, 1, 9, 0, 1, Levels(8, 2)},
        {3, 5, 3, 0, 2, {2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0}},
        {3, 0, 4, 0, 1, {2, 0, 2, 0, 2, 0, 2, 0}},
        {2, 1, 4, 2, 1, {2, 2, 2, 2}},
        {5, 1, 5, 0, 1, {2, 0, 0, 2, 0, 2, 0, 0, 2, 0, 2, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "grid " << c.grid << " bars " << c.bars << " hits " << c.hits << " rotation "
                                        << c.rotation);
        const auto pattern = makeEvenRhythm(c.grid, c.bars, c.hits, c.rotation);
        EXPECT_EQ(pattern.grid, c.grid);
        EXPECT_EQ(pattern.bars, c.expectedBars);
        EXPECT_EQ(pattern.steps, c.steps);
    }
}

TEST(RhythmEvenSpreading, RecognisesTheSmallestRotationOfAnEvenSpreading)
{
    struct Case
    {
        Levels steps;
        // No value means the steps are not an even spreading. Two neighbouring hits in eight steps
        // fail because they should lie four apart, and a pattern without hits has nothing to
        // recognise.
        std::optional<int> rotation;
    };

    const std::vector<Case> cases{
        {{0, 2, 0, 0, 2, 0, 0, 2}, 1},
        {{2, 0, 0, 2, 0, 0, 2, 0}, 0},
        // Accents and soft hits count as hits.
        {{3, 0, 0, 1, 0, 0, 2, 0}, 0},
        // Four hits on eight steps repeat every two steps: the smaller rotation wins.
        {{0, 2, 0, 2, 0, 2, 0, 2}, 1},
        {{2, 2, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {Levels(8, 0), std::nullopt},
        {{}, std::nullopt},
        {Levels(8, 3), 0},
    };

    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(evenRhythmRotation(patternOf(3, 1, cases[i].steps)), cases[i].rotation) << "case " << i;
}

TEST(RhythmEvenSpreading, EverySpreadingIsRecognisedAndRebuiltFromItsRotation)
{
    for (const int grid : {0, 1, 2, 3, 4, 5, 6})
        for (const int bars : {1, 2})
        {
            // Both loops stay within 1 to n hits and 0 to n - 1 turns, so no value is clamped or
            // wrapped and the results can be compared directly.
            const auto n = bars * stepsPerBar(grid);

            for (int hits = 1; hits <= n; ++hits)
                for (int rotation = 0; rotation < n; ++rotation)
                {
                    const auto pattern = makeEvenRhythm(grid, bars, hits, rotation);
                    const auto recognised = evenRhythmRotation(pattern);
                    // An assertion is needed because the value is dereferenced on the next lines.
                    ASSERT_TRUE(recognised.has_value())
                        << "grid " << grid << " bars " << bars << " hits " << hits << " rotation " << rotation;
                    // The smallest rotation is reported, which may be less than the one used: four
                    // hits in eight steps turned by 3 are recognised as turned by 1.
                    EXPECT_LE(*recognised, rotation);
                    EXPECT_EQ(makeEvenRhythm(grid, bars, hits, *recognised), pattern);
                    EXPECT_EQ(countRhythmHits(pattern), static_cast<std::size_t>(hits));
                }
        }
}

TEST(RhythmLevels, CountsHitsAndRecognisesSilence)
{
    EXPECT_EQ(countRhythmHits(patternOf(3, 1, {3, 0, 1, 0, 2, 0, 0, 0})), 3u);
    EXPECT_EQ(countRhythmHits(patternOf(3, 1, {})), 0u);

    const Levels rests(8, 0);
    const Levels oneGhost{0, 0, 0, 0, 0, 0, 0, 1};
    // Silence means that no step is above level 0, so an empty list counts as silent, while a
    // single soft hit does not.
    EXPECT_TRUE(isSilentRhythm(rests));
    EXPECT_TRUE(isSilentRhythm(Levels{}));
    EXPECT_FALSE(isSilentRhythm(oneGhost));
    // A range: the ghost note lies outside the first seven steps.
    EXPECT_TRUE(isSilentRhythm(std::span(oneGhost).first(7)));
}

TEST(RhythmBeatStrength, WeighsPositionsInTheBar)
{
    // Positions within about a millionth of a beat are accepted: 2.0000005 still counts as beat 2,
    // but 2.000002 does not. Position 4.0 gives 0 because nothing is wrapped to the next bar; a
    // position has to be reduced to its bar before the call.
    const std::vector<std::pair<double, int>> cases{
        {0.0, 4}, {1e-7, 4}, {-1e-7, 4},     {2.0, 3},  {2.0000005, 3}, {1.0, 2},        {3.0, 2},  {0.5, 1}, {1.5, 1},
        {2.5, 1}, {3.5, 1},  {3.4999995, 1}, {0.25, 0}, {1.0 / 3.0, 0}, {2.0 + 2e-6, 0}, {3.75, 0}, {4.0, 0},
    };

    for (const auto& [position, strength] : cases)
        EXPECT_EQ(beatStrength(position), strength) << "position " << position;
}

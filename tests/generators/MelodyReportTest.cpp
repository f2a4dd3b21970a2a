/*
 * Checks the sentence that describeMelodyReport makes from a MelodyReport. withPhrases supplies a
 * record with consistent phrases and bar count, and the tests then set the repeat, riff or idea
 * fields that select a different wording. The length field decides which of these fields count: 0
 * is short and repeated, 1 a phrase, 2 a long line.
 */
#include "generators/MelodyReport.h"

#include <gtest/gtest.h>

using namespace Dunvane;

namespace
{
// Lays the phrases end to end, with bars counted from 1 and both ends included: lengths 4 and 3
// become bars 1 to 4 and 5 to 7, and barCount ends at 7.
MelodyReport withPhrases(std::initializer_list<int> lengths, int length = 1)
{
    MelodyReport r;
    r.length = length;
    int bar = 1;
    for (const int n : lengths)
    {
        r.phrases.push_back({bar, bar + n - 1});
        bar += n;
    }
    r.barCount = bar - 1;
    return r;
}
} // namespace

TEST(MelodyReport, DefaultsOfTheRecord)
{
    const MelodyReport r;
    EXPECT_EQ(r.length, 1);
    EXPECT_EQ(r.ideaHalfBars, 2);
    EXPECT_EQ(r.peakPitch, -1);
    EXPECT_EQ(r.lastPitch, -1);
    EXPECT_EQ(r.repeats, 1);
    EXPECT_EQ(r.barsWritten, 0);
    EXPECT_FALSE(r.secondRiff);
}

TEST(MelodyReport, PhraseSummaries)
{
    struct Case
    {
        std::initializer_list<int> lengths;
        const char* text;
    };
    // Differing lengths are listed once each in ascending order, without a phrase count. Equal
    // lengths give a count instead, spelled out up to twelve, so thirteen phrases appear as
    // digits.
    const Case cases[] = {
        {{4, 4, 4, 4}, "Four phrases of 4 bars"},
        {{2, 4, 2}, "Phrases of 2 and 4 bars"},
        {{4, 3, 2, 3}, "Phrases of 2, 3 and 4 bars"},
        {{1}, "One phrase of 1 bar"},
        {{8}, "One phrase of 8 bars"},
        {{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, "13 phrases of 2 bars"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeMelodyReport(withPhrases(c.lengths)), juce::String(c.text));
}

TEST(MelodyReport, RepeatedBarsComeFirst)
{
    auto r = withPhrases({1});
    r.barsWritten = 1;
    r.repeats = 3;
    EXPECT_EQ(describeMelodyReport(r), juce::String::fromUTF8("1 bar, 3 times \xC2\xB7 One phrase of 1 bar"));

    auto eight = withPhrases({8});
    eight.barsWritten = 8;
    eight.repeats = 2;
    EXPECT_EQ(describeMelodyReport(eight), juce::String::fromUTF8("8 bars, 2 times \xC2\xB7 One phrase of 8 bars"));

    // With a single pass the repeat prefix disappears, although barsWritten is still 8.
    eight.repeats = 1;
    EXPECT_EQ(describeMelodyReport(eight), "One phrase of 8 bars");
}

TEST(MelodyReport, RiffsIdeasAndLongLines)
{
    auto riff = withPhrases({4, 4}, 0);
    riff.riffBars = 4;
    riff.riffRepeats = 2;
    EXPECT_EQ(describeMelodyReport(riff), "A 4-bar riff, 2 times");
    riff.riffRepeats = 1;
    EXPECT_EQ(describeMelodyReport(riff), "A 4-bar riff, once");

    auto longRiff = withPhrases({3}, 2);
    longRiff.riffBars = 3;
    EXPECT_EQ(describeMelodyReport(longRiff), "One riff over 3 bars");
    longRiff.secondRiff = true;
    EXPECT_EQ(describeMelodyReport(longRiff), "A riff, then a second one, over 3 bars");

    auto phraseRiff = withPhrases({2, 2}, 1);
    phraseRiff.riffBars = 2;
    // At length 1 the riff fields do not affect the text, so riffBars is ignored.
    EXPECT_EQ(describeMelodyReport(phraseRiff), "Two phrases of 2 bars");

    auto idea = withPhrases({2}, 0);
    // Ideas are measured in half bars: 1 reads as 2 beats and 4 as 2 bars.
    idea.ideaHalfBars = 1;
    idea.ideaRepeats = 4;
    EXPECT_EQ(describeMelodyReport(idea), "A 2-beat idea, 4 times");
    idea.ideaHalfBars = 4;
    idea.ideaRepeats = 1;
    EXPECT_EQ(describeMelodyReport(idea), "A 2-bar idea, once");

    auto line = withPhrases({8, 8}, 2);
    EXPECT_EQ(describeMelodyReport(line), "One long line over 16 bars");
    EXPECT_EQ(describeMelodyReport(withPhrases({1}, 2)), "One long line over 1 bar");
}

TEST(MelodyReport, NoPhrasesNoText)
{
    // The other fields are filled in to show that an empty phrase list outranks them all.
    MelodyReport r;
    r.barsWritten = 2;
    r.repeats = 4;
    r.riffBars = 2;
    r.length = 0;
    EXPECT_EQ(describeMelodyReport(r), "");
}

TEST(MelodyReport, NumberWords)
{
    EXPECT_EQ(numberWord(0, false), "zero");
    EXPECT_EQ(numberWord(4, true), "Four");
    EXPECT_EQ(numberWord(12, true), "Twelve");
    EXPECT_EQ(numberWord(13, true), "13");
    // Negative numbers have no word and stay as digits, capitalised or not.
    EXPECT_EQ(numberWord(-1, false), "-1");
    EXPECT_EQ(numberWord(-1, true), "-1");
}

/*
 * Checks the chord vocabulary in both directions: text read into a root, quality, intervals, bass
 * and bar count, and harmonies turned back into display labels. Most tests loop over a table of
 * rows and name the failing row through SCOPED_TRACE. The quality name ties the groups together:
 * the parser looks up intervals by it, each display row must agree with that lookup, and the label
 * code finds a name again by matching pitch classes. The tests pass no state to one another, so
 * their order does not matter.
 */
#include "model/ChordSymbols.h"
#include "model/Harmony.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

using namespace Dunvane;

namespace
{
using Tones = std::vector<std::pair<int, int>>;

// One row of the parsing table. With a non-empty error only the failure is checked; otherwise each
// field is compared with the parsed symbol. The helpers below fill the members by position, so a
// reordering here must be repeated in all three.
struct ParseCase
{
    juce::String text;
    juce::String error; // empty when the symbol must parse
    int root = 0;
    juce::String quality;
    std::vector<int> intervals;
    int bass = -1;
    int bars = 1;
    bool isRest = false;
};

// Leaves the error empty, which selects the success branch of the loop. The defaults for bass and
// bars are what the parser reports for a symbol with no slash bass and no suffix, so plain rows
// can leave them out.
ParseCase parses(const char* text, int root, const char* quality, std::vector<int> intervals, int bass = -1,
                 int bars = 1)
{
    return {text, {}, root, quality, std::move(intervals), bass, bars, false};
}

// A rest still expects root 0, no quality, no intervals and bass -1, so these rows also prove that
// the chord fields stay at their defaults. Only the bar count may vary.
ParseCase parsesAsRest(const char* text, int bars = 1)
{
    return {text, {}, 0, {}, {}, -1, bars, true};
}

// The values after the error are fillers: the loop moves on to the next row before it reads them.
ParseCase fails(const char* text, const juce::String& error)
{
    return {text, error, 0, {}, {}, -1, 1, false};
}

// The tests compare these messages word for word, so a change of wording in the parser has to be
// made here as well.
const juce::String notPositive = "bars suffix must be a positive integer";
const juce::String outOfRange = "bars suffix must be between 1 and 64";
const juce::String badRoot = "invalid chord root";
const juce::String emptySymbol = "chord symbol must not be empty";

// The quoted part is what is left of the symbol once root, bass and bars suffix are taken away.
// "C/H" therefore reports '/H', because H is no note name and the slash stays in the quality.
juce::String unsupported(const char* quality)
{
    return "unsupported chord quality '" + juce::String(quality) + "'";
}
} // namespace

TEST(ChordNoteNames, DisplayNamesAlwaysUseSharps)
{
    // The position in the array is the pitch class, so "C#" at index 1 and "A#" at index 10 must
    // not move.
    const std::array<juce::String, 12> expected{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    EXPECT_EQ(sharpNoteNames(), expected);
}

TEST(ChordNoteNames, ParsesLetterAndAccidentalInEitherCase)
{
    // The length is the number of characters that belong to the note name and so tells where a
    // quality would begin: "Abm7" gives 2 and leaves "m7", while "gm" gives 1 because m is no
    // accidental. Text without a note name gives pitch class -1 and length 0.
    struct Case
    {
        const char* text;
        int pitchClass;
        int length;
    };

    // An accidental adds or subtracts one semitone and the sum is brought back into 0..11: Cb is 0
    // - 1 = -1, which becomes 11, and B# is 11 + 1 = 12, which becomes 0.
    const std::vector<Case> cases{
        {"C", 0, 1},
        {"c", 0, 1},
        {"C#", 1, 2},
        {"Db", 1, 2},
        {"db", 1, 2},
        {"bb", 10, 2},
        {"E#", 5, 2},
        {"Fb", 4, 2},
        // Accidentals wrap around the octave.
        {"Cb", 11, 2},
        {"B#", 0, 2},
        // Only a lower-case b flattens; anything else after the letter is not part of the name.
        {"DB", 2, 1},
        {"Abm7", 8, 2},
        {"G7", 7, 1},
        {"gm", 7, 1},
        {"H", -1, 0},
        {"#", -1, 0},
        {"1", -1, 0},
        {"", -1, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\"");
        EXPECT_EQ(pitchClassOfNoteName(c.text), c.pitchClass);
        EXPECT_EQ(noteNameLength(c.text), c.length);
    }

    // Surrounding spaces are ignored for the pitch class, and text made only of spaces counts as
    // no name. These checks stay outside the table because its loop would also demand a length.
    EXPECT_EQ(pitchClassOfNoteName("  F# "), 6);
    EXPECT_EQ(pitchClassOfNoteName("   "), -1);
}

// Every key of the quality table, with the intervals songs and tools rely on. Parsing each one
// through a full symbol also proves that no key is shadowed by the slash or colon handling.
TEST(ChordQualities, EveryKeyParsesWithItsIntervals)
{
    // The intervals are semitones above the root and are not folded into one octave: a ninth is
    // 14, an eleventh 17 and a thirteenth 21. Folding them would lose the difference between
    // "add2" (2) and "add9" (14).
    struct Row
    {
        const char* key;
        std::vector<int> intervals;
    };

    // Some keys are second spellings of the same chord, such as "+" for "aug", "sus" for "sus4"
    // and "maj7(#5)" for "maj7#5". Each keeps its own row because the parser must hand back the
    // spelling it was given.
    const std::vector<Row> table{
        {"m", {0, 3, 7}},
        {"dim", {0, 3, 6}},
        {"aug", {0, 4, 8}},
        {"+", {0, 4, 8}},
        {"5", {0, 7}},
        {"sus", {0, 5, 7}},
        {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},
        {"add2", {0, 2, 4, 7}},
        {"add4", {0, 4, 5, 7}},
        {"add9", {0, 4, 7, 14}},
        {"m(add2)", {0, 2, 3, 7}},
        {"m(add4)", {0, 3, 5, 7}},
        {"m(add9)", {0, 3, 7, 14}},
        {"6", {0, 4, 7, 9}},
        {"m6", {0, 3, 7, 9}},
        {"6/9", {0, 4, 7, 9, 14}},
        {"m6/9", {0, 3, 7, 9, 14}},
        {"7", {0, 4, 7, 10}},
        {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}},
        {"dim7", {0, 3, 6, 9}},
        {"m7b5", {0, 3, 6, 10}},
        {"m(maj7)", {0, 3, 7, 11}},
        {"7sus2", {0, 2, 7, 10}},
        {"7sus4", {0, 5, 7, 10}},
        {"maj7sus4", {0, 5, 7, 11}},
        {"9", {0, 4, 7, 10, 14}},
        {"maj9", {0, 4, 7, 11, 14}},
        {"m9", {0, 3, 7, 10, 14}},
        {"m(maj9)", {0, 3, 7, 11, 14}},
        {"9sus4", {0, 5, 7, 10, 14}},
        {"11", {0, 4, 7, 10, 14, 17}},
        {"maj11", {0, 4, 7, 11, 14, 17}},
        {"m11", {0, 3, 7, 10, 14, 17}},
        {"m(maj11)", {0, 3, 7, 11, 14, 17}},
        {"13", {0, 4, 7, 10, 14, 21}},
        {"maj13", {0, 4, 7, 11, 14, 21}},
        {"m13", {0, 3, 7, 10, 14, 21}},
        {"m13add11", {0, 3, 7, 10, 14, 17, 21}},
        {"m(maj13)", {0, 3, 7, 11, 14, 21}},
        {"13sus4", {0, 5, 7, 10, 14, 21}},
        {"maj13sus4", {0, 5, 7, 11, 14, 21}},
        {"7b5", {0, 4, 6, 10}},
        {"7#5", {0, 4, 8, 10}},
        {"7b9", {0, 4, 7, 10, 13}},
        {"7#9", {0, 4, 7, 10, 15}},
        {"7b13", {0, 4, 7, 10, 20}},
        {"7alt", {0, 4, 8, 10, 13, 15}},
        {"7#11", {0, 4, 7, 10, 18}},
        {"9#11", {0, 4, 7, 10, 14, 18}},
        {"9b5", {0, 4, 6, 10, 14}},
        {"9#5", {0, 4, 8, 10, 14}},
        {"13b9", {0, 4, 7, 10, 13, 21}},
        {"13#9", {0, 4, 7, 10, 15, 21}},
        {"13#11", {0, 4, 7, 10, 14, 18, 21}},
        {"maj7#5", {0, 4, 8, 11}},
        {"maj9#5", {0, 4, 8, 11, 14}},
        {"maj13(#5)", {0, 4, 8, 11, 14, 21}},
        {"maj7(#11)", {0, 4, 7, 11, 18}},
        {"maj9(#11)", {0, 4, 7, 11, 14, 18}},
        {"maj13(#11)", {0, 4, 7, 11, 14, 18, 21}},
        {"m7#11", {0, 3, 7, 10, 18}},
        {"m9#11", {0, 3, 7, 10, 14, 18}},
        {"m13(#11)", {0, 3, 7, 10, 14, 18, 21}},
        {"maj7(#5)", {0, 4, 8, 11}},
    };

    // The count catches a row that is dropped by accident. Whoever adds a quality has to raise it
    // together with the table.
    ASSERT_EQ(table.size(), 66u);

    for (const auto& row : table)
    {
        SCOPED_TRACE(testing::Message() << "quality \"" << row.key << "\"");
        EXPECT_EQ(chordQualityIntervals(row.key), row.intervals);

        ChordSymbol symbol;
        // No key starts with # or b, so none of its characters can be taken as an accidental of
        // the root C. Keys with a slash are the delicate ones: in "C6/9" the text after the slash
        // is no note name, so the whole "6/9" must survive as the quality.
        const auto result = parseChordSymbol("C" + juce::String(row.key), symbol);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(symbol.root, 0);
        EXPECT_EQ(symbol.quality, juce::String(row.key));
        EXPECT_EQ(symbol.intervals, row.intervals);
        EXPECT_EQ(symbol.bass, -1);
        EXPECT_EQ(symbol.bars, 1);
    }
}

TEST(ChordQualities, LookupIsExactAndTheEmptyQualityIsTheMajorTriad)
{
    // The major triad has no name of its own: an empty or blank quality means {0, 4, 7}. Spaces
    // around a quality are dropped, but a space inside it is not, which is why "m 7" is refused
    // below.
    EXPECT_EQ(chordQualityIntervals(""), (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(chordQualityIntervals("   "), (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(chordQualityIntervals(" m7 "), (std::vector<int>{0, 3, 7, 10}));

    // An empty list is the sign for an unknown quality. These are common spellings from other
    // notations or with other capitals; matching is case-sensitive, so "M7" must not be read as
    // "m7" or as "maj7".
    for (const char* quality : {"maj", "M", "min", "-", "M7", "Maj7", "MAJ7", "m 7", "aug7", "(add9)"})
    {
        SCOPED_TRACE(testing::Message() << "quality \"" << quality << "\"");
        EXPECT_TRUE(chordQualityIntervals(quality).empty());
    }
}

// The expectations follow from taking a symbol apart from the right: first the bars after the last
// colon, then a bass after the last slash, then root and quality. "C/E:4" thus has bass 4 and 4
// bars, while "C:4/E" fails because its suffix is "4/E". In "C:2:3" only ":3" is the suffix, and
// ":2" is left over as an unknown quality.
TEST(ChordSymbolParsing, ParsesOrRejectsEachSymbol)
{
    // The value 4294967298 is 2^32 + 2 and would pass as 2 bars if it were cut down to 32 bits, so
    // that row demands the range error. A leading zero is still decimal ("08" is 8), and a sign or
    // a fraction is not a string of digits. A trailing slash with nothing after it parses and
    // gives no bass. The rest letter must be a capital R; a small r is an invalid root.
    const std::vector<ParseCase> cases{
        parses("C", 0, "", {0, 4, 7}),
        parses("Cmaj7", 0, "maj7", {0, 4, 7, 11}),
        parses("c#m", 1, "m", {0, 3, 7}),
        parses("bb", 10, "", {0, 4, 7}),
        parses("Cb", 11, "", {0, 4, 7}),
        parses("B#", 0, "", {0, 4, 7}),
        parses("F#m7b5", 6, "m7b5", {0, 3, 6, 10}),
        parses("  Db maj7  ", 1, "maj7", {0, 4, 7, 11}),
        parses("C+", 0, "+", {0, 4, 8}),

        // Bars suffix: digits only after the last colon, 1..64.
        parses("Am7 : 2", 9, "m7", {0, 3, 7, 10}, -1, 2),
        parses("C:1", 0, "", {0, 4, 7}, -1, 1),
        parses("C:64", 0, "", {0, 4, 7}, -1, 64),
        parses("G7:08", 7, "7", {0, 4, 7, 10}, -1, 8),
        fails("C:0", outOfRange),
        fails("C:65", outOfRange),
        fails("C:4294967298", outOfRange),
        fails("C:", notPositive),
        fails("C:x", notPositive),
        fails("C:-1", notPositive),
        fails("C:+2", notPositive),
        fails("C:2.5", notPositive),
        fails("C:4/E", notPositive),
        // Only the last colon starts the suffix; an earlier one stays in the quality.
        fails("C:2:3", unsupported(":2")),

        // Bass: a full note name after the last slash; otherwise the slash belongs to the quality.
        parses("C/E:4", 0, "", {0, 4, 7}, 4, 4),
        parses("C / Bb : 3", 0, "", {0, 4, 7}, 10, 3),
        parses("Cm7b5/Gb", 0, "m7b5", {0, 3, 6, 10}, 6),
        parses("C/e#", 0, "", {0, 4, 7}, 5),
        parses("C6/9", 0, "6/9", {0, 4, 7, 9, 14}),
        parses("Ebm6/9", 3, "m6/9", {0, 3, 7, 9, 14}),
        parses("C6/9/E", 0, "6/9", {0, 4, 7, 9, 14}, 4),
        parses("C/", 0, "", {0, 4, 7}),
        fails("C/H", unsupported("/H")),
        fails("C/Em", unsupported("/Em")),
        fails("/E", badRoot),

        // Rests.
        parsesAsRest("R"),
        parsesAsRest(" R "),
        parsesAsRest("R:2", 2),
        fails("r", badRoot),

        // Roots and qualities that are not in the vocabulary.
        fails("Cmaj", unsupported("maj")),
        fails("CM7", unsupported("M7")),
        fails("CB", unsupported("B")),
        fails("H7", badRoot),
        fails(":4", badRoot),
        fails("   ", emptySymbol),
        fails("", emptySymbol),
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "symbol \"" << c.text << "\"");
        ChordSymbol symbol;
        const auto result = parseChordSymbol(c.text, symbol);

        // Nothing is said about the contents of the symbol after a failure, so callers should look
        // at the result before they use any field.
        if (c.error.isNotEmpty())
        {
            EXPECT_TRUE(result.failed());
            EXPECT_EQ(result.getErrorMessage(), c.error);
            continue;
        }

        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(symbol.isRest, c.isRest);
        EXPECT_EQ(symbol.root, c.root);
        EXPECT_EQ(symbol.quality, c.quality);
        EXPECT_EQ(symbol.intervals, c.intervals);
        EXPECT_EQ(symbol.bass, c.bass);
        EXPECT_EQ(symbol.bars, c.bars);
    }
}

// Callers reuse one ChordSymbol for a whole progression, so nothing from the previous parse may
// leak into the next.
TEST(ChordSymbolParsing, ResetsEveryFieldOfAReusedSymbol)
{
    // This symbol gives root 6, quality "m7", bass 9 and 8 bars, all away from their defaults, so
    // a field the rest fails to reset shows up below.
    ChordSymbol symbol;
    ASSERT_TRUE(parseChordSymbol("F#m7/A:8", symbol).wasOk());

    ASSERT_TRUE(parseChordSymbol("R", symbol).wasOk());
    EXPECT_TRUE(symbol.isRest);
    EXPECT_EQ(symbol.root, 0);
    EXPECT_EQ(symbol.bass, -1);
    EXPECT_EQ(symbol.bars, 1);
    EXPECT_TRUE(symbol.quality.isEmpty());
    EXPECT_TRUE(symbol.intervals.empty());

    // Now the other way round: a chord has to clear isRest, and the plain "D" has to drop the bass
    // 11, the 4 bars and the quality "7" left by the symbol before it.
    ASSERT_TRUE(parseChordSymbol("G7/B:4", symbol).wasOk());
    ASSERT_TRUE(parseChordSymbol("D", symbol).wasOk());
    EXPECT_FALSE(symbol.isRest);
    EXPECT_EQ(symbol.root, 2);
    EXPECT_EQ(symbol.bass, -1);
    EXPECT_EQ(symbol.bars, 1);
    EXPECT_TRUE(symbol.quality.isEmpty());
    EXPECT_EQ(symbol.intervals, (std::vector<int>{0, 4, 7}));
}

// Each pitch has the root subtracted, is reduced to 0..11, and the results are sorted with repeats
// removed. Comparisons between pitch-class lists depend on this one form.
TEST(ChordPitchClasses, RelativePitchClassesAreDistinctAscendingAndNonNegative)
{
    struct Case
    {
        std::vector<int> pitches;
        int root;
        std::vector<int> expected;
    };

    // Over root 60 the pitches 64, 67 and 72 give 4, 7 and 12, and 12 folds to 0, so the list is
    // {0, 4, 7}. Negative differences fold upwards: 2 over root 5 is -3, which becomes 9. The
    // input needs no order, and no pitches give an empty list.
    const std::vector<Case> cases{
        {{64, 67, 72}, 60, {0, 4, 7}},
        {{0, 4, 8, 10, 13, 15}, 0, {0, 1, 3, 4, 8, 10}},
        {{67, 60, 64, 76}, 0, {0, 4, 7}},
        {{48, 60, 72}, 0, {0}},
        {{2}, 5, {9}},
        {{-1}, 0, {11}},
        {{0}, -1, {1}},
        {{}, 0, {}},
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_EQ(relativePitchClasses(cases[i].pitches, cases[i].root), cases[i].expected);
    }
}

TEST(ChordFunctionalTones, MapsEachIntervalToItsHarmonicFunction)
{
    // Each pair is an interval and its function number. From 12 upwards an interval is not folded,
    // so 19 gives 7 although its pitch class 7 alone would give 3. Below 0 it is folded first: -13
    // becomes 11 and gives 4, the same as -1.
    const std::vector<std::pair<int, int>> cases{
        {0, 1},
        {1, 5},
        {2, 5},
        {3, 2},
        {4, 2},
        {5, 6},
        {6, 3},
        {7, 3},
        {8, 3},
        {9, 7},
        {10, 4},
        {11, 4},
        // Compound intervals go by their register, so an octave counts as a ninth, not the root.
        {12, 5},
        {14, 5},
        {15, 5},
        {16, 6},
        {17, 6},
        {18, 6},
        {19, 7},
        {21, 7},
        {100, 7},
        // Intervals below the root go by their pitch class.
        {-1, 4},
        {-3, 7},
        {-5, 3},
        {-12, 1},
        {-13, 4},
    };

    for (const auto& [interval, tone] : cases)
    {
        SCOPED_TRACE(testing::Message() << "interval " << interval);
        EXPECT_EQ(functionalTone(interval), tone);
    }
}

// Other code matches pitch-class sets against this table and takes the first row that fits, so the
// row order decides which name a chord gets.
TEST(ChordDisplayTable, ListsTheSixtyTwoQualitiesInOrder)
{
    // The list has 62 names against 66 parser keys: the empty major triad is added, and "+",
    // "sus", "add9", "m(add9)" and "maj7(#5)" are left out. Those five have the same pitch classes
    // as "aug", "sus4", "add2", "m(add2)" and "maj7#5", so a match by pitch class could not tell
    // them apart.
    const std::vector<juce::String> expectedNames{
        "",         "m",         "dim",       "aug",       "5",          "sus2",     "sus4",  "add2",     "add4",
        "m(add2)",  "m(add4)",   "6",         "m6",        "6/9",        "m6/9",     "7",     "maj7",     "m7",
        "dim7",     "m7b5",      "m(maj7)",   "7sus2",     "7sus4",      "maj7sus4", "9",     "maj9",     "m9",
        "m(maj9)",  "9sus4",     "11",        "maj11",     "m11",        "m(maj11)", "13",    "maj13",    "m13",
        "m13add11", "m(maj13)",  "13sus4",    "maj13sus4", "7b5",        "7#5",      "7b9",   "7#9",      "7b13",
        "7alt",     "7#11",      "9#11",      "9b5",       "9#5",        "13b9",     "13#9",  "13#11",    "maj7#5",
        "maj9#5",   "maj13(#5)", "maj7(#11)", "maj9(#11)", "maj13(#11)", "m7#11",    "m9#11", "m13(#11)",
    };
    ASSERT_EQ(expectedNames.size(), 62u);

    const auto& table = chordQualityTable();
    // The sizes must agree before the loop below, which uses one index for both lists. The next
    // check wants the same object from each call, so that a pointer to a row stays usable after
    // the call that gave it.
    ASSERT_EQ(table.size(), expectedNames.size());
    EXPECT_EQ(&chordQualityTable(), &table);

    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "row " << i << " \"" << expectedNames[i] << "\"");
        EXPECT_EQ(table[i].name, expectedNames[i]);
        // Each row must describe the same chord the symbol parser builds for its name.
        EXPECT_EQ(table[i].pitchClasses, relativePitchClasses(chordQualityIntervals(table[i].name), 0));
        // A row has one tone for each interval of the quality, so "7alt" with its six intervals
        // needs six tones, even though two of them share function 5.
        EXPECT_EQ(table[i].tones.size(), chordQualityIntervals(table[i].name).size());
    }
}

TEST(ChordDisplayTable, RowsCarryPitchClassesAndFunctionalTones)
{
    struct Case
    {
        const char* name;
        std::vector<int> pitchClasses;
        Tones tones;
    };

    // A tone pairs a function number with a pitch class. In "9" the interval 14 has function 5 and
    // folds to 2, giving {5, 2}. Tones follow the order of the intervals, not of the pitch
    // classes, so that pair comes last although 2 is a low class.
    const std::vector<Case> cases{
        {"", {0, 4, 7}, {{1, 0}, {2, 4}, {3, 7}}},
        {"5", {0, 7}, {{1, 0}, {3, 7}}},
        {"9", {0, 2, 4, 7, 10}, {{1, 0}, {2, 4}, {3, 7}, {4, 10}, {5, 2}}},
        {"6", {0, 4, 7, 9}, {{1, 0}, {2, 4}, {3, 7}, {7, 9}}},
        {"m6", {0, 3, 7, 9}, {{1, 0}, {2, 3}, {3, 7}, {7, 9}}},
        // The diminished seventh's 9 is a seventh, not a sixth; only this row reads it so.
        {"dim7", {0, 3, 6, 9}, {{1, 0}, {2, 3}, {3, 6}, {4, 9}}},
        {"7alt", {0, 1, 3, 4, 8, 10}, {{1, 0}, {2, 4}, {3, 8}, {4, 10}, {5, 1}, {5, 3}}},
        {"13#11", {0, 2, 4, 6, 7, 9, 10}, {{1, 0}, {2, 4}, {3, 7}, {4, 10}, {5, 2}, {6, 6}, {7, 9}}},
    };

    const auto& table = chordQualityTable();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row \"" << c.name << "\"");
        // Starting from null lets the assertion after the search report a missing row before
        // anything is read through the pointer.
        const ChordQuality* row = nullptr;

        for (const auto& candidate : table)
            if (candidate.name == c.name)
                row = &candidate;

        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->pitchClasses, c.pitchClasses);
        EXPECT_EQ(row->tones, c.tones);
    }
}

// The rows fix an order of decisions. A rest wins even over an invalid root, then a root outside
// 0..11 gives "Unknown", then an unnamed harmony gives "?". Only after that is a custom or
// "Override" harmony matched by its pitch classes; other harmonies use the stored name. A slash
// and bass follow last, when the bass has another pitch class than the root.
TEST(ChordLabel, NamesTheHarmonyAsTheEditorShowsIt)
{
    // The flags named and overridden stand side by side in each row, and swapping them would still
    // compile, so new rows need care here.
    struct Case
    {
        const char* description;
        bool isRest;
        int root;
        int bass;
        std::vector<int> intervals;
        const char* qualityName;
        bool named;
        bool overridden;
        const char* expected;
    };

    // The bass may be a pitch class or a MIDI pitch, since only its value modulo 12 counts: 43
    // gives 7 and prints G, and 70 gives 10, the root A#, so no slash appears. A bass of -1 means
    // there is none.
    const std::vector<Case> cases{
        {"stored quality over a bass", false, 9, 7, {0, 3, 7, 10}, "m7", true, false, "Am7/G"},
        {"bass given as a low MIDI pitch", false, 9, 43, {0, 3, 7, 10}, "m7", true, false, "Am7/G"},
        {"quality not yet known", false, 9, 7, {0, 3, 7, 10}, "m7", false, false, "A?/G"},
        {"major triad", false, 1, -1, {0, 4, 7}, "", true, false, "C#"},
        {"bass on the root adds no slash", false, 0, 48, {0, 4, 7, 11}, "maj7", true, false, "Cmaj7"},
        {"bass on the root's pitch class", false, 10, 70, {0, 4, 7, 10}, "7", true, false, "A#7"},

        // Custom harmonies are named by their pitch classes, first matching row wins.
        {"custom augmented", false, 0, -1, {0, 4, 8}, "", true, true, "Caug"},
        {"custom cluster", false, 0, -1, {0, 1, 2}, "", true, true, "C?"},
        {"custom ignores the stored name", false, 0, -1, {0, 4, 7}, "m7", true, true, "C"},
        {"custom suspended fourth", false, 2, -1, {0, 5, 7}, "", true, true, "Dsus4"},
        {"custom added second", false, 0, -1, {0, 2, 4, 7}, "", true, true, "Cadd2"},
        {"custom six-nine over a bass", false, 0, 64, {0, 2, 4, 7, 9}, "", true, true, "C6/9/E"},
        {"custom dominant over a bass", false, 10, 62, {0, 4, 7, 10}, "", true, true, "A#7/D"},
        {"unknown quality wins over custom", false, 0, -1, {0, 4, 8}, "", false, true, "C?"},
        {"override name acts as custom", false, 2, -1, {0, 3, 7}, "Override", true, false, "Dm"},
        {"override name with no match", false, 2, 66, {0, 1, 2}, "Override", true, false, "D?/F#"},

        {"rest", true, 0, -1, {}, "", false, false, "Rest"},
        {"rest with no root", true, 12, -1, {}, "", false, false, "Rest"},
        {"root above range", false, 12, -1, {0, 4, 7}, "", true, false, "Unknown"},
        {"negative root", false, -1, 60, {0, 4, 7}, "", true, false, "Unknown"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        // A fresh harmony for each row keeps values from leaking over. The pitches stay empty, so
        // the label has to come from the intervals alone.
        Harmony harmony;
        harmony.isRest = c.isRest;
        harmony.root = c.root;
        harmony.bass = c.bass;
        harmony.intervals = c.intervals;
        harmony.qualityName = c.qualityName;
        harmony.named = c.named;
        harmony.overridden = c.overridden;
        EXPECT_EQ(chordLabel(harmony), juce::String(c.expected));
    }
}

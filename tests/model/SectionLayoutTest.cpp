/*
 * Checks the functions that lay Patterns out inside a Section: fitting a long Pattern into free
 * slots, splitting it into fragments, finding the Pattern at a beat, testing whether one note
 * sounds throughout, and gathering chords that ring on from earlier Patterns. The tables of cases
 * build fresh data per row and name the row in the failure trace. Loading and splitting write to a
 * list passed in, so the tables for them seed it with an older Pattern and expect a failure to
 * leave that untouched. The carried progression tests share a fixture Project that they alter
 * before calling, and the last test asks a Project whether its progression sounds.
 */
#include "model/SectionLayout.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

using namespace Dunvane;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::makePedal;

namespace
{
// NaN compares false with everything, itself included, so a plain range test such as x <= 0 lets
// it through; it needs rows of its own in the tables below.
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();

// Order matters as well as content. The size check comes first because the loop indexes b with the
// positions of a.
bool samePatterns(const std::vector<Performance>& a, const std::vector<Performance>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (!samePattern(a[i], b[i], true))
            return false;

    return true;
}

// ---------------------------------------------------------------------------------------------------------------------

struct SlotCase
{
    const char* label;
    double lengthBeats;
    int repeatCount;
    // May be zero or negative, and both must give the same error.
    int freeSlots;
    std::vector<double> expectedLengths; // empty when the load must fail
    // Left empty where the row does not check names.
    std::vector<const char*> expectedSuffixes;
    // Null marks a row that must succeed; the test branches on this pointer, not on the empty
    // length list.
    const char* expectedError;
};

// A Pattern of up to 16 beats takes one slot with its repeats kept. A longer one has its repeats
// unrolled and is cut into 8-beat fragments, or into 16-beat ones when the 8-beat count exceeds
// the free slots or 16. For 24 beats x 2 that means 3 + 3 = 6 fragments for six slots, but 2 + 2 =
// 4 when five are free. Repeats are cut separately, so the short remainder comes back in both: 16,
// 8, 16, 8.
TEST(PatternSlotsTest, FitsWholePatternsOrFragmentsIntoTheFreeSlots)
{
    // The counts in the error texts come from the 16-beat size: 64 beats x 2 needs 4 + 4 = 8, and
    // 260 beats needs 16 full fragments plus one of 4 beats, 17 in total, which fails even with 16
    // slots free.
    const std::vector<SlotCase> cases = {
        {"short Pattern keeps its repeats", 16.0, 8, 1, {16.0}, {""}, nullptr},
        {"rounding allowance above 16 beats", 16.000000001, 1, 1, {16.000000001}, {""}, nullptr},
        {"just over 4 bars is split", 16.5, 1, 16, {8.0, 8.0, 0.5}, {" A", " B", " C"}, nullptr},
        {"repeats unrolled into 2-bar fragments",
         24.0,
         2,
         6,
         {8.0, 8.0, 8.0, 8.0, 8.0, 8.0},
         {" A", " B", " C", " A", " B", " C"},
         nullptr},
        {"falls back to 4-bar fragments", 24.0, 2, 5, {16.0, 8.0, 16.0, 8.0}, {" A", " B", " A", " B"}, nullptr},
        {"exact multiple needs no extra fragment", 128.0, 1, 16, std::vector<double>(16, 8.0), {}, nullptr},
        {"2-bar fragments exceed the Section limit",
         136.0,
         1,
         16,
         {16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 8.0},
         {},
         nullptr},
        {"too long even for 4-bar fragments",
         64.0,
         2,
         3,
         {},
         {},
         "Cannot load 'Clip': it needs 8 Patterns even with 4-bar fragments, but this Section has room for only 3"},
        {"4-bar fragments exceed the Section limit",
         260.0,
         1,
         16,
         {},
         {},
         "Cannot load 'Clip': it needs 17 Patterns even with 4-bar fragments, but this Section has room for only 16"},
        {"no free slot", 4.0, 1, 0, {}, {}, "This Section has no available Pattern slots"},
        {"negative free slots", 40.0, 1, -2, {}, {}, "This Section has no available Pattern slots"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto pattern = makePattern("Clip", "Imported", c.lengthBeats, c.repeatCount);
        pattern.modifiers.registerOffset = 2;
        pattern.quantization = Quantization::eighth;

        // The older entry shows both outcomes: success replaces the list rather than adding to it,
        // and failure leaves it as it was.
        const std::vector<Performance> previous = {makePattern("Previous", "Imported", 4.0, 1)};
        auto patterns = previous;
        const auto result = loadPatternIntoSlots(pattern, c.freeSlots, patterns);

        if (c.expectedError != nullptr)
        {
            EXPECT_EQ(result.getErrorMessage(), juce::String(c.expectedError));
            EXPECT_TRUE(samePatterns(patterns, previous));
            continue;
        }

        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        ASSERT_EQ(patterns.size(), c.expectedLengths.size());

        // A Pattern that fits into one slot must come back equal to the input, so it is compared
        // whole instead of fragment by fragment.
        if (c.expectedLengths.size() == 1)
        {
            EXPECT_TRUE(samePattern(patterns.front(), pattern, true));
            continue;
        }

        for (size_t i = 0; i < patterns.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(patterns[i].lengthBeats, c.expectedLengths[i]);
            // The repeats are spelled out by the fragments themselves, so a count above 1 would
            // play them again.
            EXPECT_EQ(patterns[i].repeatCount, 1);
            EXPECT_EQ(patterns[i].modifiers.registerOffset, 2);
            EXPECT_EQ(patterns[i].quantization, Quantization::eighth);

            if (!c.expectedSuffixes.empty())
            {
                EXPECT_EQ(patterns[i].name, "Clip" + juce::String(c.expectedSuffixes[i]));
            }
        }
    }
}

TEST(PatternSlotsTest, FragmentsCarryTheEventsOfEveryRepeat)
{
    auto pattern = makePattern("Clip", "Imported", 24.0, 2);
    // Note a falls in the first fragment of a 24-beat repeat and b in the third, where it starts
    // at 20 - 16 = 4. The second fragment covers beats 8 to 16 and stays empty.
    pattern.notes = {fixedNote("a", 1.0), fixedNote("b", 20.0)};

    std::vector<Performance> patterns;
    ASSERT_TRUE(loadPatternIntoSlots(pattern, 6, patterns).wasOk());
    ASSERT_EQ(patterns.size(), 6u);

    // A repeat yields three fragments, so the second repeat begins at index 3 and must hold the
    // same events as the first.
    for (const size_t run : {0u, 3u})
    {
        ASSERT_EQ(patterns[run].notes.size(), 1u);
        EXPECT_EQ(patterns[run].notes.front().id, "a");
        EXPECT_TRUE(patterns[run + 1].notes.empty());
        ASSERT_EQ(patterns[run + 2].notes.size(), 1u);
        EXPECT_DOUBLE_EQ(patterns[run + 2].notes.front().startBeat, 4.0);
    }
}

// ---------------------------------------------------------------------------------------------------------------------

TEST(PatternFragmentsTest, EventsGoToTheFragmentTheyStartIn)
{
    // Cuts fall at 8 and 16, leaving 4 beats for the last fragment. A start exactly on a cut
    // belongs to the later fragment: 7.99 stays in A, 8.0 opens B and the pedal at 16.0 opens C.
    auto pattern = makePattern("Clip", "Imported", 20.0);
    pattern.category = "Keys";
    pattern.modifiers.humanize = 0.25;
    auto lateNote = fixedNote("late", 7.99, 2.0);
    lateNote.velocity = 77;
    lateNote.hold = true;
    pattern.notes = {lateNote, fixedNote("second", 8.0), fixedNote("last", 19.5, 4.0)};
    pattern.progression = {fixedNote("chord", 12.0, 8.0)};
    pattern.pedal = {makePedal("pedal-a", 0.0), makePedal("pedal-c", 16.0)};

    std::vector<Performance> fragments;
    ASSERT_TRUE(splitPatternIntoFragments(pattern, 8.0, fragments).wasOk());
    ASSERT_EQ(fragments.size(), 3u);

    const std::vector<double> lengths = {8.0, 8.0, 4.0};
    const std::vector<const char*> names = {"Clip A", "Clip B", "Clip C"};

    for (size_t i = 0; i < fragments.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(fragments[i].lengthBeats, lengths[i]);
        EXPECT_EQ(fragments[i].name, juce::String(names[i]));
        EXPECT_EQ(fragments[i].category, "Keys");
        EXPECT_DOUBLE_EQ(fragments[i].modifiers.humanize, 0.25);
    }

    auto expectedLate = lateNote; // stays in A and keeps reaching past its end
    ASSERT_EQ(fragments[0].notes.size(), 1u);
    EXPECT_TRUE(sameNoteEvents(fragments[0].notes, {expectedLate}));

    ASSERT_EQ(fragments[1].notes.size(), 1u);
    EXPECT_EQ(fragments[1].notes[0].id, "second");
    EXPECT_DOUBLE_EQ(fragments[1].notes[0].startBeat, 0.0);
    ASSERT_EQ(fragments[1].progression.size(), 1u);
    EXPECT_DOUBLE_EQ(fragments[1].progression[0].startBeat, 4.0);
    // Durations are not cut at the fragment end: this chord starts at beat 4 of 8 and still lasts
    // 8 beats, so it reaches 4 beats past the fragment.
    EXPECT_DOUBLE_EQ(fragments[1].progression[0].durationBeats, 8.0);

    ASSERT_EQ(fragments[2].notes.size(), 1u);
    EXPECT_DOUBLE_EQ(fragments[2].notes[0].startBeat, 3.5);
    EXPECT_DOUBLE_EQ(fragments[2].notes[0].durationBeats, 4.0);

    ASSERT_EQ(fragments[0].pedal.size(), 1u);
    EXPECT_TRUE(fragments[1].pedal.empty());
    ASSERT_EQ(fragments[2].pedal.size(), 1u);
    EXPECT_EQ(fragments[2].pedal[0].id, "pedal-c");
    EXPECT_DOUBLE_EQ(fragments[2].pedal[0].startBeat, 0.0);
}

// Bad lengths have their own messages, while a bad repeat count and too many fragments share one.
// The limit of 16 counts fragments over the repeats: 136 / 8 is 17, and 48 / 8 x 3 is 18. With a
// fragment of 1e-300 beats the quotient is about 2.56e302, which no built-in integer type can
// hold, so the limit has to be tested before the count is converted.
TEST(PatternFragmentsTest, RejectsWhatCannotBeDividedAndKeepsTheList)
{
    struct Case
    {
        const char* label;
        double lengthBeats;
        int repeatCount;
        double fragmentBeats;
        const char* error;
    };

    const std::vector<Case> cases = {
        {"zero fragment", 16.0, 1, 0.0, "Pattern fragment length must be positive and finite"},
        {"negative fragment", 16.0, 1, -8.0, "Pattern fragment length must be positive and finite"},
        {"NaN fragment", 16.0, 1, notANumber, "Pattern fragment length must be positive and finite"},
        {"infinite fragment", 16.0, 1, infinity, "Pattern fragment length must be positive and finite"},
        {"zero length", 0.0, 1, 8.0, "Pattern length must be positive and finite"},
        {"NaN length", notANumber, 1, 8.0, "Pattern length must be positive and finite"},
        {"infinite length", infinity, 1, 8.0, "Pattern length must be positive and finite"},
        {"repeat count 0", 16.0, 0, 8.0, "Pattern could not be divided into fragments"},
        {"repeat count 9", 16.0, 9, 8.0, "Pattern could not be divided into fragments"},
        {"more than 16 fragments", 136.0, 1, 8.0, "Pattern could not be divided into fragments"},
        {"repeats over the limit", 48.0, 3, 8.0, "Pattern could not be divided into fragments"},
        {"fragment count too large to count", 256.0, 1, 1e-300, "Pattern could not be divided into fragments"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::vector<Performance> previous = {makePattern("Previous", "Imported", 4.0, 1)};
        auto fragments = previous;
        const auto result = splitPatternIntoFragments(makePattern("Clip", "Imported", c.lengthBeats, c.repeatCount),
                                                      c.fragmentBeats, fragments);
        EXPECT_EQ(result.getErrorMessage(), juce::String(c.error));
        EXPECT_TRUE(samePatterns(fragments, previous));
    }

    // The counterpart within the limit: 40 / 8 x 3 gives 15 fragments, so three repeats are fine
    // as such.
    std::vector<Performance> fragments;
    EXPECT_TRUE(splitPatternIntoFragments(makePattern("Clip", "Imported", 40.0, 3), 8.0, fragments).wasOk());
    EXPECT_EQ(fragments.size(), 15u);
}

// The name shortening as the user would do it by hand: one character at a
// time, trailing blanks removed after every cut.
juce::String shortenedByHand(juce::String name, const juce::String& suffix)
{
    // The limit is 256 bytes of UTF-8 with the suffix counted in, not characters. Trimming happens
    // inside the loop, so a name that already fits keeps its trailing blank. The loop also ends
    // once the name is empty.
    while (name.isNotEmpty() && name.getNumBytesAsUTF8() + suffix.getNumBytesAsUTF8() > 256)
        name = name.dropLastCharacters(1).trimEnd();

    return name + suffix;
}

// The suffix takes two bytes, which leaves 254 for the name. In the row with the blank, dropping
// both b characters leaves 253 letters and a space, and the space is then trimmed too. In the last
// row the clef would fill bytes 253 to 256, so it goes as a whole and 252 letters remain; half a
// character would be invalid UTF-8.
TEST(PatternFragmentsTest, LongNamesAreCutToFitTheSuffix)
{
    const auto eAcute = juce::String::charToString(static_cast<juce::juce_wchar>(0xe9));
    const auto clef = juce::String::charToString(static_cast<juce::juce_wchar>(0x1d11e)); // four UTF-8 bytes

    struct Case
    {
        const char* label;
        juce::String name;
        juce::String expectedFirst;
    };

    const std::vector<Case> cases = {
        {"fits untouched", "Clip ", "Clip  A"},
        {"256 ASCII bytes", juce::String::repeatedString("x", 256), juce::String::repeatedString("x", 254) + " A"},
        {"two-byte characters", juce::String::repeatedString(eAcute, 128),
         juce::String::repeatedString(eAcute, 127) + " A"},
        {"blank left at the cut", juce::String::repeatedString("a", 253) + " bb",
         juce::String::repeatedString("a", 253) + " A"},
        {"four-byte character straddling the limit", juce::String::repeatedString("a", 252) + clef + "z",
         juce::String::repeatedString("a", 252) + " A"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::vector<Performance> fragments;
        ASSERT_TRUE(splitPatternIntoFragments(makePattern(c.name, "Imported", 12.0, 1), 8.0, fragments).wasOk());
        ASSERT_EQ(fragments.size(), 2u);
        EXPECT_EQ(fragments[0].name, c.expectedFirst);
        EXPECT_EQ(fragments[0].name, shortenedByHand(c.name, " A"));
        EXPECT_LE(fragments[1].name.getNumBytesAsUTF8(), 256u);
    }

    std::vector<Performance> sixteen;
    ASSERT_TRUE(splitPatternIntoFragments(makePattern("Clip", "Imported", 128.0), 8.0, sixteen).wasOk());
    // The sixteenth fragment, the last one the limit permits, takes the sixteenth letter.
    EXPECT_EQ(sixteen.back().name, "Clip P");
}

// Compares the real cut with the slow one-character version on 300 names. The alphabet mixes
// characters of one to four UTF-8 bytes with space and tab, so the limit can fall inside a wide
// character or beside blanks. At about 1.9 bytes a character on average, lengths of 0 to 300 give
// names on both sides of the limit.
TEST(PatternFragmentsTest, NameCutMatchesCuttingByHandOnRandomNames)
{
    const juce::juce_wchar alphabet[] = {'a', 'Z', ' ', '\t', 0xe9, 0x20ac, 0x1d11e};
    // The fixed seed draws the same names on each run with a given standard library. The
    // distributions are not specified exactly by the C++ standard, so another library may draw
    // others.
    std::mt19937 random(20240611);

    for (int round = 0; round < 300; ++round)
    {
        const auto length = std::uniform_int_distribution<int>(0, 300)(random);
        juce::String name;

        for (int i = 0; i < length; ++i)
            name += juce::String::charToString(alphabet[std::uniform_int_distribution<int>(0, 6)(random)]);

        SCOPED_TRACE(round);
        std::vector<Performance> fragments;
        // 30 beats give fragments of 8, 8, 8 and 6, so the names checked are those of the first
        // and the last, A and D.
        ASSERT_TRUE(splitPatternIntoFragments(makePattern(name, "Imported", 30.0, 1), 8.0, fragments).wasOk());
        ASSERT_EQ(fragments.size(), 4u);
        EXPECT_EQ(fragments[0].name, shortenedByHand(name, " A"));
        EXPECT_EQ(fragments[3].name, shortenedByHand(name, " D"));
    }
}

// ---------------------------------------------------------------------------------------------------------------------

// Patterns of 4 beats x 2 and 8 beats x 1: one pass of 16 beats, played twice.
Section twoPatternSection()
{
    Section section;
    section.repeatCount = 2;
    section.sequence = {makePattern("Verse", "Imported", 4.0, 2), makePattern("Fill", "Imported", 8.0, 1)};
    return section;
}

// Positions wrap at the Section length, 16 beats x 2 passes = 32, and repeatStartBeat counts from
// the start of the Section rather than of the pass. Beat 31 lies in Fill of the second pass, which
// starts at 16 + 8 = 24, so the offset is 7. Beat 70 becomes 6, in the Verse repeat that starts at
// 4. Negative positions wrap upwards: -60 + 64 = 4.
TEST(LocatePatternTest, FindsTheSoundingRepeatAndWraps)
{
    struct Case
    {
        const char* label;
        double position;
        int patternIndex;
        double repeatStart;
        double offset;
    };

    const std::vector<Case> cases = {
        {"section start", 0.0, 0, 0.0, 0.0},       {"second Pattern repeat", 5.5, 0, 4.0, 1.5},
        {"second Pattern", 9.0, 1, 8.0, 1.0},      {"second pass", 16.0, 0, 16.0, 0.0},
        {"last beat", 31.0, 1, 24.0, 7.0},         {"exactly the Section length", 32.0, 0, 0.0, 0.0},
        {"several lengths on", 70.0, 0, 4.0, 2.0}, {"negative wraps from the end", -1.0, 1, 24.0, 7.0},
        {"far negative", -60.0, 0, 4.0, 0.0},
    };

    const auto section = twoPatternSection();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto location = locatePattern(section, c.position);
        EXPECT_EQ(location.patternIndex, c.patternIndex);
        EXPECT_DOUBLE_EQ(location.repeatStartBeat, c.repeatStart);
        EXPECT_DOUBLE_EQ(location.offsetBeats, c.offset);
        EXPECT_DOUBLE_EQ(location.sectionLengthBeats, 32.0);
    }
}

// Index -1 stands for no Pattern. A non-finite position still reports the Section length of 32,
// since that depends on the Section alone; an empty Section reports 0.
TEST(LocatePatternTest, NoPatternAppliesWithoutALengthOrPosition)
{
    const auto section = twoPatternSection();

    for (const auto position : {notANumber, infinity, -infinity})
    {
        const auto location = locatePattern(section, position);
        EXPECT_EQ(location.patternIndex, -1);
        EXPECT_DOUBLE_EQ(location.sectionLengthBeats, 32.0);
        EXPECT_EQ(location.offsetBeats, 0.0);
    }

    Section empty;
    EXPECT_EQ(locatePattern(empty, 3.0).patternIndex, -1);
    EXPECT_EQ(locatePattern(empty, 3.0).sectionLengthBeats, 0.0);

    auto silent = twoPatternSection();
    silent.repeatCount = 0;
    EXPECT_EQ(locatePattern(silent, 3.0).patternIndex, -1);
}

// ---------------------------------------------------------------------------------------------------------------------

TEST(CoversWholeSectionTest, OneFullLengthNoteCoversWithAnyRepeatCounts)
{
    // The drone fills its Pattern's 6 beats, so repeats of the Pattern or of the Section join up
    // without a gap. The other note lasts 1 beat and leaves 5 silent.
    for (const auto sectionRepeats : {1, 3, 8})
    {
        for (const auto patternRepeats : {1, 2, 8})
        {
            SCOPED_TRACE(sectionRepeats * 10 + patternRepeats);
            Section section;
            section.repeatCount = sectionRepeats;
            section.sequence = {makePattern("Clip", "Imported", 6.0, patternRepeats)};
            section.sequence[0].notes = {fixedNote("other", 0.0, 1.0), fixedNote("drone", 0.0, 6.0)};
            EXPECT_TRUE(coversWholeSection(section, "drone"));
            EXPECT_FALSE(coversWholeSection(section, "other"));
        }
    }
}

// The tolerance lies between 5e-7 and 2e-6 beats: gaps of the first size pass and gaps of the
// second fail. A long tail does not make up for a late start, so the note that begins at 0.5 and
// lasts 8 beats still leaves beats 4 to 4.5 of the pass silent.
TEST(CoversWholeSectionTest, AnyGapAboveTheToleranceBreaksTheCover)
{
    struct Case
    {
        const char* label;
        double secondStart;
        double secondDuration;
        bool covers;
    };

    // Two Patterns of 4 beats; the first holds "drone" from 0 for 4 beats.
    const std::vector<Case> cases = {
        {"seamless", 0.0, 4.0, true},
        {"late start inside the tolerance", 5e-7, 4.0 - 5e-7, true},
        {"short end inside the tolerance", 0.0, 4.0 - 5e-7, true},
        {"late start", 2e-6, 4.0 - 2e-6, false},
        {"early end", 0.0, 3.5, false},
        {"reaches past the end but starts late", 0.5, 8.0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        Section section;
        section.repeatCount = 2;
        section.sequence = {makePattern("Clip", "Imported", 4.0), makePattern("Clip", "Imported", 4.0)};
        section.sequence[0].notes = {fixedNote("drone", 0.0, 4.0)};
        section.sequence[1].notes = {fixedNote("drone", c.secondStart, c.secondDuration)};
        EXPECT_EQ(coversWholeSection(section, "drone"), c.covers);
    }
}

TEST(CoversWholeSectionTest, NeedsTheNoteInEveryPatternAndALength)
{
    Section section;
    section.sequence = {makePattern("Clip", "Imported", 4.0), makePattern("Clip", "Imported", 4.0)};
    section.sequence[0].notes = {fixedNote("drone", 0.0, 4.0)};
    // The same id in the progression does not count; the drone has to be among the notes of both
    // Patterns.
    section.sequence[1].progression = {fixedNote("drone", 0.0, 4.0)};
    EXPECT_FALSE(coversWholeSection(section, "drone"));

    section.sequence[1].notes = {fixedNote("", 0.0, 4.0)};
    section.sequence[0].notes[0].id = "";
    EXPECT_FALSE(coversWholeSection(section, ""));

    Section empty;
    EXPECT_FALSE(coversWholeSection(empty, "drone"));

    // The note would cover a pass, but with a repeat count of 0 there is no pass to cover, and
    // that must not pass as covered by default.
    Section silent;
    silent.repeatCount = 0;
    silent.sequence = {makePattern("Clip", "Imported", 4.0)};
    silent.sequence[0].notes = {fixedNote("drone", 0.0, 4.0)};
    EXPECT_FALSE(coversWholeSection(silent, "drone"));
}

// ---------------------------------------------------------------------------------------------------------------------

class CarriedProgressionTest : public ::testing::Test
{
protected:
    // A Section of two 8-beat Patterns with a progression.
    void SetUp() override
    {
        Section section;
        section.name = "Chorus";
        section.hasProgression = true;
        section.sequence = {makePattern("First", "Imported", 8.0, 1), makePattern("Second", "Imported", 8.0, 1)};
        project.sections = {section};
    }

    // Returns a reference into the Project's sequence for changes in place. Adding a Pattern can
    // move the vector's storage, so fetch the reference again after a push_back.
    Performance& pattern(int index)
    {
        return project.sections[0].sequence[static_cast<size_t>(index)];
    }

    Project project;
};

// The chord runs from beat 4 to 12 and the second Pattern begins at 8, so 4 beats are left to
// carry. The new event starts at 0 with freeTiming set and an id built from source Pattern, repeat
// and chord id. The rest is taken over from the chord, which the whole-event comparison checks.
TEST_F(CarriedProgressionTest, ChordStillSoundingIsCutIntoTheNextPattern)
{
    auto chord = fixedNote("c1", 4.0, 8.0);
    chord.target.basis = TargetBasis::chord;
    chord.target.index = 2;
    chord.velocity = 80;
    pattern(0).progression = {chord};

    const auto carried = gatherCarriedProgression(project, 0, 1);
    ASSERT_EQ(carried.size(), 1u);

    auto expected = chord;
    expected.id = "progression-carry-0-0-c1";
    expected.startBeat = 0.0;
    expected.durationBeats = 4.0;
    expected.freeTiming = true;
    EXPECT_TRUE(sameNoteEvents(carried, {expected}));

    // In its own Pattern the chord keeps its id and flags and is cut at the Pattern end.
    const auto own = gatherCarriedProgression(project, 0, 0);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].id, "c1");
    EXPECT_FALSE(own[0].freeTiming);
    EXPECT_DOUBLE_EQ(own[0].startBeat, 4.0);
    EXPECT_DOUBLE_EQ(own[0].durationBeats, 4.0);
}

// The first Pattern fills 8 beats in two repeats. Chord c sounds from 2 to 6 and again from 6 to
// 10, so just the second repeat, number 1 in the id, reaches over, with 2 beats left. The second
// repeat of ends-at-start stops exactly at 8 and is left out, as are the chords with no length or
// a NaN start. The second Pattern's own chord, from 7 to 10, is cut at 8.
TEST_F(CarriedProgressionTest, OnlyTheRepeatsThatReachThePatternAreCarried)
{
    pattern(0).lengthBeats = 4.0;
    pattern(0).repeatCount = 2;
    pattern(0).progression = {fixedNote("c", 2.0, 4.0), fixedNote("ends-at-start", 0.0, 4.0),
                              fixedNote("no-length", 3.0, 0.0), fixedNote("broken", notANumber, 4.0)};
    pattern(1).progression = {fixedNote("late", 7.0, 3.0)};

    const auto carried = gatherCarriedProgression(project, 0, 1);
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(carried[0].id, "progression-carry-0-1-c");
    EXPECT_DOUBLE_EQ(carried[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ(carried[0].durationBeats, 2.0);
    EXPECT_EQ(carried[1].id, "late");
    EXPECT_DOUBLE_EQ(carried[1].durationBeats, 1.0);
}

// The plain id and the suffixes -2 and -3 are taken by a chord, a note and a pedal of the
// receiving Pattern, so -4 is the first one free. Ids are thus kept apart across the three lists,
// not just among the chords.
TEST_F(CarriedProgressionTest, CarriedIdsAvoidThePatternsOwnIds)
{
    pattern(0).progression = {fixedNote("c1", 6.0, 4.0)};
    pattern(1).progression = {fixedNote("progression-carry-0-0-c1", 0.0, 1.0)};
    pattern(1).notes = {fixedNote("progression-carry-0-0-c1-2", 1.0)};
    pattern(1).pedal = {makePedal("progression-carry-0-0-c1-3", 2.0)};

    const auto carried = gatherCarriedProgression(project, 0, 1);
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(carried[0].id, "progression-carry-0-0-c1");
    EXPECT_EQ(carried[1].id, "progression-carry-0-0-c1-4");
}

// The third Pattern begins at beat 16. Chord z runs to 20, passing over the whole second Pattern,
// and a runs from 14 to 18, so both are cut to start at 0. There they tie with b and B and the id
// decides, with capitals before small letters. q starts at 1 and comes last.
TEST_F(CarriedProgressionTest, SortedByStartThenId)
{
    project.sections[0].sequence.push_back(makePattern("Third", "Imported", 8.0, 1));
    pattern(0).progression = {fixedNote("z", 0.0, 20.0)};
    pattern(1).progression = {fixedNote("a", 6.0, 4.0)};
    pattern(2).progression = {fixedNote("q", 1.0), fixedNote("b", 0.0), fixedNote("B", 0.0)};

    juce::StringArray ids;

    for (const auto& chord : gatherCarriedProgression(project, 0, 2))
        ids.add(chord.id);

    EXPECT_EQ(ids.joinIntoString(","), "B,b,progression-carry-0-0-z,progression-carry-1-0-a,q");
}

// A carried chord falls under the register offset of the Pattern it enters, so its octave changes
// by the difference: going from offset 1 to 0, octave 1 becomes 2. The scale position's octave
// moves by the same amount, and the position is dropped if that leaves its range, as 12 + 1 does.
// When the chord's own octave would go out of range, the final pitch is stored as the fixed note
// instead, with the chromatic offset folded in.
TEST_F(CarriedProgressionTest, FixedChordsKeepSoundingAtTheSamePitch)
{
    struct Case
    {
        const char* label;
        int fromRegister;
        int toRegister;
        int fixedNote;
        int chromaticOffset;
        int octave;
        std::optional<ScalePosition> position;
        // expected
        int fixedNoteAfter;
        int chromaticAfter;
        int octaveAfter;
        std::optional<ScalePosition> positionAfter;
    };

    // The Section plays A minor, so a rewritten scale position must come from it rather than the song's C major.
    const std::vector<Case> cases = {
        {"octave moves", 1, 0, 60, 1, 1, ScalePosition{1, 7, 3}, 60, 1, 2, ScalePosition{1, 7, 4}},
        {"octave moves down", -2, 1, 64, 0, 0, ScalePosition{4, 7, 0}, 64, 0, -3, ScalePosition{4, 7, -3}},
        {"position leaves its range", 1, 0, 60, 0, 1, ScalePosition{0, 7, 12}, 60, 0, 2, std::nullopt},
        {"no position", 0, 0, 60, 0, 2, std::nullopt, 60, 0, 2, std::nullopt},
        {"octave range exceeded", 3, 0, 28, 1, 2, ScalePosition{0, 7, 0}, 89, 0, 0, ScalePosition{5, 7, 2}},
        {"pitch saturates", 3, -3, 100, 2, 4, std::nullopt, 127, 0, 3, std::nullopt},
    };

    // In the row that exceeds the octave range, 2 + 3 is too high, so the pitch is worked out as
    // 28 + 1 + 5 x 12 = 89. That is an F, degree 5 of A minor counted from 0 but degree 3 of C
    // major, which tells the two scales apart.
    project.sections[0].scale = ScaleSpec{9, "Minor"};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto chord = fixedNote("c1", 4.0, 8.0, c.fixedNote);
        chord.target.index = 5;
        chord.target.chromaticOffset = c.chromaticOffset;
        chord.octave = c.octave;
        chord.scalePosition = c.position;
        pattern(0).progression = {chord};
        pattern(0).modifiers.registerOffset = c.fromRegister;
        // In the last row the pitch goes past 127 and is held there. The new octave of 3 cancels
        // the receiving Pattern's offset of -3, so the stored note sounds unshifted.
        pattern(1).modifiers.registerOffset = c.toRegister;

        const auto carried = gatherCarriedProgression(project, 0, 1);
        ASSERT_EQ(carried.size(), 1u);
        const auto& moved = carried[0];
        EXPECT_EQ(moved.target.basis, TargetBasis::fixed);
        EXPECT_EQ(moved.target.fixedMidiNote, c.fixedNoteAfter);
        EXPECT_EQ(moved.target.chromaticOffset, c.chromaticAfter);
        // The index is kept along with the original fixed note and goes back to 0 when the pitch
        // is rewritten.
        EXPECT_EQ(moved.target.index, c.fixedNoteAfter == c.fixedNote ? 5 : 0);
        EXPECT_EQ(moved.octave, c.octaveAfter);
        // Asserted before the position is read below, since dereferencing an empty optional is
        // undefined.
        ASSERT_EQ(moved.scalePosition.has_value(), c.positionAfter.has_value());

        if (c.positionAfter)
        {
            EXPECT_EQ(moved.scalePosition->degree, c.positionAfter->degree);
            EXPECT_EQ(moved.scalePosition->degreeCount, c.positionAfter->degreeCount);
            EXPECT_EQ(moved.scalePosition->octave, c.positionAfter->octave);
        }
    }
}

// Unchanged, the call would return c1 carried over and the second Pattern's own c2. A broken
// repeat count or length in the earlier Pattern empties the result altogether, c2 included,
// because the start of the second Pattern depends on it.
TEST_F(CarriedProgressionTest, EmptyWhenNothingApplies)
{
    pattern(0).progression = {fixedNote("c1", 4.0, 8.0)};
    pattern(1).progression = {fixedNote("c2", 0.0, 1.0)};

    struct Case
    {
        const char* label;
        int sectionIndex;
        int patternIndex;
        std::function<void(Project&)> change;
    };

    const std::vector<Case> cases = {
        {"Section index -1", -1, 1, [](Project&) {}},
        {"Section index past the end", 1, 1, [](Project&) {}},
        {"Pattern index -1", 0, -1, [](Project&) {}},
        {"Pattern index past the end", 0, 2, [](Project&) {}},
        {"no progression", 0, 1, [](Project& p) { p.sections[0].hasProgression = false; }},
        {"earlier repeat count 0", 0, 1, [](Project& p) { p.sections[0].sequence[0].repeatCount = 0; }},
        {"earlier repeat count 9", 0, 1, [](Project& p) { p.sections[0].sequence[0].repeatCount = 9; }},
        {"earlier length 0", 0, 1, [](Project& p) { p.sections[0].sequence[0].lengthBeats = 0.0; }},
        {"own length NaN", 0, 1, [](Project& p) { p.sections[0].sequence[1].lengthBeats = notANumber; }},
        {"own repeat count 0 silences its own chords", 0, 1,
         [](Project& p)
         {
             // The earlier chord is removed first, so c2 is the one chord left and its absence
             // comes from the repeat count.
             p.sections[0].sequence[0].progression.clear();
             p.sections[0].sequence[1].repeatCount = 0;
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto changed = project;
        c.change(changed);
        // Copied after the row's change, so the comparison at the end shows whether the call
        // altered its input.
        const auto before = changed;
        EXPECT_TRUE(gatherCarriedProgression(changed, c.sectionIndex, c.patternIndex).empty());
        EXPECT_TRUE(sameProject(changed, before, false));
    }
}

// Several things have to hold together: the active Section has a progression, its sound is
// switched on, and one of its Patterns carries chords. The test starts from a Project that meets
// them and takes one away per copy, the last copy by making the other Section active.
TEST(ProgressionSounds, OnlyWhenTheActiveSectionPlaysChordsOfItsOwnProgression)
{
    auto silent = makePattern("Silent", "Keys");
    auto chords = makePattern("Chords", "Keys");
    chords.progression = {fixedNote("c", 0.0, 4.0, 48)};

    Project project;
    project.sections.resize(2);
    project.sections[1].sequence = {silent, chords};
    project.sections[1].hasProgression = true;
    project.sections[1].progressionSound = true;
    project.activeSectionIndex = 1;
    EXPECT_TRUE(project.progressionSounds()); // the second Pattern carries chords

    auto noSound = project;
    noSound.sections[1].progressionSound = false;
    EXPECT_FALSE(noSound.progressionSounds());

    auto unbound = project;
    unbound.sections[1].hasProgression = false;
    EXPECT_FALSE(unbound.progressionSounds());

    auto noChords = project;
    noChords.sections[1].sequence = {silent};
    EXPECT_FALSE(noChords.progressionSounds());

    auto otherSection = project;
    otherSection.activeSectionIndex = 0;
    EXPECT_FALSE(otherSection.progressionSounds());

    // Without Sections the active index has nothing to point at, so the call has to answer without
    // reading one.
    EXPECT_FALSE(Project{}.progressionSounds()); // no Sections at all
}
} // namespace


/*
 * Tests that several ways of finding how many bytes a project takes as JSON agree with each other
 * and with the size limit built on them. Helpers build a one-note song of tunable size, or random
 * songs full of text and numbers that are hard to write. A count taken from text pushed through
 * JUCE's writer serves as the reference for the direct counts. The remaining tests pin the limit
 * check to the byte, the cheap upper bound that lets it skip an exact measurement, the extra bytes
 * of legacy values, and the small helpers behind these.
 */
#include "model/ProjectJsonSize.h"

#include "kit/Json.h"
#include "model/ProjectJson.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace Dunvane;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::projectWith;

namespace
{
// The id goes into the JSON, so a caller can set the size of the whole song through the length of
// this one string.
Project oneNoteProject(const juce::String& noteId)
{
    auto pattern = makePattern("Pattern", "Lead");
    pattern.notes = {fixedNote(noteId, 0.0)};
    return projectWith({pattern});
}

std::uint64_t exactBytes(const Project& project)
{
    return measuredJsonBytes(projectToJson(project));
}

// Text of printable ASCII, controls (BEL among them), accents and characters
// outside the Basic Multilingual Plane, which JUCE writes as two escapes.
juce::String awkwardText(std::mt19937& random, int maxLength)
{
    // The zero in the pool is never appended: the loop below skips it, so a text can come out
    // shorter than the length drawn, or empty.
    static const juce::juce_wchar pool[] = {'a', 'Z',  '"',  '\\', '/',    7,       0,       1,
                                            31,  '\n', '\t', 0xe9, 0x20ac, 0x1f600, 0x10ffff};
    std::uniform_int_distribution<int> length(0, maxLength);
    // The distribution includes both ends, hence the minus one; without it the index could run one
    // past the pool.
    std::uniform_int_distribution<size_t> pick(0, std::size(pool) - 1);
    juce::String text;

    for (int i = length(random); --i >= 0;)
        if (const auto c = pool[pick(random)]; c != 0)
            text += juce::String::charToString(c);

    return text;
}

// The engine is taken by reference so that successive calls continue one sequence instead of
// repeating the same song. Adding, removing or reordering a draw changes what follows it for a
// given seed.
Project randomProject(std::mt19937& random)
{
    std::uniform_int_distribution<int> count(1, 4);
    std::uniform_real_distribution<double> beat(0.0, 3.999);
    std::bernoulli_distribution coin(0.5);

    Project project;
    project.name = awkwardText(random, 20);
    project.previewChord = awkwardText(random, 6);
    project.scale.name = awkwardText(random, 8);

    // Counting down with a pre-decrement runs the body exactly as often as the number drawn: 3
    // gives i = 2, 1, 0 and then stops at -1.
    for (int i = count(random); --i >= 0;)
    {
        Section section;
        section.name = awkwardText(random, 12);
        section.hasProgression = coin(random);
        section.progressionSound = coin(random);

        // When the coin fails the scale keeps its default, so songs both with and without a
        // section scale get measured. The roots -7 and 3 also differ in text length.
        if (coin(random))
            section.scale = ScaleSpec{random() % 12 == 0 ? -7 : 3, awkwardText(random, 8)};

        for (int j = count(random); --j >= 0;)
        {
            Performance pattern;
            pattern.name = awkwardText(random, 10);
            pattern.category = awkwardText(random, 10);
            // The added 0.001 keeps the length above zero even when the draw is 0.0.
            pattern.lengthBeats = beat(random) + 0.001;
            pattern.repeatCount = count(random);
            // Thirds and sevenths have no short decimal form, so they give long number texts,
            // while the coin's 0.0 gives a short one.
            pattern.modifiers = {-2, beat(random) / 7.0, 1.0 / 3.0, coin(random) ? 0.123456789 : 0.0, 2147483647u};

            // Gives 3 to 12 notes, which a coin then deals out between the two lists, so either
            // list may stay empty.
            for (int k = count(random) * 3; --k >= 0;)
            {
                auto note = fixedNote(awkwardText(random, 8), beat(random));
                note.chance = beat(random) / 3.7;
                note.freeTiming = coin(random);
                note.hold = coin(random);

                if (coin(random))
                    note.scalePosition = ScalePosition{-1, 12, -12};

                (coin(random) ? pattern.notes : pattern.progression).push_back(note);
            }

            // One is taken off the count, so there are 0 to 3 pedal entries and the empty list is
            // covered too.
            for (int k = count(random) - 1; --k >= 0;)
                pattern.pedal.push_back({awkwardText(random, 6), beat(random), 1.0e-7, -5});

            section.sequence.push_back(pattern);
        }

        project.sections.push_back(section);
    }

    return project;
}

// Numbers whose texts take every path of the writer: JUCE's own, the exact
// replacements for what JUCE would round, tiny values and non-finite ones.
double awkwardNumber(std::mt19937& random)
{
    // 0.1 + 0.2 is stored as 0.30000000000000004 and needs 17 significant digits, 5e-324 is the
    // smallest positive double, and -0.0 differs from 0.0 only by its sign.
    static const double pool[] = {0.1 + 0.2,
                                  1.0 / 3.0,
                                  5e-324,
                                  1.2345678901234567e-309,
                                  1e300,
                                  -0.0,
                                  1000000.0,
                                  -123456.123456789,
                                  9.876543210987654e-06,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::infinity(),
                                  0.25};
    std::uniform_int_distribution<size_t> pick(0, std::size(pool) - 1);
    return pool[pick(random)];
}

// The random song with some of its numbers made awkward.
Project withAwkwardNumbers(Project project, std::mt19937& random)
{
    std::bernoulli_distribution coin(0.3);
    // Takes a reference and overwrites the value in place about three times in ten. The second
    // draw happens only when the first succeeds.
    const auto maybe = [&](double& value)
    {
        if (coin(random))
            value = awkwardNumber(random);
    };

    for (auto& section : project.sections)
        for (auto& pattern : section.sequence)
        {
            maybe(pattern.lengthBeats);
            maybe(pattern.modifiers.spread);
            maybe(pattern.modifiers.drift);

            // Iterates over pointers because a braced list of the vectors themselves would hold
            // copies, and the edits would be lost.
            for (auto* list : {&pattern.notes, &pattern.progression})
                for (auto& note : *list)
                {
                    maybe(note.startBeat);
                    maybe(note.durationBeats);
                    maybe(note.chance);
                }

            for (auto& pedal : pattern.pedal)
                maybe(pedal.startBeat);
        }

    // The lowest 32-bit integer, -2147483648, has the longest text of that type: 11 characters
    // with its sign.
    project.activeSectionIndex = coin(random) ? std::numeric_limits<std::int32_t>::min() : 0;
    return project;
}

// The first way of learning the size, kept as the reference: JUCE's writer
// with the project's fixes, written into a counter.
std::uint64_t writtenTextBytes(const juce::var& json, bool allOnOneLine)
{
    ByteCounter counter;
    tavrel::json::detail::writeThroughJuce(counter, json, allOnOneLine);
    return counter.bytes();
}
} // namespace

TEST(ProjectJsonSize, CountsEqualTheWrittenTextOfRandomSongs)
{
    // A fixed seed makes a failure repeatable, and the trace below names the failing round.
    std::mt19937 random(37);

    for (int i = 0; i < 300; ++i)
    {
        SCOPED_TRACE(i);
        auto project = randomProject(random);

        // Odd rounds get awkward numbers and even rounds keep the plain ones, so both kinds are
        // covered 150 times.
        if (i % 2 == 1)
            project = withAwkwardNumbers(std::move(project), random);

        const auto json = projectToJson(project);
        const auto written = writtenTextBytes(json, false);
        // Checks the reference itself against the real text first; the comparisons further down
        // mean nothing if these two differ.
        ASSERT_EQ(written, tavrel::json::toString(json, false).getNumBytesAsUTF8());

        // Compares the texts themselves, not only their lengths, since two different texts could
        // have equal sizes.
        for (const auto allOnOneLine : {false, true})
        {
            juce::MemoryOutputStream throughJuce;
            tavrel::json::detail::writeThroughJuce(throughJuce, json, allOnOneLine);
            ASSERT_EQ(tavrel::json::toString(json, allOnOneLine), throughJuce.toUTF8());
        }

        EXPECT_EQ(projectJsonBytes(project), written);
        EXPECT_EQ(measuredJsonBytes(json), written);
        EXPECT_EQ(tavrel::json::writtenBytes(json, true), writtenTextBytes(json, true));
    }
}

TEST(ProjectJsonSize, CountsAgreeOnEmptyAndExtremeSongs)
{
    // Clears the texts explicitly, so that any default a new project carries does not add bytes.
    Project empty;
    empty.name = {};
    empty.previewChord = {};
    empty.scale.name = {};

    Project bare = empty;
    bare.sections.push_back(Section{});
    bare.sections[0].sequence.push_back(Performance{});
    bare.sections[0].hasProgression = true;
    bare.sections[0].sequence[0].modifiers.variationSeed = std::numeric_limits<std::uint32_t>::max();

    // The third song's id holds a BEL, a backslash and a quote, characters that JSON must escape
    // and that therefore take more bytes than they have in memory.
    for (const auto& project : {empty, bare, oneNoteProject(juce::String::charToString(7) + "\\a\"")})
        EXPECT_EQ(projectJsonBytes(project), writtenTextBytes(projectToJson(project), false));
}

TEST(ProjectJsonSize, TheLimitIsExactlyFourMebibytes)
{
    // Names are ASCII here, so each character of the id is one byte of text.
    const auto baseBytes = exactBytes(oneNoteProject("x")) - 1;
    // The base is the song's size with no id characters at all. With a limit of 1000 and a
    // one-letter song of 301 bytes, the base would be 300 and the id 700 letters long.
    const auto idLength = static_cast<int>(projectJsonByteLimit - baseBytes);

    const auto atLimit = oneNoteProject(juce::String::repeatedString("x", idLength));
    ASSERT_EQ(exactBytes(atLimit), projectJsonByteLimit);
    // The limit is inclusive: a song of exactly that size passes, and one more byte fails.
    EXPECT_TRUE(checkProjectJsonSize(atLimit, nullptr).wasOk());

    const auto overLimit = oneNoteProject(juce::String::repeatedString("x", idLength + 1));
    const auto result = checkProjectJsonSize(overLimit, nullptr);
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), "Project JSON exceeds the 4 MB limit");
}

TEST(ProjectJsonSize, CheapBoundIsAnUpperBoundOfTheWrittenText)
{
    // Another seed than the equality test above, so the bound is tried on different songs.
    std::mt19937 random(20261216);

    for (int i = 0; i < 300; ++i)
    {
        const auto project = randomProject(random);
        SCOPED_TRACE(i);
        EXPECT_GE(projectJsonBytesCeiling(project), exactBytes(project));
    }
}

TEST(ProjectJsonSize, OrdinarySongsAreNotWrittenButLegacySongsAlwaysAre)
{
    const auto project = oneNoteProject("note-user-1");
    // Only differences from this reading are compared, so the test does not depend on the counter
    // starting at zero.
    const auto before = detail::exactJsonSizeMeasurements();

    EXPECT_TRUE(checkProjectJsonSize(project, nullptr).wasOk());
    EXPECT_EQ(detail::exactJsonSizeMeasurements(), before);

    // One entry per pattern: its density first, then an importance for each of its notes, here a
    // single one.
    const std::vector<LegacyPatternValues> legacy{{1.0, {0.5}}};
    EXPECT_TRUE(checkProjectJsonSize(project, &legacy).wasOk());
    EXPECT_EQ(detail::exactJsonSizeMeasurements(), before + 1);
}

TEST(ProjectJsonSize, LegacyMembersAreCountedAsTheOldFileWroteThem)
{
    auto project = oneNoteProject("n1");
    project.sections[0].sequence[0].notes.push_back(fixedNote("n2", 1.0));
    const std::vector<LegacyPatternValues> legacy{{0.75, {0.5, 0.123456789}}};

    // The same song with the legacy members written into it, where an old file had them.
    auto json = projectToJson(project);
    // This is a copy of a juce::var, but the object it refers to is reference counted and shared,
    // so properties set through it show up in json as well.
    auto pattern = json["sections"][0]["sequence"][0];
    pattern["modifiers"].getDynamicObject()->setProperty("density", legacy[0].density);

    for (int k = 0; k < 2; ++k)
        pattern["notes"][k].getDynamicObject()->setProperty("importance", legacy[0].importance[(size_t)k]);

    const auto expected = measuredJsonBytes(json);
    // Density occurs once, in the modifiers object, while importance occurs once per note, hence
    // the factor 2 on its key overhead. The number texts are added separately because 0.5 and
    // 0.123456789 differ in length.
    const auto computed =
        exactBytes(project) + legacyKeyOverheadBytes("modifiers", false, "density")
        + tavrel::json::numberText(0.75).getNumBytesAsUTF8() + 2 * legacyKeyOverheadBytes("notes", true, "importance")
        + tavrel::json::numberText(0.5).getNumBytesAsUTF8() + tavrel::json::numberText(0.123456789).getNumBytesAsUTF8();
    EXPECT_EQ(computed, expected);
}

TEST(ProjectJsonSize, LegacyValuesCanTipASongOverTheLimit)
{
    const auto baseBytes = exactBytes(oneNoteProject("x")) - 1;
    // Fills the song exactly to the limit, so the added legacy members alone decide the second
    // result.
    const auto project =
        oneNoteProject(juce::String::repeatedString("x", static_cast<int>(projectJsonByteLimit - baseBytes)));
    const std::vector<LegacyPatternValues> legacy{{1.0, {0.5}}};

    EXPECT_TRUE(checkProjectJsonSize(project, nullptr).wasOk());
    EXPECT_EQ(checkProjectJsonSize(project, &legacy).getErrorMessage(), "Project JSON exceeds the 4 MB limit");
}

TEST(ProjectJsonSize, CeilingsAreMeasuredOnceAndCoverEveryRecord)
{
    const auto& ceilings = jsonCeilings();
    // Equal addresses show that both calls return the same stored object rather than a new
    // measurement.
    EXPECT_EQ(&ceilings, &jsonCeilings());

    for (const auto bytes : {ceilings.baseBytes, ceilings.sectionBytes, ceilings.patternBytes, ceilings.noteBytes,
                             ceilings.progressionBytes, ceilings.pedalBytes})
        EXPECT_GT(bytes, 0u);

    EXPECT_GT(ceilings.sectionBytes, ceilings.patternBytes);
    EXPECT_GT(ceilings.patternBytes, ceilings.noteBytes);
    EXPECT_GT(ceilings.noteBytes, ceilings.pedalBytes);
}

TEST(ProjectJsonSize, LongestDoubleKeepsTheFirstOnTies)
{
    // Length of text decides, not magnitude: "0.25" has four characters against three for "2.5".
    // In the next line both have three, so the earlier one wins.
    EXPECT_EQ(longestJsonDouble({1.5, 2.5, 0.25}), 0.25);
    EXPECT_EQ(longestJsonDouble({1.5, 2.5}), 1.5);
    EXPECT_EQ(longestJsonDouble({-1.0, 1.0}), -1.0);
}

TEST(ProjectJsonSize, ByteCounterCountsWithoutStoring)
{
    ByteCounter counter;
    // Three bytes here and two from the next line make the 5 expected of both the count and the
    // position. Moving the position back is refused.
    EXPECT_TRUE(counter.write("abc", 3));
    counter << "de";
    EXPECT_EQ(counter.bytes(), 5u);
    EXPECT_EQ(counter.getPosition(), 5);
    EXPECT_FALSE(counter.setPosition(0));
}

/*
 * Checks the starting values and the equality comparison of the performance settings records, then
 * whether a groove could come out differently on another take. The take checks are driven by a
 * table: each row becomes a Groove through grooveFor, goes to rhythmHasTakeVariation together with
 * a section length in beats, and is compared with the expected answer. The last test sets the bar
 * count by hand, so that zero, negative and huge counts reach the same function without passing
 * through the parser.
 */
#include "generators/PerformanceSettings.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace Dunvane;

TEST(PerformanceSettings, DefaultRecordsHoldTheStartingValues)
{
    const Groove groove;
    // Grid 3 gives eight steps a bar, so the text stands for one accent followed by seven plain
    // hits.
    EXPECT_EQ(groove.rhythm, parseRhythm(3, "Xxxxxxxx"));
    EXPECT_FALSE(groove.followsChords);
    EXPECT_FALSE(groove.lowestNote.has_value());
    EXPECT_EQ(groove.octaves, 1);
    EXPECT_DOUBLE_EQ(groove.length, 0.6);
    EXPECT_EQ(groove.variation, 0);
    EXPECT_EQ(groove.ending, 0);
    EXPECT_EQ(groove.seed, 1);
    EXPECT_TRUE(groove.exemptChanges.empty());

    const ArpeggioSettings arpeggio;
    // The cast compares the inherited Groove part alone, so a derived record that gave one of
    // these fields another default would fail here.
    EXPECT_EQ(static_cast<const Groove&>(arpeggio), groove);
    EXPECT_EQ(arpeggio.shape, 0);
    EXPECT_EQ(arpeggio.bassNote, 0);
    EXPECT_FALSE(arpeggio.startNearest);

    const ChopSettings chop;
    EXPECT_EQ(static_cast<const Groove&>(chop), groove);
    EXPECT_EQ(chop.voicing, 0);
    EXPECT_EQ(chop.push, 0.0);
    EXPECT_EQ(chop.strum, 0.0);
    EXPECT_EQ(chop.strumDirection, StrumDirection::up);

    const BassLineSettings bass;
    EXPECT_EQ(static_cast<const Groove&>(bass), groove);
    EXPECT_EQ(bass.notes, 0);
    EXPECT_TRUE(bass.chordRoot);
    EXPECT_EQ(bass.approach, 0);
    EXPECT_FALSE(bass.intoEveryChord);
    EXPECT_FALSE(bass.hold);
    EXPECT_EQ(bass.tonic, 0);
    EXPECT_EQ(bass.scaleMask, 0);
    EXPECT_TRUE(bass.program.isEmpty());
    EXPECT_EQ(bass.push, 0.0);

    EXPECT_EQ(PerformanceToolSettings{}.mode, PerformanceMode::arpeggio);
}

TEST(PerformanceSettings, EqualityComparesEveryField)
{
    const PerformanceToolSettings base;

    // The size must match the number of edits below: a copy left unchanged would equal base and
    // fail the loop at the end.
    std::vector<PerformanceToolSettings> changed(6, base);
    changed[0].mode = PerformanceMode::bassLine;
    // Turning by one step counts as a change because the default bar has a single accent, which
    // moves from step 0 to step 1. A bar of equal steps would come out the same.
    changed[1].arpeggio.rhythm.rotate(1);
    changed[2].chop.strumDirection = StrumDirection::alternate;
    changed[3].bassLine.program.add("R");
    // This field belongs to the inherited Groove, so the comparison of the derived record has to
    // include its base.
    changed[4].bassLine.exemptChanges.push_back(8.0);
    changed[5].arpeggio.lowestNote = 48;

    EXPECT_EQ(base, PerformanceToolSettings{});

    for (std::size_t i = 0; i < changed.size(); ++i)
        EXPECT_NE(changed[i], base) << "change " << i;
}

namespace
{
struct TakeCase
{
    const char* what;
    int grid;
    const char* rhythm;
    int variation;
    bool followsChords;
    int ending;
    double sectionBeats;
    bool expected;
};

// Fields the table does not name keep their defaults. The section length is left out because it is
// an argument of the check, not part of the groove.
Groove grooveFor(const TakeCase& c)
{
    Groove groove;
    groove.rhythm = parseRhythm(c.grid, c.rhythm);
    groove.variation = c.variation;
    groove.followsChords = c.followsChords;
    groove.ending = c.ending;
    return groove;
}
} // namespace

// A row is true when some step can be dropped or filled. Variation 1 looks off the beat, 2 and 3
// look at any position, and 2 also needs more than one bar, so 4.0 beats fail and 4.5 pass. Ending
// 1 adds rests in the second half of the last bar: in "XXXXX.XX" the rest is step 5, at beat 2.5,
// and counts, while in "X.XXXXXX" it is at beat 0.5 and does not.
TEST(RhythmTakeVariation, AnotherTakeMattersOnlyWhenTheVariationCanDropAHit)
{
    const std::vector<TakeCase> cases{
        {"None never varies", 3, "Xxxxxxxx", 0, true, 1, 64.0, false},
        {"unknown variation never varies", 3, "Xxxxxxxx", 4, true, 0, 64.0, false},
        {"Light: accents on the beats", 3, "X.X.X.X.", 1, false, 0, 8.0, false},
        {"Light: plain off-beat hits", 3, "Xxxxxxxx", 1, false, 0, 8.0, true},
        {"Light: soft off-beat hit", 3, "XoXXXXXX", 1, false, 0, 8.0, true},
        {"Light: plain hits only on the beats", 3, "XXxXxXxX", 1, false, 0, 8.0, false},
        {"Light following chords: any step may fall off the beat", 3, "XXxXxXxX", 1, true, 0, 8.0, true},
        {"Light following chords: accents are never dropped", 3, "XXXXXXXX", 1, true, 0, 8.0, false},
        {"Every bar on a one-bar Section", 3, "Xxxxxxxx", 2, false, 0, 4.0, false},
        {"Every bar just over one bar", 3, "Xxxxxxxx", 2, false, 0, 4.5, true},
        {"Every bar on two bars", 3, "Xxxxxxxx", 2, false, 0, 8.0, true},
        {"Every bar: plain hits on the beats count", 2, "Xx..", 2, false, 0, 8.0, true},
        {"End of phrases: on-beat plain hit", 2, "XXxX", 3, false, 0, 4.0, true},
        {"End of phrases: accents only", 2, "XXXX", 3, false, 0, 64.0, false},
        {"Fill last bar: off-beat rest in the second half", 3, "XXXXX.XX", 1, false, 1, 8.0, true},
        {"Fill last bar: off-beat rest in the first half", 3, "X.XXXXXX", 1, false, 1, 8.0, false},
        {"Fill last bar: on-beat rest needs any position", 3, "XXXX.XXX", 1, false, 1, 8.0, false},
        {"Fill last bar: on-beat rest at any position", 3, "XXXX.XXX", 3, false, 1, 8.0, true},
        {"Fill last bar: second bar's first half", 3, "XXXXXXXX/X.XXXXXX", 3, false, 1, 8.0, false},
        {"eighth triplets: plain hits on the beats only", 5, "XXXxXXxXXxXX", 1, false, 0, 8.0, false},
        {"eighth triplets: plain hit between beats", 5, "XxXXXXXXXXXX", 1, false, 0, 8.0, true},
        {"sixteenth triplets: plain hits on the beats only", 6, "XXXXXXxXXXXXxXXXXXxXXXXX", 1, false, 0, 8.0, false},
        {"eighth triplets: rest at beat 2 and a third", 5, "XXXXXXX.XXXX", 1, false, 1, 8.0, true},
    };

    for (const auto& c : cases)
        EXPECT_EQ(rhythmHasTakeVariation(grooveFor(c), c.sectionBeats), c.expected) << c.what;
}

TEST(RhythmTakeVariation, AnUnfittedPatternNeedsAtLeastOneBar)
{
    Groove groove;
    groove.variation = 3;
    // Just the count changes; the eight default steps, with their plain hits, are still there. The
    // answer must therefore come from the bar count before the steps are considered.
    groove.rhythm.bars = 0;
    EXPECT_FALSE(rhythmHasTakeVariation(groove, 64.0));

    // The lowest 32-bit value cannot be negated without overflow, so it must be turned away as it
    // stands.
    groove.rhythm.bars = std::numeric_limits<std::int32_t>::min();
    EXPECT_FALSE(rhythmHasTakeVariation(groove, 64.0));

    groove.rhythm.bars = 1;
    EXPECT_TRUE(rhythmHasTakeVariation(groove, 64.0));

    // A bars value far too large still looks at the steps that are there.
    groove.rhythm.bars = std::numeric_limits<std::int32_t>::max();
    // Multiplied by eight steps a bar this count exceeds the 32-bit range, and a loop trusting it
    // would read past the eight stored steps.
    EXPECT_TRUE(rhythmHasTakeVariation(groove, 64.0));
}

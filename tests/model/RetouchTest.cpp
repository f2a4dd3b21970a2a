/*
 * Checks the strum, note length and quantize tools, then the snapping of a project's events to the
 * grid of the Pattern they belong to. Tool tests build a small Pattern, run retouchNotes on a
 * selection, where an empty one stands for all notes, and compare starts, durations and free
 * timing with worked values; a refused call must leave the Pattern equal to a copy taken
 * beforehand. The two parts meet in the free timing flag: tools set it on notes they place off the
 * grid, and the snap passes over notes that carry it.
 */
#include "model/Retouch.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Dunvane;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::projectWith;

namespace
{
// Ordered comparisons with NaN are false, so a range check that only asks whether a value is too
// small or too large would let it through. That is why it gets rows of its own.
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();

// Returns a reference into the given Pattern, so it is good only while the notes vector isn't
// resized. With repeated ids the first note wins.
const NoteEvent& noteWithId(const Performance& pattern, const juce::String& id)
{
    for (const auto& note : pattern.notes)
        if (note.id == id)
            return note;

    // A missing id marks the test as failed without stopping it, so something must still be
    // returned; the static note outlives the call.
    ADD_FAILURE() << "no note " << id;
    static const NoteEvent missing;
    return missing;
}

const auto strum = RetouchOperation::strum;
const auto noteLength = RetouchOperation::noteLength;
const auto quantize = RetouchOperation::quantize;
const auto up = StrumDirection::up;
const auto down = StrumDirection::down;
const auto alternate = StrumDirection::alternate;

// A Pattern with a note at the start that every tool accepts at its own bounds.
class RetouchFailure : public ::testing::Test
{
protected:
    // Both notes start at 0.0 and so form a chord for strum. The progression event supplies an id
    // that exists in the Pattern but belongs to no note. The copy is taken last so that it
    // includes all three.
    RetouchFailure()
    {
        pattern.notes.push_back(fixedNote("a", 0.0));
        pattern.notes.push_back(fixedNote("b", 0.0, 0.5, 64));
        pattern.progression.push_back(fixedNote("chord-1", 0.3));
        original = pattern;
    }

    // Compares against original, which must therefore hold the state just before the call; a test
    // that alters the Pattern first has to renew it.
    void expectFailure(const juce::Result& result, const juce::String& message) const
    {
        EXPECT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), message);
        EXPECT_TRUE(samePattern(pattern, original, true));
        EXPECT_FALSE(pattern.notes[0].freeTiming);
    }

    Performance pattern = makePattern("Pattern", "Test");
    Performance original;
};
} // namespace

TEST_F(RetouchFailure, AmountMustBeFiniteAndWithinTheToolsBoundsInclusive)
{
    struct Case
    {
        const char* name;
        RetouchOperation operation;
        double amount;
        bool accepted;
    };

    // Each bound is paired with a value just outside it, and the lower quantize bound is 1/24 of a
    // beat. The last row casts 3, which is none of the three tools; its amount of 1.0 would suit
    // note length or quantize, so the refusal comes from the tool, though the message is the one
    // for amounts.
    const std::vector<Case> cases = {
        {"strum lower bound", strum, 0.0, true},
        {"strum upper bound", strum, 0.5, true},
        {"strum just above", strum, 0.5000001, false},
        {"strum negative", strum, -0.001, false},
        {"strum NaN", strum, notANumber, false},
        {"strum infinite", strum, infinity, false},
        {"strum negative infinite", strum, -infinity, false},
        {"length lower bound", noteLength, 0.05, true},
        {"length upper bound", noteLength, 2.0, true},
        {"length just below", noteLength, 0.0499999, false},
        {"length just above", noteLength, 2.0000001, false},
        {"length NaN", noteLength, notANumber, false},
        {"length infinite", noteLength, infinity, false},
        {"quantize lower bound", quantize, 0.041666666666666664, true},
        {"quantize upper bound", quantize, 4.0, true},
        {"quantize zero", quantize, 0.0, false},
        {"quantize just below", quantize, 0.0416, false},
        {"quantize just above", quantize, 4.0000001, false},
        {"quantize NaN", quantize, notANumber, false},
        {"quantize negative infinite", quantize, -infinity, false},
        {"unknown tool", static_cast<RetouchOperation>(3), 1.0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Accepted rows edit the Pattern, so without this reset the next refused row would differ
        // from original for the wrong reason.
        pattern = original;
        const auto result = retouchNotes(pattern, {}, c.operation, c.amount, up);

        if (c.accepted)
            EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
        else
            expectFailure(result, "Tool amount is out of range");
    }
}

TEST_F(RetouchFailure, DirectionIsCheckedForEveryToolAfterTheAmount)
{
    struct Case
    {
        const char* name;
        RetouchOperation operation;
        double amount;
        int direction;
        const char* message;
    };

    // Note length and quantize have no use for a direction but must still refuse a bad one. The
    // last row breaks both rules at once, and its message shows that the amount is checked first.
    const std::vector<Case> cases = {
        {"strum", strum, 0.25, 3, "Unknown strum direction"},
        {"note length", noteLength, 1.0, 3, "Unknown strum direction"},
        {"quantize", quantize, 1.0, 3, "Unknown strum direction"},
        {"negative code", quantize, 1.0, -1, "Unknown strum direction"},
        {"bad amount reported first", quantize, 0.0, 3, "Tool amount is out of range"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No reset is needed between rows, since each one is refused and must leave the Pattern
        // untouched.
        const auto result = retouchNotes(pattern, {}, c.operation, c.amount, static_cast<StrumDirection>(c.direction));
        expectFailure(result, c.message);
    }
}

TEST_F(RetouchFailure, SelectionMustStillMatchThePatternOneToOne)
{
    struct Case
    {
        const char* name;
        juce::StringArray selection;
        bool duplicateNoteInPattern;
    };

    // Each selected id must be named once and match exactly one note. In the last row two names
    // meet two notes, so comparing the totals alone would accept it; the repeated id must still be
    // refused.
    const std::vector<Case> cases = {
        {"id named twice", {"a", "a"}, false},
        {"id no longer present", {"gone"}, false},
        {"one of two ids gone", {"a", "gone"}, false},
        {"ids compare case-sensitively", {"A"}, false},
        {"progression ids are not notes", {"chord-1"}, false},
        {"Pattern holds the id twice", {"a"}, true},
        {"id named twice, Pattern holds it twice", {"a", "a"}, true},
    };

    // The loop overwrites original, so the fixture's starting state is kept here for the rows that
    // follow.
    const auto base = original;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        pattern = base;

        if (c.duplicateNoteInPattern)
            pattern.notes.push_back(fixedNote("a", 1.0));

        // Taken after the extra note is added, or the comparison would report that note as a
        // change made by the tool.
        original = pattern;
        // The tool, amount and direction are valid, which leaves the selection as the only reason
        // to refuse.
        const auto result = retouchNotes(pattern, c.selection, noteLength, 2.0, up);
        expectFailure(result, "The note selection has changed; reopen the tool");
    }
}

TEST(Retouch, PatternWithoutNotesHasNothingToEdit)
{
    auto pattern = makePattern("Pattern", "Test");
    pattern.progression.push_back(fixedNote("chord-1", 0.0));

    // The empty selection asks for all notes, and there are none; the progression event doesn't
    // count as one.
    const auto result = retouchNotes(pattern, {}, noteLength, 2.0, up);
    EXPECT_EQ(result.getErrorMessage(), "There are no notes to edit");

    // A named note in an empty Pattern is a stale selection, not an empty one.
    const auto stale = retouchNotes(pattern, {"a"}, noteLength, 2.0, up);
    EXPECT_EQ(stale.getErrorMessage(), "The note selection has changed; reopen the tool");
    // Still the original length: doubling would have made it 1.0.
    EXPECT_EQ(pattern.progression.front().durationBeats, 0.5);
}

TEST(Retouch, ToolEditsOnlyTheSelectedNotes)
{
    auto pattern = makePattern("Pattern", "Test");
    pattern.notes = {fixedNote("a", 1.0, 0.5, 60), fixedNote("b", 1.0, 0.5, 64), fixedNote("c", 1.0, 0.5, 67)};
    pattern.progression.push_back(fixedNote("chord-1", 1.0, 0.5));

    // The order of the ids has no effect: a is lowest and stays, c takes the whole 0.4. If the
    // unselected b counted as part of the chord, it would move to 1.2.
    ASSERT_TRUE(retouchNotes(pattern, {"c", "a"}, strum, 0.4, up).wasOk());

    EXPECT_DOUBLE_EQ(noteWithId(pattern, "a").startBeat, 1.0);
    EXPECT_DOUBLE_EQ(noteWithId(pattern, "b").startBeat, 1.0);
    EXPECT_FALSE(noteWithId(pattern, "b").freeTiming);
    EXPECT_DOUBLE_EQ(noteWithId(pattern, "c").startBeat, 1.4);
    EXPECT_TRUE(noteWithId(pattern, "c").freeTiming);
    EXPECT_EQ(pattern.progression.front().startBeat, 1.0);
    EXPECT_FALSE(pattern.progression.front().freeTiming);
}

TEST(Retouch, StrumRollsAChordFromItsLowestOrHighestNote)
{
    struct Case
    {
        const char* name;
        StrumDirection direction;
        double low, middle, high;
    };

    // The amount is the spread of the whole chord, shared by the gaps between its notes: 0.3 over
    // two gaps is 0.15 each. The note the roll begins with keeps its start of 1.0.
    const std::vector<Case> cases = {
        {"up", up, 1.0, 1.15, 1.3},
        {"down", down, 1.3, 1.15, 1.0},
        {"alternate starts upwards", alternate, 1.0, 1.15, 1.3},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto pattern = makePattern("Pattern", "Test");
        // Listed neither upwards nor downwards, so the roll can't get its order from the list.
        pattern.notes = {fixedNote("high", 1.0, 0.5, 67), fixedNote("low", 1.0, 0.5, 60),
                         fixedNote("middle", 1.0, 0.5, 64)};

        ASSERT_TRUE(retouchNotes(pattern, {}, strum, 0.3, c.direction).wasOk());

        EXPECT_DOUBLE_EQ(noteWithId(pattern, "low").startBeat, c.low);
        EXPECT_DOUBLE_EQ(noteWithId(pattern, "middle").startBeat, c.middle);
        EXPECT_DOUBLE_EQ(noteWithId(pattern, "high").startBeat, c.high);

        // The note that stays at 1.0 is flagged too, so free timing covers the whole chord and not
        // just the notes that moved.
        for (const auto& note : pattern.notes)
            EXPECT_TRUE(note.freeTiming) << note.id;

        // The notes keep their places in the list; only their starts move.
        EXPECT_EQ(pattern.notes[0].id, "high");
    }
}

TEST(Retouch, StrumOrdersByPitchKeyThenIdInPlainCharacterOrder)
{
    auto pattern = makePattern("Pattern", "Test");

    // Adaptive notes order by tone index with octave and offset, not by basis.
    auto lowOctave = fixedNote("lowOctave", 0.0);
    lowOctave.target = {TargetBasis::scale, 5, 60, 0};
    lowOctave.octave = -1; // key 5 - 12 = -7

    auto offsetDown = fixedNote("offsetDown", 0.0);
    // Tone index 1 with offset -2 gives -1, just below the fixed note at 0, so adaptive and fixed
    // notes are ranked on one scale.
    offsetDown.target = {TargetBasis::chord, 1, 60, -2}; // key -1

    auto fixedLow = fixedNote("fixedLow", 0.0, 0.5, 0); // key 0
    fixedLow.octave = 0;

    // Equal keys fall back on the id: upper case before lower case, "10" before "9".
    auto upper = fixedNote("B", 0.0, 0.5, 10);
    auto lower = fixedNote("a", 0.0, 0.5, 10);
    auto ten = fixedNote("n10", 0.0, 0.5, 11);
    auto nine = fixedNote("n9", 0.0, 0.5, 11);

    // The list holds a before B and n9 before n10, so a sort on the key alone that kept ties in
    // list order would get both pairs wrong.
    pattern.notes = {nine, lower, fixedLow, ten, upper, offsetDown, lowOctave};
    // Seven notes leave six gaps, and 0.48 / 6 = 0.08, so the note at place i starts at 0.08 * i.
    ASSERT_TRUE(retouchNotes(pattern, {}, strum, 0.48, up).wasOk());

    const std::vector<juce::String> expectedOrder = {"lowOctave", "offsetDown", "fixedLow", "B", "a", "n10", "n9"};

    for (size_t i = 0; i < expectedOrder.size(); ++i)
        EXPECT_DOUBLE_EQ(noteWithId(pattern, expectedOrder[i]).startBeat, 0.08 * static_cast<double>(i))
            << expectedOrder[i];
}

TEST(Retouch, AlternateTurnsOnStrummedChordsOnly)
{
    // Eight beats long, so the third chord at 4.0 and its roll to 4.2 fit inside.
    auto pattern = makePattern("Pattern", "Test", 8.0);
    pattern.notes = {
        fixedNote("first-low", 0.0, 0.5, 60),   fixedNote("first-high", 0.0, 0.5, 64),
        fixedNote("single", 1.0, 0.5, 62),      fixedNote("second-low", 2.0, 0.5, 60),
        fixedNote("second-high", 2.0, 0.5, 64), fixedNote("third-low", 4.0, 0.5, 60),
        fixedNote("third-high", 4.0, 0.5, 64),
    };

    // The direction turns after each chord that is strummed: up at 0.0, down at 2.0, up at 4.0.
    // Were the single note at 1.0 counted as a turn, the chord at 2.0 would go up again.
    ASSERT_TRUE(retouchNotes(pattern, {}, strum, 0.2, alternate).wasOk());

    EXPECT_DOUBLE_EQ(noteWithId(pattern, "first-low").startBeat, 0.0);
    EXPECT_DOUBLE_EQ(noteWithId(pattern, "first-high").startBeat, 0.2);
    EXPECT_EQ(noteWithId(pattern, "single").startBeat, 1.0);
    EXPECT_FALSE(noteWithId(pattern, "single").freeTiming);
    EXPECT_DOUBLE_EQ(noteWithId(pattern, "second-low").startBeat, 2.2);
    EXPECT_DOUBLE_EQ(noteWithId(pattern, "second-high").startBeat, 2.0);
    EXPECT_DOUBLE_EQ(noteWithId(pattern, "third-low").startBeat, 4.0);
    EXPECT_DOUBLE_EQ(noteWithId(pattern, "third-high").startBeat, 4.2);
}

TEST(Retouch, StrumLeavesSingleNotesNearChordsAndZeroAmountsAlone)
{
    auto pattern = makePattern("Pattern", "Test");
    // Starts that differ by a hair are two single notes, not a chord.
    pattern.notes = {fixedNote("a", 1.0, 0.5, 60), fixedNote("b", std::nextafter(1.0, 2.0), 0.5, 64)};
    const auto original = pattern;

    // Starts must be exactly equal to make a chord; nextafter gives the closest double above 1.0,
    // and that is already a different start.
    ASSERT_TRUE(retouchNotes(pattern, {}, strum, 0.5, up).wasOk());
    EXPECT_TRUE(samePattern(pattern, original, true));

    // Now the two notes do form a chord, so only the zero amount is left to keep them unchanged.
    pattern.notes.back().startBeat = 1.0;
    const auto chord = pattern;
    ASSERT_TRUE(retouchNotes(pattern, {}, strum, 0.0, up).wasOk());
    EXPECT_TRUE(samePattern(pattern, chord, true));
}

TEST(Retouch, StrumPastThePatternEndFailsValidationAndChangesNothing)
{
    auto pattern = makePattern("Pattern", "Test");
    pattern.notes = {fixedNote("low", 3.5, 0.5, 60), fixedNote("high", 3.5, 0.5, 64)};
    const auto original = pattern;

    // low would stay at 3.5 and high would land on 3.5 + 0.5 = 4.0, which is no longer inside the
    // Pattern. One bad note refuses the whole edit, so low must not keep a free timing flag from
    // it.
    const auto result = retouchNotes(pattern, {}, strum, 0.5, up);

    EXPECT_EQ(result.getErrorMessage(), "Pattern.notes[1].startBeat: must be inside the performance");
    EXPECT_TRUE(samePattern(pattern, original, true));
    EXPECT_FALSE(pattern.notes[0].freeTiming);
}

TEST(Retouch, StrumOfAnUncheckedPatternWithNaNStartsFailsValidationCleanly)
{
    auto pattern = makePattern("Pattern", "Test");

    // Enough notes for the sort to leave its small-range path; NaN starts must not break its ordering.
    for (int i = 0; i < 40; ++i)
        pattern.notes.push_back(fixedNote("n" + juce::String(i), i % 3 == 0 ? notANumber : 1.0, 0.5, 60 + i % 7));

    // Every third start is NaN, beginning with the first note, which is why the message names
    // notes[0]. Under a plain less-than, NaN ties with 1.0 and with everything else, which breaks
    // the consistent ordering a standard sort depends on.
    const auto original = pattern;
    const auto result = retouchNotes(pattern, {}, strum, 0.5, alternate);

    EXPECT_EQ(result.getErrorMessage(), "Pattern.notes[0].startBeat: must be inside the performance");
    // Both sides hold NaN starts, so this can only pass if samePattern treats two NaN values as
    // equal.
    EXPECT_TRUE(samePattern(pattern, original, true));
}

TEST(Retouch, NoteLengthScalesDurationsUpToTheValidLimit)
{
    auto pattern = makePattern("Pattern", "Test");
    pattern.notes = {fixedNote("a", 0.0, 0.5), fixedNote("b", 1.0, 128.0)};

    // 128 * 2 = 256 hits the limit exactly and is allowed. The length may run far past the end of
    // the Pattern, because only the start has to lie inside.
    ASSERT_TRUE(retouchNotes(pattern, {}, noteLength, 2.0, up).wasOk());
    EXPECT_DOUBLE_EQ(pattern.notes[0].durationBeats, 1.0);
    EXPECT_DOUBLE_EQ(pattern.notes[1].durationBeats, 256.0);
    // Lengths don't affect the grid, so this tool leaves free timing alone.
    EXPECT_FALSE(pattern.notes[0].freeTiming);

    const auto original = pattern;
    // a would become a valid 1.5, but b would reach 256 * 1.5 = 384, so neither is changed.
    const auto result = retouchNotes(pattern, {}, noteLength, 1.5, up);

    EXPECT_EQ(result.getErrorMessage(), "Pattern.notes[1].durationBeats: must be in (0, 256]");
    EXPECT_TRUE(samePattern(pattern, original, true));
}

TEST(Retouch, QuantizeMovesStartsOntoTheToolGridInsideThePattern)
{
    struct Case
    {
        const char* name;
        double lengthBeats;
        // The Pattern's own grid only decides the free timing flag; the start is rounded to the
        // tool's grid below.
        Quantization quantization;
        double start, duration;
        bool freeTiming;
        double grid;
        // The duration changes only for a note that ended inside the Pattern and would reach past
        // the end after moving.
        double expectedStart, expectedDuration;
        bool expectedFreeTiming;
    };

    const auto quarter = Quantization::quarter;
    const auto eighth = Quantization::eighth;

    // In the first row 3.7 rounds to 4.0, which is the end, so the note steps back a line to 3.0.
    // In the third, 2.6 moves to 3.0 and 1.4 is cut to 1.0 to end at 4.0; the second already ran
    // to 4.7 and keeps its length. With length 3.5 and grid 2.0, 3.2 rounds to 4.0 and falls back
    // to 2.0. At 1/3 the note is off the eighth lines and gets the flag; a free Pattern has no
    // lines to be off.
    const std::vector<Case> cases = {
        {"nearest line is the end: last line before it", 4.0, quarter, 3.7, 0.3, false, 1.0, 3.0, 0.3, false},
        {"note reaching past the end keeps its duration", 4.0, quarter, 3.7, 1.0, false, 1.0, 3.0, 1.0, false},
        {"moved later, cut at the end", 4.0, quarter, 2.6, 1.4, false, 1.0, 3.0, 1.0, false},
        {"moved earlier, duration kept", 4.0, quarter, 1.4, 0.5, false, 1.0, 1.0, 0.5, false},
        {"end within tolerance counts as inside", 4.0, quarter, 2.6, 1.4 + 5e-10, false, 1.0, 3.0, 1.0, false},
        {"halves round away from zero", 4.0, eighth, 0.25, 0.25, false, 0.5, 0.5, 0.25, false},
        {"start a hair before the end", 4.0, quarter, 4.0 - 1e-10, 1e-10, false, 1.0, 3.0, 1e-10, false},
        {"end between grid lines", 3.5, quarter, 3.2, 0.2, false, 2.0, 2.0, 0.2, false},
        {"off the Pattern grid sets free timing", 4.0, eighth, 0.3, 0.5, false, 1.0 / 3.0, 1.0 / 3.0, 0.5, true},
        {"on the Pattern grid clears free timing", 4.0, quarter, 0.9, 0.5, true, 0.5, 1.0, 0.5, false},
        {"a free Pattern clears free timing", 4.0, Quantization::free, 0.3, 0.5, true, 0.125, 0.25, 0.5, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto pattern = makePattern("Pattern", "Test", c.lengthBeats, 1, c.quantization);
        pattern.notes.push_back(fixedNote("a", c.start, c.duration));
        // Some rows start with the flag set, because the tool must also clear it when the note
        // lands on the Pattern's grid.
        pattern.notes.front().freeTiming = c.freeTiming;
        pattern.progression.push_back(fixedNote("chord-1", 0.3));

        ASSERT_TRUE(retouchNotes(pattern, {}, quantize, c.grid, up).wasOk());

        EXPECT_DOUBLE_EQ(pattern.notes.front().startBeat, c.expectedStart);
        EXPECT_DOUBLE_EQ(pattern.notes.front().durationBeats, c.expectedDuration);
        EXPECT_EQ(pattern.notes.front().freeTiming, c.expectedFreeTiming);
        // The tool edits notes only, so the progression event stays at 0.3 even though that is off
        // the grid.
        EXPECT_EQ(pattern.progression.front().startBeat, 0.3);
    }
}

TEST(PatternGrid, SnapMovesEventsWithoutFreeTimingOntoTheirPatternsGrid)
{
    auto quarter = makePattern("Pattern", "Test", 4.0, 1, Quantization::quarter);
    // On quarters, 3.9 rounds to the end at 4.0 and 1.2 to 1.0. The first two notes differ only in
    // length: one runs past the end to 4.4, the other stops at 4.0.
    quarter.notes = {fixedNote("late", 3.9, 0.5), fixedNote("ends-at-end", 3.9, 0.1), fixedNote("early", 1.2, 0.5),
                     fixedNote("within-tolerance", 2.0 + 5e-10, 0.5)};
    // Without the flag, 2.3 would be pulled to 2.0.
    auto loose = fixedNote("loose", 2.3, 0.5);
    loose.freeTiming = true;
    quarter.notes.push_back(loose);
    quarter.progression = {fixedNote("chord-1", 0.6, 1.0)};

    auto free = makePattern("Pattern", "Test", 4.0, 1, Quantization::free);
    free.notes = {fixedNote("unsnapped", 0.3, 0.5)};

    auto eighth = makePattern("Pattern", "Test", 2.0, 1, Quantization::eighth);
    eighth.notes = {fixedNote("eighth", 0.7, 0.5)};

    // The first two Patterns share a section and the third goes into a second one, so the snap has
    // to walk both sections and use each Pattern's own grid.
    auto project = projectWith({quarter, free});
    project.sections.emplace_back();
    project.sections.back().sequence = {eighth};

    EXPECT_TRUE(applyPatternQuantization(project));

    const auto& snapped = project.sections[0].sequence[0];
    // The end clamp stays just inside the Pattern rather than stepping back a grid line.
    EXPECT_DOUBLE_EQ(noteWithId(snapped, "late").startBeat, 3.999);
    // Kept because the note already ran past the end. Its new start of 3.999 is not on a line, so
    // the second pass must round and clamp it to the same value again to report no change.
    EXPECT_DOUBLE_EQ(noteWithId(snapped, "late").durationBeats, 0.5);
    EXPECT_DOUBLE_EQ(noteWithId(snapped, "ends-at-end").startBeat, 3.999);
    // Cut to what is left before the end, 4.0 - 3.999. That subtraction isn't exact in doubles,
    // hence the tolerance.
    EXPECT_NEAR(noteWithId(snapped, "ends-at-end").durationBeats, 0.001, 1e-12);
    EXPECT_DOUBLE_EQ(noteWithId(snapped, "early").startBeat, 1.0);
    // Compared exactly: a start this close to a line is left as it is and not rewritten to 2.0.
    EXPECT_EQ(noteWithId(snapped, "within-tolerance").startBeat, 2.0 + 5e-10);
    EXPECT_EQ(noteWithId(snapped, "loose").startBeat, 2.3);
    // Unlike the quantize tool, the snap moves progression events too: 0.6 rounds to 1.0.
    EXPECT_DOUBLE_EQ(snapped.progression.front().startBeat, 1.0);
    EXPECT_DOUBLE_EQ(snapped.progression.front().durationBeats, 1.0);
    EXPECT_EQ(project.sections[0].sequence[1].notes.front().startBeat, 0.3);
    // 0.7 lies between 0.5 and 1.0 on the eighth grid and is nearer to 0.5.
    EXPECT_DOUBLE_EQ(project.sections[1].sequence[0].notes.front().startBeat, 0.5);

    // A second pass finds nothing left to move.
    EXPECT_FALSE(applyPatternQuantization(project));
}

TEST(PatternGrid, SnapReportsNothingForProjectsAlreadyOnTheirGrids)
{
    auto pattern = makePattern("Pattern", "Test", 4.0, 1, Quantization::sixteenth);
    pattern.notes = {fixedNote("a", 0.25), fixedNote("b", 3.75)};
    auto project = projectWith({pattern});

    // The result tells whether something moved; 0.25 and 3.75 are already multiples of a
    // sixteenth's 0.25 beats.
    EXPECT_FALSE(applyPatternQuantization(project));
    EXPECT_TRUE(sameProject(project, projectWith({pattern}), false));

    Project empty;
    EXPECT_FALSE(applyPatternQuantization(empty));
}

TEST(PatternGrid, ToolPlacementOffTheGridSurvivesTheSnap)
{
    auto pattern = makePattern("Pattern", "Test", 4.0, 1, Quantization::eighth);
    pattern.notes = {fixedNote("a", 0.3)};

    // The tool moves 0.3 to 1/3, between the eighth lines at 0.0 and 0.5. Without the flag it
    // sets, the snap below would pull the note on to 0.5.
    ASSERT_TRUE(retouchNotes(pattern, {}, quantize, 1.0 / 3.0, up).wasOk());
    ASSERT_TRUE(pattern.notes.front().freeTiming);

    auto project = projectWith({pattern});
    EXPECT_FALSE(applyPatternQuantization(project));
    EXPECT_DOUBLE_EQ(project.sections[0].sequence[0].notes.front().startBeat, 1.0 / 3.0);
}

TEST(PatternGrid, OffGridNeedsAPositiveStepAndMoreThanAMillionthOfABeat)
{
    struct Case
    {
        const char* name;
        double position, step;
        bool offGrid;
    };

    // What counts is the distance to the nearest line on either side: 0.25 - 2e-6 is a hair below
    // a line, although its remainder from the line beneath is almost a full step. A step that is
    // zero, negative or NaN means there is no grid, so nothing is off it; NaN has to be caught by
    // asking whether the step is positive, since asking whether it is zero or less gives false.
    const std::vector<Case> cases = {
        {"on a line", 0.5, 0.25, false},
        {"between lines", 0.3, 0.25, true},
        {"within tolerance", 0.25 + 9e-7, 0.25, false},
        {"just beyond tolerance", 0.25 + 2e-6, 0.25, true},
        {"just beyond below a line", 0.25 - 2e-6, 0.25, true},
        {"negative on a line", -0.5, 0.25, false},
        {"negative between lines", -0.3, 0.25, true},
        {"midway between lines", 0.125, 0.25, true},
        {"third of a beat on eighths", 1.0 / 3.0, 0.5, true},
        {"zero step", 0.3, 0.0, false},
        {"negative step", 0.3, -0.25, false},
        {"NaN step", 0.3, notANumber, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isOffGrid(c.position, c.step), c.offGrid);
    }
}

TEST(PatternGrid, MarkingSetsFreeTimingOffTheGridAndNeverClearsIt)
{
    auto pattern = makePattern("Pattern", "Test", 4.0, 1, Quantization::eighth);
    // Lines lie every 0.5 beats, so 0.3 is off while 1.0 and 1.5 are on. The third note is flagged
    // beforehand to show that being on a line doesn't clear it.
    pattern.notes = {fixedNote("off", 0.3), fixedNote("on", 1.0), fixedNote("kept", 1.5)};
    pattern.notes[2].freeTiming = true;
    pattern.progression = {fixedNote("chord-off", 0.75), fixedNote("chord-on", 2.0)};

    markOffGridAsFreeTiming(pattern);

    EXPECT_TRUE(pattern.notes[0].freeTiming);
    EXPECT_FALSE(pattern.notes[1].freeTiming);
    EXPECT_TRUE(pattern.notes[2].freeTiming);
    EXPECT_TRUE(pattern.progression[0].freeTiming);
    EXPECT_FALSE(pattern.progression[1].freeTiming);
    // Marking only sets the flag; the start isn't moved.
    EXPECT_EQ(pattern.notes[0].startBeat, 0.3);

    auto free = makePattern("Pattern", "Test", 4.0, 1, Quantization::free);
    free.notes = {fixedNote("off", 0.3)};
    markOffGridAsFreeTiming(free);
    // A free Pattern has no grid to be off, so the note at 0.3 isn't marked.
    EXPECT_FALSE(free.notes[0].freeTiming);
}

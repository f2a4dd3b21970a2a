/*
 * Exercises the shared stage between a chord Pattern and a finished performance. A typical test
 * builds a Pattern and a Groove, constructs a PerformanceContext on the Pattern and calls prepare,
 * which validates both, sorts the notes into chords and lays the rhythm's hits over them. The test
 * then reads the context's public fields, or sends notes through emitNote into its output and
 * hands them over with finish. Chord, hit and writer results depend on a successful prepare, so
 * those tests check its result first. The octave functions at the end also run on plain pitch
 * lists.
 */
#include "generators/PerformanceContext.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;

namespace
{
// A chord Pattern of these notes, renamed "c0", "c1", ... in order.
Performance chords(std::vector<NoteEvent> notes, double length = 8.0)
{
    // Ids follow list order, so "c3" is the note at index 3, the same index that noteIndex,
    // noteEnds and excludedNotes use.
    int n = 0;
    for (auto& note : notes)
        note.id = "c" + juce::String(n++);
    return aPattern("Chords").category("Chords").length(length).notes(std::move(notes));
}

// Appends one note per pitch, all with the same start and duration. Calls add up in one list, so
// tests that expect certain note indices depend on the order of their calls.
void addTriad(std::vector<NoteEvent>& notes, std::vector<int> pitches, double start, double duration)
{
    for (const int pitch : pitches)
        notes.push_back(aNote().at(start).lasting(duration).fixed(pitch));
}

std::vector<int> pitchesOf(const std::vector<ChordTone>& tones)
{
    std::vector<int> pitches;
    for (const auto& t : tones)
        pitches.push_back(t.pitch);
    return pitches;
}

// Exact comparison of these doubles works because the beats compared are multiples of a half,
// which binary floating point holds exactly.
std::vector<double> beatsOf(const std::vector<RhythmHit>& hits)
{
    std::vector<double> beats;
    for (const auto& h : hits)
        beats.push_back(h.beat);
    return beats;
}

// Grid 3 has eight steps to the bar, so one step is half a beat and each bar takes eight
// characters: X is an accent, x a plain hit, a dot a rest.
Groove eighths(const char* rhythm = "Xxxxxxxx")
{
    Groove groove;
    groove.rhythm = parseRhythm(3, rhythm);
    return groove;
}
} // namespace

// ---------------------------------------------------------------------------
// Validation: the first failure wins, and nothing is written.

struct ValidationCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(Groove&, Performance&);
    const char* message; // empty: the message starts with the validator's JSON path
};

class PerformanceValidation : public testing::TestWithParam<ValidationCase>
{
};

TEST_P(PerformanceValidation, RefusesWithItsMessage)
{
    // A triad over one bar of eighths is input that prepare accepts, so the change from the table
    // is the only reason to refuse.
    std::vector<NoteEvent> notes;
    addTriad(notes, {60, 64, 67}, 0.0, 4.0);
    auto input = chords(notes, 4.0);
    Groove groove = eighths();
    GetParam().change(groove, input);

    PerformanceContext context(input);
    const auto result = context.prepare(groove);

    ASSERT_TRUE(result.failed());
    if (*GetParam().message != '\0')
        EXPECT_EQ(result.getErrorMessage(), GetParam().message);
    else
        EXPECT_TRUE(result.getErrorMessage().startsWith("$.sections[0]")) << result.getErrorMessage();
    EXPECT_TRUE(context.output.notes.empty());
}

// The last argument makes each case's name part of the test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PerformanceValidation,
    testing::Values(
        ValidationCase{"LengthAboveOneBeforeRange",
                       [](Groove& g, Performance&) {
                           // Both fields are out of bounds but the length message is expected,
                           // which pins the order of the two checks.
                           g.length = 1.5;
                           g.octaves = 4;
                       },
                       "Length must be between short and held"},
        ValidationCase{"LengthNaN", [](Groove& g, Performance&) { g.length = std::nan(""); },
                       "Length must be between short and held"},
        ValidationCase{"ThreeBars", [](Groove& g, Performance&) { g.rhythm.bars = 3; },
                       "The rhythm grid does not match its length"},
        ValidationCase{"SevenStepsOnEighths", [](Groove& g, Performance&) { g.rhythm.steps.resize(7, hitLevel); },
                       "The rhythm grid does not match its length"},
        ValidationCase{"AllRests", [](Groove& g, Performance&) { g.rhythm = parseRhythm(3, "........"); },
                       "Turn on at least one step of the rhythm."},
        ValidationCase{"FourOctaves", [](Groove& g, Performance&) { g.octaves = 4; },
                       "Range must be one to three octaves"},
        ValidationCase{"RangeAbove127",
                       [](Groove& g, Performance&) {
                           // 93 + 36 = 129 is the exclusive top, so the highest note would be 128.
                           // The int maximum case below asks for more care: adding an octave to it
                           // would overflow.
                           g.lowestNote = 93;
                           g.octaves = 3;
                       },
                       "The Range must stay within MIDI notes 0 to 127"},
        ValidationCase{"RangeBelowZero", [](Groove& g, Performance&) { g.lowestNote = -1; },
                       "The Range must stay within MIDI notes 0 to 127"},
        ValidationCase{"RangeNearIntLimit",
                       [](Groove& g, Performance&) { g.lowestNote = std::numeric_limits<int>::max(); },
                       "The Range must stay within MIDI notes 0 to 127"},
        ValidationCase{"VelocityZero", [](Groove&, Performance& p) { p.notes[1].velocity = 0; }, ""},
        ValidationCase{"ScaleStepNote",
                       [](Groove&, Performance& p) {
                           // A scale tone can pass project validation, as a later test shows, so
                           // prepare needs its own check to refuse it.
                           p.notes[2].target.basis = TargetBasis::scale;
                           p.notes[2].target.index = 2;
                       },
                       "Perform needs written chords. Convert adaptive notes to Written Notes first."},
        ValidationCase{"NoNotes", [](Groove&, Performance& p) { p.notes.clear(); }, "There are no chords to perform"}),
    [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

TEST(PerformanceContext, RangeMayReachTheTopExactly)
{
    std::vector<NoteEvent> notes;
    addTriad(notes, {60, 64, 67}, 0.0, 4.0);
    const auto input = chords(notes, 4.0);
    Groove groove = eighths();
    // 92 + 36 = 128 is the exclusive top, so the highest note is 127 and just fits.
    groove.lowestNote = 92;
    groove.octaves = 3;

    PerformanceContext context(input);
    EXPECT_TRUE(context.prepare(groove).wasOk());
    EXPECT_EQ(PitchRange::of(groove).top, 128);
}

TEST(PerformanceContext, ValidationInProjectWrapsThePatternInScaleMode)
{
    Performance pattern;
    pattern.name = "Chords";
    pattern.category = "Chords";
    pattern.notes.push_back(aNote("n60").at(0.0).lasting(1.0).scaleTone(0)); // fine for the project validator
    EXPECT_TRUE(validatePerformanceInProject(pattern).wasOk());

    pattern.lengthBeats = 300.0;
    EXPECT_TRUE(validatePerformanceInProject(pattern).failed());
}

// ---------------------------------------------------------------------------
// The chord timeline

TEST(ChordTimeline, OnsetsWithinASixteenthOfTheOneBeforeFormOneGroup)
{
    {
        // Each onset is measured from the one before it, not from the first of the group. Both
        // gaps are 0.05, under a sixteenth of a beat (0.0625), so the notes chain together
        // although the last is 0.1 from the first.
        const auto input = chords({aNote().at(0.0).lasting(4.0).fixed(60), aNote().at(0.05).lasting(3.95).fixed(64),
                                   aNote().at(0.1).lasting(3.9).fixed(67)});
        PerformanceContext context(input);
        ASSERT_TRUE(context.prepare(eighths()).wasOk());
        EXPECT_EQ(context.onsetGroups.size(), 1u);
    }
    {
        // A gap of 0.07 is just over 0.0625 and opens a second group.
        const auto input = chords({aNote().at(0.0).lasting(4.0).fixed(60), aNote().at(0.07).lasting(3.93).fixed(64),
                                   aNote().at(0.07).lasting(3.93).fixed(67)});
        PerformanceContext context(input);
        ASSERT_TRUE(context.prepare(eighths()).wasOk());
        EXPECT_EQ(context.onsetGroups.size(), 2u);
    }
}

TEST(ChordTimeline, ARolledChordIsOneChordButAnEvenFigureIsNot)
{
    {
        const auto input = chords({aNote().at(0.0).lasting(4.0).fixed(48), aNote().at(0.1).lasting(3.9).fixed(64),
                                   aNote().at(0.1).lasting(3.9).fixed(67)});
        PerformanceContext context(input);
        ASSERT_TRUE(context.prepare(eighths()).wasOk());
        EXPECT_EQ(context.onsetGroups.size(), 2u);
        ASSERT_EQ(context.chordStarts, std::vector<double>{0.0});
        // The bass enters 0.1 before the rest. The chord starts at 0.0 but is sampled at 0.1, when
        // all three notes sound; sampling at the start would find only 48.
        EXPECT_DOUBLE_EQ(context.chordSampleBeats[0], 0.1);
        EXPECT_EQ(pitchesOf(context.tonesOfChord(0)), (std::vector<int>{48, 64, 67}));
    }
    {
        std::vector<NoteEvent> notes;
        const int pitches[] = {48, 55, 60, 64, 67, 72};
        // All six notes ring until beat 4, so each onset adds to what already sounds. Their even
        // spacing keeps them from merging into one rolled chord.
        for (int k = 0; k < 6; ++k)
            notes.push_back(aNote().at(0.125 * k).lasting(4.0 - 0.125 * k).fixed(pitches[k]));
        const auto input = chords(notes);
        PerformanceContext context(input);
        ASSERT_TRUE(context.prepare(eighths()).wasOk());
        EXPECT_EQ(context.chordStarts.size(), 6u);
    }
}

TEST(ChordTimeline, AMelodyOverAHeldChordIsLeftOutButALonePassingNoteStays)
{
    std::vector<NoteEvent> notes;
    addTriad(notes, {60, 64, 67}, 0.0, 4.0);
    // With 74 after it this note belongs to a moving line and is left out; with nothing after it,
    // it counts as a chord tone.
    notes.push_back(aNote().at(0.0).lasting(1.0).fixed(72));

    {
        auto withMelody = notes;
        withMelody.push_back(aNote().at(1.0).lasting(1.0).fixed(74));
        const auto input = chords(withMelody);
        PerformanceContext context(input);
        ASSERT_TRUE(context.prepare(eighths()).wasOk());
        // The flags line up with the input notes: 0 to 2 are the triad, 3 and 4 the melody.
        // Leaving out 74 also keeps its onset at beat 1 from starting a second chord.
        EXPECT_EQ(context.excludedNotes, (std::vector<bool>{false, false, false, true, true}));
        EXPECT_EQ(pitchesOf(context.tonesOfChord(0)), (std::vector<int>{60, 64, 67}));
        EXPECT_EQ(context.chordStarts.size(), 1u);
    }
    {
        const auto input = chords(notes);
        PerformanceContext context(input);
        ASSERT_TRUE(context.prepare(eighths()).wasOk());
        EXPECT_EQ(pitchesOf(context.tonesOfChord(0)), (std::vector<int>{60, 64, 67, 72}));
    }
}

TEST(ChordTimeline, AHeldNoteIsCutWhereTheNextChordBegins)
{
    std::vector<NoteEvent> notes;
    // This triad rings half a beat into the next one. Without the cut at 4.0 its pitches would mix
    // into the second chord.
    addTriad(notes, {60, 64, 67}, 0.0, 4.5);
    addTriad(notes, {65, 69, 72}, 4.0, 4.0);
    const auto input = chords(notes);
    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(eighths()).wasOk());

    EXPECT_EQ(context.chordStarts, (std::vector<double>{0.0, 4.0}));
    EXPECT_DOUBLE_EQ(context.noteEnds[0], 4.0);
    EXPECT_DOUBLE_EQ(context.noteEnds[2], 4.0);
    EXPECT_EQ(pitchesOf(context.tonesOfChord(1)), (std::vector<int>{65, 69, 72}));
    EXPECT_DOUBLE_EQ(context.sectionEnd, 8.0);
    // One entry per chord: the beat of the following chord's first hit, or the section end for the
    // last chord.
    EXPECT_EQ(context.nextHitBeats, (std::vector<double>{4.0, 8.0}));
}

TEST(ChordTimeline, AHeldChordStruckAgainIsNotANewChord)
{
    // Index 0 is the held 60, 1 and 2 are the first strike of 64 and 67, 3 and 4 the second. The
    // same pitches sound before and after beat 4, so the second strike becomes a held span of
    // chord 0 and not a new chord.
    std::vector<NoteEvent> notes{aNote().at(0.0).lasting(8.0).fixed(60)};
    addTriad(notes, {64, 67}, 0.0, 4.0);
    addTriad(notes, {64, 67}, 4.0, 4.0);
    const auto input = chords(notes);
    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(eighths()).wasOk());

    EXPECT_EQ(context.chordStarts, std::vector<double>{0.0});
    ASSERT_EQ(context.heldSpans.size(), 1u);
    EXPECT_DOUBLE_EQ(context.heldSpans[0].start, 4.0);
    EXPECT_DOUBLE_EQ(context.heldSpans[0].lastOnset, 4.0);
    EXPECT_EQ(context.heldSpans[0].chordIndex, 0u);

    // A hit on the second strike takes that strike's notes, not the first's.
    RhythmHit hit;
    hit.beat = 4.0;
    const auto tones = context.tonesForHit(hit);
    ASSERT_EQ(pitchesOf(tones), (std::vector<int>{60, 64, 67}));
    // Index 1 is also a 64 but ends at beat 4, so the hit there has to use index 3.
    EXPECT_EQ(tones[1].noteIndex, 3u);
}

TEST(ChordTimeline, EqualPitchesTakeTheChordNoteThatRingsLonger)
{
    // Indices 0 and 2 are both 60 and start together, but end at 2.0 and 4.0. The longer one wins
    // although it comes later in the list.
    const auto input = chords({aNote().at(0.0).lasting(2.0).fixed(60), aNote().at(0.0).lasting(4.0).fixed(64),
                               aNote().at(0.0).lasting(4.0).fixed(60), aNote().at(0.0).lasting(4.0).fixed(67)});
    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(eighths()).wasOk());
    const auto tones = context.tonesOfChord(0);
    ASSERT_EQ(pitchesOf(tones), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(tones[0].noteIndex, 2u);
}

// ---------------------------------------------------------------------------
// Hits

TEST(Hits, ToleranceFollowsTheStepLength)
{
    struct Case
    {
        int grid;
        double tolerance;
    };
    // The tolerance is just under half a step, capped at 0.125. Grid 4 has steps of 0.25, giving
    // 0.125 - 1e-9; grid 6 has steps of 1/6, giving 1/12 - 1e-9; grids 3 and 0 have longer steps
    // and reach the cap. Staying under half a step means no beat lies within reach of two steps.
    for (const auto& c : {Case{4, 0.125 - 1e-9}, Case{3, 0.125}, Case{0, 0.125}, Case{6, 1.0 / 12.0 - 1e-9}})
    {
        std::vector<NoteEvent> notes;
        addTriad(notes, {60, 64, 67}, 0.0, 4.0);
        const auto input = chords(notes, 4.0);
        Groove groove;
        groove.rhythm = makeEvenRhythm(c.grid, 1, 1, 0);
        PerformanceContext context(input);
        ASSERT_TRUE(context.prepare(groove).wasOk());
        EXPECT_DOUBLE_EQ(context.hitTolerance, c.tolerance) << "grid " << c.grid;
    }
}

TEST(Hits, AChordJustOffTheGridSnapsToIt)
{
    std::vector<NoteEvent> notes;
    addTriad(notes, {60, 64, 67}, 0.0, 4.05);
    // 4.05 is 0.05 from the step at 4.0, inside the eighth grid's tolerance of 0.125.
    addTriad(notes, {65, 69, 72}, 4.05, 3.95);
    const auto input = chords(notes);
    Groove groove;
    groove.rhythm = parseRhythm(3, "Xxxxxxxx/xxxxxxxx");
    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(groove).wasOk());

    ASSERT_EQ(context.chordStarts.size(), 2u);
    const auto second = std::find_if(context.hits.begin(), context.hits.end(),
                                     [](const RhythmHit& h) { return h.chordIndex == 1; });
    ASSERT_NE(second, context.hits.end());
    EXPECT_DOUBLE_EQ(second->beat, 4.0);
    // The step index runs across both bars of the rhythm, so the second bar opens with 8 and not
    // 0.
    EXPECT_EQ(second->stepIndex, 8);
    // One hit per step: the late chord takes over the hit at 4.0 and adds none at 4.05.
    EXPECT_EQ(context.hits.size(), 16u);
}

TEST(Hits, FillLastBarTurnsItsLaterRestsIntoHits)
{
    std::vector<NoteEvent> notes;
    addTriad(notes, {60, 64, 67}, 0.0, 4.0);
    const auto input = chords(notes, 4.0);
    Groove groove = eighths("X.......");
    groove.ending = 1;
    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(groove).wasOk());

    // The fill covers the second half of the bar; the rests at 0.5, 1.0 and 1.5 stay silent.
    EXPECT_EQ(beatsOf(context.hits), (std::vector<double>{0.0, 2.0, 2.5, 3.0, 3.5}));
    EXPECT_EQ(context.hits[0].level, accentLevel);
    for (std::size_t k = 1; k < context.hits.size(); ++k)
        EXPECT_EQ(context.hits[k].level, hitLevel);
    EXPECT_EQ(context.backbeatBars, std::set<int>{0});
    // The count includes the four filled hits.
    EXPECT_EQ(context.hitCounts.at({0, 0}), 5);
}

TEST(Hits, EveryBarVariationSparesPhraseStartsAndChordStartsAndRepeatsPerSeed)
{
    // Sixteen bars, a chord every two bars.
    std::vector<NoteEvent> notes;
    for (int c = 0; c < 8; ++c)
        addTriad(notes, {c % 2 == 0 ? 60 : 62, 65, 69}, 8.0 * c, 8.0);
    const auto input = chords(notes, 64.0);

    const auto run = [&input](int seed) {
        Groove groove = eighths();
        groove.variation = 2;
        groove.seed = seed;
        // Each run gets a new context, so equal results come from the seed and not from state left
        // by an earlier run.
        PerformanceContext context(input);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(context.prepare(groove).wasOk());
        return beatsOf(context.hits);
    };

    const auto first = run(7);
    // Sixteen bars of eight steps give 128 hits when nothing is dropped.
    EXPECT_LT(first.size(), 128u);
    const std::set<double> played(first.begin(), first.end());
    for (int step = 0; step < 128; ++step)
    {
        const double beat = 0.5 * step;
        const int bar = step / 8;
        // Bars 0, 4, 8 and 12 must be complete. In other bars only a step on a chord start is
        // certain, such as beat 8 in bar 2; the seed decides the rest, so they are not checked.
        if (bar % 4 == 0 || std::fmod(beat, 8.0) == 0.0)
        {
            EXPECT_TRUE(played.count(beat) > 0) << "beat " << beat;
        }
    }

    EXPECT_EQ(run(7), first);
    EXPECT_NE(run(8), first);
}

TEST(Hits, ReleasesAreTheNextChordsFirstHit)
{
    std::vector<NoteEvent> notes;
    addTriad(notes, {60, 64, 67}, 0.0, 4.0);
    addTriad(notes, {65, 69, 72}, 4.0, 4.0);
    const auto input = chords(notes);
    Groove groove = eighths("....X...");
    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(groove).wasOk());
    EXPECT_EQ(beatsOf(context.hits), (std::vector<double>{2.0, 6.0}));
    // The second chord starts at 4.0 but is first struck at 6.0, so the first chord's entry is
    // 6.0; a release at 4.0 would leave two beats of silence.
    EXPECT_EQ(context.nextHitBeats, (std::vector<double>{6.0, 8.0}));
}

// ---------------------------------------------------------------------------
// Writer and hand-back

TEST(PerformanceWriter, IdsSkipPedalIdsAndVelocitiesRoundTiesToEven)
{
    std::vector<NoteEvent> notes;
    addTriad(notes, {60, 64, 67}, 0.0, 4.0);
    auto input = chords(notes, 4.0);
    // Pedal events and notes draw on the same ids, so with these two taken the first free one is
    // "perform-2".
    input.pedal.push_back({"perform-0", 0.0, 1.0, 127});
    input.pedal.push_back({"perform-1", 1.0, 1.0, 127});

    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(eighths()).wasOk());
    const ChordTone tone{1, 64, 0, false};
    // Velocity is 127 times v, at least 1, with ties going to the even number: 0.0 gives 1, 0.5
    // gives 63.5 and so 64, 5/254 gives 2.5 and so 2, where rounding half up would give 3.
    for (const double v : {0.0, 1.0, 0.5, 5.0 / 254.0})
        ASSERT_TRUE(context.emitNote(tone, 0.0, 1.0, v).wasOk());

    ASSERT_EQ(context.output.notes.size(), 4u);
    const juce::StringArray ids{"perform-2", "perform-3", "perform-4", "perform-5"};
    const int velocities[] = {1, 127, 64, 2};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(context.output.notes[k].id, ids[k]);
        EXPECT_EQ(context.output.notes[k].velocity, velocities[k]);
        EXPECT_TRUE(context.output.notes[k].freeTiming);
    }

    Performance target;
    ASSERT_TRUE(context.finish(target).wasOk());
    EXPECT_EQ(target.notes.size(), 4u);
    // The target began empty, so both pedal events reached it from the input by way of the
    // context.
    EXPECT_EQ(target.pedal.size(), 2u);
}

TEST(PerformanceWriter, CutsAtTheEndAndWritesFixedTonesUnderTheRegister)
{
    std::vector<NoteEvent> notes;
    addTriad(notes, {60, 64, 67}, 0.0, 4.0);
    auto input = chords(notes, 4.0);
    input.modifiers.registerOffset = 1;

    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(eighths()).wasOk());
    // One register step adds 12 semitones, so the written 60, 64, 67 appear here at their sounding
    // pitches.
    EXPECT_EQ(context.notePitches, (std::vector<int>{72, 76, 79}));

    ASSERT_TRUE(context.emitNote({0, 72, 0, false}, 3.9, 1.0, 1.0).wasOk());
    ASSERT_TRUE(context.emitNote({0, 72, 0, false}, 4.0, 1.0, 1.0).wasOk()); // nothing left to play
    const auto fixed = context.fixedTone({0, 72, 0, false}, 75);
    ASSERT_TRUE(fixed.has_value());
    ASSERT_TRUE(context.emitNote(*fixed, 1.0, 1.0, 1.0).wasOk());

    // Three calls succeed but two notes are written: the one starting at the section end is
    // dropped without an error.
    ASSERT_EQ(context.output.notes.size(), 2u);
    EXPECT_NEAR(context.output.notes[0].durationBeats, 0.1, 1e-12);
    // 75 is the sounding pitch asked for, so 63 is stored and the register's 12 brings it back.
    EXPECT_EQ(context.output.notes[1].target.fixedMidiNote, 63);
    EXPECT_EQ(context.pitchOf(context.output.notes[1], 0), 75);
}

TEST(PerformanceWriter, The2049thEventFailsEvenWhenItWouldBeCutAway)
{
    std::vector<NoteEvent> notes;
    addTriad(notes, {60, 64, 67}, 0.0, 4.0);
    auto input = chords(notes, 4.0);
    // The pedal event counts toward the limit, so with the 2047 notes below the total is exactly
    // 2048, which is still allowed.
    input.pedal.push_back({"p", 0.0, 1.0, 127});

    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(eighths()).wasOk());
    for (int k = 0; k < 2047; ++k)
        ASSERT_TRUE(context.emitNote({0, 60, 0, false}, 0.0, 0.01, 1.0).wasOk());

    // This note starts at the section end and would not be written, so its failure shows that the
    // limit is checked before the cut.
    const auto result = context.emitNote({0, 60, 0, false}, 4.0, 1.0, 1.0);
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), "This rhythm makes more than 2048 notes. Use a slower grid or fewer hits.");
}

TEST(PerformanceWriter, FinishWithNothingWrittenFailsAndLeavesTheTarget)
{
    std::vector<NoteEvent> notes;
    addTriad(notes, {60, 64, 67}, 0.0, 4.0);
    const auto input = chords(notes, 4.0);
    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(eighths()).wasOk());

    // Starting from a copy of the input gives the target three notes that a failed finish could
    // lose.
    Performance target = input;
    const auto result = context.finish(target);
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), "This rhythm plays no notes over these chords.");
    EXPECT_EQ(target.notes.size(), 3u);
}

// ---------------------------------------------------------------------------
// Octaves and the Range

TEST(OctaveShifts, FloorMovesTheMedianBassAndBestShiftFillsTheRange)
{
    // The median of 40, 43 and 47 is 43. One octave down is 31, still above the floor of 28; two
    // would be 19. With no floor or no chords nothing moves.
    EXPECT_EQ(octaveShiftForFloor({{40}, {43}, {47}}, 28), -1);
    EXPECT_EQ(octaveShiftForFloor({{40}, {43}, {47}}, std::nullopt), 0);
    EXPECT_EQ(octaveShiftForFloor({}, 28), 0);

    const PitchRange range{48, 72, true};
    // One octave up puts all six notes inside, from 48 to 60. Unshifted, only 48 is inside; two
    // octaves up, 72 falls on the exclusive top.
    EXPECT_EQ(bestOctaveShift({{36, 40, 43}, {41, 45, 48}}, range), 1);
    EXPECT_EQ(bestOctaveShift({}, range), 0);
}

TEST(OctaveShifts, FitTonesToRangeFoldsTonesInAndKeepsTheBassLowest)
{
    std::vector<NoteEvent> notes;
    addTriad(notes, {48, 64, 79}, 0.0, 4.0);
    const auto input = chords(notes, 4.0);
    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(eighths()).wasOk());

    const std::vector<ChordTone> tones{{0, 48, 0, false}, {1, 64, 0, false}, {2, 79, 0, false}};
    // The range is a single octave, 60 to 71, so each tone has exactly one place to land.
    const auto fitted = context.fitTonesToRange(tones, 0, PitchRange{60, 72, true});
    // 48 rises to 60, 79 falls to 67; 64 stays.
    EXPECT_EQ(pitchesOf(fitted), (std::vector<int>{60, 64, 67}));
    for (const auto& t : fitted)
        EXPECT_FALSE(t.fixed);

    // A default range sets no limits, so the tones come back unchanged.
    EXPECT_EQ(pitchesOf(context.fitTonesToRange(tones, 0, PitchRange{})), (std::vector<int>{48, 64, 79}));
}

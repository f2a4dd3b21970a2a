/*
 * Tests how a song is turned into timelines for playback: repeats laid end to end, note values
 * clamped, notes humanized, drifted and held, pedal holds merged, and event and polyphony limits
 * enforced. Many tests build a small Section, run compileSection or compileProject on it and
 * compare the result with worked values. compileProject yields one plain pass per Section,
 * variations for a Section that drifts, and a song that reads the Sections' notes in place. The
 * comparison helpers at the top serve the tests where whole results must agree. Two tests draw
 * random input and check one way of getting an answer against a simpler one.
 */
#include "engine/SectionCompiler.h"
#include "engine/StarterProject.h"
#include "engine/Variation.h"
#include "model/ProjectValidation.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aProject;
using Dunvane::test::aSection;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::makePedal;

namespace
{
// Tolerance for starts and lengths that come out of arithmetic. A literal written to 12 decimals
// is off by at most 5e-13, which still fits.
constexpr double exact = 1e-12;
// The plain pass, numbered 0, plus seven stored variations; timelineFor starts over after these
// eight.
constexpr int driftPassCount = 8;

// Reports a compile error but does not stop the calling test. On failure the pointer stays null,
// so a caller must check it before reading through it.
std::shared_ptr<const CompiledProject> compiledOrNull(const Project& project)
{
    std::shared_ptr<const CompiledProject> compiled;
    const auto result = compileProject(project, compiled);
    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    return compiled;
}

// Works out the velocity a drifting note should get, sharing only the noise function with the
// compiler. Noise is stretched from 0..1 to -1..1 and scaled to at most 15 percent at full drift:
// velocity 100 with noise 0.9 gives 0.8 * 0.15 + 1 = 1.12, so 112. The result is rounded before it
// is clamped to 1..127.
int driftedVelocity(int velocity, std::uint32_t seed, std::int64_t tick, int occurrence, int pass, double drift)
{
    const auto scale =
        (2.0 * variationNoise(seed, 999, static_cast<std::uint64_t>(tick), occurrence, pass) - 1.0) * 0.15 * drift
        + 1.0;
    return std::clamp(static_cast<int>(std::llround(velocity * scale)), 1, 127);
}

// Compares doubles exactly, with no tolerance, because callers hand it notes that must be the same
// and not just close. A field added to CompiledNote goes unchecked until it is added here.
void expectSameNote(const CompiledNote& a, const CompiledNote& b)
{
    EXPECT_EQ(a.startBeat, b.startBeat);
    EXPECT_EQ(a.durationBeats, b.durationBeats);
    EXPECT_EQ(a.basis, b.basis);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.fixedMidiNote, b.fixedMidiNote);
    EXPECT_EQ(a.chromaticOffset, b.chromaticOffset);
    EXPECT_EQ(a.octave, b.octave);
    EXPECT_EQ(a.velocity, b.velocity);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.chance, b.chance);
    EXPECT_EQ(a.variationHash, b.variationHash);
    EXPECT_EQ(a.hold, b.hold);
    EXPECT_EQ(a.id, b.id);
}

// The ASSERT on each size keeps the loops from reading past the shorter list. It returns from this
// helper only; the calling test goes on with the failure recorded.
void expectSameTimeline(const CompiledTimeline& a, const CompiledTimeline& b)
{
    EXPECT_EQ(a.channel, b.channel);
    EXPECT_EQ(a.lengthBeats, b.lengthBeats);
    ASSERT_EQ(a.notes.size(), b.notes.size());
    ASSERT_EQ(a.pedals.size(), b.pedals.size());
    ASSERT_EQ(a.spans.size(), b.spans.size());

    for (size_t i = 0; i < a.notes.size(); ++i)
    {
        SCOPED_TRACE("note " + std::to_string(i));
        expectSameNote(a.notes[i], b.notes[i]);
    }

    for (size_t i = 0; i < a.pedals.size(); ++i)
    {
        EXPECT_EQ(a.pedals[i].startBeat, b.pedals[i].startBeat);
        EXPECT_EQ(a.pedals[i].durationBeats, b.pedals[i].durationBeats);
        EXPECT_EQ(a.pedals[i].value, b.pedals[i].value);
    }

    for (size_t i = 0; i < a.spans.size(); ++i)
    {
        EXPECT_EQ(a.spans[i].startBeat, b.spans[i].startBeat);
        EXPECT_EQ(a.spans[i].lengthBeats, b.spans[i].lengthBeats);
    }
}

// The whole-song timeline as the compiler once stored it: every Section's
// plain pass copied end to end, each note shifted to its Section's start.
CompiledTimeline copiedSong(const CompiledProject& compiled)
{
    CompiledTimeline song;
    song.channel = compiled.song.channel;
    song.lengthBeats = compiled.song.lengthBeats;
    // Pedals are taken from the song as they are: holds are merged across Section borders there,
    // so joining the Sections' own lists would give a different result.
    song.pedals = compiled.song.pedals;
    song.spans = compiled.song.spans;

    for (size_t i = 0; i < compiled.sections.size(); ++i)
        for (auto note : compiled.sections[i].notes)
        {
            // The loop variable is a copy, so the shift to song time leaves the Section's own note
            // alone. A note at beat 2 of a Section that starts at beat 8 lands at 10.
            note.startBeat += compiled.sectionStarts[i];
            song.notes.push_back(note);
        }

    return song;
}

// The song's notes seen both ways a caller reads them: in order and by index.
void expectSongNotes(const SongTimeline& song, const std::vector<CompiledNote>& expected)
{
    ASSERT_EQ(song.notes.size(), expected.size());
    EXPECT_EQ(song.notes.empty(), expected.empty());
    size_t i = 0;

    for (const auto& note : song.notes)
    {
        SCOPED_TRACE("note " + std::to_string(i));
        // Stops the walk before expected is read out of range, should iteration yield more notes
        // than size() reports. The count after the loop catches the opposite, an iteration that
        // ends early.
        ASSERT_LT(i, expected.size());
        expectSameNote(note, expected[i]);
        expectSameNote(song.notes[i], expected[i]);
        ++i;
    }

    EXPECT_EQ(i, expected.size());
}

// The copies are compared with each other first, then each song with its own copy, so a failure
// shows whether the notes differ or only the way the song presents them.
void expectSameSong(const CompiledProject& a, const CompiledProject& b)
{
    const auto copyA = copiedSong(a);
    const auto copyB = copiedSong(b);
    expectSameTimeline(copyA, copyB);
    expectSongNotes(a.song, copyA.notes);
    expectSongNotes(b.song, copyB.notes);
}

// Covers the song, each Section's plain pass and each stored variation. The trace counts
// variations from 1, because index 0 of a Section's variations holds pass 1.
void expectSameCompiled(const CompiledProject& a, const CompiledProject& b)
{
    EXPECT_EQ(a.midiChannel, b.midiChannel);
    EXPECT_EQ(a.sectionStarts, b.sectionStarts);
    ASSERT_EQ(a.sections.size(), b.sections.size());
    ASSERT_EQ(a.sectionVariations.size(), b.sectionVariations.size());

    {
        SCOPED_TRACE("song");
        expectSameSong(a, b);
    }

    for (size_t i = 0; i < a.sections.size(); ++i)
    {
        SCOPED_TRACE("section " + std::to_string(i));
        expectSameTimeline(a.sections[i], b.sections[i]);
        ASSERT_EQ(a.sectionVariations[i].size(), b.sectionVariations[i].size());

        for (size_t pass = 0; pass < a.sectionVariations[i].size(); ++pass)
        {
            SCOPED_TRACE("variation " + std::to_string(pass + 1));
            expectSameTimeline(a.sectionVariations[i][pass], b.sectionVariations[i][pass]);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Layout of repeats and occurrence numbering

TEST(SectionLayoutCompileTest, LaysOutRepeatsAndNumbersOccurrencesInPlayOrder)
{
    // Notes at beat 0 sit in clusters that never move, but their velocity still follows the occurrence's noise,
    // which makes the occurrence number visible in every pass.
    Performance first = aPattern("First").category("Custom").length(4.0).repeats(1).drift(1.0).seed(11);
    first.notes.push_back(aNote("first-note").at(0.0).lasting(1.0).fixed(60).velocity(100));
    Performance second = aPattern("Second").category("Custom").length(4.0).repeats(3).drift(1.0).seed(23);
    second.notes.push_back(aNote("second-note").at(0.0).lasting(1.0).fixed(60).velocity(100));

    const auto compiled = compiledOrNull(aProject().sections({aSection("Verse").patterns({first, second}).repeats(2)}));
    ASSERT_NE(compiled, nullptr);
    ASSERT_EQ(compiled->sectionVariations[0].size(), 7u);

    struct Occurrence
    {
        double startBeat;
        const char* id;
        std::uint32_t seed;
    };
    // One round is First once and Second three times, 4 * 4 = 16 beats, and the Section plays two
    // rounds. The occurrence number is the place in this list. It runs on from 0 to 7 through
    // Pattern changes and Section repeats, rather than starting again for each Pattern.
    const std::vector<Occurrence> playOrder = {
        {0.0, "first-note", 11},  {4.0, "second-note", 23},  {8.0, "second-note", 23},  {12.0, "second-note", 23},
        {16.0, "first-note", 11}, {20.0, "second-note", 23}, {24.0, "second-note", 23}, {28.0, "second-note", 23},
    };

    // Pass 0 is held to the same formula as the others: the plain pass drifts too.
    for (int pass = 0; pass < driftPassCount; ++pass)
    {
        SCOPED_TRACE("pass " + std::to_string(pass));
        const auto& timeline = compiled->timelineFor(0, pass);
        EXPECT_EQ(timeline.lengthBeats, 32.0);
        ASSERT_EQ(timeline.notes.size(), playOrder.size());

        for (size_t occurrence = 0; occurrence < playOrder.size(); ++occurrence)
        {
            SCOPED_TRACE("occurrence " + std::to_string(occurrence));
            const auto& note = timeline.notes[occurrence];
            const auto& expected = playOrder[occurrence];
            EXPECT_EQ(note.startBeat, expected.startBeat);
            EXPECT_EQ(note.id, expected.id);
            // The tick is 0 because the note sits at beat 0 of its Pattern. Seed, occurrence and
            // pass all feed the noise, so a counter that restarted with the second round would
            // give occurrence 4 the velocity of occurrence 0.
            EXPECT_EQ(note.velocity, driftedVelocity(100, expected.seed, 0, static_cast<int>(occurrence), pass, 1.0));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// One note

struct NoteCase
{
    const char* label;
    double patternLength;
    double humanize;
    // Added to the note's own octave before the sum is clamped.
    int registerOffset;
    NoteEvent note;
    double expectedStart;
    double expectedDuration;
    int expectedOctave;
    int expectedVelocity;
    double expectedChance;
};

NoteEvent noteCase(double startBeat, double durationBeats, int octave = 0, int velocity = 96, double chance = 1.0)
{
    NoteEvent note = aNote("note-user-1").at(startBeat).lasting(durationBeats).fixed(60).velocity(velocity);
    note.octave = octave;
    note.chance = chance;
    return note;
}

TEST(NoteCompileTest, CompilesTimingAndClampsValues)
{
    // The limits at work: lengths stay within 0.001 to 512 beats, octave plus register within -6
    // to 6 (4 + 3 = 7 becomes 6), velocity within 1 to 127 and chance within 0 to 1. The shift
    // takes the note at 3.9 to 3.9308, and its length shrinks from 0.1 to 0.0692 so that it still
    // ends at 4. A note already written past the Pattern end, 3.5 + 1 = 4.5, is not trimmed.
    const std::vector<NoteCase> cases = {
        {"very short note gets the shortest length", 4.0, 0.0, 0, noteCase(1.0, 0.0005), 1.0, 0.001, 0, 96, 1.0},
        {"humanize moves the start", 4.0, 1.0, 0, noteCase(1.0, 0.5), 1.030830404309, 0.5, 0, 96, 1.0},
        {"humanized note still ends at the Pattern end", 4.0, 1.0, 0, noteCase(3.9, 0.1), 3.93083040430928,
         0.06916959569072, 0, 96, 1.0},
        {"note written past the end keeps its length", 4.0, 0.0, 0, noteCase(3.5, 1.0), 3.5, 1.0, 0, 96, 1.0},
        {"humanized note written past the end keeps its length", 4.0, 1.0, 0, noteCase(3.5, 1.0), 3.530830404309, 1.0,
         0, 96, 1.0},
        {"longest length", 4.0, 0.0, 0, noteCase(0.0, 600.0), 0.0, 512.0, 0, 96, 1.0},
        {"octave above the range", 4.0, 0.0, 3, noteCase(0.0, 1.0, 4), 0.0, 1.0, 6, 96, 1.0},
        {"octave below the range", 4.0, 0.0, -3, noteCase(0.0, 1.0, -4), 0.0, 1.0, -6, 96, 1.0},
        {"octave and register add", 4.0, 0.0, 2, noteCase(0.0, 1.0, 1), 0.0, 1.0, 3, 96, 1.0},
        {"velocity below the range", 4.0, 0.0, 0, noteCase(0.0, 1.0, 0, 0), 0.0, 1.0, 0, 1, 1.0},
        {"velocity above the range", 4.0, 0.0, 0, noteCase(0.0, 1.0, 0, 200), 0.0, 1.0, 0, 127, 1.0},
        {"negative chance", 4.0, 0.0, 0, noteCase(0.0, 1.0, 0, 96, -0.5), 0.0, 1.0, 0, 96, 0.0},
        {"chance above one", 4.0, 0.0, 0, noteCase(0.0, 1.0, 0, 96, 1.5), 0.0, 1.0, 0, 96, 1.0},
        {"chance kept", 4.0, 0.0, 0, noteCase(0.0, 1.0, 0, 96, 0.25), 0.0, 1.0, 0, 96, 0.25},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto pattern = makePattern("Pattern 1", "Custom", c.patternLength);
        pattern.modifiers.humanize = c.humanize;
        pattern.modifiers.registerOffset = c.registerOffset;
        pattern.notes.push_back(c.note);

        CompiledTimeline timeline;
        // Calling compileSection directly goes around compileProject's validation, so out-of-range
        // values reach the compiler's own clamps. Pass -1 with no drift plans asks for a compile
        // without drift.
        ASSERT_TRUE(compileSection(aSection("Verse").patterns({pattern}), 1, -1, nullptr, timeline).wasOk());
        ASSERT_EQ(timeline.notes.size(), 1u);

        const auto& note = timeline.notes.front();
        EXPECT_NEAR(note.startBeat, c.expectedStart, exact);
        EXPECT_NEAR(note.durationBeats, c.expectedDuration, exact);
        EXPECT_EQ(note.octave, c.expectedOctave);
        EXPECT_EQ(note.velocity, c.expectedVelocity);
        EXPECT_EQ(note.chance, c.expectedChance);
    }
}

TEST(NoteCompileTest, KeepsTargetHashAndSharedId)
{
    auto pattern = makePattern("Pattern 1", "Custom");
    pattern.modifiers.variationSeed = 77;

    NoteEvent adaptive;
    adaptive.id = "note-user-9";
    adaptive.startBeat = 1.0;
    // In order: basis, index, fixed MIDI note, chromatic offset. The fixed note must be kept even
    // though the basis is scale.
    adaptive.target = {TargetBasis::scale, -5, 61, 2};
    pattern.notes.push_back(adaptive);

    CompiledTimeline timeline;
    ASSERT_TRUE(compileSection(aSection("Verse").patterns({pattern}), 7, -1, nullptr, timeline).wasOk());
    ASSERT_EQ(timeline.notes.size(), 1u);

    const auto& note = timeline.notes.front();
    EXPECT_EQ(timeline.channel, 7);
    EXPECT_EQ(note.basis, static_cast<std::int32_t>(TargetBasis::scale));
    EXPECT_EQ(note.index, -5);
    EXPECT_EQ(note.fixedMidiNote, 61);
    EXPECT_EQ(note.chromaticOffset, 2);
    EXPECT_EQ(note.kind, 0);
    // The hash is made from the note id and the Pattern's seed alone; start beat and target play
    // no part in it.
    EXPECT_EQ(note.variationHash, variationHash("note-user-9", 77));
    // Compares addresses, not text: copying a juce::String shares its character buffer, so the
    // compiled note must point at the very text the Pattern holds.
    EXPECT_EQ(note.id.getCharPointer().getAddress(), pattern.notes.front().id.getCharPointer().getAddress());
}

// A compiled note keeps its target in bytes: every value in the ranges
// validation allows must come out as written.
TEST(NoteCompileTest, KeepsTargetsAtTheEdgesOfTheirRanges)
{
    // Index spans -32 to 32, fixed note 0 to 127 and chromatic offset -2 to 2. The negative values
    // need their sign kept: a -1 stored in a byte and read back as unsigned would return as 255.
    const std::vector<NoteTarget> targets = {
        {TargetBasis::chord, -32, 0, -2},
        {TargetBasis::scale, 32, 127, 2},
        {TargetBasis::input, 0, 64, 0},
        {TargetBasis::fixed, -1, 127, -1},
    };

    for (const auto& target : targets)
    {
        SCOPED_TRACE(target.index);
        auto pattern = makePattern("Pattern 1", "Custom");
        NoteEvent note = aNote("note-user-1").at(0.0).lasting(1.0).fixed(60).velocity(127);
        note.target = target;
        pattern.notes.push_back(note);

        CompiledTimeline timeline;
        ASSERT_TRUE(compileSection(aSection("Verse").patterns({pattern}), 1, -1, nullptr, timeline).wasOk());
        ASSERT_EQ(timeline.notes.size(), 1u);

        const auto& compiledNote = timeline.notes.front();
        // target() puts a NoteTarget back together from the compiled note's fields, so the checks
        // below follow a target through a full round trip.
        const auto back = compiledNote.target();
        EXPECT_EQ(back.basis, target.basis);
        EXPECT_EQ(back.index, target.index);
        EXPECT_EQ(back.fixedMidiNote, target.fixedMidiNote);
        EXPECT_EQ(back.chromaticOffset, target.chromaticOffset);
        EXPECT_EQ(compiledNote.velocity, 127);
    }
}

// With the repeat, starts are 0.5, 1, 1, 3 and then 4.5, 5, 5, 7. tie-a stays ahead of tie-b
// because it was written first; a sort that does not keep equal elements in order could swap them.
TEST(NoteCompileTest, SortsNotesByStartKeepingCompileOrderOnTies)
{
    auto pattern = makePattern("Pattern 1", "Custom", 4.0, 2);
    pattern.notes = {fixedNote("late", 3.0), fixedNote("tie-a", 1.0), fixedNote("early", 0.5), fixedNote("tie-b", 1.0)};

    CompiledTimeline timeline;
    ASSERT_TRUE(compileSection(aSection("Verse").patterns({pattern}), 1, -1, nullptr, timeline).wasOk());

    std::vector<juce::String> ids;
    for (const auto& note : timeline.notes)
        ids.push_back(note.id);

    const std::vector<juce::String> expected = {"early", "tie-a", "tie-b", "late", "early", "tie-a", "tie-b", "late"};
    EXPECT_EQ(ids, expected);
}

// ---------------------------------------------------------------------------------------------------------------------
// Held notes

TEST(HeldNoteCompileTest, HoldsOnlyNotesWhoseIdCoversTheWholeSection)
{
    // One round lasts 4 * 2 + 2 = 10 beats and the Section plays two. Both Patterns drift fully,
    // so a pad that stays in place shows that drift was skipped for it.
    Performance first = aPattern("First").category("Custom").length(4.0).repeats(2).drift(1.0);
    Performance second = aPattern("Second").category("Custom").length(2.0).repeats(1).drift(1.0);

    NoteEvent pad = aNote("pad").at(0.0).lasting(4.0).fixed(60).velocity(90);
    pad.hold = true;
    // Flagged to hold, but it fills just 1 of the Pattern's 4 beats, so the flag must not survive
    // compiling.
    NoteEvent shortHold = aNote("short").at(1.0).lasting(1.0).fixed(60).velocity(90);
    shortHold.hold = true;
    // "drone" covers the Section too, but without the hold flag it is an ordinary note.
    first.notes = {pad, shortHold, aNote("melody").at(1.0).lasting(0.5).fixed(60).velocity(90),
                   aNote("drone").at(0.0).lasting(4.0).fixed(60).velocity(90)};

    // The first Pattern already has its own copy of the pad with 4 beats. Cutting this one to 2
    // makes it fill the shorter Pattern exactly, so the pads join without a gap.
    pad.durationBeats = 2.0;
    second.notes = {pad, aNote("drone").at(0.0).lasting(2.0).fixed(60).velocity(90)};

    Section section = aSection("Verse").patterns({first, second}).repeats(2);
    section.hasProgression = true;
    section.progressionSound = true;
    // This chord asks to hold as well, but its id appears in the first Pattern only, which leaves
    // the second uncovered.
    NoteEvent chord = aNote("chord").at(0.0).lasting(4.0).fixed(60).velocity(90);
    chord.hold = true;
    first.progression = {chord};
    // The Section took its copy of the first Pattern before the progression was set, so the
    // changed Pattern has to be put back in its place.
    section.sequence[0] = first;

    const auto compiled = compiledOrNull(aProject().sections({section}));
    ASSERT_NE(compiled, nullptr);

    for (int pass = 0; pass < driftPassCount; ++pass)
    {
        SCOPED_TRACE("pass " + std::to_string(pass));
        const auto& timeline = compiled->timelineFor(0, pass);
        std::vector<double> padStarts;

        for (const auto& note : timeline.notes)
        {
            SCOPED_TRACE(note.id.toStdString());
            EXPECT_EQ(note.hold, note.id == "pad");

            if (note.id == "pad")
            {
                // A held note never drifts.
                padStarts.push_back(note.startBeat);
                EXPECT_EQ(note.velocity, 90);
            }
        }

        // The pad starts at 0, 4 and 8 in the first round and 10 beats later in the second. Exact
        // equality also shows that no pass moved it.
        EXPECT_EQ(padStarts, (std::vector<double>{0.0, 4.0, 8.0, 10.0, 14.0, 18.0}));
    }
}

// The pad fills beats 0 to 4, but nothing with its id sounds from 4 to 8. Coverage is judged over
// the whole Section, so the hold is refused even in the Pattern that has the note.
TEST(HeldNoteCompileTest, NoteMissingFromOnePatternIsNotHeld)
{
    auto first = makePattern("First", "Custom");
    NoteEvent pad = aNote("pad").at(0.0).lasting(4.0).fixed(60).velocity(90);
    pad.hold = true;
    first.notes = {pad};
    auto second = makePattern("Second", "Custom");
    second.notes = {aNote("other").at(0.0).lasting(4.0).fixed(60).velocity(90)};

    CompiledTimeline timeline;
    ASSERT_TRUE(compileSection(aSection("Verse").patterns({first, second}), 1, -1, nullptr, timeline).wasOk());
    ASSERT_EQ(timeline.notes.size(), 2u);
    EXPECT_FALSE(timeline.notes[0].hold);
    EXPECT_FALSE(timeline.notes[1].hold);
}

// ---------------------------------------------------------------------------------------------------------------------
// Drift

TEST(DriftCompileTest, DriftsOneNoteAsExpectedEndToEnd)
{
    Performance pattern = aPattern("Pattern 1").category("Custom").length(4.0).repeats(1).drift(1.0);
    pattern.notes.push_back(aNote("note-user-1").at(1.0).lasting(1.0).fixed(60).velocity(100));

    const auto compiled = compiledOrNull(aProject().sections({aSection("Verse").patterns({pattern})}));
    ASSERT_NE(compiled, nullptr);
    ASSERT_EQ(compiled->sectionVariations[0].size(), 7u);

    struct Expected
    {
        int pass;
        double start;
        double duration;
        int velocity;
    };
    // Drift moves the start and keeps the end: 0.98647 + 1.01353 and 1.01977 + 0.98023 both come
    // to beat 2. The velocities stay within 15 percent of 100. These are fixed results, so a
    // change to the noise or to what feeds it shows up here.
    const std::vector<Expected> passes = {
        {0, 0.98647368053427, 1.01352631946573, 105},
        {1, 1.01976826190981, 0.98023173809019, 114},
    };

    for (const auto& expected : passes)
    {
        SCOPED_TRACE("pass " + std::to_string(expected.pass));
        const auto& timeline = compiled->timelineFor(0, expected.pass);
        ASSERT_EQ(timeline.notes.size(), 1u);
        EXPECT_NEAR(timeline.notes[0].startBeat, expected.start, exact);
        EXPECT_NEAR(timeline.notes[0].durationBeats, expected.duration, exact);
        EXPECT_EQ(timeline.notes[0].velocity, expected.velocity);
    }
}

TEST(DriftCompileTest, TimelineForCyclesThroughEightPasses)
{
    Performance drifting = aPattern("Pattern 1").category("Custom").length(4.0).repeats(1).drift(1.0);
    drifting.notes.push_back(aNote("note-user-1").at(1.0).lasting(1.0).fixed(60).velocity(100));
    auto steady = makePattern("Pattern 1", "Custom");
    steady.notes.push_back(aNote("note-user-1").at(1.0).lasting(1.0).fixed(60).velocity(100));

    const auto compiled = compiledOrNull(
        aProject().sections({aSection("Verse").patterns({drifting}), aSection("Chorus").patterns({steady})}));
    ASSERT_NE(compiled, nullptr);

    const auto& variations = compiled->sectionVariations[0];
    ASSERT_EQ(variations.size(), 7u);
    EXPECT_TRUE(compiled->sectionVariations[1].empty());

    struct CycleCase
    {
        std::int64_t cycle;
        int pass;
    };
    // The pass is the cycle modulo 8, wrapped upwards for negative cycles: -1 and -9 both give 7,
    // where the C++ % operator would give -1.
    for (const auto& c : std::vector<CycleCase>{{0, 0}, {1, 1}, {7, 7}, {8, 0}, {-1, 7}, {-8, 0}, {-9, 7}, {17, 1}})
    {
        SCOPED_TRACE("cycle " + std::to_string(c.cycle));
        // Pass 0 lives in sections and pass n in variations[n - 1]. Comparing addresses shows that
        // timelineFor hands out the stored timeline and not a copy.
        const auto* expected = c.pass == 0 ? &compiled->sections[0] : &variations[static_cast<size_t>(c.pass - 1)];
        EXPECT_EQ(&compiled->timelineFor(0, c.cycle), expected);
        // A Section without drift has no variations, so every cycle falls back to its plain pass.
        EXPECT_EQ(&compiled->timelineFor(1, c.cycle), &compiled->sections[1]);
    }

    for (const auto& variation : variations)
    {
        EXPECT_EQ(variation.lengthBeats, compiled->sections[0].lengthBeats);
        ASSERT_EQ(variation.notes.size(), 1u);
    }

    // Rules out variations that are mere copies of the plain pass.
    EXPECT_NE(variations[0].notes[0].startBeat, compiled->sections[0].notes[0].startBeat);
}

// 32 notes from beat 1 that end just before a single note at beat 2: too far apart for the end to follow that
// note's cluster, so whenever drift pulls the single note earlier than 1.985 it overlaps all 32. With seed 1 that
// happens in a later pass but not in the plain one.
Section crowdedSection(int chordSize, double drift)
{
    Performance pattern = aPattern("Pattern 1").category("Custom").length(4.0).repeats(1).drift(drift);

    for (int i = 0; i < chordSize; ++i)
        pattern.notes.push_back(aNote("chord-" + juce::String(i)).at(1.0).lasting(0.985).fixed(40 + i).velocity(100));

    pattern.notes.push_back(aNote("after").at(2.0).lasting(0.5).fixed(90).velocity(100));
    return aSection("Verse").patterns({pattern});
}

// Compiles a single pass directly, which gives a count even for a Section that compileProject
// refuses. Pass 0 with plans is the plain pass including its drift, unlike pass -1, which has
// none.
int polyphonyOfPass(const Section& section, int pass)
{
    HeldNoteRule held(section);
    std::vector<DriftPlan> plans;
    // One plan for each Pattern, in sequence order. The predicate tells the planner which notes
    // are held, since those must not drift; it refers to the same rule object that compileSection
    // uses below.
    for (const auto& pattern : section.sequence)
        plans.push_back(buildDriftPlan(section, pattern, [&held](const NoteEvent& note) { return held.isHeld(note); }));

    CompiledTimeline timeline;
    EXPECT_TRUE(compileSection(section, 1, pass, &plans, held, timeline).wasOk());
    return timeline.maxPolyphony();
}

TEST(DriftCompileTest, RefusesDriftThatExceedsThePolyphonyLimit)
{
    struct PolyphonyCase
    {
        const char* label;
        int chordSize;
        double drift;
        const char* expectedError; // null: compiles
        size_t expectedVariations;
    };
    // Only drift that itself crosses the limit of 32 is refused. A Section that already has 33
    // notes at once without drift compiles, with seven variations if it drifts and with none if it
    // does not.
    const std::vector<PolyphonyCase> cases = {
        {"a drift variation pushes 32 notes to 33", 32, 1.0,
         "Drift would make Section 'Verse' exceed the instrument's 32-note polyphony limit; lower its Drift", 0},
        {"already over the limit without drift", 33, 1.0, nullptr, 7},
        {"over the limit without any drift", 33, 0.0, nullptr, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The empty Intro comes first so that the crowded Section has index 1, which checks that
        // the error names the right Section.
        const Project project = aProject().sections(
            {aSection("Intro").patterns({makePattern("Pattern 1", "Custom")}), crowdedSection(c.chordSize, c.drift)});

        // Confirms the starting point: without drift the chord ends at 1.985, before the note at
        // beat 2, so the peak is the chord size alone.
        CompiledTimeline driftFree;
        ASSERT_TRUE(compileSection(project.sections[1], 1, -1, nullptr, driftFree).wasOk());
        EXPECT_EQ(driftFree.maxPolyphony(), c.chordSize);

        // An earlier result goes in as the output. After a refused compile the pointer must still
        // be the same one, which shows that nothing was replaced.
        auto previous = compiledOrNull(makeDefaultProject());
        auto held = previous;
        const auto result = compileProject(project, held);

        if (c.expectedError != nullptr)
        {
            // Only a variation goes over; the plain pass alone would have passed.
            EXPECT_EQ(polyphonyOfPass(project.sections[1], 0), c.chordSize);
            EXPECT_EQ(result.getErrorMessage(), c.expectedError);
            EXPECT_EQ(held, previous);
        }
        else
        {
            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ(held->sectionVariations[1].size(), c.expectedVariations);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Progressions

TEST(ProgressionCompileTest, SoundingProgressionAddsTonesAndSilentOneAddsSpans)
{
    struct ProgressionCase
    {
        const char* label;
        bool hasProgression;
        bool progressionSound;
        size_t expectedTones;
        std::vector<PatternSpan> expectedSpans;
    };
    // The silent case has one span per Pattern repeat: 4 beats for the first Pattern, then 2 and 2
    // for the second. The sounding case has two tones in the first Pattern and two in each of the
    // second's repeats, 2 + 2 * 2 = 6, and no spans.
    const std::vector<ProgressionCase> cases = {
        {"no progression", false, false, 0, {}},
        {"silent progression", true, false, 0, {{0.0, 4.0}, {4.0, 2.0}, {6.0, 2.0}}},
        {"sounding progression", true, true, 6, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto first = makePattern("First", "Custom", 4.0);
        // Only the first Pattern is given this humanize amount and seed, so tones that ignored
        // their own Pattern's settings would fail the checks at the end.
        first.modifiers.humanize = 0.5;
        first.modifiers.variationSeed = 5;
        first.notes = {fixedNote("melody", 0.5)};
        auto second = makePattern("Second", "Custom", 2.0, 2);
        second.notes = {fixedNote("melody", 0.5)};

        if (c.hasProgression)
        {
            first.progression = {fixedNote("chord-1", 0.0, 2.0, 48), fixedNote("chord-2", 2.0, 2.0, 53)};
            second.progression = {fixedNote("chord-1", 0.0, 1.0, 48), fixedNote("chord-2", 1.0, 1.0, 55)};
        }

        Section section = aSection("Verse").patterns({first, second});
        section.hasProgression = c.hasProgression;
        section.progressionSound = c.progressionSound;

        const auto compiled = compiledOrNull(aProject().sections({section}));
        ASSERT_NE(compiled, nullptr);
        const auto& timeline = compiled->sections[0];

        // Kind 1 marks progression tones, kind 0 ordinary notes. The pointers lead into the
        // timeline that compiled keeps alive.
        std::vector<const CompiledNote*> tones;
        for (const auto& note : timeline.notes)
            if (note.kind == 1)
                tones.push_back(&note);

        ASSERT_EQ(tones.size(), c.expectedTones);
        ASSERT_EQ(timeline.spans.size(), c.expectedSpans.size());

        for (size_t i = 0; i < c.expectedSpans.size(); ++i)
        {
            EXPECT_EQ(timeline.spans[i].startBeat, c.expectedSpans[i].startBeat);
            EXPECT_EQ(timeline.spans[i].lengthBeats, c.expectedSpans[i].lengthBeats);
        }

        if (c.expectedTones > 0)
        {
            // Tones of the first Pattern are humanized and hashed like its notes.
            const auto& chord = first.progression[1];
            // Notes are in start order, so tones[1] is the second chord of the first Pattern,
            // written at beat 2.
            EXPECT_EQ(tones[1]->id, "chord-2");
            EXPECT_EQ(tones[1]->startBeat, humanizedStart(chord, first));
            EXPECT_EQ(tones[1]->variationHash, variationHash("chord-2", 5));
            EXPECT_EQ(tones[1]->fixedMidiNote, 53);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Event caps

Performance fullPattern(const juce::String& name, int notes, int pedals, int repeatCount)
{
    // Spreads the notes over 64 starts, 1/16 beat apart, so 2048 notes put 32 on each start. With
    // a length of 0.25 far more than 32 sound at once, which still compiles because these Patterns
    // do not drift.
    auto pattern = makePattern(name, "Custom", 4.0, repeatCount);

    for (int i = 0; i < notes; ++i)
        pattern.notes.push_back(fixedNote("n" + juce::String(i), (i % 64) / 16.0, 0.25));

    for (int i = 0; i < pedals; ++i)
        pattern.pedal.push_back(makePedal("p" + juce::String(i), 0.0));

    return pattern;
}

TEST(EventCapCompileTest, EstimateOfExactlyTheCapCompiles)
{
    // The estimate is (2048 + 2047 + 1) * 8 = 32768 events, with pedals counted alongside notes.
    // The cap itself is still allowed.
    const Project project = aProject().sections(
        {aSection("Verse").patterns({fullPattern("First", 2048, 0, 8), fullPattern("Second", 2047, 1, 8)})});

    const auto compiled = compiledOrNull(project);
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(compiled->sections[0].notes.size(), 2048u * 8 + 2047u * 8);
    EXPECT_EQ(compiled->sections[0].pedals.size(), 8u);
}

TEST(EventCapCompileTest, EstimateOverTheCapFailsAndKeepsThePreviousResult)
{
    // The silent progression chord still counts towards the estimate.
    auto chordOnly = makePattern("Chords", "Custom");
    // The two full Patterns give 2 * 2048 * 8 = 32768 events and this chord makes 32769.
    chordOnly.progression = {fixedNote("chord-1", 0.0, 4.0, 48)};
    Section section =
        aSection("Verse").patterns({fullPattern("First", 2048, 0, 8), fullPattern("Second", 2048, 0, 8), chordOnly});
    section.hasProgression = true;
    const Project project = aProject().sections({section});
    // Shows that validation accepts this song, so the error below comes from the compiler's own
    // cap.
    ASSERT_TRUE(validateProject(project).wasOk());

    const auto previous = compiledOrNull(makeDefaultProject());
    auto out = previous;
    const auto result = compileProject(project, out);

    EXPECT_EQ(result.getErrorMessage(), "Repeated section exceeds 32768 events; reduce its repeat counts or notes");
    EXPECT_EQ(out, previous);

    CompiledTimeline timeline;
    // Starts with stale notes on purpose: a failed compileSection empties the timeline it was
    // given, whereas a failed compileProject leaves its output untouched.
    timeline.notes.resize(3);
    EXPECT_TRUE(compileSection(section, 1, -1, nullptr, timeline).failed());
    EXPECT_TRUE(timeline.notes.empty());
}

TEST(CompileProjectTest, ValidationFailureIsReturnedUnchanged)
{
    auto project = makeDefaultProject();
    project.midiChannel = 0;

    const auto previous = compiledOrNull(makeDefaultProject());
    auto out = previous;
    const auto result = compileProject(project, out);

    // A direct validateProject call gives the same text, so the compiler passes the message on
    // without adding to it.
    EXPECT_EQ(result.getErrorMessage(), validateProject(project).getErrorMessage());
    EXPECT_EQ(result.getErrorMessage(), "$.midiChannel: must be between 1 and 16");
    EXPECT_EQ(out, previous);
}

// ---------------------------------------------------------------------------------------------------------------------
// Pedals

struct PedalCase
{
    const char* label;
    std::vector<CompiledPedal> input;
    std::vector<CompiledPedal> expected;
};

TEST(PedalMergeTest, MergesOverlappingPositiveHolds)
{
    // Each hold is start, length and value. A merged hold runs to the later end with the larger
    // value: 0 to 2 at 64 and 1.5 to 3 at 100 become 0 to 3 at 100. Taking the later end keeps a
    // contained hold from shortening the one around it. In the chain, the third hold starts at 2
    // and must be compared with the merged end 2.5, not the first hold's 1.5. A value of 0 is a
    // release and blocks merging across it.
    const std::vector<PedalCase> cases = {
        {"overlap merges with the larger value", {{0.0, 2.0, 64}, {1.5, 1.5, 100}}, {{0.0, 3.0, 100}}},
        {"touching holds stay apart", {{0.0, 2.0, 127}, {2.0, 1.0, 127}}, {{0.0, 2.0, 127}, {2.0, 1.0, 127}}},
        {"overlap within the tolerance stays apart",
         {{0.0, 2.0, 127}, {2.0 - 1e-10, 1.0, 127}},
         {{0.0, 2.0, 127}, {2.0 - 1e-10, 1.0, 127}}},
        {"a release between them stays and prevents the merge",
         {{0.0, 2.0, 127}, {1.0, 0.5, 0}, {1.5, 1.5, 127}},
         {{0.0, 2.0, 127}, {1.0, 0.5, 0}, {1.5, 1.5, 127}}},
        {"contained hold disappears", {{0.0, 4.0, 90}, {1.0, 1.0, 80}}, {{0.0, 4.0, 90}}},
        {"chain merges into one", {{0.0, 1.5, 127}, {1.0, 1.5, 127}, {2.0, 2.0, 127}}, {{0.0, 4.0, 127}}},
        {"unsorted input is sorted first", {{2.0, 1.0, 127}, {0.0, 1.0, 127}}, {{0.0, 1.0, 127}, {2.0, 1.0, 127}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto pedals = c.input;
        mergePedalHolds(pedals);
        ASSERT_EQ(pedals.size(), c.expected.size());

        for (size_t i = 0; i < pedals.size(); ++i)
        {
            EXPECT_DOUBLE_EQ(pedals[i].startBeat, c.expected[i].startBeat);
            EXPECT_DOUBLE_EQ(pedals[i].durationBeats, c.expected[i].durationBeats);
            EXPECT_EQ(pedals[i].value, c.expected[i].value);
        }
    }
}

// The first hold runs from 3 to 5. The second, at 0.5 in a Section that starts at beat 4, runs
// from 4.5 to 6, so the song joins them into 3 to 6. The Sections keep their own separate holds,
// with starts counted from the Section.
TEST(PedalMergeTest, SongMergesHoldsAcrossSectionBorders)
{
    auto first = makePattern("Pattern 1", "Custom");
    auto across = makePedal("pedal-1", 3.0);
    across.durationBeats = 2.0; // runs past the Section end
    first.pedal = {across};
    auto second = makePattern("Pattern 1", "Custom");
    auto next = makePedal("pedal-1", 0.5);
    next.durationBeats = 1.5;
    second.pedal = {next};

    const auto compiled = compiledOrNull(
        aProject().sections({aSection("Verse").patterns({first}), aSection("Chorus").patterns({second})}));
    ASSERT_NE(compiled, nullptr);

    ASSERT_EQ(compiled->sections[0].pedals.size(), 1u);
    ASSERT_EQ(compiled->sections[1].pedals.size(), 1u);
    EXPECT_EQ(compiled->sections[1].pedals[0].startBeat, 0.5);
    ASSERT_EQ(compiled->song.pedals.size(), 1u);
    EXPECT_EQ(compiled->song.pedals[0].startBeat, 3.0);
    EXPECT_EQ(compiled->song.pedals[0].durationBeats, 3.0);
}

// ---------------------------------------------------------------------------------------------------------------------
// Whole songs

TEST(CompileProjectTest, AppendsSectionsIntoTheSong)
{
    auto first = makePattern("Pattern 1", "Custom", 4.0, 2);
    first.notes = {fixedNote("a", 1.0)};
    auto second = makePattern("Pattern 1", "Custom", 3.0);
    second.notes = {fixedNote("b", 0.0), fixedNote("c", 2.0)};

    // The Verse lasts 4 * 2 = 8 beats and the Chorus 3 * 4 = 12, so the Chorus starts at 8 and the
    // song ends at 20.
    Project project =
        aProject().sections({aSection("Verse").patterns({first}), aSection("Chorus").patterns({second}).repeats(4)});
    project.midiChannel = 5;

    const auto compiled = compiledOrNull(project);
    ASSERT_NE(compiled, nullptr);

    EXPECT_EQ(compiled->midiChannel, 5);
    EXPECT_EQ(compiled->sectionStarts, (std::vector<double>{0.0, 8.0}));
    EXPECT_EQ(compiled->song.lengthBeats, 20.0);
    EXPECT_EQ(compiled->song.channel, 5);

    std::vector<double> expectedStarts;
    for (size_t i = 0; i < compiled->sections.size(); ++i)
    {
        EXPECT_EQ(compiled->sections[i].channel, 5);
        for (const auto& note : compiled->sections[i].notes)
            expectedStarts.push_back(note.startBeat + compiled->sectionStarts[i]);
    }

    std::vector<double> songStarts;
    for (const auto& note : compiled->song.notes)
        songStarts.push_back(note.startBeat);

    EXPECT_EQ(songStarts, expectedStarts);
    // The comparison above would also pass if Sections and song were wrong in the same way; the
    // written list rules that out. In the Chorus, b falls at 8, 11, 14 and 17, and c two beats
    // after each.
    EXPECT_EQ(songStarts, (std::vector<double>{1.0, 5.0, 8.0, 10.0, 11.0, 13.0, 14.0, 16.0, 17.0, 19.0}));
}

// The song reads the Sections' notes in place; what it shows must be the
// notes the compiler once copied into it, and its polyphony theirs, also
// after the compiled project is copied or moved.
TEST(CompileProjectTest, SongShowsEverySectionsNotesAsTheCopyDid)
{
    // The fixed seed makes runs repeatable with a given standard library. The distributions may
    // draw other values in another library, so the counts at the end are only lower bounds.
    std::mt19937 random(37);
    std::uniform_int_distribution<int> small(0, 3);
    std::uniform_int_distribution<int> step(0, 15);
    std::bernoulli_distribution coin(0.5);
    int compiledCount = 0;
    int driftCount = 0;

    for (int round = 0; round < 150; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<Section> sections;

        // One to four Sections, as small draws 0 to 3. The counter is lowered before the test, so
        // the body sees count - 1 down to 0.
        for (int s = small(random) + 1; --s >= 0;)
        {
            std::vector<Performance> patterns;

            for (int p = small(random) + 1; --p >= 0;)
            {
                // Drawn in the order that gives this seed its songs.
                const double drift = coin(random) ? 0.6 : 0.0;
                const int repeats = small(random) + 1;
                Performance pattern = aPattern("P").category("Custom").length(4.0).repeats(repeats).drift(drift).seed(
                    static_cast<std::uint32_t>(round * 16 + p));
                pattern.modifiers.humanize = coin(random) ? 0.4 : 0.0;
                pattern.modifiers.registerOffset = small(random) - 1;

                // Some Patterns are empty, so that some Sections have no notes at all.
                for (int n = small(random) * 3; --n >= 0;)
                {
                    const int pitch = 40 + step(random);
                    const int velocity = 1 + step(random) * 8;
                    const double duration = 0.25 * (small(random) + 1);
                    const double start = 0.25 * step(random);
                    NoteEvent note =
                        aNote("n" + juce::String(n)).at(start).lasting(duration).fixed(pitch).velocity(velocity);
                    // About a quarter of the notes get chance 0, which maxPolyphony leaves out of
                    // its count; the rest get 0.25 to 1.
                    note.chance = small(random) == 0 ? 0.0 : 0.25 * small(random) + 0.25;
                    note.hold = coin(random);
                    pattern.notes.push_back(note);
                }

                pattern.pedal = {makePedal("pedal-1", 0.25 * step(random))};
                patterns.push_back(pattern);
            }

            sections.push_back(aSection("S").patterns(patterns).repeats(small(random) + 1));
        }

        Project project = aProject().sections(sections);
        project.midiChannel = 1 + small(random);
        std::shared_ptr<const CompiledProject> compiled;

        if (compileProject(project, compiled).failed())
            continue; // drift over the polyphony limit

        ++compiledCount;
        // Counts a song once, however many of its Sections drift, as the bool adds 0 or 1.
        driftCount += std::any_of(compiled->sectionVariations.begin(), compiled->sectionVariations.end(),
                                  [](const auto& variations) { return !variations.empty(); });
        // This copy owns its notes, so it remains a valid reference while the compiled projects
        // below are copied, moved and destroyed.
        const auto copy = copiedSong(*compiled);
        expectSongNotes(compiled->song, copy.notes);
        EXPECT_EQ(compiled->song.maxPolyphony(), copy.maxPolyphony());

        // The original is destroyed before the copy is read. A song still pointing at the
        // original's Sections would then read freed memory, so copying a project has to tie its
        // song to the new object's own Sections.
        auto copied = std::make_unique<CompiledProject>(*compiled);
        compiled.reset();
        expectSongNotes(copied->song, copy.notes);

        // The same holds for a move: the source is gone before the song is read, and the song has
        // to follow the notes to their new owner.
        CompiledProject moved(std::move(*copied));
        copied.reset();
        expectSongNotes(moved.song, copy.notes);
        EXPECT_EQ(moved.song.maxPolyphony(), copy.maxPolyphony());

        CompiledProject assigned;
        EXPECT_TRUE(assigned.song.notes.empty());
        assigned = moved;
        // Overwriting the source with an empty project must empty its song without touching the
        // project that was assigned from it.
        moved = CompiledProject{};
        EXPECT_TRUE(moved.song.notes.empty());
        expectSongNotes(assigned.song, copy.notes);
    }

    // Without these bounds the test could pass with nearly every random song refused, or with none
    // that drifts.
    EXPECT_GT(compiledCount, 100);
    EXPECT_GT(driftCount, 10);
}

TEST(CompileProjectTest, CompilingTwiceGivesIdenticalResults)
{
    Performance verse = aPattern("Verse riff").category("Custom").length(4.0).repeats(2).drift(0.7).seed(42);
    verse.modifiers.humanize = 0.6;
    verse.modifiers.registerOffset = 1;
    // The notes bring in several timing cases at once: v1 on beat 0, v2 and v3 only 0.03 beats
    // apart, and v5 running to 4.5, past the Pattern's end.
    verse.notes = {aNote("v1").at(0.0).lasting(1.0).fixed(60).velocity(90),
                   aNote("v2").at(1.0).lasting(0.5).fixed(60).velocity(70),
                   aNote("v3").at(1.03).lasting(0.5).fixed(60).velocity(80),
                   aNote("v4").at(2.0).lasting(2.0).fixed(60).velocity(110),
                   aNote("v5").at(3.5).lasting(1.0).fixed(60).velocity(60)};
    verse.progression = {fixedNote("chord-1", 0.0, 2.0, 48), fixedNote("chord-2", 2.0, 2.0, 53)};
    verse.pedal = {makePedal("pedal-1", 0.0), makePedal("pedal-2", 2.5)};

    Performance bridge = aPattern("Bridge").category("Custom").length(3.0).repeats(1).drift(0.0).seed(3);
    bridge.modifiers.humanize = 1.0;
    bridge.notes = {aNote("b1").at(0.5).lasting(0.5).fixed(60).velocity(90),
                    aNote("b2").at(2.9).lasting(0.1).fixed(60).velocity(64)};

    Section verseSection = aSection("Verse").patterns({verse, bridge}).repeats(3);
    verseSection.hasProgression = true;
    verseSection.progressionSound = true;
    // The Bridge does not drift, so the Chorus has no variations, while the Verse has them through
    // its riff. The comparison covers both kinds of Section.
    Section chorus = aSection("Chorus").patterns({bridge}).repeats(2);

    const Project project = aProject().sections({verseSection, chorus});
    const auto a = compiledOrNull(project);
    // Compiles a copy of the song, so the result may not depend on where the input lives in
    // memory. The later check that a and b are different objects rules out comparing one result
    // with itself.
    const auto b = compiledOrNull(Project(project));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);

    expectSameCompiled(*a, *b);
}

// ---------------------------------------------------------------------------------------------------------------------
// Polyphony count

TEST(MaxPolyphonyTest, CountsNotesSoundingAtOnce)
{
    struct PolyphonyCase
    {
        const char* label;
        std::vector<std::pair<double, double>> notes; // start, end
        std::vector<double> chances;                  // empty: every note has chance 1
        int expected;
    };
    // In the fourth case the note from 1 to 2 has chance 0, which leaves two; chance 0.5 counts in
    // full. In the last case the ends, in start order, are 3, 1, 4 and 5. The note that ended at 1
    // must be gone when the third starts at 2, or the count would reach 3.
    const std::vector<PolyphonyCase> cases = {
        {"empty", {}, {}, 0},
        {"a note ending where the next starts", {{0.0, 1.0}, {1.0, 2.0}}, {}, 1},
        {"nested notes", {{0.0, 4.0}, {1.0, 2.0}, {1.5, 3.0}}, {}, 3},
        {"notes that never sound are left out", {{0.0, 4.0}, {1.0, 2.0}, {1.5, 3.0}}, {1.0, 0.0, 0.5}, 2},
        {"ends are counted in order", {{0.0, 3.0}, {0.5, 1.0}, {2.0, 4.0}, {3.5, 5.0}}, {}, 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        CompiledTimeline timeline;

        for (size_t i = 0; i < c.notes.size(); ++i)
        {
            CompiledNote note;
            note.startBeat = c.notes[i].first;
            note.durationBeats = c.notes[i].second - c.notes[i].first;
            note.chance = c.chances.empty() ? 1.0 : c.chances[i];
            timeline.notes.push_back(note);
        }

        EXPECT_EQ(timeline.maxPolyphony(), c.expected);
    }
}
} // namespace

// The rule gathers each id's notes once; its answers must stay those of
// coversWholeSection, which searches the Section for every id it is asked about.
TEST(HeldNoteRuleTest, AgreesWithTheSectionSearchOnRandomSections)
{
    std::mt19937 random(2048);
    std::uniform_int_distribution<int> small(1, 3);
    std::uniform_int_distribution<size_t> pickId(0, 3);
    std::bernoulli_distribution coin(0.5);
    const juce::String ids[] = {"drone", "pad", "", "solo"};
    int heldCount = 0;
    int refusedCount = 0;

    for (int round = 0; round < 400; ++round)
    {
        SCOPED_TRACE(round);
        Section section;
        section.repeatCount = small(random);

        for (int p = small(random); --p >= 0;)
        {
            auto pattern = makePattern("P", "Lead");
            pattern.lengthBeats = small(random);
            pattern.repeatCount = small(random);

            // Halves or wholes of the Pattern, so that some ids tile the Section and some leave gaps.
            for (int n = small(random); --n >= 0;)
            {
                const auto half = coin(random);
                // A half-length note starts at 0 or in the middle. A full-length one starts at 0,
                // so it never runs past the Pattern.
                auto note = fixedNote(ids[pickId(random)], half && coin(random) ? pattern.lengthBeats / 2 : 0.0);
                note.durationBeats = half ? pattern.lengthBeats / 2 : pattern.lengthBeats;
                note.hold = coin(random);
                pattern.notes.push_back(note);
            }

            // The chord sometimes shares an id with ordinary notes, so the rule and the search
            // must also agree on ids found in both lists.
            auto chord = fixedNote(coin(random) ? "drone" : "chord", 0.0);
            chord.hold = true;
            pattern.progression.push_back(chord);
            section.sequence.push_back(pattern);
        }

        // Built only once the Section is complete, because later changes would be missed. The one
        // rule then answers for all notes, repeated ids included.
        HeldNoteRule rule(section);

        for (const auto& pattern : section.sequence)
            for (const auto* list : {&pattern.notes, &pattern.progression})
                for (const auto& note : *list)
                {
                    // Two conditions must hold: the note's own flag and coverage by its id. Two
                    // notes with the same id can therefore get different answers.
                    const auto expected = note.hold && coversWholeSection(section, note.id);
                    ASSERT_EQ(rule.isHeld(note), expected) << note.id;
                    (expected ? heldCount : refusedCount) += note.hold ? 1 : 0;
                }
    }

    // Both outcomes have to occur for the comparison to mean anything. Only notes flagged to hold
    // are counted, so refusedCount stands for notes refused for lack of coverage, not for a
    // missing flag.
    EXPECT_GT(heldCount, 0);
    EXPECT_GT(refusedCount, 0);
}

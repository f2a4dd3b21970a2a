/*
 * Checks composeMelody itself: its failure messages, the event limit, register handling,
 * repeatability, the form of the written notes, phrase placement, the silence at the end and
 * chromatic approaches. The tests go through compose, which bundles the result, notes and report
 * of one call. Rules about extremes are checked by sweeping styles, moods, lengths and seeds,
 * because a single melody may not reach the limit. The last test additionally prepares a run and
 * steps it through the stages, then matches the composer's slots against the notes that
 * composeMelody writes from the same inputs.
 */
#include "MelodyFixtures.h"

#include "generators/MelodyGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Dunvane;
using MelodyFixtures::settingsOf;

namespace
{
struct Written
{
    // juce::Result has no public default constructor, so the member needs a starting value for
    // Written to be default-constructed.
    juce::Result result = juce::Result::ok();
    std::vector<NoteEvent> notes;
    MelodyReport report;
};

// Every call fills a new Written, so notes or report values from an earlier composition cannot
// leak into the next check.
Written compose(const Performance& source, const MelodySettings& settings, const ScaleSpec& key = {})
{
    Written w;
    w.result = composeMelody(source, settings, key, w.notes, w.report);
    return w;
}

// Takes the maximum over all notes instead of trusting the last one, since an earlier note could
// ring longer. Returns 0 for an empty list.
double latestEnd(const std::vector<NoteEvent>& notes)
{
    double end = 0.0;
    for (const auto& n : notes)
        end = std::max(end, n.startBeat + n.durationBeats);
    return end;
}

// A C E G chord from beat `start` to the end of a 16-beat Section.
Performance lateChord(double start)
{
    // The length shrinks as the start moves: a start at beat 4 gives 12 beats, which is bars 2 to
    // 4.
    return MelodyFixtures::chordSource({{{60, 64, 67}, start, 16.0 - start}}, 16.0);
}
} // namespace

TEST(ComposeMelody, FailuresCarryTheirOwnMessage)
{
    auto chordStep = MelodyFixtures::popProgression();
    // Each chord has three notes, so index 3 is the lowest note of the second chord. One such note
    // among fixed ones is enough to trigger the message.
    chordStep.notes[3].target.basis = TargetBasis::chord;
    auto chordStepSettings = settingsOf(stylePopHook, moodHappy, lengthPhrase);
    chordStepSettings.rangeOffset = 6; // would fail later too: the written progression is checked first

    const Performance empty = MelodyFixtures::chordSource({}, 16.0);

    auto highRange = settingsOf(stylePopHook, moodHappy, lengthPhrase);
    // Only the written range is at fault here; the progression is the ordinary one, so the failure
    // has to come from the range check.
    highRange.rangeOffset = 6;
    highRange.rangeSpan = 1;

    auto lowered = MelodyFixtures::popProgression();
    // An offset of 2 octaves writes notes 24 semitones below their sounding pitch. Together with
    // the lowered range this pushes a written note under MIDI note 0.
    lowered.modifiers.registerOffset = 2;
    auto lowRange = settingsOf(stylePopHook, moodHappy, lengthPhrase);
    lowRange.rangeOffset = -5;

    struct Case
    {
        const char* name;
        Performance source;
        MelodySettings settings;
        const char* message;
    };
    const Case cases[] = {
        {"chord-step target", chordStep, chordStepSettings, MelodyMessages::needsProgression},
        {"no notes", empty, settingsOf(stylePopHook, moodHappy, lengthPhrase), MelodyMessages::noChords},
        {"no notes, Riff", empty, settingsOf(styleRiff, moodHappy, lengthPhrase), MelodyMessages::noChords},
        {"Range above the MIDI notes", MelodyFixtures::popProgression(), highRange, MelodyMessages::outsideMidi},
        {"fixed note below 0", lowered, lowRange, MelodyMessages::noFit},
    };
    for (const auto& c : cases)
    {
        const auto w = compose(c.source, c.settings);
        // The name is printed on a mismatch, because several cases share a message or a source.
        EXPECT_EQ(w.result.getErrorMessage(), juce::String(c.message)) << c.name;
    }
}

TEST(ComposeMelody, PedalEventsCountAgainstTheEventLimit)
{
    const auto pedalEvents = [](int count)
    {
        std::vector<PedalEvent> events;
        // Ids are unique and the events follow one another without overlap. Even 2047 of them
        // cover only 20.47 beats, well inside the 64-beat section.
        for (int i = 0; i < count; ++i)
            events.push_back({"pedal-" + juce::String(i), i * 0.01, 0.01, 127});
        return events;
    };
    // 16 bars of 48 chord notes, so the chord source itself holds up to 2000 pedal events.
    for (const int style : {styleJazzy, styleRiff})
    {
        auto source = MelodyFixtures::popProgression(16);
        const auto settings = settingsOf(style, moodDriving, lengthShortRepeated);
        // Composed without pedal first, to learn how many notes this melody has; the pedal counts
        // below depend on it.
        const auto plain = compose(source, settings);
        ASSERT_TRUE(plain.result.wasOk());
        const int n = static_cast<int>(plain.notes.size());
        // With at least 48 notes, 2000 pedal events bring the total to 2048 or more, past the 2047
        // that must still fit. A sparser melody would leave the second check without meaning.
        ASSERT_GE(n, 48) << "the melody must be busy enough";

        // Assigning replaces the earlier events, so the total is exactly n + (2047 - n) = 2047.
        source.pedal = pedalEvents(2047 - n);
        EXPECT_TRUE(compose(source, settings).result.wasOk()) << "2047 events in all still fit";
        source.pedal = pedalEvents(2000);
        EXPECT_EQ(compose(source, settings).result.getErrorMessage(), juce::String(MelodyMessages::tooBusy));
    }
}

// The register offset is applied when the pattern sounds, so the written notes must be lower by
// the same amount: 2 octaves is 24 semitones, and a note sounding at 72 is written as 48.
TEST(ComposeMelody, RegisterOffsetLowersTheWrittenNotesBySoundingPitch)
{
    for (const int style : {stylePopHook, styleRiff})
    {
        const auto settings = settingsOf(style, moodDreamy, lengthPhrase);
        auto source = MelodyFixtures::popProgression();
        const auto plain = compose(source, settings);
        source.modifiers.registerOffset = 2;
        const auto lowered = compose(source, settings);
        ASSERT_TRUE(plain.result.wasOk());
        ASSERT_TRUE(lowered.result.wasOk());
        // Asserted before the loop, which indexes both lists with the same i.
        ASSERT_EQ(plain.notes.size(), lowered.notes.size());
        for (std::size_t i = 0; i < plain.notes.size(); ++i)
            EXPECT_EQ(lowered.notes[i].target.fixedMidiNote, plain.notes[i].target.fixedMidiNote - 24);
        EXPECT_EQ(lowered.report, plain.report) << "the report speaks of sounding pitches";
    }
}

TEST(ComposeMelody, SameInputsGiveTheSameMelody)
{
    // Riff is included beside the other styles, and variation 2 beside 1, so that repeatability is
    // also shown for a melody that departs from the seed's first one.
    for (const int style : {stylePopHook, styleJazzy, styleRiff, styleCinematic})
        for (const int variation : {1, 2})
        {
            auto settings = settingsOf(style, moodMelancholic, lengthPhrase, spaceLight);
            settings.variation = variation;
            const auto a = compose(MelodyFixtures::popProgression(), settings);
            const auto b = compose(MelodyFixtures::popProgression(), settings);
            ASSERT_TRUE(a.result.wasOk());
            EXPECT_EQ(a.report, b.report);
            ASSERT_EQ(a.notes.size(), b.notes.size());
            for (std::size_t i = 0; i < a.notes.size(); ++i)
            {
                // Compared with EXPECT_EQ and not with a tolerance: the same inputs must give
                // identical doubles.
                EXPECT_EQ(a.notes[i].startBeat, b.notes[i].startBeat);
                EXPECT_EQ(a.notes[i].durationBeats, b.notes[i].durationBeats);
                EXPECT_EQ(a.notes[i].velocity, b.notes[i].velocity);
                EXPECT_EQ(a.notes[i].target.fixedMidiNote, b.notes[i].target.fixedMidiNote);
            }
        }
}

TEST(ComposeMelody, NotesAreFixedFreeTimedAndWithoutIds)
{
    const auto w = compose(MelodyFixtures::popProgression(), settingsOf(styleFolk, moodCalm, lengthLongLine));
    ASSERT_TRUE(w.result.wasOk());
    ASSERT_EQ(w.notes.size(), w.report.notes.size());
    for (std::size_t i = 0; i < w.notes.size(); ++i)
    {
        const auto& n = w.notes[i];
        // composeMelody leaves ids empty; naming the notes is left to its callers.
        EXPECT_TRUE(n.id.isEmpty());
        EXPECT_EQ(n.target.basis, TargetBasis::fixed);
        EXPECT_TRUE(n.freeTiming);
        EXPECT_FALSE(n.hold);
        EXPECT_EQ(n.chance, 1.0);
        // Report positions are in ticks, 48 to a beat, so tick 72 is beat 1.5. The exact
        // comparison holds because the test expects the same division.
        EXPECT_EQ(n.startBeat, w.report.notes[i].tick / 48.0);
        EXPECT_EQ(n.target.fixedMidiNote, w.report.notes[i].pitch);
    }
    EXPECT_EQ(w.report.lastPitch, w.report.notes.back().pitch);
    EXPECT_EQ(w.report.length, lengthLongLine);
}

TEST(ComposeMelody, AChordOnABarLineStartsTheMelodyInThatBar)
{
    // The chord's coverage opens 3 ticks before beat 4; the melody must still
    // start in bar 2, not in the empty bar 1.
    const auto phrase = compose(lateChord(4.0), settingsOf(stylePopHook, moodHappy, lengthPhrase));
    ASSERT_TRUE(phrase.result.wasOk());
    ASSERT_EQ(phrase.report.phrases.size(), 1u);
    // A phrase is given by its first and last bar, counted from 1. The chord's coverage opens at
    // tick 192 - 3 = 189, which still lies in bar 1, so taking the bar straight from that tick
    // would report {1, 4}.
    EXPECT_EQ(phrase.report.phrases[0], (MelodyReport::Phrase{2, 4}));
    EXPECT_EQ(phrase.report.barCount, 3);
    EXPECT_EQ(describeMelodyReport(phrase.report), "One phrase of 3 bars");
    for (const auto& n : phrase.notes)
        EXPECT_GE(n.startBeat, 4.0 - 1e-9);

    // The same rule is checked for Riff, where only the first bar of the first phrase and the bar
    // count are fixed, not how many phrases there are.
    const auto riff = compose(lateChord(4.0), settingsOf(styleRiff, moodHappy, lengthPhrase));
    ASSERT_TRUE(riff.result.wasOk());
    ASSERT_FALSE(riff.report.phrases.empty());
    EXPECT_EQ(riff.report.phrases[0].firstBar, 2);
    EXPECT_EQ(riff.report.barCount, 3);
}

TEST(ComposeMelody, TheTailLeftSilentDependsOnSpaceAndLength)
{
    // Over many seeds and moods the silence after the last note never passes
    // the path's tail, and some melody needs the tail rule to reach it.
    struct Case
    {
        int style;
        int length;
        int space;
        double tail;
        // When false, the tail is checked only as an upper limit, because none of the swept
        // melodies is expected to leave that much silence.
        bool reached = true; // some melody of the sweep needs the whole tail
    };
    const Case cases[] = {
        {stylePopHook, lengthPhrase, spaceAiry, 2.0},
        {styleFolk, lengthShortRepeated, spaceAiry, 2.0, false},
        {stylePopHook, lengthShortRepeated, spaceSung, 1.5},
        {styleBallad, lengthShortRepeated, spaceLight, 1.5, false},
        {stylePopHook, lengthPhrase, spaceSung, 1.0},
        {styleJazzy, lengthLongLine, spaceLight, 1.0},
        {styleRiff, lengthShortRepeated, spaceSung, 1.5},
        {styleRiff, lengthShortRepeated, spaceAiry, 1.5}, // Riff takes every Space as Sung
        {styleRiff, lengthPhrase, spaceSung, 1.0},
    };
    for (const auto& c : cases)
    {
        double widest = 0.0;
        // Three section lengths, six moods and six seeds make 108 melodies per case, and widest
        // keeps the longest closing silence among them.
        for (const int bars : {1, 2, 3})
            for (int mood = 0; mood < 6; ++mood)
                for (std::uint32_t seed = 1; seed <= 6; ++seed)
                {
                    const auto source = MelodyFixtures::popProgression(bars);
                    auto settings = settingsOf(c.style, mood, c.length, c.space);
                    settings.seed = seed;
                    const auto w = compose(source, settings);
                    ASSERT_TRUE(w.result.wasOk());
                    widest = std::max(widest, source.lengthBeats - latestEnd(w.notes));
                }
        // This limit applies to every case, including those whose sweep does not reach the tail.
        EXPECT_LE(widest, c.tail + 1e-9);
        if (c.reached)
        {
            EXPECT_NEAR(widest, c.tail, 1e-9) << "style " << c.style << " length " << c.length << " space " << c.space;
        }
    }
}

TEST(ComposeMelody, EveryStyleAndMoodWritesAMelodyOverTheProgression)
{
    // Six styles, six moods and three lengths: 108 combinations over the same 8-bar progression,
    // whose end at beat 32 bounds the notes below.
    for (int style = 0; style < 6; ++style)
        for (int mood = 0; mood < 6; ++mood)
            for (int length = 0; length < 3; ++length)
            {
                const auto w = compose(MelodyFixtures::popProgression(), settingsOf(style, mood, length));
                ASSERT_TRUE(w.result.wasOk()) << style << ' ' << mood << ' ' << length << ": "
                                              << w.result.getErrorMessage();
                EXPECT_FALSE(w.notes.empty());
                EXPECT_FALSE(describeMelodyReport(w.report).isEmpty());
                for (const auto& n : w.notes)
                {
                    EXPECT_GE(n.durationBeats, 0.0);
                    EXPECT_LE(n.startBeat + n.durationBeats, 32.0 + 1e-9);
                    // In MIDI a note-on with velocity 0 means note-off, so a written note needs at
                    // least 1.
                    EXPECT_GE(n.velocity, 1);
                    EXPECT_LE(n.velocity, 127);
                }
            }
}

TEST(ComposeMelody, AChromaticApproachLeadsStraightIntoItsNoteForAtMostABeat)
{
    std::vector<MelodyFixtures::ChordSpec> triads;
    // Eight bars of the same C triad: D#4 belongs neither to the chord nor to C major, so finding
    // pitch 63 below finds a chromatic note.
    for (int bar = 0; bar < 8; ++bar)
        triads.push_back({{60, 64, 67}, 4.0 * bar, 4.0});
    const auto cTriads = MelodyFixtures::chordSource(triads, 32.0);

    // Jazzy, Calm, Long line, seed 1: the slot of D#4 runs from beat 3.667 to E4 on beat 8. D#4 takes
    // its last beat; the note before it, E4, a tone of C, is struck again where the slot begins.
    const auto line = compose(cTriads, settingsOf(styleJazzy, moodCalm, lengthLongLine));
    ASSERT_TRUE(line.result.wasOk()) << line.result.getErrorMessage();
    const auto approach = std::find_if(line.notes.begin(), line.notes.end(),
                                       [](const NoteEvent& n) { return n.target.fixedMidiNote == 63; });
    // These three checks guard the iterator arithmetic that follows, which reads the notes
    // directly before and after the approach.
    ASSERT_NE(approach, line.notes.end());
    ASSERT_NE(approach, line.notes.begin());
    ASSERT_NE(approach + 1, line.notes.end());
    EXPECT_DOUBLE_EQ(approach->startBeat, 7.0);
    EXPECT_DOUBLE_EQ(approach->durationBeats, 1.0);
    EXPECT_EQ((approach + 1)->target.fixedMidiNote, 64);
    EXPECT_DOUBLE_EQ((approach + 1)->startBeat, 8.0);
    EXPECT_EQ((approach - 1)->target.fixedMidiNote, 64);
    // The slot begins at tick 176, so beat 3.667, and ends at tick 384, beat 8. The approach keeps
    // beats 7 to 8, and the repeated E4 fills the remaining 3.333 beats up to beat 7 without a
    // gap.
    EXPECT_DOUBLE_EQ((approach - 1)->startBeat, 176.0 / 48.0);
    EXPECT_DOUBLE_EQ((approach - 1)->startBeat + (approach - 1)->durationBeats, 7.0);

    // Every approach the figures chose ends where the note it approaches begins, within a beat of it,
    // over C triads, C Am F G and a twelve-bar blues in F.
    const std::vector<std::pair<Performance, ScaleSpec>> sources{
        {cTriads, {}},
        {MelodyFixtures::popProgression(), {}},
        {MelodyFixtures::chordSource({{{53, 57, 60, 63}, 0.0, 4.0},
                                      {{58, 62, 65, 68}, 4.0, 4.0},
                                      {{53, 57, 60, 63}, 8.0, 8.0},
                                      {{58, 62, 65, 68}, 16.0, 8.0},
                                      {{53, 57, 60, 63}, 24.0, 8.0},
                                      {{48, 52, 55, 58}, 32.0, 4.0},
                                      {{58, 62, 65, 68}, 36.0, 4.0},
                                      {{53, 57, 60, 63}, 40.0, 4.0},
                                      {{48, 52, 55, 58}, 44.0, 4.0}},
                                     48.0),
         {5, "Major"}},
    };
    // Counts the approaches met in the whole sweep, so that the test cannot pass by never finding
    // one.
    int approaches = 0;
    for (const auto& [source, key] : sources)
        for (const int mood : {moodHappy, moodTense, moodCalm, moodMelancholic, moodDreamy})
            for (const int length : {lengthShortRepeated, lengthPhrase, lengthLongLine})
                for (const int space : {spaceSung, spaceLight, spaceAiry})
                    for (std::uint32_t seed = 1; seed <= 3; ++seed)
                    {
                        auto settings = settingsOf(styleJazzy, mood, length, space);
                        settings.seed = seed;
                        auto run = MelodyFixtures::prepare(settings, source, key);
                        // prepare drops the result of the preparation, so a missing composer is
                        // how a failed one shows up here.
                        ASSERT_TRUE(run.composer != nullptr);
                        ASSERT_TRUE(MelodyFixtures::runStages(run));
                        // The prepared run exposes the slots and their approach flags, while
                        // composeMelody gives the finished notes. Matching them relies on equal
                        // inputs producing equal melodies.
                        const auto w = compose(source, settings, key);
                        ASSERT_TRUE(w.result.wasOk()) << w.result.getErrorMessage();

                        const auto& slots = run.composer->slots;
                        // Stops one short of the end because an approach is judged against the
                        // slot that follows it.
                        for (std::size_t i = 0; i + 1 < slots.size(); ++i)
                        {
                            if (!slots[i].approach)
                                continue;
                            ++approaches;
                            const double target = slots[i + 1].tick / 48.0;
                            // Slot pitches lack the register octave that the written notes have,
                            // so it is added before comparing: a slot at 63 with registerOctave -1
                            // is looked up as 51.
                            const int pitch = slots[i].pitch + 12 * run.registerOctave;
                            SCOPED_TRACE(juce::String(mood) + " " + juce::String(length) + " " + juce::String(space)
                                         + " seed " + juce::String(seed) + ", into beat " + juce::String(target));
                            // The last note before the target at the approach's pitch.
                            const auto last = std::find_if(w.notes.rbegin(), w.notes.rend(),
                                                           [&](const NoteEvent& n)
                                                           {
                                                               return n.target.fixedMidiNote == pitch
                                                                      && n.startBeat < target - 1e-9;
                                                           });
                            ASSERT_NE(last, w.notes.rend()) << "no approach note";
                            // The base of a reverse iterator points one place after its element,
                            // so one step back gives a forward iterator to the same note.
                            const auto found = std::prev(last.base());
                            // Together with the end check below this limits the approach to one
                            // beat: it starts no earlier than a beat before the target and stops
                            // exactly on it.
                            EXPECT_GE(found->startBeat, target - 1.0 - 1e-9);
                            EXPECT_DOUBLE_EQ(found->startBeat + found->durationBeats, target);
                            ASSERT_NE(found + 1, w.notes.end());
                            // The note written next must be the one approached, starting on the
                            // target with no rest or other note between.
                            EXPECT_DOUBLE_EQ((found + 1)->startBeat, target);
                        }
                    }
    EXPECT_GT(approaches, 0);
}

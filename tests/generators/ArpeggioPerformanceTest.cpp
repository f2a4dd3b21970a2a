/*
 * Checks the arpeggio renderer at two levels: the index function that maps a step number to a
 * chord tone, and the full pass that replaces the chords of a Performance with single notes. The
 * rendering tests build chords, mostly one to a four-beat bar, adjust a few settings, render
 * through arpeggiate and compare what is left in the pattern. Pitch lists are compared by
 * position, so the order of the rendered notes matters as well as their content. A pass that
 * reports an error must leave the pattern as it was.
 */
#include "PerformanceFixtures.h"
#include "generators/PerformancePresets.h"
#include "generators/PerformanceRenderers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// ADD_FAILURE marks the test as failed without stopping it, so after an unknown id the caller
// carries on with default settings.
ArpeggioSettings presetArpeggio(const char* id)
{
    for (const auto& preset : getArpeggioPresets())
        if (preset.id == id)
            return preset.settings;
    ADD_FAILURE() << "no preset " << id;
    return {};
}

// Baseline with eight steps to a four-beat bar, one every 0.5 beat. The first argument of
// parseRhythm goes with the step size: in these tests 0 comes with one step a bar, 2 with four and
// 3 with eight.
ArpeggioSettings eighths(int shape)
{
    ArpeggioSettings s;
    s.rhythm = parseRhythm(3, "Xxxxxxxx");
    s.shape = shape;
    return s;
}

// The renderer reports through its first argument, which starts as ok, and rewrites p in place.
juce::Result arpeggiate(Performance& p, const ArpeggioSettings& s)
{
    auto result = juce::Result::ok();
    performArpeggio(result, p, s);
    return result;
}

std::vector<int> toneIndices(int shape, int count, int steps, int seed = 1)
{
    std::vector<int> indices;
    for (int step = 0; step < steps; ++step)
        indices.push_back(arpeggioToneIndex(shape, step, count, seed));
    return indices;
}
} // namespace

TEST(ArpeggioToneIndex, ShapesWalkATriad)
{
    EXPECT_EQ(toneIndices(0, 3, 4), (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(toneIndices(1, 3, 4), (std::vector<int>{2, 1, 0, 2}));
    // The end tones are not doubled at the turn, so the cycle is 2 * (3 - 1) = 4 steps long: 0 1 2
    // 1, then 0 again.
    EXPECT_EQ(toneIndices(2, 3, 7), (std::vector<int>{0, 1, 2, 1, 0, 1, 2}));
    EXPECT_EQ(toneIndices(3, 3, 6), (std::vector<int>{0, 2, 1, 0, 2, 1}));
    // Even steps return to tone 0 while odd steps walk the upper tones: 1, 2, 1 with three tones
    // and 1, 2, 3, 1 with four.
    EXPECT_EQ(toneIndices(4, 3, 6), (std::vector<int>{0, 1, 0, 2, 0, 1}));
    EXPECT_EQ(toneIndices(4, 4, 8), (std::vector<int>{0, 1, 0, 2, 0, 3, 0, 1}));
    EXPECT_EQ(toneIndices(6, 3, 3), (std::vector<int>{0, 0, 0}));
    // A cycle of 2 * (count - 1) steps has length zero when count is 1, and a remainder by it
    // would divide by zero. One-tone chords must still give index 0.
    for (int shape = 0; shape <= 5; ++shape)
        EXPECT_EQ(toneIndices(shape, 1, 3), (std::vector<int>{0, 0, 0}));
    // In C++ -1 % 3 is -1, so a step before the first has to be wrapped up to 2 to remain a valid
    // index.
    EXPECT_EQ(arpeggioToneIndex(0, -1, 3, 1), 2);
}

TEST(ArpeggioToneIndex, ScatterIsAPermutationFixedBySeed)
{
    for (const int n : {2, 3, 5, 8})
    {
        auto order = toneIndices(5, n, n, 7);
        // Steps n to 2n - 1 must repeat the first pass. The doubled copy has to be built before
        // the sort below, which loses the played order.
        EXPECT_EQ(toneIndices(5, n, 2 * n, 7),
                  [&]
                  {
                      auto twice = order;
                      twice.insert(twice.end(), order.begin(), order.end());
                      return twice;
                  }());
        // Once sorted, the order must read 0 to n - 1, which rules out a tone skipped or played
        // twice within a pass.
        std::sort(order.begin(), order.end());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }

    bool reordered = false;
    // Two seeds may share an order, so one differing seed among 2 to 11 is enough and ends the
    // loop.
    for (int seed = 2; seed < 12 && !reordered; ++seed)
        reordered = toneIndices(5, 5, 5, seed) != toneIndices(5, 5, 5, 1);
    EXPECT_TRUE(reordered);
}

TEST(PerformArpeggio, RollingEighthsOverOneChord)
{
    auto p = barChords({cMajor});
    ASSERT_TRUE(arpeggiate(p, presetArpeggio("rolling-8ths")).wasOk());

    EXPECT_EQ(pitchesOf(p), (std::vector<int>{48, 52, 55, 48, 52, 55, 48, 52}));
    ASSERT_EQ(p.notes.size(), 8u);
    for (std::size_t i = 0; i < p.notes.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(p.notes[i].startBeat, 0.5 * static_cast<double>(i));
        EXPECT_NEAR(p.notes[i].durationBeats, 0.34, 1e-12);
        EXPECT_EQ(p.notes[i].velocity, i == 0 ? 127 : 100);
        EXPECT_EQ(p.notes[i].id, "perform-" + juce::String(static_cast<int>(i)));
    }
}

TEST(PerformArpeggio, ScatterRepeatsItsOrderOnEveryChordOfThatSize)
{
    auto s = eighths(5);
    s.rhythm = parseRhythm(3, "Xxxxxx..");
    s.seed = 99;
    auto p = barChords({cMajor, fMajor});
    ASSERT_TRUE(arpeggiate(p, s).wasOk());

    const auto pitches = pitchesOf(p);
    ASSERT_EQ(pitches.size(), 12u);
    // Six hits are two passes over three tones. Comparing positions within the chord instead of
    // pitches lets note i over C be matched with note i + 6 over F.
    for (std::size_t i = 0; i < 6; ++i)
    {
        const auto onC = std::find(cMajor.begin(), cMajor.end(), pitches[i]) - cMajor.begin();
        const auto onF = std::find(fMajor.begin(), fMajor.end(), pitches[i + 6]) - fMajor.begin();
        EXPECT_EQ(onC, onF) << i;
    }
}

TEST(PerformArpeggio, DownStartsOnTheHighestToneAtEveryChange)
{
    auto p = barChords({{48, 52, 55, 59}, {53, 57, 60, 64}});
    auto s = eighths(1);
    // Three hits over four tones leave the first run one short of 48. Bar 2 still opens on 64, so
    // the step count restarts at the change of chord.
    s.rhythm = parseRhythm(3, "Xxx.....");
    ASSERT_TRUE(arpeggiate(p, s).wasOk());
    EXPECT_EQ(pitchesOf(p), (std::vector<int>{59, 55, 52, 64, 60, 57}));
}

TEST(PerformArpeggio, TwoOctavesCopyEveryToneUpButNotPast127)
{
    auto p = barChords({{48, 52, 55}});
    auto s = eighths(0);
    s.octaves = 2;
    s.rhythm = parseRhythm(3, "xxxxxx..");
    ASSERT_TRUE(arpeggiate(p, s).wasOk());
    EXPECT_EQ(pitchesOf(p), (std::vector<int>{48, 52, 55, 60, 64, 67}));

    // The octave copies would be 124 and 132. The second is above the MIDI limit of 127 and is
    // dropped, leaving a cycle of three tones.
    auto high = barChords({{112, 120}});
    s.rhythm = parseRhythm(3, "xxx.....");
    ASSERT_TRUE(arpeggiate(high, s).wasOk());
    EXPECT_EQ(pitchesOf(high), (std::vector<int>{112, 120, 124}));
}

TEST(PerformArpeggio, HoldUnderSustainsTheBassWhileItsNoteSounds)
{
    auto s = eighths(0);
    s.bassNote = 1;
    s.rhythm = parseRhythm(2, "xxxx");

    // The bass leaves the cycle: 48 sounds once for four beats while the quarter hits alternate 52
    // and 55 above it.
    auto whole = barChords({cMajor});
    ASSERT_TRUE(arpeggiate(whole, s).wasOk());
    EXPECT_EQ(pitchesOf(whole), (std::vector<int>{48, 52, 55, 52, 55}));
    EXPECT_DOUBLE_EQ(whole.notes[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ(whole.notes[0].durationBeats, 4.0);

    // A bass written two beats long is held two beats and not struck again.
    auto shortBass = chordPattern({{{48}, 0.0, 2.0}, {{52, 55}, 0.0, 4.0}});
    ASSERT_TRUE(arpeggiate(shortBass, s).wasOk());
    EXPECT_EQ(pitchesOf(shortBass), (std::vector<int>{48, 52, 55, 52, 55}));
    EXPECT_DOUBLE_EQ(shortBass.notes[0].durationBeats, 2.0);
}

TEST(PerformArpeggio, LengthShapesTheGateUpToTheNextHitOfTheChord)
{
    auto s = eighths(0);
    s.rhythm = parseRhythm(2, "x.x.");
    // Hits fall on beats 0 and 2 of each bar. At full length the first reaches the second, 2 beats
    // on, and the second reaches the end of its chord, also 2 beats.
    for (const auto& [length, expected] : std::vector<std::pair<double, double>>{{0.0, 0.4}, {1.0, 2.0}})
    {
        s.length = length;
        auto p = barChords({cMajor, fMajor});
        ASSERT_TRUE(arpeggiate(p, s).wasOk());
        ASSERT_EQ(p.notes.size(), 4u);
        for (const auto& note : p.notes)
            EXPECT_NEAR(note.durationBeats, expected, 1e-12) << length;
    }

    // Never past the chord's release or the end of its chord note.
    s.length = 1.0;
    auto cut = chordPattern({{{48, 52}, 0.0, 4.0}, {{55}, 0.0, 1.0}, {{53, 57}, 4.0, 4.0}});
    s.rhythm = parseRhythm(0, "x");
    // Starting from the top picks 55, whose written note ends after one beat, so the full-length
    // gate is cut to 1.0 although 48 and 52 last four.
    s.shape = 1;
    ASSERT_TRUE(arpeggiate(cut, s).wasOk());
    EXPECT_EQ(writtenPitch(cut.notes[0]), 55);
    EXPECT_DOUBLE_EQ(cut.notes[0].durationBeats, 1.0);
}

TEST(PerformArpeggio, StopOnLastChordRollsEachToneOnceToTheEnd)
{
    auto s = eighths(0);
    s.ending = 2;
    s.rhythm = parseRhythm(3, "xxxxxxxx");
    auto p = barChords({cMajor, {53, 57, 60, 64}});
    ASSERT_TRUE(arpeggiate(p, s).wasOk());

    // These pointers refer into p.notes, so p must not be rendered again while they are in use.
    std::vector<const NoteEvent*> lastBar;
    for (const auto& note : p.notes)
        if (note.startBeat >= 4.0)
            lastBar.push_back(&note);
    ASSERT_EQ(lastBar.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(writtenPitch(*lastBar[i]), std::vector<int>({53, 57, 60, 64})[i]);
        // The tones enter one by one but end together: hits at 4.0, 4.5, 5.0 and 5.5 last 4, 3.5,
        // 3 and 2.5 beats.
        EXPECT_DOUBLE_EQ(lastBar[i]->startBeat + lastBar[i]->durationBeats, 8.0);
    }

    // A rest of more than one step ends the roll.
    s.rhythm = parseRhythm(3, "xx..xxxx");
    auto gap = barChords({cMajor, {53, 57, 60, 64}});
    ASSERT_TRUE(arpeggiate(gap, s).wasOk());
    int rolled = 0;
    for (const auto& note : gap.notes)
        rolled += note.startBeat >= 4.0 ? 1 : 0;
    EXPECT_EQ(rolled, 2);
}

TEST(PerformArpeggio, NearestNoteStartsBesideThePreviousChordsLastNote)
{
    auto s = eighths(0);
    s.rhythm = parseRhythm(3, "xxxxx...");
    s.startNearest = true;
    auto p = barChords({cMajor, fMajor});
    ASSERT_TRUE(arpeggiate(p, s).wasOk());
    // C ends on 52 (48 52 55 48 52); F's nearest tone to 52 is 53.
    EXPECT_EQ(pitchesOf(p), (std::vector<int>{48, 52, 55, 48, 52, 53, 57, 60, 53, 57}));

    s.startNearest = false;
    // The same chord written again is not a change: the hit on beat 2 goes on to 52 instead of
    // restarting on 48.
    auto repeated = chordPattern({{cMajor, 0.0, 2.0}, {cMajor, 2.0, 2.0}});
    s.rhythm = parseRhythm(3, "xxxxxxxx");
    ASSERT_TRUE(arpeggiate(repeated, s).wasOk());
    EXPECT_EQ(pitchesOf(repeated), (std::vector<int>{48, 52, 55, 48, 52, 55, 48, 52}));
}

TEST(PerformArpeggio, LeavingOutTheBassOfOneNoteChordsPlaysNothing)
{
    auto p = barChords({{48}, {53}});
    const auto before = p;
    auto s = eighths(0);
    // Here the bass is left out of the cycle, and a one-note chord then has no tone left to play.
    s.bassNote = 2;
    const auto result = arpeggiate(p, s);
    EXPECT_EQ(result.getErrorMessage(), "This rhythm plays no notes over these chords.");
    EXPECT_TRUE(samePerformance(p, before));
}

TEST(PerformArpeggio, SettingsFaultsLeaveThePatternAlone)
{
    auto p = barChords({cMajor});
    const auto before = p;
    auto s = eighths(0);
    s.length = 2.0;
    EXPECT_EQ(arpeggiate(p, s).getErrorMessage(), "Length must be between short and held");
    EXPECT_TRUE(samePerformance(p, before));
}

TEST(PerformArpeggio, ARangeHoldsEveryToneInside)
{
    auto s = eighths(4);
    // Two octaves up from 60 span 60 to 83, so 84 is the first pitch outside.
    s.lowestNote = 60;
    s.octaves = 2;
    auto p = barChords({cMajor, fMajor, gMajor, aMinor});
    ASSERT_TRUE(arpeggiate(p, s).wasOk());
    for (const auto& note : p.notes)
    {
        EXPECT_GE(writtenPitch(note), 60);
        EXPECT_LT(writtenPitch(note), 84);
    }
    // Pedal with a Range pedals on the chord's bass class.
    EXPECT_EQ(writtenPitch(p.notes[0]) % 12, 0);
    EXPECT_EQ(writtenPitch(p.notes[2]) % 12, 0);
}

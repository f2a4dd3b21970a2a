#pragma once

#include "generators/ChordSkeleton.h"
#include "generators/MelodyComposer.h"
#include "generators/MelodyGenerator.h"
#include "generators/MelodyPitches.h"
#include "generators/MelodyPlan.h"
#include "generators/MelodyStreams.h"
#include "support/SongBuilders.h"

#include <algorithm>
#include <memory>
#include <vector>

// Chord sources and composer states for the melody tests. The composer setup
// comes from the generator core, so the stages can be examined between runs.

namespace MelodyFixtures
{
using namespace Dunvane;

// Settings with the given Style, Mood, Length and Space; the rest as made.
inline MelodySettings settingsOf(int style, int mood, int length, int space = spaceSung)
{
    MelodySettings s;
    s.style = style;
    s.mood = mood;
    s.length = length;
    s.space = space;
    return s;
}

struct ChordSpec
{
    std::vector<int> pitches;
    double start = 0.0;
    double duration = 4.0;
};

inline Dunvane::Performance chordSource(const std::vector<ChordSpec>& chords, double length)
{
    std::vector<Dunvane::NoteEvent> notes;
    for (const auto& chord : chords)
        for (const int pitch : chord.pitches)
            notes.push_back(Dunvane::test::aNote("c" + juce::String(static_cast<int>(notes.size())))
                                .at(chord.start)
                                .lasting(chord.duration)
                                .fixed(pitch));
    return Dunvane::test::aPattern("Chords").category("Chords").length(length).notes(notes);
}

// C, Am, F, G over the given bars, chordsPerBar chords to a bar.
inline Dunvane::Performance popProgression(int bars, int chordsPerBar = 1)
{
    const std::vector<std::vector<int>> cycle{{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const double each = 4.0 / chordsPerBar;
    std::vector<ChordSpec> chords;
    for (int i = 0; i < bars * chordsPerBar; ++i)
        chords.push_back({cycle[static_cast<std::size_t>(i % 4)], i * each, each});
    return chordSource(chords, bars * 4.0);
}

// C, Am, F, G, one chord per bar, played twice (8 bars).
inline Dunvane::Performance popProgression() { return popProgression(8); }

// A composer built by hand: one chord per bar (or per barsEach bars) in C
// major, one phrase and one unit.
struct HandComposer
{
    explicit HandComposer(const MelodySettings& s) : profile(melodyProfile(s)), composer(profile, s) {}

    void overChords(std::vector<std::vector<int>> chords, int barsEach = 1)
    {
        composer.key = melodyScaleContext({});
        int tick = 0;
        for (const auto& pitches : chords)
        {
            SkeletonChord chord;
            chord.start = tick / 48.0;
            chord.end = (tick + 192 * barsEach) / 48.0;
            chord.pitches = pitches;
            chord.root = pitches.front() % 12;
            const auto has = [&pitches, &chord](int interval) {
                return std::any_of(pitches.begin(), pitches.end(),
                                   [&](int p) { return (p - chord.root + 120) % 12 == interval; });
            };
            chord.hasThird = has(4) || has(3);
            chord.third = has(4) ? 4 : has(3) ? 3 : 0;
            chord.hasFifth = has(7);
            chord.fifth = has(7) ? 7 : 0;
            chord.hasSeventh = has(10) || has(11);
            chord.seventh = has(10) ? 10 : has(11) ? 11 : 0;
            composer.chords.push_back(melodyChord(chord, composer.key, profile.colourMode));
            tick += 192 * barsEach;
        }
        composer.lengthTicks = tick;
        composer.coverage = {{-3, tick}};
        composer.barCount = tick / 192;
    }

    // One phrase holding one unit over the whole length, playing the given rhythm.
    void oneUnit(std::vector<MelodyOnset> rhythm)
    {
        composer.phrases = {{0, composer.lengthTicks, composer.barCount, true, true, false}};
        MelodyUnit unit;
        unit.end = composer.lengthTicks;
        unit.kind = unitNew;
        unit.closesPhrase = unit.cadence = unit.closesMelody = unit.opener = unit.firstStatement = true;
        composer.units = {unit};
        composer.unitHalfBars = 2 * composer.barCount;
        composer.rhythms[0] = std::move(rhythm);
    }

    Dunvane::MelodyProfile profile;
    Dunvane::MelodyComposer composer;
};

// A profile and composer prepared over a chord source by the generator core.
using Prepared = Dunvane::MelodyRun;

inline Prepared prepare(const Dunvane::MelodySettings& settings, const Dunvane::Performance& chords,
                        const Dunvane::ScaleSpec& scale = {})
{
    Prepared result;
    (void) Dunvane::prepareMelodyRun(chords, settings, scale, result);
    return result;
}

// The generator's stages up to the pitches. False when the pitch choice fails.
inline bool runStages(Prepared& prepared) { return Dunvane::runMelodyStages(prepared); }
} // namespace MelodyFixtures

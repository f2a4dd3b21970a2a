#pragma once

#include "generators/ChordSkeleton.h"
#include "generators/MelodyComposer.h"
#include "generators/MelodyStreams.h"

#include <algorithm>
#include <memory>
#include <vector>

// Chord sources and composer states for the melody tests. The composer setup
// is a small stand-in for the generator core: it prepares the same data the
// core prepares before its stages run.

namespace MelodyFixtures
{
using namespace Dunvane;

inline Dunvane::NoteEvent chordNote(int pitch, double start, double duration)
{
    Dunvane::NoteEvent note;
    note.id = "c" + juce::String(pitch) + "@" + juce::String(start);
    note.startBeat = start;
    note.durationBeats = duration;
    note.target.basis = Dunvane::TargetBasis::fixed;
    note.target.fixedMidiNote = pitch;
    return note;
}

struct ChordSpec
{
    std::vector<int> pitches;
    double start = 0.0;
    double duration = 4.0;
};

inline Dunvane::Performance chordSource(const std::vector<ChordSpec>& chords, double length)
{
    Dunvane::Performance p;
    p.name = "Chords";
    p.category = "Chords";
    p.lengthBeats = length;
    int n = 0;
    for (const auto& chord : chords)
        for (const int pitch : chord.pitches)
        {
            auto note = chordNote(pitch, chord.start, chord.duration);
            note.id = "c" + juce::String(n++);
            p.notes.push_back(note);
        }
    return p;
}

// C, Am, F, G, one chord per bar, played twice (8 bars).
inline Dunvane::Performance popProgression()
{
    const std::vector<std::vector<int>> bar { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    std::vector<ChordSpec> chords;
    for (int i = 0; i < 8; ++i)
        chords.push_back({ bar[static_cast<std::size_t>(i % 4)], i * 4.0, 4.0 });
    return chordSource(chords, 32.0);
}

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
        composer.coverage = { { -3, tick } };
        composer.barCount = tick / 192;
    }

    // One phrase holding one unit over the whole length, playing the given rhythm.
    void oneUnit(std::vector<MelodyOnset> rhythm)
    {
        composer.phrases = { { 0, composer.lengthTicks, composer.barCount, true, true, false } };
        MelodyUnit unit;
        unit.end = composer.lengthTicks;
        unit.kind = unitNew;
        unit.closesPhrase = unit.cadence = unit.closesMelody = unit.opener = unit.firstStatement = true;
        composer.units = { unit };
        composer.unitHalfBars = 2 * composer.barCount;
        composer.rhythms[0] = std::move(rhythm);
    }

    Dunvane::MelodyProfile profile;
    Dunvane::MelodyComposer composer;
};

// A profile and composer prepared over a chord source, as the core prepares them.
struct Prepared
{
    Dunvane::MelodySettings settings;
    std::unique_ptr<Dunvane::MelodyProfile> profile; // the composer holds a reference to it
    std::unique_ptr<Dunvane::MelodyComposer> composer;
};

inline Prepared prepare(const Dunvane::MelodySettings& settings, const Dunvane::Performance& chords,
                        const Dunvane::ScaleSpec& scale = {})
{
    using namespace Dunvane;
    Prepared result;
    result.settings = settings;
    result.profile = std::make_unique<MelodyProfile>(melodyProfile(settings));

    // Melody shape and its peak window.
    auto& profile = *result.profile;
    std::array<std::int32_t, 4> shapeWeights { 30, 30, 25, 15 };
    if (settings.length != lengthPhrase)
        shapeWeights = { 40, 25, 20, 15 };
    if (settings.style == styleBallad || settings.style == styleCinematic)
        shapeWeights = { 45, 15, 25, 15 };
    profile.shape = weightedPick(shapeWeights, melodyHash(settings.seed, 0, MelodyTags::SHAP), 0);
    if (profile.shape == 1)
        std::tie(profile.peakWindowStart, profile.peakWindowEnd, profile.peakTarget) = std::tuple { 200, 450, 300 };
    else if (profile.shape >= 2)
        std::tie(profile.peakWindowStart, profile.peakWindowEnd, profile.peakTarget) = std::tuple { 80, 300, 150 };

    ChordSkeleton skeleton;
    if (buildChordSkeleton(chords, skeleton).failed())
        return result;

    result.composer = std::make_unique<MelodyComposer>(profile, settings);
    auto& c = *result.composer;
    c.key = melodyScaleContext(scale);
    for (const auto& chord : skeleton.chords)
        c.chords.push_back(melodyChord(chord, c.key, profile.colourMode));
    for (const auto& [s, e] : skeleton.coverage)
    {
        const int a = beatsToMelodyTicks(s) - 3;
        const int b = beatsToMelodyTicks(e);
        if (!c.coverage.empty() && a - c.coverage.back().end < 24)
            c.coverage.back().end = std::max(c.coverage.back().end, b);
        else
            c.coverage.push_back({ a, b });
    }
    c.lengthTicks = std::min(beatsToMelodyTicks(chords.lengthBeats), beatsToMelodyTicks(skeleton.lengthBeats));
    c.firstBar = std::max(0, c.coverage.front().start) / melodyTicksPerBar;
    c.barCount = (c.lengthTicks + melodyTicksPerBar - 1) / melodyTicksPerBar - c.firstBar;
    for (auto& chord : c.chords)
        chord.end = std::min(chord.end, c.lengthTicks);
    c.seam = (melodyHash(settings.seed, 0, MelodyTags::SEAM) & 1u) != 0;

    const auto window = melodyRegister(profile, settings);
    c.low = window.low;
    c.high = window.high;
    c.centre = window.centre;
    c.spanOctaves = window.spanOctaves;
    c.contourScale = window.contourScale;
    return result;
}

} // namespace MelodyFixtures

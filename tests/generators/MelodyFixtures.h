#pragma once

#include "generators/ChordSkeleton.h"
#include "generators/MelodyComposer.h"
#include "generators/MelodyPitches.h"
#include "generators/MelodyPlan.h"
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
    const std::vector<std::vector<int>> bar{{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    std::vector<ChordSpec> chords;
    for (int i = 0; i < 8; ++i)
        chords.push_back({bar[static_cast<std::size_t>(i % 4)], i * 4.0, 4.0});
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
    std::array<std::int32_t, 4> shapeWeights{30, 30, 25, 15};
    if (settings.length != lengthPhrase)
        shapeWeights = {40, 25, 20, 15};
    if (settings.style == styleBallad || settings.style == styleCinematic)
        shapeWeights = {45, 15, 25, 15};
    profile.shape = weightedPick(shapeWeights, melodyHash(settings.seed, 0, MelodyTags::SHAP), 0);
    if (profile.shape == 1)
        std::tie(profile.peakWindowStart, profile.peakWindowEnd, profile.peakTarget) = std::tuple{200, 450, 300};
    else if (profile.shape >= 2)
        std::tie(profile.peakWindowStart, profile.peakWindowEnd, profile.peakTarget) = std::tuple{80, 300, 150};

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
            c.coverage.push_back({a, b});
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

// The stages up to the pitches, in the order the generator runs them. False
// when the pitch choice fails.
inline bool runStages(Prepared& prepared)
{
    using namespace Dunvane;
    auto& profile = *prepared.profile;
    auto& c = *prepared.composer;
    const auto& settings = prepared.settings;

    // Density by the number of bars.
    const int cap = profile.splitGrid == 12 ? 24 : 16;
    if (c.barCount <= 2)
    {
        profile.varyRhythm = true;
        profile.varyNoise = profile.space == spaceAiry ? 40 : std::max(profile.varyNoise, 24);
        if (profile.space == spaceAiry)
            profile.varyFigureNoise = std::max(profile.varyFigureNoise, 20);
        static constexpr int floors[6] = {6, 4, 5, 6, 8, 4};
        int n = floors[std::clamp(settings.style, 0, 5)];
        if (settings.length == lengthLongLine)
            n = std::max(3, (2 * n) / 3);
        const int v =
            static_cast<int>(melodyHash(settings.seed, static_cast<std::uint32_t>(c.barCount), MelodyTags::IDNS) % 7u)
            - 2 + std::max(profile.density, n);
        profile.density = v > profile.densityMax + 1 ? profile.densityMax + 1 : std::max({v, n - 1, 2});
        profile.noise = std::max(profile.noise, 16);
    }
    else
    {
        const int b = settings.length == lengthLongLine
                          ? 0
                          : static_cast<int>(
                              melodyHash(settings.seed, static_cast<std::uint32_t>(c.barCount), MelodyTags::IDNS) & 1u);
        profile.density = std::min(cap, std::max(1, profile.density + b));
        profile.noise = std::max(profile.noise, settings.length == lengthLongLine ? 12 : 6);
    }

    applyMelodyPlan(c, planMelodyPhrases(profile, settings.seed, c.firstBar, c.barCount));
    for (int role = 0; role < 3; ++role)
        c.rhythms[role] = roleRhythm(profile, settings.seed, role, c.unitHalfBars);

    // Units "Vary it" may change.
    bool any = false;
    for (auto& unit : c.units)
    {
        unit.variable = unit.occurrence >= 1 && !unit.opener && !unit.firstStatement;
        any = any || unit.variable;
    }
    if (!any)
        for (auto& unit : c.units)
            unit.variable = !unit.opener || c.units.size() == 1;
    if (c.barCount <= 2)
        for (auto& unit : c.units)
            unit.variable = true;

    // Register.
    if (profile.space == spaceAiry && c.spanOctaves == 1)
    {
        const int middle = (c.low + c.high) / 2;
        c.low = std::max(c.low, middle - 6);
        c.high = std::min(c.high, middle + 6);
    }
    else if (c.spanOctaves > 1)
    {
        if (profile.contourAmplitude == 0)
            profile.contourAmplitude = 3;
        profile.maxLeap = std::min(profile.maxLeap + 2 * (c.spanOctaves - 1), 12);
        profile.leapCost = profile.leapCost * 100 / (25 * c.spanOctaves + 75);
        profile.contourWeight += 2 * (c.spanOctaves - 1);
    }

    // Gesture.
    {
        std::int64_t total = 0;
        for (const int w : profile.gestureWeight)
            total += std::max(0, w);
        c.gesture = 4;
        if (total >= 1)
        {
            auto r = static_cast<std::int64_t>(melodyHash(settings.seed, 0, MelodyTags::GEST)
                                               % static_cast<std::uint32_t>(total));
            for (int i = 0; i < 7; ++i)
            {
                r -= std::max(0, profile.gestureWeight[static_cast<std::size_t>(i)]);
                if (r < 0)
                {
                    c.gesture = i;
                    break;
                }
            }
        }
        const auto sizes = static_cast<std::uint32_t>(profile.gestureSizeMax - profile.gestureSizeMin + 1);
        c.gestureSize =
            2 * (profile.gestureSizeMin + static_cast<int>(melodyHash(settings.seed, 0, MelodyTags::GAMP) % sizes));
    }

    placeMelodySlots(c, 0);
    placePeak(c);

    // Contour range.
    const auto rangeOver = [&c](bool melodicOnly)
    {
        c.contourMin = 1000;
        c.contourMax = -1000;
        bool found = false;
        for (const auto& slot : c.slots)
        {
            const auto& unit = c.units[static_cast<std::size_t>(slot.unit)];
            if (melodicOnly
                && !(unit.kind == unitNew || unit.kind == unitDevelopment
                     || (unit.kind == unitAnswer && slot.offset >= c.unitHalfBars * 48)))
                continue;
            const int value = melodyContour(c, slot);
            c.contourMin = std::min(c.contourMin, value);
            c.contourMax = std::max(c.contourMax, value);
            found = true;
        }
        return found;
    };
    bool found = c.spanOctaves == 1 && rangeOver(true);
    if (!found || c.contourMax <= c.contourMin)
        found = rangeOver(false);
    if (!found)
        c.contourMin = c.contourMax = c.centre;

    unitRegisterTargets(c);
    if (!chooseMelodyPitches(c, 0))
        return false;
    if (settings.variation != 1)
        varyMelody(c);
    return true;
}
} // namespace MelodyFixtures

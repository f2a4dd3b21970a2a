#pragma once

#include "generators/ChordSkeleton.h"
#include "generators/MelodySettings.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// The parameters every stage of the melody generator reads, built from Style,
// Mood, Length and Space; the key context and chord records the pitch choice
// works with; the Range the melody dialog shows and the pitch window the
// generator writes into. All pure functions, on the message thread.
//
// Inside the generator times are integer ticks: 48 to a beat, 192 to a bar.

namespace Dunvane
{
constexpr int melodyTicksPerBeat = 48;
constexpr int melodyTicksPerBar = 192;
constexpr int melodyTicksPerHalfBar = 96;

// Beats as ticks, rounded to the nearest tick.
int beatsToMelodyTicks(double beats) noexcept;

struct MelodyProfile
{
    std::array<std::int32_t, 21> cellWeight{};
    std::int32_t fallbackCell = 4;
    std::int32_t grid = 24;
    std::int32_t splitGrid = 24;
    std::int32_t densityMid = 8;
    std::int32_t density = 8;
    std::int32_t syncopationMid = 1;
    std::int32_t syncopation = 1;
    std::int32_t articulation = 700;
    std::int32_t densityMax = 9;
    bool openWithRest = false;
    std::int32_t phraseEndRest = 24;
    std::int32_t registerWidth = 12;
    std::int32_t registerCentre = 72;
    std::int32_t colourMode = 0;
    std::int32_t ornamentLevel = 0;
    std::int32_t maxLeap = 9;
    std::int32_t leapCost = 100;
    std::int32_t repeatCost = 5;
    std::int32_t directionBonus = 0;
    std::int32_t upwardLeapBonus = 0;
    bool literalEchoes = true;
    std::array<std::int32_t, 3> chordChangeCost{-4, -4, -3};
    std::int32_t longNote = 48;
    std::int32_t contourWeight = 2;
    std::int32_t echoWeight = 10;
    std::int32_t noise = 6;
    std::int32_t varyFigureNoise = 10;
    std::int32_t ending = 0;
    bool peakEnabled = true;
    std::int32_t peakWindowStart = 500;
    std::int32_t peakWindowEnd = 800;
    std::int32_t peakTarget = 650;
    std::int32_t contourAmplitude = 3;
    std::int32_t answerRaise = 0;
    std::array<std::int32_t, 7> gestureWeight{};
    std::int32_t gestureSizeMin = 1;
    std::int32_t gestureSizeMax = 4;
    std::int32_t registerShift = 0;
    std::int32_t contourSlope = 0;
    std::int32_t moodValueA = 0;
    std::int32_t moodValueB = 0;
    std::int32_t moodValueC = 0;
    std::int32_t velocityOffset = 0;
    std::int32_t accent = 0;
    std::int32_t landingMode = 0;
    bool landOnFifth = false;
    std::array<std::int32_t, 16> tensionPreference{};
    std::array<bool, 16> tensionAllowed{};
    std::int32_t phraseStart = 0; // 0 plain, 1 first note delayed, 2 pulled to the phrase start
    bool varyRhythm = true;
    std::int32_t varyNoise = 4;
    std::array<std::int32_t, 6> formWeight{};
    std::int32_t defaultForm = 3;
    std::array<std::int32_t, 8> figureCost{};
    bool risingRiffLine = false;
    std::int32_t shape = 0;
    std::int32_t mood = 0;
    std::int32_t style = 0;
    std::int32_t length = 1;
    std::int32_t space = 0; // the setting, or Sung for Riff
};

// The profile of one set of choices. A Mood or Style outside 0..5 reads the
// first row of its table.
MelodyProfile melodyProfile(const MelodySettings& settings);

struct MelodyScaleContext
{
    int root = 0;
    std::array<bool, 12> inScale{};
    std::array<bool, 12> stable{}; // a scale tone not a semitone from an anchor, or an anchor
    std::array<bool, 12> anchor{}; // root, third and fifth of the key
};

MelodyScaleContext melodyScaleContext(const ScaleSpec& scale);

struct MelodyChord
{
    int start = 0; // ticks
    int end = 0;
    int root = 0;
    std::array<bool, 12> chordTone{};
    std::array<bool, 12> usable{};
    std::array<bool, 12> aboveChordTone{};
    std::array<bool, 12> notAboveChordTone{};
    std::array<int, 12> interval{};
    bool dominantSeventh = false;
    int top = 60;
};

MelodyChord melodyChord(const SkeletonChord& chord, const MelodyScaleContext& key, int colourMode);

// 4 on the bar line, 3 on the half-bar, 2 on the other beats, 1 on the other
// eighths, 0 elsewhere.
int metricWeight(int tick) noexcept;

// Lengthens the last notes so that no more than tail beats stay silent at the
// end of a Section of length beats.
void extendMelodyTail(std::vector<NoteEvent>& notes, double length, double tail);

struct MelodyPitchRange
{
    int low = 0;
    int high = 0;
    int centre = 0;
    bool operator==(const MelodyPitchRange&) const = default;
};

struct MelodyRegister
{
    int low = 0;
    int high = 0;
    int centre = 0;
    int spanOctaves = 1;
    int registerOctave = 0;
    int contourScale = 1000;
    bool operator==(const MelodyRegister&) const = default;
};

int automaticMelodyOctave(const MelodySettings& settings);
// The Range the dialog shows: start octave and span.
std::pair<int, int> melodyRange(const MelodySettings& settings);
MelodySettings withMelodyRange(MelodySettings settings, std::pair<int, int> range);
MelodyPitchRange naturalMelodyRange(const MelodyProfile& profile);
MelodyRegister melodyRegister(const MelodyProfile& profile, const MelodySettings& settings);
} // namespace Dunvane

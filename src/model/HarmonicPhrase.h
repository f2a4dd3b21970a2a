#pragma once

#include "model/Harmony.h"

#include <utility>
#include <vector>

// Reads timed pitches as a gap-free list of harmony spans: wherever the set
// of sounding pitches changes a span begins, and each span carries the chord
// its pitches spell, recognised against the chord-quality table. Nothing here
// keeps state; the quality table is only read, so any thread may call in.

namespace Dunvane
{
using FunctionPairs = std::vector<std::pair<int, int>>; // {function 1..7, interval 0..11}

// At most this many notes and this many overrides go into one analysis.
inline constexpr int maxHarmonicPhraseEvents = 32768;

// The analysis refuses to produce more spans than this.
inline constexpr int maxHarmonySpans = 65537;

// Replaces spans with the harmony of the notes over [0, lengthBeats] on
// success. On failure spans keep their contents and the Result says why.
juce::Result analyseHarmonicPhrase(juce::Result& result, const std::vector<HarmonicPhraseNote>& notes,
                                   double lengthBeats, std::vector<HarmonySpan>& spans,
                                   const std::vector<HarmonyOverride>& overrides, const HarmonicPhraseOptions& options);

// The chord of distinct MIDI pitches given in ascending order; a rest for none.
Harmony harmonyFromPitches(const std::vector<int>& pitches);

// The equality of neighbouring spans: same rest state, root, intervals and
// function pairs, and the same effective bass (the bass pitch class when it
// was imposed or options.bassMode is 1, else the root).
bool sameHarmony(const Harmony& a, const Harmony& b, const HarmonicPhraseOptions& options);

// The pairs of the table quality with exactly these intervals, else defaultFunctionPairs.
FunctionPairs functionPairsFor(const std::vector<int>& intervals);

// Each interval, in order, with its functionalTone.
FunctionPairs defaultFunctionPairs(const std::vector<int>& intervals);

// 1 to 12 pitch classes 0..11 in strictly ascending order.
bool isPitchClassList(const std::vector<int>& values);
} // namespace Dunvane

#pragma once

#include "generators/PerformanceSettings.h"
#include "model/SongRecords.h"

// The three renderers of the performance generator: each plays the chords
// written in a Pattern (fixed-pitch notes) to its mode's rhythm and replaces
// the Pattern's notes with "perform-" notes. They run on the message thread,
// keep nothing between calls and leave the Pattern unchanged on failure. The
// same chords, settings and seed always give the same notes and ids.

namespace Dunvane
{
// An arpeggio: one chord tone per hit in the order of the settings' shape.
void performArpeggio(juce::Result& out, Performance& performance, const ArpeggioSettings& settings);

// The index, in a pool of count tones sorted low to high, of the tone that
// step number step plays in a shape (0 Up, 1 Down, 2 Up & down, 3 Converge,
// 4 Pedal, 5 Scatter shuffled by seed; any other shape gives 0).
int arpeggioToneIndex(int shape, int step, int count, int seed) noexcept;

// Rhythmic stabs of the whole chord, voiced, pushed, strummed.
void performChop(juce::Result& out, Performance& performance, const ChopSettings& settings);

// A bass line under the chords.
juce::Result performBassLine(Performance& pattern, const BassLineSettings& settings);

// Whether another seed can change a bass line over a Section of the given
// length; the dialog enables "Another take" with it.
bool bassLineHasTakeVariation(const BassLineSettings& settings, double sectionLengthBeats);
} // namespace Dunvane

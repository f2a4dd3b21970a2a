#pragma once

#include "generators/PerformanceContext.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// A Section's written chords as the melody generator reads them: the chords
// with their pitches and functions, and the stretches of time in which any
// chord note sounds. The chords are read through the same chord timeline as
// the performance modes, so rolled chords, melody notes over held chords and
// cut held notes are treated exactly as there.

namespace Dunvane
{
struct SkeletonChord
{
    double start = 0.0;       // beats
    double end = 0.0;         // the next chord's start, or the skeleton's length for the last
    std::vector<int> pitches; // sounding pitches, ascending, each once
    int root = 0;
    int third = 0;
    bool hasThird = false;
    int fifth = 0;
    bool hasFifth = false;
    int seventh = 0;
    bool hasSeventh = false;

    bool operator==(const SkeletonChord&) const = default;
};

struct ChordSkeleton
{
    std::vector<SkeletonChord> chords;
    std::vector<std::pair<double, double>> coverage; // ascending, joined where they overlap or touch
    double lengthBeats = 0.0;
};

// Every interval of every pitch, sorted by start; an interval that starts no
// later than the previous one's end (+1e-9) extends it.
std::vector<std::pair<double, double>> soundingIntervals(const std::map<int, std::vector<Interval>>& pitchSpans);

// Builds the skeleton of a Pattern whose notes are chords at fixed pitches.
// On failure result is left unchanged and the message is returned.
juce::Result buildChordSkeleton(const Performance& chords, ChordSkeleton& result);
} // namespace Dunvane

#pragma once

#include "model/SongRecords.h"

#include <array>
#include <vector>

namespace Dunvane
{
struct ScaleCandidate
{
    int root = 0;           // pitch class of the scale's root
    juce::String scaleName; // catalogue name
    double weight = 0.0;    // share of the analysed note time that lies in the scale, 0..1
};

// Ranks every distinct catalogue scale on every root against the fixed-pitch
// notes of positive length and returns the best maxCount, best first. Empty
// when nothing can be analysed.
std::vector<ScaleCandidate> detectScales(const std::vector<NoteEvent>& notes, int maxCount);

namespace detail
{
// One analysed note: its pitch and when it sounds.
struct SoundingNote
{
    int pitch = 0;
    double start = 0.0;
    double end = 0.0;
};

// Root weights of the harmony over time: the slice time per recognised root,
// and the roots of the first and last sounding slices (-1 when none).
struct SliceRoots
{
    std::array<double, 12> weight{};
    double total = 0.0;
    int first = -1;
    int last = -1;
};

// Slices start at each distinct note start (starts within 1e-6 are one) and
// end at the next start, or at the last note end after the last one.
std::vector<double> sliceBoundaries(const std::vector<SoundingNote>& notes);

// The root weights, found by one sweep over sorted starts and ends.
SliceRoots sliceRoots(const std::vector<SoundingNote>& notes);
} // namespace detail
} // namespace Dunvane

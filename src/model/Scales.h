#pragma once

#include "model/SongRecords.h"

#include <cstdint>
#include <vector>

// The built-in scale catalogue and arithmetic on pitch-class sets.
//
// Pitches are MIDI note numbers; the pitch class of p is p mod 12 taken
// non-negative. A pitch-class set is a mask whose bit k stands for pitch
// class k (C = 0); only the low 12 bits count. The catalogue is built once,
// thread-safely, and is read-only afterwards, so the audio thread may use
// every function here.

namespace Dunvane
{
struct ScaleEntry
{
    juce::String name;
    std::vector<int> intervals; // ascending semitone offsets from the root, first 0
};

using PitchClassMask = std::uint16_t;

// The 20 catalogue scales in their fixed order.
const std::vector<ScaleEntry>& scaleCatalogue();

// Trims the name and maps the long names ("Natural Minor", ...) onto catalogue names.
juce::String canonicalScaleName(const juce::String& name);

// The first catalogue entry whose name matches after trimming and alias mapping,
// or null. Allocates nothing, so the audio thread may look scales up.
const ScaleEntry* findScaleEntry(const juce::String& name) noexcept;

// The intervals of the first catalogue entry with this (canonical) name; empty when unknown.
std::vector<int> scaleIntervals(const juce::String& name);

bool isKnownScale(const juce::String& name);

PitchClassMask scalePitchClassMask(const ScaleSpec& spec);

// Non-negative remainder of x / 12.
constexpr int pitchClassOf(int pitch) noexcept
{
    return ((pitch % 12) + 12) % 12;
}

// The shortest move from one pitch class to another, in -6..+5 semitones; a
// tritone always goes down.
constexpr int pitchClassShift(int fromPitch, int toPitch) noexcept
{
    const auto up = pitchClassOf(toPitch - fromPitch);
    return up >= 6 ? up - 12 : up;
}

constexpr bool maskContains(PitchClassMask mask, int pitch) noexcept
{
    return ((mask >> pitchClassOf(pitch)) & 1u) != 0;
}

constexpr bool isEmptyMask(PitchClassMask mask) noexcept
{
    return (mask & 0x0fffu) == 0;
}

// The pitch in 0..127 nearest to pitch whose class is in the set; the lower on a tie.
int nearestPitchInSet(int pitch, PitchClassMask mask) noexcept;

// Moves steps set pitches up or down from the nearest set pitch, stopping at the MIDI range ends.
int stepInPitchClassSet(int pitch, int steps, PitchClassMask mask) noexcept;

// The signed number of set pitches between two pitches.
int scaleStepDistance(int fromPitch, int toPitch, PitchClassMask mask) noexcept;

// The scale position nearest to a MIDI pitch; {0, 0, 0} for an unknown scale.
ScalePosition scalePositionForPitch(int pitch, const ScaleSpec& spec);

// A position taken in one key, expressed in another so that its pitch there
// (pitchIn) lies on the same degree and has moved by the shortest way between
// the two roots: C to B goes down a semitone and A to C up three, never more
// than six. A position's octave counts from its own key's root, so the plain
// position would jump by up to 11 semitones when the root passes C.
ScalePosition positionMovedToKey(const ScalePosition& position, const ScaleSpec& from, const ScaleSpec& to) noexcept;
} // namespace Dunvane

#pragma once

#include "model/Scales.h"

#include <array>
#include <cstdint>

// The keys a player holds, and the chord they spell.

namespace Dunvane
{
// Which keys are down on which MIDI channel, and the distinct held keys in
// ascending order (at most 16 are listed; further keys are tracked but never
// listed). Only the processor's audio thread changes it; it has no lock and
// never allocates.
struct HeldNotes
{
    static constexpr int maxListed = 16;
    static constexpr int channelCount = 16;
    static constexpr int noteCount = 128;

    std::array<int, maxListed> heldPitches{};
    int heldCount = 0;
    std::array<std::array<std::uint8_t, noteCount>, channelCount> heldOnChannel{};

    // Each returns true when the listed keys changed. Channels are 1..16,
    // notes 0..127; anything else is ignored.
    bool noteOn(int channel, int note) noexcept;
    bool noteOff(int channel, int note) noexcept;
    bool releaseChannel(int channel) noexcept; // all notes off on one channel

    bool isHeldOnAnyChannel(int note) const noexcept;
    bool removeHeldPitch(int note) noexcept;

    // The lowest listed key's pitch class, or 0 when nothing is held.
    int lowestPitchClass() const noexcept;
    PitchClassMask pitchClassMask() const noexcept;
};

// The root pitch class of count >= 1 pitches (or pitch classes), scored
// against triad templates; pitches[0] is the bass.
int chordRootOf(const int* pitches, int count) noexcept;

// A chord name such as "C", "Am7" or "C/E" for a pitch-class set over a bass;
// empty for an empty set. Extensions beyond the seventh are not named.
juce::String chordNameForPitchClasses(PitchClassMask mask, int bassPitchClass);
} // namespace Dunvane

#pragma once

#include "model/ChordSymbols.h"
#include "model/SongRecords.h"

#include <array>

// The harmony adaptive notes resolve against, and the one function that
// turns a note's target into a MIDI pitch.
//
// Everything here except the preview branch of pitchContextForSection runs on
// the audio thread: no lock, no allocation.

namespace Dunvane
{
struct PitchContext
{
    static constexpr int maxTones = 16;

    int rootPitch = 60;
    std::array<int, maxTones> chordTones{};
    int chordToneCount = 0;
    std::array<int, maxTones> scaleTones{}; // ascending
    int scaleToneCount = 0;
    std::array<int, maxTones> inputTones{};
    int inputToneCount = 0;
};

// Writes the scale tones climbing from the root class at or above startPitch:
// 16 tones when fullList, else one octave's worth. Leaves the context as it
// was for an unknown scale.
void fillScaleTones(PitchContext& context, int startPitch, const ScaleSpec& spec, bool fullList) noexcept;

// A bare key and scale: chord, scale and input lists all hold one octave of the scale.
PitchContext pitchContextForScale(const ScaleSpec& spec) noexcept;

// One parsed chord symbol over a key and scale.
PitchContext pitchContextForChord(const ChordSymbol& chord, const ScaleSpec& spec) noexcept;

// Keys held on the MIDI input, ascending, as HeldNotes lists them.
PitchContext pitchContextFromHeldNotes(const int* pitches, int count, const ScaleSpec& spec) noexcept;

// The context playback uses for a Section. allowPreview lets the song's preview
// chord stand in for held keys; it parses text and may allocate, so the audio
// thread passes false.
PitchContext pitchContextForSection(const Project& project, const int* heldPitches, int heldCount, bool allowPreview,
                                    int sectionIndex);

// The MIDI pitch 0..127 of a note, or -1 when the note has no pitch in this context.
int resolvePitch(const NoteTarget& target, int octave, const PitchContext& context) noexcept;

// False only while the song follows held keys and none is held.
bool canSoundNotes(PitchSource pitchSource, int heldCount) noexcept;
} // namespace Dunvane

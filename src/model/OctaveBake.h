#pragma once

#include "model/SongRecords.h"

// Folding a Section's register offsets into its notes, so that the Section
// sounds the same with every Pattern at its written octave.

namespace Dunvane
{
// Moves each Pattern's register offset into the octaves of its notes and
// chords and sets the offset to 0. A written note that would leave the octave
// range -4..4 takes the shift into its MIDI pitch instead; a note that
// follows the harmony cannot, and the whole bake is refused. Refuses a Section
// that already plays at its written octave. Changes nothing unless it succeeds.
juce::Result bakeOctaveIntoSection(Project& project, int sectionIndex);

// Whether some Pattern of the Section shifts its notes by whole octaves.
bool hasRegisterOffset(const Section& section) noexcept;
} // namespace Dunvane

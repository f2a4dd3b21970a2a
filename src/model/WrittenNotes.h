#pragma once

#include "model/PitchContext.h"
#include "model/SongRecords.h"

#include <cstdint>

// Conversions between adaptive and written notes: the whole song fixed to the
// pitches it takes on one reference harmony, and one Section's written pitches
// handed to the held keys. On failure the Project is left exactly as it was.

namespace Dunvane
{
// Resolves every note and progression event of every Section on the reference
// harmony (the chord, or the Section's scale when useScale is set), fixes it at
// that pitch, zeroes the register offsets and switches the song to Written mode.
juce::Result convertProjectToWrittenNotes(Project& project, const juce::String& referenceChord, bool useScale);

// The reference harmony of a Section with the given scale. context is written only on success.
juce::Result referencePitchContext(const ScaleSpec& scale, const juce::String& referenceChord, bool useScale,
                                   PitchContext& context);

// Turns the written notes of one Section into notes that play the n-th held
// key, the lowest distinct pitch playing the lowest key. convertedCount, when
// given, receives the number of distinct pitches on success.
juce::Result convertSectionToHeldKeys(Project& project, int sectionIndex, std::int32_t* convertedCount = nullptr);
} // namespace Dunvane

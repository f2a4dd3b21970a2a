#pragma once

#include "model/SongRecords.h"

// Changes to a Section as a whole, on a copy of the song: every operation
// leaves the project untouched unless it succeeds.

namespace Dunvane
{
// Sets the length of one pass of the Section (its Patterns and their repeats;
// the Section's own repeat count is not included). Lengthening grows the last
// Pattern, or appends an empty one after a repeated last Pattern; shortening
// keeps the Patterns that fit whole, unrolls the one the new end falls in and
// cuts its last repeat. Refuses Sections that follow their progression, and
// durations that would leave notes, chords or pedal holds starting past the end.
juce::Result sectionWithDuration(Project& project, int sectionIndex, double durationBeats);
} // namespace Dunvane

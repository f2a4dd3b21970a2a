#pragma once

#include "model/SongRecords.h"

// Changes to a Section as a whole, on a copy of the song: every operation
// leaves the project untouched unless it succeeds.

namespace Dunvane
{
// A fresh Section: one empty 16-beat Pattern "Pattern 1" on the 1/16 grid,
// no progression, no scale of its own.
Section makeDefaultSection(const juce::String& name);

// Sets the length of one pass of the Section (its Patterns and their repeats;
// the Section's own repeat count is not included). Lengthening grows the last
// Pattern, or appends an empty one after a repeated last Pattern; shortening
// keeps the Patterns that fit whole, unrolls the one the new end falls in and
// cuts its last repeat. Refuses Sections that follow their progression, and
// durations that would leave notes, chords or pedal holds starting past the end.
juce::Result sectionWithDuration(Project& project, int sectionIndex, double durationBeats);

// Whether the Section may play factor times as long (2: twice as slow): its
// whole length, repeats included, must stay within one and 64 bars, and a
// Section whose progression sets its length cannot change. The failure
// carries the reason the user sees.
juce::Result checkSectionStretch(const Section& section, double factor);

// Plays the Section factor times as long: Pattern lengths, note, chord and
// pedal times all scale. Faster playing moves the grid one step finer, so
// that halved sixteenths stay on it; an event that still lands off its grid
// keeps its time as free timing rather than being snapped.
juce::Result stretchSection(Project& project, int sectionIndex, double factor);

// Gives the target Section the source Section's progression: the source's
// one-pass length, its chords (ids prefixed "copied-", placed in the target
// Pattern they start in) and its progression sound. The target's notes stay.
juce::Result copyProgressionInto(Project& project, int targetIndex, int sourceIndex);
} // namespace Dunvane

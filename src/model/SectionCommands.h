#pragma once

#include "model/SongRecords.h"

#include <vector>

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

// The Section list. Each keeps the same Section active that was active
// before, at its new index; refusals change nothing and say why.

// Appends a fresh Section named "Section <its position>" and makes it the
// active one. Refuses a song without Sections and one already at the most.
juce::Result addSection(Project& project);

// Removes a Section. The active one's neighbour after it (or before it, when
// it was the last) takes its place; the only Section gives way to a fresh
// "Section 1".
juce::Result deleteSection(Project& project, int sectionIndex);

// Inserts a copy of the Section right after it and makes the copy active.
// Refuses a song already at the most Sections.
juce::Result duplicateSection(Project& project, int sectionIndex);

// Moves a Section to a gap between Sections (0..count: the gap before the
// first up to the one after the last). Refuses a move that leaves the
// Section where it is. movedTo, when given, receives the Section's new index.
juce::Result moveSection(Project& project, int from, int gap, int* movedTo = nullptr);

// Holds (hold) or releases the Section's Pattern notes with the given ids
// through the Section's loop; other notes stay as they are.
juce::Result setNotesHeld(Project& project, int sectionIndex, const std::vector<juce::String>& noteIds, bool hold);
} // namespace Dunvane

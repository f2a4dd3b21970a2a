#pragma once

#include "model/SongRecords.h"

// Takes an edited flattened Section (see flattenSection) back into the
// Section's Patterns. Patterns in which nothing changed keep their repeat
// counts and event lists; a Pattern changed in one of its repeats is unrolled
// into one copy per repeat, so that the change lands only where it was made.
// The timeline, the note commands and the note tools all commit through here.

namespace Dunvane
{
// Every field compared exactly, scale position included. Unlike
// sameNoteEvents, doubles that the project JSON cannot tell apart still differ.
bool sameNoteEvent(const NoteEvent& a, const NoteEvent& b) noexcept;
bool samePedalEvent(const PedalEvent& a, const PedalEvent& b) noexcept;

// Writes editedFlat back into the Section at sectionIndex. On success the
// project holds the rebuilt Section and has passed validateProject; on
// failure it is untouched. An edit that changes nothing succeeds and leaves
// the project as it was.
juce::Result applySectionEdit(Project& project, int sectionIndex, const Performance& editedFlat);

// The Pattern-level id under which a new event of a flattened Section is
// stored before it is made unique in its Pattern: a copied flattened id
// ("section:...") becomes "edit:" and the signed decimal 64-bit hash of the
// whole id, so that pasted copies never pose as the event they came from.
juce::String storedIdOfNewEvent(const juce::String& flatId);

struct PatternPosition
{
    int patternIndex = -1;    // negative when the beat lies in no Pattern
    double offsetBeats = 0.0; // position inside that Pattern repeat
};

// The Pattern under a beat of one pass of the Section, without wrapping.
PatternPosition patternPositionAt(const Section& section, double beat) noexcept;

// base when no note, progression event or pedal event of the Pattern has it,
// else the first of base + ":1", base + ":2", ... that none has.
juce::String uniqueIdInPattern(const Performance& pattern, const juce::String& base);
} // namespace Dunvane

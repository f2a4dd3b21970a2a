#pragma once

#include "model/SongRecords.h"

#include <span>
#include <vector>

// Reasoning about how a Section lays its Patterns out in time, without
// compiling it: fitting a long Pattern into the free Pattern slots, finding
// the Pattern under a play position, recognising a note held through the
// whole Section and collecting the chords that sound under one Pattern.
//
// A pass of a Section is the sum of repeatCount x lengthBeats over its
// Patterns; the whole Section plays its own repeatCount passes.

namespace Dunvane
{
// The Pattern repeat that sounds at one position of a Section.
struct PatternLocation
{
    int patternIndex = -1;           // -1 when no Pattern applies
    double repeatStartBeat = 0.0;    // start of the sounding Pattern repeat, from the Section start, across passes
    double offsetBeats = 0.0;        // position inside that repeat
    double sectionLengthBeats = 0.0; // the whole Section with all its repeats
};

// The name shortened until it fits with the suffix into the 256-byte limit of
// stored names: the longest whole-character prefix that fits, trailing white
// space trimmed, then the suffix.
juce::String nameWithinLimit(const juce::String& name, const juce::String& suffix);

// Fills patterns (replacing its content) with the Pattern itself when it is at
// most 16 beats long, or else with its 2-bar or 4-bar fragments, whichever
// first fits into freeSlots. On failure patterns keeps its previous content.
juce::Result loadPatternIntoSlots(const Performance& pattern, int freeSlots, std::vector<Performance>& patterns);

// Cuts the Pattern into fragments of fragmentBeats (the last may be shorter),
// named with " A", " B", ... and holding the events that start inside them.
// The Pattern's repeats are unrolled into repeated runs of fragments. On
// failure fragments keeps its previous content.
juce::Result splitPatternIntoFragments(const Performance& pattern, double fragmentBeats,
                                       std::vector<Performance>& fragments);

// The Pattern and Pattern repeat under positionBeats; positions wrap around
// the whole Section in both directions. Allocates nothing.
PatternLocation locatePattern(const Section& section, double positionBeats) noexcept;

// True when the notes with this id join, within 1e-6 beat, into one note that
// sounds from the Section start to its end across every repeat.
bool coversWholeSection(const Section& section, const juce::String& noteId);

// A note of the Section's sequence and the index of its Pattern.
struct SectionNoteRef
{
    size_t patternIndex = 0;
    const NoteEvent* note = nullptr;
};

// The same answer for the notes of one id, given in sequence order (by
// Pattern, then as each Pattern lists them): lets a caller that checks many
// ids find each id's notes once, rather than search the Section per id.
bool notesCoverWholeSection(const Section& section, std::span<const SectionNoteRef> notes);

// The progression chords that sound during one pass of the Pattern: its own
// chords cut at its end, and chords of earlier Patterns still sounding when it
// starts, cut to the Pattern and re-expressed for its register offset. Sorted
// by start, then id. Empty when the Section has no progression or an index is
// out of range.
std::vector<NoteEvent> gatherCarriedProgression(const Project& project, int sectionIndex, int patternIndex);
} // namespace Dunvane

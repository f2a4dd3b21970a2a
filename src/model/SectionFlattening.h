#pragma once

#include "model/SongRecords.h"

#include <vector>

// One pass of a Section laid out as a single Pattern, for the timeline, the
// note tools and the dialogs that work on a Section as one line of time.
// Every flattened event keeps an origin record, so that edits made on the
// flattened Pattern can be mapped back into the Patterns they came from.

namespace Dunvane
{
struct FlatSection
{
    struct NoteOrigin
    {
        int patternIndex = 0;     // the Pattern's index in the Section's sequence
        int repeatIndex = 0;      // which repeat of that Pattern, from 0
        double offsetBeats = 0.0; // where that Pattern repeat starts in the flattened Pattern
        juce::String sourceId;    // the event's id inside its Pattern
        NoteEvent event;          // the flattened event as held in performance
    };

    struct PedalOrigin
    {
        int patternIndex = 0;
        int repeatIndex = 0;
        double offsetBeats = 0.0;
        juce::String sourceId;
        PedalEvent event;
    };

    // Not a valid stored Pattern: it may exceed 256 beats and hold octaves
    // outside -4..4, since register offsets are folded into the notes.
    Performance performance;
    std::vector<NoteOrigin> noteOrigins;        // one per flattened note, in order
    std::vector<NoteOrigin> progressionOrigins; // one per flattened progression event, in order
    std::vector<PedalOrigin> pedalOrigins;      // one per flattened pedal event, in order
};

// The flattened id of an event: "section:<pattern>:<repeat>:<own id>".
juce::String flattenedEventId(int patternIndex, int repeatIndex, const juce::String& ownId);

// Lays out one pass of the Section at sectionIndex; the Section's own repeats
// are not unrolled. An index that names no Section, or a Section without
// Patterns, gives a default empty Pattern and no origins.
FlatSection flattenSection(const Project& project, int sectionIndex);
} // namespace Dunvane

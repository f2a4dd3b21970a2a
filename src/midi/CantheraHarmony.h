#pragma once

#include "midi/CantheraSong.h"
#include "model/SongRecords.h"

#include <cstdint>
#include <vector>

// Whether a song Section already carries the harmony of one of Canthera's
// Sections, so that the import can call it unchanged. Both sides become lists
// of harmony segments (stretches with one set of sounding pitch classes and
// one bass) that are compared with tolerances: segments made only of events
// an earlier import wrote must match exactly, while a guide the user voiced
// differently may match loosely. Values only; any thread.

namespace Dunvane
{
struct HarmonySegment
{
    double startBeat = 0.0;         // from the Section's beginning
    double endBeat = 0.0;           // beats
    std::uint16_t pitchClasses = 0; // bit n: pitch class n sounds
    int bassPitchClass = -1;        // -1 when nothing sounds
    bool bassMatters = false;       // the bass must agree when compared
    bool exact = false;             // made only of imported events; must match exactly
};

// One sounding pitch fed to the segment builder.
struct HarmonyInterval
{
    double startBeat = 0.0;
    double endBeat = 0.0;
    int pitch = 0;         // MIDI
    bool imported = false; // written by an earlier import
};
} // namespace Dunvane

namespace Dunvane::CantheraImport
{
// Cuts [0, total] and the intervals' ends into stretches and describes what
// sounds in each; neighbours that sound alike join.
std::vector<HarmonySegment> harmonySegments(const std::vector<HarmonyInterval>& intervals, double totalBeats);

// The song Section's fixed-pitch guide over all its repeats.
std::vector<HarmonySegment> segmentsOfSection(const Dunvane::Section& section);

// Canthera's layer notes, every bass counting.
std::vector<HarmonySegment> segmentsFromLayers(const Section& section);

// Canthera's chord tokens; only a slash bass counts.
std::vector<HarmonySegment> segmentsFromChords(const Section& section);

bool matchesCantheraSection(const Dunvane::Section& songSection, const Section& cantheraSection);
} // namespace Dunvane::CantheraImport

#pragma once

#include "midi/CantheraImportPlan.h"
#include "model/Harmony.h"
#include "model/SongRecords.h"

#include <optional>
#include <vector>

// Turns one Canthera Section into the content of one song Section: its chords
// become the Section's silent guide, its layers editable notes, existing
// notes may move onto the new chords, and the Section grows to Canthera's
// length. Also names and makes the Sections an import adds, and builds the
// preview the import dialog plays. Message thread; values only.

namespace Dunvane::CantheraImport
{
// What the dialog shows and plays for one Canthera Section.
struct SectionPreview
{
    Project project; // after a successful trial import, else the Project as it was
    int sectionIndex = -1;
    Performance pattern; // the destination flattened, or Canthera's own material after a failure
    bool imported = false;
    juce::String message; // the failure, empty on success
};

// Imports Canthera Section source into the Section at sectionIndex. Returns a
// reason ("repeats", "too many notes", ...) or an empty text on success. The
// Project may be partly changed on a reason: callers work on a copy.
juce::String importCantheraSection(Project& project, int sectionIndex, const Section& source,
                                   const ImportOptions& options, const std::optional<ScaleSpec>& sourceKey,
                                   const std::optional<ScaleSpec>& fitScale);

// Guide events from all three layers; equal pitches starting together merge.
std::vector<NoteEvent> guideNotesFromLayers(const Section& source, const ScaleSpec& scale);

// Guide events voiced from the readable chords, each lasting its token.
std::vector<NoteEvent> chordVoicingNotes(const std::vector<Chord>& chords, const ScaleSpec& scale);

// Editable notes of the layers in layerMask, moved to the same scale degrees
// of scale, the shortest way between the roots, when sourceKey names another key.
std::vector<NoteEvent> layerNoteEvents(const Section& source, int layerMask, const std::optional<ScaleSpec>& sourceKey,
                                       const ScaleSpec& scale);

// Replaces repeated Patterns with copies, up to limitBeats; false (and the
// Section unchanged) when that would need more than 16 Patterns.
bool unrollPatternRepeats(Dunvane::Section& section, std::optional<double> limitBeats);

// Moves the Section's fixed-pitch notes from the harmony they sat on before
// (oldSpans) onto the Section's current chords. Notes it cannot map stay.
void adaptNotesToNewChords(Project& project, int sectionIndex, const std::vector<HarmonySpan>& oldSpans,
                           const ScaleSpec& fitScale);

// A fresh song Section for a Canthera Section that gets index sectionIndex.
Dunvane::Section newSectionFor(const Section& source, int sectionIndex, double lengthBeats);

// The name trimmed and cut to 256 bytes, or "Section n" when nothing is left.
juce::String importedSectionName(const juce::String& name, int sectionIndex);

SectionPreview previewSection(const Project& project, const Snapshot& snapshot, const ImportPlan& plan,
                              int cantheraIndex, const ImportOptions& options);
} // namespace Dunvane::CantheraImport

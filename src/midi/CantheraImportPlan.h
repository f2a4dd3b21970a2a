#pragma once

#include "midi/CantheraSharedFolder.h"
#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Importing Sections of Canthera's published song into the Project. The plan
// compares the publication with the song before anything changes: which song
// Section each Canthera Section would replace, which would be added, which the
// song already carries, and why one cannot be imported. The import then turns
// the chosen Sections into one whole new Project, or changes nothing and says
// why. Message thread; values only.

namespace Dunvane::CantheraImport
{
// The import dialog's choices.
struct ImportOptions
{
    enum Content : int
    {
        progression = 0,         // the chords as a silent guide
        progressionAndNotes = 1, // also the chosen layers as notes
        notesOnly = 2            // only the chosen layers as notes; the Section's progression stays
    };

    enum ScaleSource : int
    {
        fromCanthera = 0,  // the song takes Canthera's key
        keepSongScale = 1, // the song's scale stays
        chosenScale = 2    // the song takes scale
    };

    int content = progression;
    int layerMask = 3;          // bit 1 "bass", 2 "body", 4 "shimmer"
    bool startEmpty = false;    // the destination's notes are removed first
    bool adaptToChords = false; // the destination's fixed-pitch notes move onto the new chords
    int scaleSource = fromCanthera;
    ScaleSpec scale; // for chosenScale
};

// One progression token as the dialog shows it.
struct ChordSpan
{
    juce::String label; // "R" for a rest, else the token's name
    double startBeat = 0.0;
    double lengthBeats = 0.0;
    int kind = 0; // ChordKind
};

enum class EntryStatus : int
{
    noChords = 0,    // no readable chord: nothing to import
    newSection = 1,  // would be added
    unchanged = 2,   // the matched song Section already carries this harmony
    changed = 3,     // would replace the matched Section's progression
    blocked = 4      // has a reason and is not unchanged
};

struct ImportPlan
{
    struct SectionEntry
    {
        int index = 0;       // position in the Snapshot
        int matchIndex = -1; // the song Section it replaces; -1 when it would be added
        EntryStatus status = EntryStatus::noChords;
        juce::String reason; // why it cannot be imported; empty when it can
        juce::String name;
        std::vector<ChordSpan> chords;
        double lengthBeats = 0.0;
        int unreadableChordCount = 0;
        bool cutsExistingNotes = false; // matched notes or pedal holds end after lengthBeats
        int cutBar = 0;                 // 1-based bar of the cut
        double cutBeat = 0.0;
        bool hasNotes = false;       // a Canthera layer holds a note
        bool adaptableNotes = false; // the matched Section has a progression and notes

        bool isImportable() const;
        bool changesSong() const;
    };

    std::vector<SectionEntry> sections; // in Snapshot order
    std::optional<ScaleSpec> cantheraScale;
    std::optional<ScaleSpec> scaleChange; // the scale the song would take
    juce::String blockingMessage;        // non-empty when nothing can be imported at all
    int freeSectionSlots = 0;

    bool hasChanges() const;
    bool isUpToDate() const;
};

struct ImportReport
{
    int updatedCount = 0;
    int addedCount = 0;
    bool scaleChanged = false;
    ScaleSpec scale; // the song's scale after the import
    std::vector<int> sectionIndices; // the destination of each imported Canthera Section, in import order
};

// Per Snapshot Section, the song Section it replaces (by name, then by
// position), or -1.
std::vector<int> matchSections(const Project& project, const Snapshot& snapshot);

ImportPlan planImport(const Project& project, const Snapshot& snapshot);

// "no notes from Canthera" for a notes-only import of a Section without layer notes.
juce::String missingNotesReason(const ImportPlan::SectionEntry& entry, const ImportOptions& options);

juce::String moreSectionsFitText(int count);

// The entry's name, or "Section n", in double quotes.
juce::String sectionLabel(const ImportPlan::SectionEntry& entry);

// Validates and plans, then imports as importPlannedSections does. On failure
// the Project is left exactly as it was.
juce::Result importSections(Project& project, const Snapshot& snapshot, const std::vector<int>& indices,
                            const ImportOptions& options, ImportReport* report);

// Imports the chosen Snapshot Sections as the plan describes them; the plan
// must have been made for this Project and Snapshot.
juce::Result importPlannedSections(Project& project, const Snapshot& snapshot, const ImportPlan& plan,
                                   const std::vector<int>& indices, const ImportOptions& options,
                                   ImportReport* report);
} // namespace Dunvane::CantheraImport

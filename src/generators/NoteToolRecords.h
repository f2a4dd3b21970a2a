#pragma once

#include "generators/NoteToolScope.h"
#include "model/BarSet.h"
#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

// Records and orders that the note tools, their dialogs and the timeline
// share; the canvas's pitch-row order is in ui/timeline/PitchLaneOrder.h.
// Message thread; every record owns its data by value.

// What a tool dialog works on in one Section, counted once when it opens.
struct NoteToolSummary
{
    // worksOnSelection 1: the tool reworks the selected notes and chosen bars
    // do not apply (retouch); 0: it writes over the Section or the bars.
    NoteToolSummary(const Dunvane::Project& project, int sectionIndex, int worksOnSelection,
                    const std::vector<juce::String>& selectedNoteIds, std::optional<Dunvane::BarSet> chosenBars);

    int worksOnSelection = 0;
    std::optional<Dunvane::BarSet> bars; // never set when worksOnSelection
    juce::String sectionName;
    juce::String keyText; // "F# Natural Minor": the scale name as stored
    bool sectionHasProgression = false;
    Dunvane::ChordSource chordSource = Dunvane::ChordSource::chords; // the dialogs change it
    int noteCount = 0;
    int notesInScope = 0;          // notes starting in the bars
    int chordNotesInScope = 0;     // the Section's chords sounding in the bars
    int toolChordNotesInScope = 0; // the scale chords a tool follows, sounding in the bars
    int selectedInScope = 0;

    // What the tool may follow, in the order the dialogs offer it: the
    // Section's chords when it has a progression, the selected notes when
    // some lie in the scope, and the scale always. A retouch offers none.
    std::vector<Dunvane::ChordSource> availableSources() const;
    bool hasSourceChoice() const;
    // Ignored unless there is a choice and the source is one of it.
    void setChordSource(Dunvane::ChordSource source);
    // What the tool reads and what it replaces, for the dialogs' target tip.
    juce::String targetDescription() const;
    // How many notes the tool works on: for a retouch the selected ones, or
    // every note when none is; for the generators the selected notes they
    // follow, the scale's guide notes, or the progression's chord notes.
    int targetNoteCount() const;
    // "1 note", "0 notes", "12 notes".
    static juce::String noteCountText(int count);
};

// The scope of one melody or performance run as the dialog chose it.
Dunvane::NoteToolScope makeNoteToolScope(const NoteToolSummary& summary, int sectionIndex, bool progressionFlag,
                                         const std::vector<juce::String>& selectedNoteIds);

// The candidate song a tool builds while its dialog is open, shared by the
// dialog's callbacks (std::make_shared, one per tool launch).
struct NoteToolPreview
{
    Dunvane::Project project;
    juce::StringArray writtenNoteIds;
    bool harmonyDriven = false; // the tool wrote from the harmony rather than reworking notes
    bool wroteProgression = false;
    bool wholeSection = false;
    int resultNoteCount = 0;
    bool hasResult = false; // the last run succeeded
};

// What one opening of a retouch panel works on, shared by its callbacks.
struct RetouchScope
{
    std::vector<juce::String> noteIds;         // empty: the whole Section
    std::vector<Dunvane::NoteEvent> chosenNotes; // the notes worked on, as they stood: drawn as outlines
    bool selectionChanged = false;             // a selection gesture is under way
};

// By start only, for a stable sort that keeps equal starts as they were.
bool noteStartLess(const Dunvane::NoteEvent& a, const Dunvane::NoteEvent& b);

// "F# Minor": the root's name and the catalogue's short scale name.
juce::String keyLabel(const Dunvane::ScaleSpec& scale);

#pragma once

#include "model/BarSet.h"
#include "model/SongRecords.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

// The one layer through which every note tool (melody, performance, the
// retouch tools) reads a Section and writes its result back. A tool knows
// nothing of Sections, bars or ids: it gets one Pattern holding exactly the
// events in scope and rewrites its notes in place. This layer decides what
// the tool reads, replaces exactly the events in scope with the tool's notes,
// gives new notes unique ids and hands back a whole new Project that the
// editor applies as one undoable edit.
//
// Everything here runs on the message thread, copies what it needs and keeps
// nothing between runs.

namespace Dunvane
{
struct FlatSection;

// What a tool follows.
enum class ChordSource : std::int32_t
{
    chords = 0, // the written progression; the scale's tonic chord without one
    scale = 1,  // the scale's tonic chord, even when the Section has a progression
    notes = 2   // the selected notes of the Section
};

// Rewrites the Pattern in place: its notes on return are the tool's result.
using NoteTool = std::function<juce::Result(Performance&)>;

// The scope of one tool run, built by the editor's tool launchers.
struct NoteToolScope
{
    int sectionIndex = 0;
    bool followsSection = false; // reads the Section's chords rather than its notes
    ChordSource chordSource = ChordSource::chords;
    bool editsProgression = false; // the result replaces chords of the progression instead of notes
    bool allNotes = false;         // every event of the source is in scope; noteIds is ignored
    bool keepExisting = false;     // nothing is removed and every result note gets a fresh tool id
    juce::StringArray noteIds;     // flattened ("section:") ids of the chosen notes
    std::optional<BarSet> bars;    // no value: the whole Section
    bool projectValidated = false; // false: applyNoteTool validates the whole Project first
};

struct NoteToolResult
{
    Project project;
    bool wroteProgression = false;
    juce::StringArray writtenNoteIds; // flattened ids, in the new Project, of the notes the tool wrote
    int patternCount = 0;             // Patterns of the Section before the run
    int writtenNoteCount = 0;         // notes the tool returned (after bar mapping)
};

// One stretch of chosen bars, in beats. joinedStart is where the stretch
// begins once the chosen stretches are laid end to end.
struct BarWindow
{
    double startBeat = 0.0;
    double endBeat = 0.0; // exclusive
    double joinedStart = 0.0;
};

// The scope test of one run: the event's id is chosen (or every id is) and,
// with chosen bars, the event starts inside one of them. A note that starts
// before a chosen bar and sounds into it is not in scope.
class ToolScopeTest
{
public:
    ToolScopeTest(const NoteToolScope& scope, const std::vector<BarWindow>& windows);

    bool passesIds(const NoteEvent& event) const;
    bool startsInWindow(double startBeat) const noexcept;

    bool operator()(const NoteEvent& event) const
    {
        return passesIds(event) && startsInWindow(event.startBeat);
    }

private:
    bool everyId;
    std::unordered_set<juce::String> ids;
    const std::vector<BarWindow>& windows;
};

// Runs the tool on the scope and merges its result into a new Project. out is
// filled only on success; on failure nothing the caller holds changes.
juce::Result applyNoteTool(const Project& project, const NoteToolScope& scope, const NoteTool& tool,
                           NoteToolResult& out);

// Runs the tool on the same input as applyNoteTool and hands back the tool's
// Pattern (chosen bars stay joined). Nothing is merged or validated.
juce::Result previewNoteTool(const Project& project, const NoteToolScope& scope, const NoteTool& tool,
                             Performance& out);

// The chords a tool follows in a Section: its flattened progression when it
// has one, else the tonic chord of its scale held bar by bar. Empty for an
// index that names no Section.
std::vector<NoteEvent> sectionChordNotes(const Project& project, int sectionIndex);

// As sectionChordNotes; with forceScale the scale chords even over a progression.
std::vector<NoteEvent> toolChordNotes(const Project& project, int sectionIndex, bool forceScale);

// As above, from the Section already flattened (flattenSection), for callers
// that need the flattened Section themselves.
std::vector<NoteEvent> toolChordNotes(const Project& project, int sectionIndex, const FlatSection& flat,
                                      bool forceScale);

// The scale's tonic chord, one per bar, the last cut at lengthBeats. Fixed
// pitches with the tonic in MIDI 55..66; ids "scale:0", "scale:1", ...
std::vector<NoteEvent> scaleChordNotes(const ScaleSpec& scale, double lengthBeats);

// Semitones of the tonic chord above the root taken from a scale's intervals:
// 0, then the first of 3, 4, 2, 5 the scale holds, then the first of 7, 6, 8.
std::vector<int> tonicChordIntervals(const std::vector<int>& scaleIntervals);

// Turns the scope's bars into windows; windows stays empty without bars.
juce::Result resolveBarWindows(const NoteToolScope& scope, double sectionLength, std::vector<BarWindow>& windows);

// Cuts the notes and pedal events to the windows and lays the windows end to end.
void joinBarWindows(Performance& performance, const std::vector<BarWindow>& windows);

// Maps the notes of a joined Performance back onto the Section's time line,
// dropping those that fall in no window.
void mapFromBarWindows(Performance& performance, const std::vector<BarWindow>& windows, double sectionLength);
} // namespace Dunvane

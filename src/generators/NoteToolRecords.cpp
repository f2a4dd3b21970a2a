/*
 * Counts what a note tool would read and replace in one Section and turns the counts into the
 * dialog's choices, texts and run scope. The NoteToolSummary constructor flattens the Section once
 * and takes its counts from that copy. The dialog may then change the chord source; the
 * descriptions, the target count and makeNoteToolScope read the choice as it stands at the call. A
 * scope must therefore be made after the source is settled.
 */
#include "generators/NoteToolRecords.h"

#include "model/ChordSymbols.h"
#include "model/Scales.h"
#include "model/SectionFlattening.h"

#include <algorithm>
#include <unordered_set>

namespace
{
constexpr double beatsPerBar = 4.0;
constexpr double beatTolerance = 1e-9;

// Notes sounding somewhere in the chosen bars; every note without bars.
int countOverlapping(const std::vector<Dunvane::NoteEvent>& notes, const std::optional<Dunvane::BarSet>& bars)
{
    if (!bars.has_value())
        return static_cast<int>(notes.size());

    // Runs hold their first and last bar, both included and counted from 0, so bars 1 to 2 cover
    // beats 4 to 12. A note that merely touches an edge does not count: one from beat 2 to 4 lies
    // outside.
    const auto runs = bars->runs();
    return static_cast<int>(std::count_if(notes.begin(), notes.end(), [&runs](const Dunvane::NoteEvent& note) {
        return std::any_of(runs.begin(), runs.end(), [&note](const auto& run) {
            const auto runStart = run.first * beatsPerBar;
            const auto runEnd = (run.second + 1.0) * beatsPerBar;
            return note.startBeat < runEnd - beatTolerance
                   && note.startBeat + note.durationBeats > runStart + beatTolerance;
        });
    }));
}

// Goes by the start alone, unlike countOverlapping: a note held into the bars from before them is
// out of scope.
bool startsInScope(const Dunvane::NoteEvent& note, const std::optional<Dunvane::BarSet>& bars)
{
    return !bars.has_value() || bars->containsBeat(note.startBeat);
}
} // namespace

NoteToolSummary::NoteToolSummary(const Dunvane::Project& project, int sectionIndex, int worksOnSelectionFlag,
                                 const std::vector<juce::String>& selectedNoteIds,
                                 std::optional<Dunvane::BarSet> chosenBars)
    : worksOnSelection(worksOnSelectionFlag)
{
    // Must come before the counting below, which reads bars. A retouch drops the chosen bars and
    // so counts the whole Section.
    if (worksOnSelection == 0)
        bars = std::move(chosenBars);

    if (sectionIndex >= 0 && sectionIndex < static_cast<int>(project.sections.size()))
    {
        const auto& section = project.sections[static_cast<size_t>(sectionIndex)];
        sectionName = section.name;
        sectionHasProgression = section.hasProgression;
    }

    const auto& scale = Dunvane::sectionScaleAt(project, sectionIndex);
    keyText = Dunvane::sharpNoteNames()[static_cast<size_t>(Dunvane::pitchClassOf(scale.root))] + " " + scale.name;

    const auto flat = Dunvane::flattenSection(project, sectionIndex);
    const auto& notes = flat.performance.notes;
    noteCount = static_cast<int>(notes.size());

    const std::unordered_set<juce::String> selected(selectedNoteIds.begin(), selectedNoteIds.end());

    for (const auto& note : notes)
    {
        if (!startsInScope(note, bars))
            continue;

        ++notesInScope;

        // A selected id counts when its note is in this Section and starts in the bars, so
        // selectedInScope can be smaller than the selection.
        if (selected.count(note.id) != 0)
            ++selectedInScope;
    }

    // The flattened Section serves both chord lists: flattening is most of the cost.
    chordNotesInScope = countOverlapping(Dunvane::toolChordNotes(project, sectionIndex, flat, false), bars);
    // Without a progression this equals chordNotesInScope, as toolChordNotes then gives the scale
    // chords in either case.
    toolChordNotesInScope = countOverlapping(Dunvane::toolChordNotes(project, sectionIndex, flat, true), bars);

    // A selection becomes the source by default only when there is no progression to follow. With
    // neither, the value stays chords, which targetDescription and targetNoteCount then treat as
    // the scale.
    chordSource = worksOnSelection == 0 && selectedInScope > 0 && !sectionHasProgression
                      ? Dunvane::ChordSource::notes
                      : Dunvane::ChordSource::chords;
}

std::vector<Dunvane::ChordSource> NoteToolSummary::availableSources() const
{
    if (worksOnSelection != 0)
        return {};

    std::vector<Dunvane::ChordSource> sources;

    if (sectionHasProgression)
        sources.push_back(Dunvane::ChordSource::chords);
    if (selectedInScope > 0)
        sources.push_back(Dunvane::ChordSource::notes);

    sources.push_back(Dunvane::ChordSource::scale);
    return sources;
}

bool NoteToolSummary::hasSourceChoice() const
{
    return availableSources().size() > 1;
}

void NoteToolSummary::setChordSource(Dunvane::ChordSource source)
{
    const auto sources = availableSources();

    if (sources.size() > 1 && std::find(sources.begin(), sources.end(), source) != sources.end())
        chordSource = source;
}

juce::String NoteToolSummary::targetDescription() const
{
    // With no selected note in scope a retouch falls back to the whole Section; targetNoteCount
    // and makeNoteToolScope follow the same rule.
    if (worksOnSelection != 0)
        return (selectedInScope == 0 ? "All " + noteCountText(noteCount) : noteCountText(selectedInScope) + " selected")
               + " / " + sectionName;

    const auto barsText = bars.has_value() ? ", " + bars->name() : juce::String();

    if (chordSource == Dunvane::ChordSource::notes)
        return "From " + noteCountText(selectedInScope) + " selected" + barsText + " / replaces them";

    const auto source = sectionHasProgression && chordSource != Dunvane::ChordSource::scale
                            ? "From the progression of " + sectionName
                            : "Riff from the " + keyText + " scale";
    // With bars, the notes that start in them are replaced; without, the whole note list is.
    return source + barsText + " / replaces " + noteCountText(bars.has_value() ? notesInScope : noteCount);
}

int NoteToolSummary::targetNoteCount() const
{
    if (worksOnSelection != 0)
        return selectedInScope != 0 ? selectedInScope : noteCount;
    if (chordSource == Dunvane::ChordSource::notes)
        return selectedInScope;
    if (chordSource == Dunvane::ChordSource::scale || !sectionHasProgression)
        return toolChordNotesInScope;
    return chordNotesInScope;
}

juce::String NoteToolSummary::noteCountText(int count)
{
    return juce::String(count) + (count == 1 ? " note" : " notes");
}

Dunvane::NoteToolScope makeNoteToolScope(const NoteToolSummary& summary, int sectionIndex, bool progressionFlag,
                                         const std::vector<juce::String>& selectedNoteIds)
{
    const auto onSelection = summary.worksOnSelection != 0;
    const auto fromNotes = summary.chordSource == Dunvane::ChordSource::notes;

    // Filled in the order of the dialogs' own scope record.
    Dunvane::NoteToolScope scope;
    scope.sectionIndex = sectionIndex;
    // Following the Section means reading its chords or scale; a retouch or a run from selected
    // notes reads the note list instead and replaces what it read.
    scope.followsSection = !(onSelection || fromNotes);
    scope.chordSource = summary.chordSource;
    scope.editsProgression = progressionFlag;
    // For a retouch with nothing selected in scope this must be true: the ids added below may
    // still name notes elsewhere, and testing against them would let no note of this Section
    // through.
    scope.allNotes = onSelection ? summary.selectedInScope == 0 : !fromNotes && !summary.bars.has_value();
    scope.keepExisting = false;

    if (onSelection || fromNotes)
        for (const auto& id : selectedNoteIds)
            scope.noteIds.add(id);

    scope.bars = summary.bars;
    // Makes applyNoteTool skip validateProject, so the caller must pass a project that has already
    // been validated.
    scope.projectValidated = true;
    return scope;
}

bool noteStartLess(const Dunvane::NoteEvent& a, const Dunvane::NoteEvent& b)
{
    return a.startBeat < b.startBeat;
}

juce::String keyLabel(const Dunvane::ScaleSpec& scale)
{
    return Dunvane::sharpNoteNames()[static_cast<size_t>(Dunvane::pitchClassOf(scale.root))] + " "
           + Dunvane::canonicalScaleName(scale.name);
}

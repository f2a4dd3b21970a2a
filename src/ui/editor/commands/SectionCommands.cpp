#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/editor/commands/CommandSupport.h"

#include "engine/DunvaneAudioProcessor.h"
#include "model/BarsText.h"
#include "model/SectionCommands.h"
#include "model/SectionEdit.h"
#include "model/SectionFlattening.h"
#include "ui/timeline/TimelineCanvas.h"

#include <algorithm>
#include <cmath>

// Section edit commit and Section commands: the timeline's edits taken back
// into the Section's Patterns, and the commands that change a Section as a
// whole. Each changes a copy of the song and hands it to the processor as
// one undoable change.

namespace
{
using DunvaneCommands::containsId;

// Whether two notes are the same but for their ids: a note keeps its place
// and content when its Pattern is unrolled, but not its flattened id.
bool sameNoteButId(const Dunvane::NoteEvent& a, const Dunvane::NoteEvent& b)
{
    auto renamed = a;
    renamed.id = b.id;
    return Dunvane::sameNoteEvent(renamed, b);
}
} // namespace

//==============================================================================
// Section edit commit

bool DunvaneAudioProcessorEditor::displayedProjectIsCurrent()
{
    const auto snapshot = processor.getProjectSnapshot();
    if (snapshot != nullptr && snapshot == shownProject)
        return true;
    if (shownProject == nullptr)
        return false;
    // A new snapshot of the same song (an undo and redo, a commit of equal
    // content) still shows what the views were built from.
    return Dunvane::sameProject(snapshot != nullptr ? *snapshot : processor.getProject(), *shownProject, false);
}

void DunvaneAudioProcessorEditor::commitSectionEdit(const Dunvane::Performance& edited)
{
    if (syncInProgress)
        return;

    const auto song = processor.getProject();
    const auto sectionIndex = song.currentSectionIndex();
    if (sectionIndex != lastSyncedSectionIndex || !displayedProjectIsCurrent())
    {
        showStatus(DunvaneCommands::songChangedText);
        syncFromProject();
        return;
    }

    // Flattened ids change when a Pattern is unrolled, so the selection is
    // remembered by content.
    auto& canvas = *timelineCanvas;
    const auto& selectedIds = canvas.getSelectedNoteIds();
    std::vector<Dunvane::NoteEvent> selectedNotes;
    for (const auto& note : canvas.editingProgression ? edited.progression : edited.notes)
        if (containsId(selectedIds, note.id))
            selectedNotes.push_back(note);

    auto changed = song;
    auto result = Dunvane::applySectionEdit(changed, sectionIndex, edited);
    // An edit that comes back to where it began leaves no undo step.
    if (result.wasOk() && !Dunvane::sameProject(changed, song, false))
        result = songEdit.commit(changed, {.reportFailure = false, .refresh = SongEdit::Refresh::never});
    if (result.failed())
    {
        showError(result.getErrorMessage());
        syncFromProject();
        return;
    }

    shownProject = processor.getProjectSnapshot();
    if (shownProject == nullptr)
        shownProject = std::make_shared<const Dunvane::Project>(processor.getProject());
    {
        const juce::ScopedValueSetter<bool> committing(commitRefresh, true);
        syncFromProject();
    }

    const auto& shownNotes = canvas.shownNotes();
    std::vector<bool> chosen(shownNotes.size(), false);
    std::vector<juce::String> ids;
    for (const auto& remembered : selectedNotes)
        for (size_t i = 0; i < shownNotes.size(); ++i)
            if (!chosen[i] && sameNoteButId(shownNotes[i], remembered))
            {
                chosen[i] = true;
                ids.push_back(shownNotes[i].id);
                break;
            }
    canvas.setSelectedNoteIds(ids);
}

//==============================================================================
// Section commands

void DunvaneAudioProcessorEditor::addSection()
{
    if (syncInProgress)
        return;
    auto song = processor.getProject();
    if (Dunvane::addSection(song).failed())
        return;
    songEdit.commit(song, {.undoStep = "Add Section", .tellHost = true, .doneText = "Added " + song.sections.back().name});
}

void DunvaneAudioProcessorEditor::commitSectionName()
{
    if (syncInProgress || committingSectionName || !sectionNameEditor.isVisible() || renamingSectionIndex < 0)
        return;
    const juce::ScopedValueSetter<bool> committing(committingSectionName, true);

    const auto name = sectionNameEditor.getText().trim();
    const auto sectionIndex = renamingSectionIndex;
    renamingSectionIndex = -1;
    sectionNameEditor.setVisible(false);

    auto song = processor.getProject();
    if (!juce::isPositiveAndBelow(sectionIndex, (int)song.sections.size()))
        return;
    if (name.isEmpty())
    {
        showError("Section name cannot be empty");
        return;
    }
    auto& section = song.sections[(size_t)sectionIndex];
    if (section.name == name)
        return;
    section.name = name;
    songEdit.commit(song, {.undoStep = "Rename Section",
                           .moveWrittenNotesWithScale = true,
                           .doneText = "Section renamed to " + name});
}

void DunvaneAudioProcessorEditor::deleteSection(int sectionIndex)
{
    if (syncInProgress)
        return;
    auto song = processor.getProject();
    if (!juce::isPositiveAndBelow(sectionIndex, (int)song.sections.size()))
        return;
    const auto name = song.sections[(size_t)sectionIndex].name;
    if (Dunvane::deleteSection(song, sectionIndex).failed())
        return;
    songEdit.commit(song, {.undoStep = "Delete Section",
                           .moveWrittenNotesWithScale = true,
                           .tellHost = true,
                           .doneText = "Deleted " + name + "; Undo restores it"});
}

void DunvaneAudioProcessorEditor::duplicateSection(int sectionIndex)
{
    if (syncInProgress)
        return;
    auto song = processor.getProject();
    if (Dunvane::duplicateSection(song, sectionIndex).failed())
        return;
    songEdit.commit(song, {.undoStep = "Duplicate Section",
                           .moveWrittenNotesWithScale = true,
                           .tellHost = true,
                           .doneText = "Duplicated section " + song.sections[(size_t)sectionIndex + 1].name});
}

void DunvaneAudioProcessorEditor::moveSection(int from, int to)
{
    if (syncInProgress)
        return;
    auto song = processor.getProject();
    int target = -1;
    if (Dunvane::moveSection(song, from, to, &target).failed())
        return;

    // The processor matches Sections by index and name when it moves written
    // notes with a Section's scale: after a move two same-named Sections may
    // swap places, and their notes must not be moved to the other's scale.
    songEdit.commit(song, {.undoStep = "Move Section",
                           .tellHost = true,
                           .doneText = "Moved Section to position " + juce::String(target + 1)});
}

void DunvaneAudioProcessorEditor::setSectionDuration(double beats)
{
    if (syncInProgress)
        return;
    auto song = processor.getProject();
    if (const auto result = Dunvane::sectionWithDuration(song, song.currentSectionIndex(), beats); result.failed())
    {
        showError(result.getErrorMessage());
        return;
    }
    songEdit.commit(song, {.undoStep = "Change Section duration",
                           .doneText = "Section duration set to " + Dunvane::beatsAsBarsText(beats, true)});
}

void DunvaneAudioProcessorEditor::scaleSectionTime(double factor)
{
    if (syncInProgress)
        return;
    auto song = processor.getProject();
    const auto sectionIndex = song.currentSectionIndex();
    if (const auto result = Dunvane::stretchSection(song, sectionIndex, factor); result.failed())
    {
        showError(result.getErrorMessage());
        return;
    }

    // One pass, as the Section's tile and Length count it.
    const auto& section = song.sections[(size_t)sectionIndex];
    const auto bars = Dunvane::sectionLengthBeats(section) / juce::jmax(1, (int)section.repeatCount) / 4.0;
    const auto wholeBars = std::round(bars);
    const auto barsText = std::abs(bars - wholeBars) <= 1.0e-9 ? juce::String((int)wholeBars) : juce::String(bars, 2);
    const auto oneBar = std::abs(bars - 1.0) <= 1.0e-9;
    const auto faster = factor < 1.0;
    songEdit.commit(song, {.undoStep = faster ? "Section x0.5" : "Section x2",
                           .doneText = section.name + " now lasts " + barsText + (oneBar ? " bar, " : " bars, ")
                                       + (faster ? "twice as fast" : "twice as slow") + ". Undo restores it."});
}

void DunvaneAudioProcessorEditor::copyProgression(int targetIndex, int sourceIndex)
{
    if (syncInProgress)
        return;
    auto song = processor.getProject();
    if (const auto result = Dunvane::copyProgressionInto(song, targetIndex, sourceIndex); result.failed())
    {
        showError(result.getErrorMessage());
        return;
    }
    songEdit.commit(song, {.undoStep = "Copy progression",
                           .doneText = song.sections[(size_t)targetIndex].name + " now has the progression of "
                                       + song.sections[(size_t)sourceIndex].name + ". Undo restores it."});
}

void DunvaneAudioProcessorEditor::toggleProgressionSound()
{
    if (syncInProgress)
        return;
    auto song = processor.getProject();
    const auto sectionIndex = song.currentSectionIndex();
    if (sectionIndex < 0 || !song.sections[(size_t)sectionIndex].hasProgression)
        return;

    const auto sounds = song.progressionSounds();
    song.sections[(size_t)sectionIndex].progressionSound = !sounds;
    songEdit.commit(song, {.undoStep = sounds ? "Silence progression" : "Sound progression",
                           .refresh = SongEdit::Refresh::always});
}

//==============================================================================
// Play position

double DunvaneAudioProcessorEditor::sectionPlayPosition(int sectionIndex) const
{
    if (!processor.hostIsPlaying.load(std::memory_order_relaxed))
        return -1.0;
    Dunvane::PlayPosition::Values record;
    if (!processor.readPlayPosition(record))
        return -1.0;
    const auto length = record.sectionLength;
    if (record.sectionIndex != sectionIndex || record.sectionIndex < 0 || !(length > 0.0) || !std::isfinite(length)
        || !std::isfinite(record.positionBeats))
        return -1.0;

    // Between audio blocks the position runs on with the tempo, but no
    // further than two blocks and a little: a host that stopped calling
    // stops the playhead.
    const auto longest = std::isfinite(record.blockSeconds) ? std::max(2.0 * record.blockSeconds + 0.05, 0.0) : 0.05;
    auto elapsed = (nowMs() - record.timestampMs) / 1000.0;
    elapsed = std::isfinite(elapsed) ? std::clamp(elapsed, 0.0, longest) : 0.0;
    const auto rate = std::isfinite(record.beatsPerSecond) ? std::max(record.beatsPerSecond, 0.0) : 0.0;

    auto position = std::fmod(std::max(record.positionBeats, 0.0) + rate * elapsed, length);
    if (position < 0.0)
        position += length;
    return position / length;
}

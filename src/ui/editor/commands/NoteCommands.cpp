/*
 * Lets the user change the notes of the current Section from a menu, a hold button and two knobs.
 * The commands edit a local copy of the song and hand it to songEdit.commit, so a failed edit
 * leaves the project as it was. The note-tools menu opens asynchronously, and its handler acts
 * only if the project still equals the one the menu was built from. A knob drag goes through
 * beginNoteKnobGesture, any number of scheduleNoteKnobPreview and previewNoteKnobs runs, and
 * finishNoteKnobGesture, which share the pending flags, the baseline Section and the preview
 * candidate.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/editor/commands/CommandSupport.h"

#include "engine/DunvaneAudioProcessor.h"
#include "kit/ui/PopupMenuPlacement.h"
#include "model/SectionCommands.h"
#include "model/SectionEdit.h"
#include "model/SectionFlattening.h"
#include "model/SectionLayout.h"
#include "model/WrittenNotes.h"
#include "ui/dialogs/RetouchPanel.h"
#include "ui/timeline/TimelineCanvas.h"

#include <algorithm>
#include <cstdint>

// Note commands and note knobs: the grid's note-tools menu, holding a pad,
// handing written pitches to the held keys, and the velocity and chance
// knobs, which are heard while dragged and become one undo step when the
// drag ends.

namespace
{
using DunvaneCommands::containsId;
using DunvaneCommands::menuItem;
using DunvaneCommands::songChangedText;

// The ids link buildNoteToolsMenu to the switch in noteToolsMenuHandler. None may be 0, which JUCE
// returns when a menu is dismissed without a choice.
constexpr int quantizeItem = 1;
constexpr int strumItem = 2;
constexpr int noteLengthItem = 3;
constexpr int followHeldKeysItem = 7;
constexpr int twiceAsFastItem = 11;
constexpr int twiceAsSlowItem = 12;
constexpr int playChordsItem = 13;
// Never chosen: it only says why the retouch tools are disabled.
constexpr int drawNotesFirstItem = 100;

// True as soon as one pattern holds a note. A Section without patterns gives false.
bool sectionHasNotes(const Dunvane::Section& section)
{
    return std::any_of(section.sequence.begin(), section.sequence.end(),
                       [](const Dunvane::Performance& pattern) { return !pattern.notes.empty(); });
}

// Only notes with a fixed target can be handed to the held keys, so one of them in any pattern is
// enough to enable that item.
bool sectionHasFixedNotes(const Dunvane::Section& section)
{
    for (const auto& pattern : section.sequence)
        for (const auto& note : pattern.notes)
            if (note.target.basis == Dunvane::TargetBasis::fixed)
                return true;
    return false;
}

// The Section's own switch is not enough: at least one pattern must also gather a progression that
// is not empty. The index is not checked here, so the caller must pass a valid one.
bool progressionChordsSound(const Dunvane::Project& project, int sectionIndex)
{
    const auto& section = project.sections[(size_t)sectionIndex];
    if (!section.progressionSound)
        return false;
    for (int pattern = 0; pattern < (int)section.sequence.size(); ++pattern)
        if (!Dunvane::gatherCarriedProgression(project, sectionIndex, pattern).empty())
            return true;
    return false;
}

// Tries the stretch on a throwaway copy and reports only whether it worked, so the menu can
// disable a stretch that would fail. Each call copies the whole project.
bool stretchWorks(const Dunvane::Project& project, int sectionIndex, double factor)
{
    auto copy = project;
    return Dunvane::stretchSection(copy, sectionIndex, factor).wasOk();
}
} // namespace

//==============================================================================
// Note-tools menu

juce::PopupMenu DunvaneAudioProcessorEditor::buildNoteToolsMenu(const Dunvane::Project& project) const
{
    juce::PopupMenu menu;
    // With 1 note selected the header reads "Edit 1 selected note", with 3 "Edit 3 selected
    // notes", and with none "Edit all notes".
    const auto selected = (int)timelineCanvas->getSelectedNoteIds().size();
    menu.addSectionHeader(selected > 0 ? "Edit " + juce::String(selected)
                                             + (selected == 1 ? " selected note" : " selected notes")
                                       : juce::String("Edit all notes"));

    const auto sectionIndex = project.currentSectionIndex();
    const auto* section = project.currentSection();
    // The null test must come first, because there may be no current Section. The three retouch
    // items are then shown disabled.
    const auto hasNotes = section != nullptr && sectionHasNotes(*section);
    const auto ellipsis = juce::String::charToString((juce::juce_wchar)0x2026);
    menu.addItem(menuItem(quantizeItem, "Quantize" + ellipsis, hasNotes));
    menu.addItem(menuItem(strumItem, "Strum" + ellipsis, hasNotes));
    menu.addItem(menuItem(noteLengthItem, "Note length" + ellipsis, hasNotes));
    if (!hasNotes)
        menu.addItem(menuItem(drawNotesFirstItem, "Draw or import notes first", false));

    // Every item below reads the Section or its index, so without a Section the menu ends here.
    if (section == nullptr)
        return menu;

    // Offered only for chord input and while the notes lane is shown. It stays visible but
    // disabled when no fixed note is left to convert.
    if (project.pitchSource == Dunvane::PitchSource::chordInput && !timelineCanvas->editingProgression)
        menu.addItem(menuItem(followHeldKeysItem, "Follow held keys", sectionHasFixedNotes(*section)));

    if (section->hasProgression)
    {
        menu.addSectionHeader("Chords");
        menu.addItem(menuItem(playChordsItem, "Play the chords", true, progressionChordsSound(project, sectionIndex)));
    }

    menu.addSectionHeader("Section");
    // The factor scales time: 0.5 halves it and so plays twice as fast, 2.0 doubles it. The
    // handler must pass the same factors to scaleSectionTime, or the item would be enabled for a
    // different stretch than the one performed.
    menu.addItem(menuItem(twiceAsFastItem, "Twice as fast", stretchWorks(project, sectionIndex, 0.5)));
    menu.addItem(menuItem(twiceAsSlowItem, "Twice as slow", stretchWorks(project, sectionIndex, 2.0)));
    return menu;
}

// Takes the project the menu was built from and compares it with the song when the choice arrives.
// The menu's labels and enabled states describe that project, so a choice made after a change, or
// after a switch between notes and progression lane, is dropped.
std::function<void(int)> DunvaneAudioProcessorEditor::noteToolsMenuHandler(Dunvane::Project opened)
{
    // The safe pointer becomes null if the editor is closed while the menu is open.
    return [safe = juce::Component::SafePointer<DunvaneAudioProcessorEditor>(this), opened = std::move(opened),
            progressionShown = timelineCanvas->editingProgression](int result)
    {
        // The null test has to stand before the tests that read the editor.
        auto* editor = safe.getComponent();
        if (result == 0 || editor == nullptr || editor->timelineCanvas->editingProgression != progressionShown
            || !Dunvane::sameProject(editor->processor.getProject(), opened, false))
            return;

        switch (result)
        {
            case quantizeItem:
                editor->showRetouchTool(RetouchPanel::quantize);
                break;
            case strumItem:
                editor->showRetouchTool(RetouchPanel::strum);
                break;
            case noteLengthItem:
                editor->showRetouchTool(RetouchPanel::noteLength);
                break;
            case followHeldKeysItem:
                editor->followHeldKeys();
                break;
            case twiceAsFastItem:
                editor->scaleSectionTime(0.5);
                break;
            case twiceAsSlowItem:
                editor->scaleSectionTime(2.0);
                break;
            case playChordsItem:
                editor->toggleProgressionSound();
                break;
            default:
                break;
        }
    };
}

void DunvaneAudioProcessorEditor::showNoteToolsMenu(std::optional<juce::Point<int>> position)
{
    if (tracedLaunch("showNoteToolsMenu", position.has_value() ? position->toString() : juce::String()))
        return;

    // The retouch panel already works on these notes, so the menu stays closed while it is
    // visible.
    if (dynamic_cast<RetouchPanel*>(activeToolPanel.get()) != nullptr && activeToolPanel->isVisible())
        return;

    // One copy serves both the menu and, moved below, its handler, so the choice is compared with
    // exactly what was shown.
    auto project = processor.getProject();
    auto menu = buildNoteToolsMenu(project);
    menu.setLookAndFeel(&lookAndFeel);

    auto& canvas = *timelineCanvas;
    auto options = juce::PopupMenu::Options().withTargetComponent(&canvas);
    // A given position is in screen coordinates and becomes a 1 by 1 target area. Without one the
    // menu is attached to the canvas.
    if (position.has_value())
        options = options.withTargetScreenArea({position->x, position->y, 1, 1});
    menu.showMenuAsync(tavrel::PopupMenuPlacement::withHost(tavrel::PopupMenuPlacement::place(options), canvas),
                       noteToolsMenuHandler(std::move(project)));
}

//==============================================================================
// Hold and held keys

void DunvaneAudioProcessorEditor::toggleHoldNote()
{
    if (syncInProgress)
        return;
    const auto candidates = selectedWrittenNoteIds();
    if (candidates.empty())
        return;

    auto song = processor.getProject();
    // A button that is on means the notes are held, so this press releases them: release is true
    // and setNotesHeld receives false.
    const auto release = holdButton.getToggleState();
    if (Dunvane::setNotesHeld(song, song.currentSectionIndex(), candidates, !release).failed())
        return;

    // Read before the commit and set again after it, so that the user keeps the same notes
    // selected for the next press.
    const auto selection = timelineCanvas->getSelectedNoteIds();

    if (songEdit.commit(song, {.undoStep = release ? "Release held note" : "Hold note"}).failed())
        return;
    timelineCanvas->setSelectedNoteIds(selection);
    showStatus(release ? "The pad is struck again on every loop. Undo restores the hold."
                       : "Held: the pad keeps sounding while the Section loops. Undo restores it.");
}

void DunvaneAudioProcessorEditor::followHeldKeys()
{
    if (syncInProgress)
        return;
    auto song = processor.getProject();
    // Filled in by the conversion and used only for the status text: 1 gives "1 pitch now
    // follows", 3 gives "3 pitches now follow".
    std::int32_t converted = 0;
    if (const auto result = Dunvane::convertSectionToHeldKeys(song, song.currentSectionIndex(), &converted);
        result.failed())
    {
        showError(result.getErrorMessage());
        return;
    }

    // The commit does not refresh the editor, because the selection has to be cleared before
    // syncFromProject runs.
    if (songEdit.commit(song, {.undoStep = "Follow held keys", .refresh = SongEdit::Refresh::never}).failed())
        return;
    timelineCanvas->clearSelection();
    syncFromProject();
    showStatus(juce::String(converted) + (converted == 1 ? " pitch now follows" : " pitches now follow")
               + " the keys you hold, lowest first. Undo restores the written notes.");
}

//==============================================================================
// Note knobs

void DunvaneAudioProcessorEditor::beginNoteKnobGesture(const char* transactionName)
{
    // Must run at the start of each drag: it names the undo step and clears what the previous drag
    // left behind.
    songEdit.beginUndoStep(transactionName);
    velocityPending = chancePending = noteKnobCommitted = false;
    noteKnobBaseline.reset();
    noteKnobSectionIndex = lastSyncedSectionIndex;
    const auto snapshot = processor.getProjectSnapshot();
    // Keeps a copy of the Section as it was when the drag began. If the index names no Section the
    // baseline stays empty, and writeNoteKnobsToProject then refuses to write.
    if (snapshot != nullptr && juce::isPositiveAndBelow(noteKnobSectionIndex, snapshot->sections.size()))
        noteKnobBaseline = snapshot->sections[(size_t)noteKnobSectionIndex];
}

// Index 0 marks the velocity knob, any other index the chance knob. Only the flag is set here; the
// costly work is left to previewNoteKnobs.
void DunvaneAudioProcessorEditor::scheduleNoteKnobPreview(int index)
{
    // A drag that an undo settled stays settled until it ends.
    if (noteKnobCommitted)
        return;
    (index == 0 ? velocityPending : chancePending) = true;
    noteKnobPreviewUpdate.request(true);
}

// The source snapshot, the candidate project and the ready flag are cleared together, so that the
// flag is never set for a candidate that is gone.
void DunvaneAudioProcessorEditor::dropNoteKnobCandidate()
{
    noteKnobPreviewSource.reset();
    noteKnobPreviewProject = {};
    noteKnobCandidateReady = false;
}

// Each run does one half of the work, so that a drag never waits for both: a
// run without a candidate builds one from the knobs, the next run plays it,
// unless the song changed in between, and asks for another run when the knobs
// moved on meanwhile.
void DunvaneAudioProcessorEditor::previewNoteKnobs()
{
    // Nothing is left to preview once the drag is settled or no knob has moved, so a half-finished
    // candidate is thrown away.
    if (noteKnobCommitted || !(velocityPending || chancePending))
    {
        dropNoteKnobCandidate();
        return;
    }

    if (noteKnobCandidateReady)
    {
        // Compares the snapshots and not their contents. A candidate built from an older snapshot
        // is not played, since it would sound without the newer changes.
        const auto sameSource = processor.getProjectSnapshot() == noteKnobPreviewSource;
        if (sameSource && processor.setAuditionProject(noteKnobPreviewProject).failed())
            processor.cancelAudition();
        // If the candidate was built at velocity 90 and the knob now stands at 97, this is false
        // and another run is requested.
        const auto builtFromShownValues = lastPreviewVelocity == velocitySlider.getValue()
                                          && lastPreviewChance == chanceSlider.getValue();
        // Dropped before the next request, so that the next run takes the building half again.
        dropNoteKnobCandidate();
        if (!sameSource || !builtFromShownValues)
            noteKnobPreviewUpdate.request(true);
        return;
    }

    // The canvas lags behind the project, so an edit taken from it could undo newer changes. The
    // flags stay set and a later run tries again.
    if (!displayedProjectIsCurrent())
    {
        noteKnobPreviewUpdate.request(true);
        return;
    }

    // Must come before the candidate is built, which takes its edit from the performance shown on
    // the canvas.
    applyNoteKnobs();
    const auto snapshot = processor.getProjectSnapshot();
    auto candidate = snapshot != nullptr ? *snapshot : processor.getProject();
    const auto sectionIndex = candidate.currentSectionIndex();
    // The shown notes belong to the last synced Section. Writing them into another one would
    // replace its notes, so a changed index ends this preview.
    if (sectionIndex != lastSyncedSectionIndex
        || Dunvane::applySectionEdit(candidate, sectionIndex, timelineCanvas->shown).failed())
    {
        processor.cancelAudition();
        return;
    }
    noteKnobPreviewProject = std::move(candidate);
    noteKnobPreviewSource = snapshot;
    noteKnobCandidateReady = true;
    // Remembers the values this candidate stands for, so the run that plays it can tell whether
    // the knobs moved on.
    lastPreviewVelocity = velocitySlider.getValue();
    lastPreviewChance = chanceSlider.getValue();
    noteKnobPreviewUpdate.request(true);
}

void DunvaneAudioProcessorEditor::finishNoteKnobGesture()
{
    // Stopped first, so that no timed preview starts once the drag is being settled.
    noteKnobPreviewUpdate.stopTimer();
    dropNoteKnobCandidate();

    // Kept in a local, because the flags are cleared before the audition is cancelled.
    const auto pending = velocityPending || chancePending;
    if (pending && !noteKnobCommitted)
    {
        applyNoteKnobs();
        const auto snapshot = processor.getProjectSnapshot();
        if (snapshot != nullptr && snapshot->currentSectionIndex() == lastSyncedSectionIndex
            && displayedProjectIsCurrent())
            commitSectionEdit(timelineCanvas->shown);
        else
        {
            // The song moved on or another Section is shown, so the canvas cannot be committed as
            // a whole. The order must match writeNoteKnobsToProject: velocity first, then chance.
            const bool flags[2] = {velocityPending, chancePending};
            writeNoteKnobsToProject(flags);
            syncFromProject();
        }
    }

    velocityPending = chancePending = noteKnobCommitted = false;
    if (pending)
        processor.cancelAudition();
}

void DunvaneAudioProcessorEditor::writeNoteKnobsToProject(const bool flags[2])
{
    // The values are written only into the Section the drag began on, and
    // only while nobody else changed it.
    const auto snapshot = processor.getProjectSnapshot();
    // The Section where the drag began, which need not be the current one any more.
    const auto sectionIndex = noteKnobSectionIndex;
    if (snapshot == nullptr || !noteKnobBaseline.has_value()
        || !juce::isPositiveAndBelow(sectionIndex, snapshot->sections.size())
        || !Dunvane::sameSection(snapshot->sections[(size_t)sectionIndex], *noteKnobBaseline, false, false))
    {
        showStatus(songChangedText);
        return;
    }

    // Works on a copy, so the snapshot stays available for the comparison before the commit.
    auto song = *snapshot;
    auto flat = Dunvane::flattenSection(song, sectionIndex).performance;
    const auto selected = timelineCanvas->getSelectedNoteIds();
    const auto velocity = (int)velocitySlider.getValue();
    const auto chance = chanceSlider.getValue();
    // The selected ids are looked up in the lane on display, the progression or the notes.
    for (auto& event : timelineCanvas->editingProgression ? flat.progression : flat.notes)
    {
        if (!containsId(selected, event.id))
            continue;
        // Only a knob that was moved is written. With flags {true, false} and velocity at 100,
        // each selected note gets 100 and keeps its own chance.
        if (flags[0])
            event.velocity = velocity;
        if (flags[1])
            event.chance = chance;
    }

    auto result = Dunvane::applySectionEdit(song, sectionIndex, flat);
    // An edit that leaves the song equal to the snapshot is not committed. The commit does not
    // report its own failure, because the line below shows the error of either step.
    if (result.wasOk() && !Dunvane::sameProject(song, *snapshot, false))
        result = songEdit.commit(song, {.reportFailure = false, .refresh = SongEdit::Refresh::never});
    if (result.failed())
        showError(result.getErrorMessage());
}

//==============================================================================
// Context keys of the typed knob values

juce::String DunvaneAudioProcessorEditor::activeSectionKey()
{
    // The key changes when another Section becomes active or the active one is renamed. For index
    // 2 named "Verse" it is "2", a line break and "Verse"; without a snapshot it has the form of
    // index -1 with an empty name.
    const auto snapshot = processor.getProjectSnapshot();
    if (snapshot == nullptr)
        return "-1\n";
    const auto index = snapshot->activeSectionIndex;
    const auto name =
        juce::isPositiveAndBelow(index, snapshot->sections.size()) ? snapshot->sections[(size_t)index].name : juce::String();
    return juce::String(index) + "\n" + name;
}

juce::String DunvaneAudioProcessorEditor::noteSelectionKey()
{
    auto ids = timelineCanvas->getSelectedNoteIds();
    // Sorted so that the same notes give the same key in whatever order they were selected.
    std::sort(ids.begin(), ids.end());
    juce::StringArray lines;
    lines.add(activeSectionKey());
    for (const auto& id : ids)
        lines.add(id);
    return lines.joinIntoString("\n");
}

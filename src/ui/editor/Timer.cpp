/*
 * Runs the editor's periodic work in a fixed order: dialog previews first, then following the
 * playing Section, then buttons, playheads, hover help and the status line. A modal tool dialog or
 * a visible ideas panel ends the tick early, which also pauses the status countdown. The playback
 * state is read from the processor's atomics, and the mouse handlers at the end record the
 * activity that holds back following.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/DunvaneAudioProcessor.h"
#include "kit/ui/QueuedWindowEvents.h"
#include "ui/dialogs/CantheraImportDialog.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/dialogs/MelodyDialog.h"
#include "ui/dialogs/PerformanceToolDialog.h"
#include "ui/timeline/TimelineCanvas.h"

// The 20 Hz timer: what it follows (playback, the open dialog's preview,
// the user's idleness) and what it keeps current on every tick.

void DunvaneAudioProcessorEditor::timerCallback()
{
    // A click that arrived while JUCE waited for the X server would otherwise
    // wait for the next pointer move.
    tavrel::readQueuedWindowEvents();

    // Stands before the early returns below, because an open tool dialog must still learn that its
    // preview ended or moved.
    followToolDialogPreviews();

    if (activeToolPanel != nullptr && juce::Component::getCurrentlyModalComponent() == activeToolPanel.get())
    {
        updatePlayheads(processor.getProjectSnapshot());
        return;
    }

    if (ideasPanel != nullptr && ideasPanel->isVisible())
    {
        // The open ideas browser closes itself once its Section or song is gone.
        if (const auto project = processor.getProjectSnapshot())
            ideasPanel->projectChanged(*project, project->currentSectionIndex());
        return;
    }

    // Comes before the snapshot is taken, since it may select another Section and the rest of the
    // tick should see that choice.
    followPlayPosition();

    const auto project = processor.getProjectSnapshot();
    autoAdvanceButton.setToggleState(processor.isAutoAdvanceSelected(), juce::dontSendNotification);
    refreshProjectDirtyState(false);
    refreshCantheraImportButton(false);

    if (project != nullptr)
    {
        // Catches Section changes from outside this editor's own sync. A rename in progress
        // belongs to the former Section, so it is dropped before the views are rebuilt.
        if (lastSyncedSectionIndex != project->currentSectionIndex())
        {
            renamingSectionIndex = -1;
            sectionNameEditor.setVisible(false);
            shownPatternIndex = 0;
            syncFromProject();
        }
        updateModeControls(*project, processor.getCurrentChordName());
    }

    undoButton.setEnabled(processor.undoManager.canUndo());
    redoButton.setEnabled(processor.undoManager.canRedo());

    auto playingIndex = -1;
    auto fraction = 0.0f;
    if (processor.playingSectionIndex.load() >= 0)
    {
        playingIndex = processor.playingSectionIndex.load();
        fraction = juce::jlimit(0.0f, 1.0f, processor.sectionProgress.load());
    }
    // The strip can hold fewer tiles than the playing index asks for; -1 then marks none.
    if (playingIndex >= sequenceStrip.tileCount)
        playingIndex = -1;
    sequenceStrip.setPlayingTile(playingIndex, fraction);

    updatePlayheads(project);

    juce::Component* underMouse = nullptr;
    if (seams.componentUnderMouse)
        underMouse = seams.componentUnderMouse();
    else
        underMouse = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    updateHoverHelp(underMouse);

    refreshStatusLine();
}

// The player reports playing only once an audio block has taken the preview
// up, so a preview started since the last block counts as playing too.
bool DunvaneAudioProcessorEditor::previewIsSounding() const
{
    const auto& preview = processor.preview;
    if (preview.playing.load())
        return true;
    const auto* requested = preview.request.read();
    // A request that differs from the one the player took up last is still waiting for its audio
    // block.
    return requested != nullptr && requested != preview.current.load();
}

void DunvaneAudioProcessorEditor::followToolDialogPreviews()
{
    const auto hostPlaying = processor.hostIsPlaying.load();
    // previewPlaying is the editor's own flag, passed by reference. When it is set but nothing
    // sounds any more, the preview has ended by itself, and flag and dialog are reset once.
    const auto follow = [&](PreviewingDialog* dialog, bool& previewPlaying)
    {
        if (dialog == nullptr)
            return;
        if (dialog->isVisible())
            dialog->setSuspended(hostPlaying);
        if (!previewPlaying)
            return;
        if (previewIsSounding())
        {
            dialog->setPreviewPosition(processor.preview.progress.load());
        }
        else
        {
            previewPlaying = false;
            dialog->setPreviewPlaying(false);
        }
    };

    if (auto* melody = dynamic_cast<MelodyDialog*>(activeToolPanel.get()))
        follow(melody, toolPreviewPlaying);
    if (auto* performance = dynamic_cast<PerformanceToolDialog*>(activeToolPanel.get()))
        follow(performance, toolPreviewPlaying);
    follow(dynamic_cast<CantheraImportDialog*>(cantheraImportDialog.get()), cantheraPreviewPlaying);
}

// Selects the Section being played while auto-advance is on. followedPlayPosition remembers the
// last position handled, so a Section the user picks by hand is not overridden again until
// playback reaches another pattern.
void DunvaneAudioProcessorEditor::followPlayPosition()
{
    const auto autoAdvance = processor.isAutoAdvanceSelected();
    const auto section = processor.playingSectionIndex.load();
    const auto pattern = processor.playingPatternIndex.load();
    // Following waits for a released mouse, an empty note selection and two quiet seconds: with
    // the last activity at 3000 ms it resumes at 5000 ms.
    const auto allowed =
        !mouseIsDown && timelineCanvas->selectedNoteIds.empty() && nowMs() - lastMouseActivityMs >= 2000.0;

    if (!autoAdvance || section < 0 || pattern < 0)
    {
        followedPlayPosition = {-1, -1};
        return;
    }
    // A position met while following is not allowed is not recorded, so it is still followed once
    // the user has been idle long enough.
    if (!allowed || followedPlayPosition == std::make_pair(section, pattern))
        return;

    followedPlayPosition = {section, pattern};
    const auto project = processor.getProjectSnapshot();
    if (project == nullptr || section >= (int)project->sections.size()
        || pattern >= (int)project->sections[(size_t)section].sequence.size())
        return;

    auto selected = true;
    if (section != project->currentSectionIndex())
        selected = processor.selectSection(section, false).wasOk();
    if (!selected)
    {
        // Forgetting the position makes the next tick try the selection again.
        followedPlayPosition = {-1, -1};
        return;
    }
    if (section != lastSyncedSectionIndex)
        syncFromProject();
}

void DunvaneAudioProcessorEditor::mouseDown(const juce::MouseEvent&)
{
    mouseIsDown = true;
    lastMouseActivityMs = nowMs();
}

void DunvaneAudioProcessorEditor::mouseUp(const juce::MouseEvent&)
{
    mouseIsDown = false;
    lastMouseActivityMs = nowMs();
}

/*
 * Watches the song that Canthera publishes and turns it into a header cue and an import dialog.
 * refreshCantheraImportButton polls the watch, plans the import against the current song and
 * decides whether the cue shows, lights up or pulses. showCantheraImport freezes copies of both
 * songs, and the dialog's callbacks refuse to work once the editor's song has moved away from its
 * copy. The handled, cued and seen marks live in the processor, so they do not depend on this
 * editor staying open. closeCantheraImport ends the dialog and forces a new plan.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/DunvaneAudioProcessor.h"
#include "engine/SectionCompiler.h"
#include "kit/ui/SupportDialog.h"
#include "kit/ui/WelcomeDialog.h"
#include "ui/dialogs/CantheraImportDialog.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/dialogs/ProjectDirtyOverlay.h"
#include "ui/dialogs/ProjectLibraryOverlay.h"
#include "ui/editor/HelpOverlay.h"
#include "ui/timeline/TimelineCanvas.h"

#include <algorithm>

// The sibling import command: the header cue that follows Canthera's
// published song, and the import dialog that brings its Sections in as one
// undo step.

using Dunvane::CantheraImport::EntryStatus;

namespace
{
const char* const songChangedMessage = "The song changed. Close and open Canthera import again.";
const char* const editorClosedMessage = "Editor closed.";

juce::String keyLabel(const Dunvane::ScaleSpec& scale)
{
    return CantheraImportDialog::scaleDisplayText(scale);
}

// With the words used below, 1 gives "1 new Section" and 3 gives "3 new Sections".
juce::String counted(int count, const juce::String& singular, const juce::String& plural)
{
    return juce::String(count) + " " + (count == 1 ? singular : plural);
}
} // namespace

// Tells the cue's tooltip, most important fact first: a message that blocks the whole plan, then
// what can be imported, then whether nothing is left or some Sections are blocked.
juce::String DunvaneAudioProcessorEditor::importSummaryText(const Dunvane::CantheraImport::ImportPlan& plan)
{
    if (plan.blockingMessage.isNotEmpty())
        return "Canthera: " + plan.blockingMessage;

    int added = 0, changed = 0, blocked = 0;
    for (const auto& entry : plan.sections)
    {
        // Blocked Sections are counted apart and are mentioned only when there is nothing to
        // import and no key change.
        if (entry.isImportable())
        {
            if (entry.status == EntryStatus::newSection)
                ++added;
            else if (entry.status == EntryStatus::changed)
                ++changed;
        }
        else if (entry.status == EntryStatus::blocked)
            ++blocked;
    }

    juce::StringArray parts;
    if (added > 0)
        parts.add(counted(added, "new Section", "new Sections"));
    if (changed > 0)
        parts.add(counted(changed, "changed progression", "changed progressions"));

    if (!parts.isEmpty() || plan.scaleChange.has_value())
    {
        auto text = "Canthera: " + parts.joinIntoString(", ");
        // Two new Sections, one changed progression and a key read "2 new Sections, 1 changed
        // progression and key ..."; a key alone reads "Canthera: key ...".
        if (plan.scaleChange.has_value())
            text += (parts.isEmpty() ? "key " : " and key ") + keyLabel(*plan.scaleChange);
        return text;
    }
    if (blocked == 0)
        return "Canthera: the song already has its Sections";
    return "Canthera: " + counted(blocked, "Section", "Sections") + " cannot be imported";
}

bool DunvaneAudioProcessorEditor::isCantheraCueCovered() const
{
    const auto shows = [](const juce::Component* c) { return c != nullptr && c->isVisible(); };
    return shows(midiImportDialog.get()) || shows(cantheraImportDialog.get()) || shows(activeToolPanel.get())
           || shows(referenceDialog.get()) || shows(projectLibrary.get()) || shows(projectDirtyOverlay.get())
           || shows(ideasPanel.get()) || shows(helpOverlay.get()) || shows(supportDialog.get())
           || shows(welcomeDialog.get());
}

// Called unforced on each full timer tick and forced when the import dialog closes. Without a
// leaderWatch the cue is left as it is.
void DunvaneAudioProcessorEditor::refreshCantheraImportButton(bool force)
{
    if (leaderWatch == nullptr)
        return;

    const auto now = (std::int64_t)std::floor(processor.clockMs());
    // At most one unforced poll per 500 ms: after a poll at 1000 the next comes at 1500 or later.
    // A clock that has jumped backwards does not block polling, because the test also asks that
    // now is not before the last poll.
    if (!force && cantheraPolled && now >= lastCantheraPollMs && now - lastCantheraPollMs < 500)
        return;
    lastCantheraPollMs = now;
    cantheraPolled = true;

    const auto changed = leaderWatch->poll(now);
    if (!leaderWatch->isAvailable())
    {
        // The plan belongs to a song that is no longer published. Dropping it forces a fresh one
        // when the song returns.
        pendingCantheraImport.reset();
        if (cantheraCue.isVisible())
        {
            cantheraCue.cancelAnimation();
            cantheraCue.setVisible(false);
            layoutHeader(headerArea());
        }
        return;
    }

    const auto& snapshot = leaderWatch->snapshot();
    // Planning copies and compares whole songs, so it is repeated only when the published song or
    // the editor's song changed, or when no plan is held.
    if (changed || projectChangedSinceBufferCheck || !pendingCantheraImport.has_value())
    {
        pendingCantheraImport = Dunvane::CantheraImport::planImport(processor.getProject(), snapshot);
        projectChangedSinceBufferCheck = false;
    }
    const auto& plan = *pendingCantheraImport;

    const auto hasImportable =
        std::any_of(plan.sections.begin(), plan.sections.end(), [](const auto& e) { return e.isImportable(); });
    // Importing or acknowledging handles the publisher as a whole, so later changes under the same
    // publisherId leave the cue unlit.
    const auto lit = hasImportable && snapshot.publisherId != processor.handledPublisherId;
    cantheraCue.setImportable(lit);
    cantheraCue.setUpToDate(plan.isUpToDate());
    cantheraCue.setTooltip(importSummaryText(plan));

    const auto covered = isCantheraCueCovered();
    auto& seen = processor.seenContentKeys;
    const auto wasSeen = std::find(seen.begin(), seen.end(), snapshot.contentKey) != seen.end();
    if (!cantheraCue.isVisible())
    {
        // Content already announced brings the cue back without animation or message, for instance
        // in a newly opened editor.
        if (wasSeen)
            cantheraCue.setVisible(true);
        else
        {
            // Returns before the content is marked as seen, so the announcement is put off until
            // no dialog hides the cue, not lost.
            if (covered)
                return;
            cantheraCue.setVisible(true);
            cantheraCue.cueIn();
            showStatus("Canthera is here: its Sections can be imported.");
            // Marks the publisher as cued so that the pulse further down does not follow directly
            // on the entrance animation.
            processor.cuedPublisherId = snapshot.publisherId;
        }
        layoutHeader(headerArea());
    }

    if (!wasSeen)
    {
        seen.push_back(snapshot.contentKey);
        // The oldest keys stand at the front and are the ones erased, leaving the newest
        // maxSeenContentKeys.
        if (seen.size() > DunvaneAudioProcessor::maxSeenContentKeys)
            seen.erase(seen.begin(), seen.end() - (std::ptrdiff_t)DunvaneAudioProcessor::maxSeenContentKeys);
    }
    // cuedPublisherId stays unchanged while the cue is covered, so a due pulse plays after the
    // dialog closes.
    if (covered)
        return;
    if (lit && snapshot.publisherId != processor.cuedPublisherId)
        cantheraCue.pulse();
    processor.cuedPublisherId = snapshot.publisherId;
}

void DunvaneAudioProcessorEditor::showCantheraImport()
{
    // A second import must not replace the dialog that is modal now, nor open over the MIDI import
    // or a tool dialog.
    auto* modal = juce::Component::getCurrentlyModalComponent();
    if ((modal != nullptr
         && (modal == midiImportDialog.get() || modal == cantheraImportDialog.get() || modal == activeToolPanel.get()))
        || leaderWatch == nullptr || !leaderWatch->isAvailable())
        return;

    // Both songs are copied here. Later polls and edits leave the dialog's view of them unchanged,
    // and opened is what the callbacks compare the current song with.
    const auto snapshot = leaderWatch->snapshot();
    const auto opened = processor.getProject();
    auto dialog = std::make_unique<CantheraImportDialog>(opened, snapshot);
    auto* shown = dialog.get();
    // The callbacks stay with the dialog and may be called after the editor is gone, hence the
    // checked pointer.
    juce::Component::SafePointer<DunvaneAudioProcessorEditor> editor(this);
    const auto publisherId = snapshot.publisherId;

    dialog->check = [editor, opened]
    {
        if (editor == nullptr)
            return juce::Result::fail(editorClosedMessage);
        if (!Dunvane::sameProject(editor->processor.getProject(), opened, true))
            return juce::Result::fail(songChangedMessage);
        return juce::Result::ok();
    };

    // Only an acknowledged close marks the publisher as handled; a plain close leaves the cue free
    // to light again.
    dialog->close = [editor, publisherId](bool acknowledge)
    {
        if (editor == nullptr)
            return;
        if (acknowledge)
            editor->processor.handledPublisherId = publisherId;
        editor->closeCantheraImport();
    };

    dialog->play = [editor, shown](bool play)
    {
        if (editor == nullptr)
            return;
        auto& self = *editor;
        // The running preview is stopped and both playing flags cleared first, so each early
        // return below leaves a consistent stopped state.
        self.processor.stopPreview();
        self.cantheraPreviewPlaying = false;
        shown->setPreviewPlaying(false);
        // Only the imported side of the preview can be played; stopping also ends here.
        if (!play || !shown->sectionPreview.imported)
            return;
        std::shared_ptr<const Dunvane::CompiledProject> compiled;
        const auto index = shown->sectionPreview.sectionIndex;
        // The preview song is compiled apart from the processor's own, and the index is checked
        // against the compiled Sections before one is played.
        if (Dunvane::compileProject(shown->previewProject(), compiled).failed() || compiled == nullptr || index < 0
            || index >= (int)compiled->sections.size())
            return;
        self.processor.preview.play(compiled->sections[(size_t)index]);
        self.cantheraPreviewPlaying = true;
        shown->setPreviewPlaying(true);
    };

    dialog->import = [editor, opened, snapshot, publisherId](const std::vector<int>& indices,
                                                             const Dunvane::CantheraImport::ImportOptions& options)
    {
        if (editor == nullptr)
            return juce::Result::fail(editorClosedMessage);
        auto& self = *editor;
        if (!Dunvane::sameProject(self.processor.getProject(), opened, true))
            return juce::Result::fail(songChangedMessage);

        // The import works on a copy. If importSections or the commit fails, the song and the
        // handled mark stay as they were.
        auto project = self.processor.getProject();
        Dunvane::CantheraImport::ImportReport report;
        if (const auto result = Dunvane::CantheraImport::importSections(project, snapshot, indices, options, &report);
            result.failed())
            return result;

        // The dialog reports a failure in its own status line.
        if (const auto result = self.songEdit.commit(project, {.undoStep = "Import from Canthera",
                                                               .reportFailure = false,
                                                               .refresh = SongEdit::Refresh::never,
                                                               .tellHost = true});
            result.failed())
            return result;

        // Reached only after the commit succeeded. The views are put in order here because the
        // commit was told not to refresh them; closeCantheraImport does the syncing.
        self.processor.handledPublisherId = publisherId;
        self.timelineCanvas->setEditingProgression(false);
        self.timelineCanvas->clearSelection();
        self.closeCantheraImport();
        // Comes after the close, whose forced cue refresh can post a status of its own that would
        // otherwise replace this one.
        self.showStatus(cantheraImportStatus(report));
        return juce::Result::ok();
    };

    // Ownership passes to the editor here, so shown is used from now on. A dialog kept from an
    // earlier import is destroyed at this point.
    cantheraImportDialog = std::move(dialog);
    contentWrapper.addAndMakeVisible(*shown);
    const auto room = contentWrapper.getLocalBounds();
    shown->setBounds(room.withSizeKeepingCentre(CantheraImportDialog::fitWidth(room.getWidth()),
                                                CantheraImportDialog::fitHeight(room.getHeight())));
    dialogBackdrop.showBehind(*shown);
    shown->refreshStatus();
    shown->enterModalState(false, nullptr, false);
    if (shown->isShowing())
        shown->grabKeyboardFocus();
}

// Words the result by what changed: no Sections means only the key, one Section without a key has
// its own singular text, and 2 added plus 1 updated with a key gives "Imported 3 Sections and the
// key ...".
juce::String DunvaneAudioProcessorEditor::cantheraImportStatus(const Dunvane::CantheraImport::ImportReport& report)
{
    const auto count = report.addedCount + report.updatedCount;
    const auto key = keyLabel(report.scale);
    if (count == 0)
        return "Imported the key " + key + " from Canthera. Undo restores it.";
    if (count == 1 && !report.scaleChanged)
        return "Imported 1 Section from Canthera. Undo restores it.";
    return "Imported " + counted(count, "Section", "Sections") + (report.scaleChanged ? " and the key " + key : "")
           + " from Canthera. Undo restores them.";
}

// The dialog is hidden but kept, because the callback that leads here belongs to it and is still
// running.
void DunvaneAudioProcessorEditor::closeCantheraImport()
{
    auto* dialog = dynamic_cast<CantheraImportDialog*>(cantheraImportDialog.get());
    if (dialog == nullptr)
        return;
    if (dialog->isPreviewPlaying() || cantheraPreviewPlaying)
        processor.stopPreview();
    cantheraPreviewPlaying = false;
    dialog->exitModalState(0);
    dialog->setVisible(false);
    syncFromProject();
    refreshInspector();
    // Forces a new plan, so that the cue reflects what was just imported instead of the plan made
    // before it.
    projectChangedSinceBufferCheck = true;
    refreshCantheraImportButton(true);
}

/*
 * Creates the ideas panel on first use, wires it to the processor and reopens the same panel each
 * time after that. The panel works on a copy of the song taken at opening, plays phrases on the
 * preview player and auditions whole songs through the processor. A chosen phrase returns through
 * useDictionaryPhrase, which commits it only if the song is still the one the panel was opened on.
 */
#include "engine/DunvaneAudioProcessor.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

// The Dictionary ideas command: shows the one ideas panel over the active
// Section and connects it to playback, auditioning and the commit.

void DunvaneAudioProcessorEditor::openIdeasBrowser()
{
    if (ideasPanel == nullptr)
    {
        // The callbacks are set once and capture this directly, which holds because the editor
        // owns the panel.
        ideasPanel = std::make_unique<DictionaryIdeasPanel>();
        contentWrapper.addChildComponent(*ideasPanel);
        auto& panel = *ideasPanel;

        panel.onUsePhrase = [this](const Dunvane::DictionaryIdeas::Prepared& prepared, const Dunvane::Project& opened)
        { return useDictionaryPhrase(prepared, opened); };
        panel.onStartPreview = [this](const Dunvane::CompiledTimeline& timeline) { processor.preview.play(timeline); };
        panel.onStopPreview = [this] { processor.stopPreview(); };
        panel.onClosed = [this]
        {
            // Gives the keyboard focus back to the rail button that stands for this command, if
            // that button is on screen.
            auto& button = toolRail.buttons[(size_t)ToolRail::dictionary];
            if (button.isShowing())
                button.grabKeyboardFocus();
        };
        // The performance dialog reads and writes the same flag, so a choice made in one is the
        // starting choice of the other.
        panel.onChordSourceChanged = [this](Dunvane::ChordSource source)
        { processor.toolChordSourceIsScale = source == Dunvane::ChordSource::scale; };
        panel.isPreviewPlaying = [this] { return previewIsSounding(); };
        panel.onAudition = [this](const Dunvane::Project* song)
        {
            if (song == nullptr)
                processor.cancelAudition();
            else
                processor.setAuditionProject(*song); // a song that fails to compile keeps the committed one playing
        };
        panel.isHostPlaying = [this] { return processor.hostIsPlaying.load(); };
        panel.previewPosition = [this] { return processor.preview.progress.load(); };
        panel.sectionPlayPosition = [this](int sectionIndex) { return sectionPlayPosition(sectionIndex); };
    }

    // Set on every opening, since the window may have been resized while the panel was hidden.
    ideasPanel->setBounds(contentWrapper.getLocalBounds());
    ideasPanel->setDockArea(contentWrapper.getLocalBounds());

    // Phrases are written into the Section's notes, so the view leaves progression editing before
    // the panel opens.
    if (timelineCanvas->editingProgression)
    {
        timelineCanvas->setEditingProgression(false);
        syncFromProject();
        refreshInspector();
    }

    // Without a snapshot the processor's project is used. The song is copied before the snapshot
    // moves into the panel.
    auto snapshot = processor.getProjectSnapshot();
    const auto song = snapshot != nullptr ? *snapshot : processor.getProject();
    ideasPanel->openedFrom = std::move(snapshot);
    ideasPanel->open(song, song.currentSectionIndex(),
                     processor.toolChordSourceIsScale ? Dunvane::ChordSource::scale : Dunvane::ChordSource::chords);
    // The status line stays readable above the panel.
    helpDock.toFront(false);
}

juce::Result DunvaneAudioProcessorEditor::useDictionaryPhrase(const Dunvane::DictionaryIdeas::Prepared& prepared,
                                                               const Dunvane::Project& opened)
{
    // prepared.project is a whole song built from opened; committing it over a song edited since
    // would undo those edits.
    if (!Dunvane::sameProject(processor.getProject(), opened, true))
        return juce::Result::fail("The song changed. Reopen the browser to preview the current Section.");

    // The panel reports a failure in its own status line.
    if (const auto result = songEdit.commit(prepared.project, {.undoStep = "Use dictionary phrase",
                                                               .reportFailure = false,
                                                               .refresh = SongEdit::Refresh::never});
        result.failed())
        return result;

    // The commit was told not to refresh, so the selection, which may name replaced notes, is
    // cleared before the views are rebuilt.
    timelineCanvas->clearSelection();
    syncFromProject();
    showStatus("Section phrase updated. Undo restores the previous notes.");
    return juce::Result::ok();
}

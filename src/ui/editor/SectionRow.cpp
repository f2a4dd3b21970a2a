/*
 * Wires the Section row's controls to the processor and carries out Section selection and the
 * start of a rename. Edits to repeats and scale copy the project, change the copy and hand it to
 * songEdit, while selection, playback mode, Write and Revert call the processor directly.
 * syncFromProject then brings the views back in line with the project. One text editor serves
 * every tile, and renamingSectionIndex records which Section it is editing.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/DunvaneAudioProcessor.h"

// The Section row: Write and Revert, Auto-Advance, the Section strip's
// handlers, the Section scale popover, choosing a Section and the inline
// rename.

void DunvaneAudioProcessorEditor::configureSequenceControls()
{
    const auto handCursor = juce::MouseCursor::PointingHandCursor;

    sectionsLabel.setText("SECTIONS", juce::dontSendNotification);
    sectionsLabel.setFont(juce::Font(9.0f));
    sectionsLabel.setJustificationType(juce::Justification::centredRight);
    sectionsLabel.setMinimumHorizontalScale(1.0f);
    sectionsLabel.setTooltip("Click to activate, drag to reorder, or right-click a Section for actions.");
    addAndMakeVisible(sectionsLabel);

    writeButton.getProperties().set("bufferAction", true);
    writeButton.setMouseCursor(handCursor);
    writeButton.setTooltip("Keep the current project edits. Save to the library from Projects.");
    writeButton.onClick = [this]
    {
        processor.writeProjectEdits();
        refreshWriteRevertButtons(true);
        showStatus("Project changes written");
    };
    addAndMakeVisible(writeButton);

    revertButton.getProperties().set("bufferAction", true);
    revertButton.setMouseCursor(handCursor);
    revertButton.setTooltip("Revert all project edits since the last Write or project load.");
    revertButton.onClick = [this]
    {
        // A failed revert leaves early, so the views are not reloaded and the error is not
        // replaced by the success message.
        if (const auto result = processor.revertProjectEdits(); result.failed())
        {
            showError(result.getErrorMessage());
            return;
        }
        syncFromProject();
        refreshProjectDirtyState(true);
        showStatus("Project changes reverted");
    };
    addAndMakeVisible(revertButton);

    autoAdvanceButton.setTitle("Auto-Advance section playback");
    autoAdvanceButton.setTooltip(
        "Auto-Advance: Follow the DAW playhead through Sections; the last returns to the first");
    autoAdvanceButton.onClick = [this]
    {
        // Clicks are ignored while syncInProgress is set, so a toggle change during a sync is not
        // written back as an edit.
        if (syncInProgress)
            return;
        const auto on = autoAdvanceButton.getToggleState(); // the click has flipped it already
        if (const auto result = processor.setSectionPlaybackMode(on ? 1 : 0, true); result.failed())
        {
            showError(result.getErrorMessage());
            return;
        }
        processor.sharedAutoAdvance.publish(on, -1); // the shared Section stays as it is
        syncFromProject();
        showStatus(on ? "Following the DAW playhead through Sections" : "This section will repeat");
    };
    addAndMakeVisible(autoAdvanceButton);

    // The false leaves ownership of the strip with the editor; the viewport will not delete it.
    stripViewport.setViewedComponent(&sequenceStrip, false);
    stripViewport.permissions.vertical = false;
    stripViewport.permissions.horizontal = false;
    // Only the horizontal bar may appear, and neither direction scrolls by wheel when its bar is
    // absent.
    stripViewport.setScrollBarsShown(false, true, false, false);
    stripViewport.setScrollBarThickness(6);
    stripViewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never); // tiles are dragged to reorder
    addAndMakeVisible(stripViewport);

    sequenceStrip.onRepeatsChanged = [this](int sectionIndex, int repeats)
    {
        // This edits a copy, so leaving at the bounds check changes nothing. With three Sections,
        // indices 0 to 2 pass and 3 is dropped.
        auto song = processor.getProject();
        if (!juce::isPositiveAndBelow(sectionIndex, (int)song.sections.size()))
            return;
        song.sections[(size_t)sectionIndex].repeatCount = repeats;
        songEdit.commit(song, {.undoStep = "Change Section repeats", .moveWrittenNotesWithScale = true});
    };
    sequenceStrip.onSelect = [this](int sectionIndex)
    {
        activateSection(sectionIndex);
        // Other instances follow the chosen Section.
        if (sectionIndex >= 0 && processor.getProject().currentSectionIndex() == sectionIndex)
            processor.sharedAutoAdvance.publish(processor.isAutoAdvanceSelected(), sectionIndex);
    };
    sequenceStrip.onReorder = [this](int from, int to) { moveSection(from, to); };
    sequenceStrip.onRename = [this](int sectionIndex) { beginSectionRename(sectionIndex); };
    sequenceStrip.onMenu = [this](int sectionIndex) { showSectionMenu(sectionIndex); };
    sequenceStrip.onAdd = [this] { addSection(); };

    sectionScalePopover.onApply = [this](int sectionIndex, const std::optional<Dunvane::ScaleSpec>& scale)
    {
        auto song = processor.getProject();
        if (!juce::isPositiveAndBelow(sectionIndex, (int)song.sections.size()))
            return;
        // An empty optional is stored as it is, leaving the Section without a scale of its own. A
        // successful commit does not sync the editor from here; only a failed one does, which puts
        // the stored scale back in the views.
        song.sections[(size_t)sectionIndex].scale = scale;
        songEdit.commit(song, {.undoStep = "Change Section scale",
                               .moveWrittenNotesWithScale = true,
                               .refresh = SongEdit::Refresh::onFailure});
    };

    // A peer instance that moves this one's Section refreshes the views.
    processor.onSharedSectionChange = [this]
    {
        // The old index belonged to the previous Section's patterns, so it goes back to the first
        // before the views reload.
        shownPatternIndex = 0;
        syncFromProject();
    };

    sectionNameEditor.setMultiLine(false, false);
    sectionNameEditor.setReturnKeyStartsNewLine(false);
    sectionNameEditor.setSelectAllWhenFocused(true);
    sectionNameEditor.setTooltip("Rename this Section. Return commits; Escape cancels.");
    sectionNameEditor.onReturnKey = [this] { commitSectionName(); };
    sectionNameEditor.onFocusLost = [this] { commitSectionName(); };
    sectionNameEditor.onEscapeKey = [this]
    {
        // Cleared before hiding, because hiding a focused editor can fire onFocusLost and with it
        // commitSectionName. The value -1 means that no rename is under way.
        renamingSectionIndex = -1;
        sectionNameEditor.setVisible(false);
        sequenceStrip.grabKeyboardFocus();
    };
    // A child of the strip, so it scrolls with the tile it renames.
    sectionNameEditor.setVisible(false);
    sequenceStrip.addChildComponent(sectionNameEditor);
}

void DunvaneAudioProcessorEditor::activateSection(int sectionIndex)
{
    const auto project = processor.getProjectSnapshot();
    // Choosing the current Section ends here, so the shown pattern and the status text stay as
    // they are.
    if (project == nullptr || sectionIndex < 0 || sectionIndex >= (int)project->sections.size()
        || sectionIndex == project->currentSectionIndex())
        return;

    shownPatternIndex = 0;
    const auto result = processor.selectSection(sectionIndex, true);
    if (result.failed())
    {
        showError(result.getErrorMessage());
        return;
    }
    syncFromProject();

    // The name is read from the snapshot taken before the selection, so project has to stay in
    // scope until the message is built.
    const auto& name = project->sections[(size_t)sectionIndex].name;
    // The order matters: with Auto-Advance on, the first message wins even while notes can sound,
    // because playback follows the DAW and not this choice. The queued message is for sounding
    // notes without Auto-Advance.
    if (processor.isAutoAdvanceSelected())
        showStatus("Editing Section: " + name + "; playback follows the DAW");
    else if (processor.notesCanSound.load())
        showStatus("Queued: " + name + " at the next bar");
    else
        showStatus("Active section: " + name);
}

void DunvaneAudioProcessorEditor::beginSectionRename(int sectionIndex)
{
    const auto project = processor.getProjectSnapshot();
    if (project == nullptr || sectionIndex < 0 || sectionIndex >= (int)project->sections.size())
        return;

    renamingSectionIndex = sectionIndex;
    sectionNameEditor.setReadOnly(false);
    // The false stops the text editor from sending a change notification for text the user did not
    // type.
    sectionNameEditor.setText(project->sections[(size_t)sectionIndex].name, false);
    if (sectionNameEditor.getParentComponent() != &sequenceStrip)
        sequenceStrip.addChildComponent(sectionNameEditor);
    // Two pixels come off each side, so a tile 80 by 30 gives an editor 76 by 26.
    sectionNameEditor.setBounds(sequenceStrip.getTileBounds(sectionIndex).reduced(2));
    sectionNameEditor.setVisible(true);
    sectionNameEditor.toFront(false);
    // Focus is taken only after the editor is made visible, since JUCE does not give keyboard
    // focus to a hidden component.
    sectionNameEditor.grabKeyboardFocus();
    sectionNameEditor.selectAll();
}

#include "ui/editor/DunvaneAudioProcessorEditor.h"

// Note commands and note knobs.

void DunvaneAudioProcessorEditor::beginNoteKnobGesture(const char* transactionName)
{
    recordCommand("beginNoteKnobGesture", transactionName);
    if (performCommands.beginNoteKnobGesture)
        performCommands.beginNoteKnobGesture(transactionName);
}

void DunvaneAudioProcessorEditor::scheduleNoteKnobPreview(int index)
{
    recordCommand("scheduleNoteKnobPreview", juce::String(index));
    if (performCommands.scheduleNoteKnobPreview)
        performCommands.scheduleNoteKnobPreview(index);
}

void DunvaneAudioProcessorEditor::finishNoteKnobGesture()
{
    recordCommand("finishNoteKnobGesture");
    if (performCommands.finishNoteKnobGesture)
        performCommands.finishNoteKnobGesture();
}

void DunvaneAudioProcessorEditor::previewNoteKnobs()
{
    recordCommand("previewNoteKnobs");
    if (performCommands.previewNoteKnobs)
        performCommands.previewNoteKnobs();
}

void DunvaneAudioProcessorEditor::writeNoteKnobsToProject(const bool flags[2])
{
    recordCommand("writeNoteKnobsToProject", juce::String((int)flags[0]) + juce::String((int)flags[1]));
    if (performCommands.writeNoteKnobsToProject)
        performCommands.writeNoteKnobsToProject(flags);
}

juce::String DunvaneAudioProcessorEditor::activeSectionKey()
{
    return performCommands.activeSectionKey ? performCommands.activeSectionKey() : juce::String();
}

juce::String DunvaneAudioProcessorEditor::noteSelectionKey()
{
    return performCommands.noteSelectionKey ? performCommands.noteSelectionKey() : juce::String();
}

void DunvaneAudioProcessorEditor::showNoteToolsMenu(std::optional<juce::Point<int>> position)
{
    launchCommand("showNoteToolsMenu", position.has_value() ? position->toString() : juce::String());
}

void DunvaneAudioProcessorEditor::toggleHoldNote()
{
    launchCommand("toggleHoldNote");
}

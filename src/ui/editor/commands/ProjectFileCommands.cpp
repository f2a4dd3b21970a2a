#include "ui/editor/DunvaneAudioProcessorEditor.h"

// Project file commands: the library's save, load and delete, and the clean state.

void DunvaneAudioProcessorEditor::saveProjectFile(const juce::String& name, const juce::String& description)
{
    commandCalls.add("saveProjectFile " + name + " " + description);
}

void DunvaneAudioProcessorEditor::runAfterProjectDirtyDecision(const juce::File& file)
{
    commandCalls.add("runAfterProjectDirtyDecision " + file.getFileName());
}

void DunvaneAudioProcessorEditor::deleteProject(const juce::File& file)
{
    commandCalls.add("deleteProject " + file.getFileName());
}

void DunvaneAudioProcessorEditor::markProjectClean() {}

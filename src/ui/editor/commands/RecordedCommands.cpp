#include "ui/editor/DunvaneAudioProcessorEditor.h"

// The record the commands still to come keep: each records its call in
// commandCalls and changes nothing, unless a stand-in is installed in
// performCommands.

void DunvaneAudioProcessorEditor::recordCommand(const juce::String& name, const juce::String& argument)
{
    commandCalls.add(argument.isEmpty() ? name : name + " " + argument);
}

void DunvaneAudioProcessorEditor::launchCommand(const juce::String& name, const juce::String& argument)
{
    recordCommand(name, argument);
    if (performCommands.launch)
        performCommands.launch(name, argument);
}

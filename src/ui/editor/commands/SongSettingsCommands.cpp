#include "ui/editor/DunvaneAudioProcessorEditor.h"

// Song settings commands: pitch source, instance name, song scale and Feel.

void DunvaneAudioProcessorEditor::choosePitchSource(int source)
{
    commandCalls.add("choosePitchSource " + juce::String(source));
}

void DunvaneAudioProcessorEditor::commitInstanceName()
{
    commandCalls.add("commitInstanceName");
}

void DunvaneAudioProcessorEditor::refreshScaleMenu()
{
    commandCalls.add("refreshScaleMenu");
}

void DunvaneAudioProcessorEditor::onScaleChosen()
{
    commandCalls.add("onScaleChosen");
}

void DunvaneAudioProcessorEditor::commitFeel()
{
    recordCommand("commitFeel");
    if (performCommands.commitFeel)
        performCommands.commitFeel();
}

#include "ui/editor/DunvaneAudioProcessorEditor.h"

// Section edit commit and Section commands.

void DunvaneAudioProcessorEditor::moveSection(int from, int to)
{
    commandCalls.add("moveSection " + juce::String(from) + " " + juce::String(to));
}

void DunvaneAudioProcessorEditor::addSection()
{
    commandCalls.add("addSection");
}

void DunvaneAudioProcessorEditor::commitSectionName()
{
    commandCalls.add("commitSectionName");
}

void DunvaneAudioProcessorEditor::commitSectionEdit(const Dunvane::Performance& edited)
{
    recordCommand("commitSectionEdit");
    if (performCommands.commitSectionEdit)
        performCommands.commitSectionEdit(edited);
}

bool DunvaneAudioProcessorEditor::displayedProjectIsCurrent()
{
    recordCommand("displayedProjectIsCurrent");
    return performCommands.displayedProjectIsCurrent ? performCommands.displayedProjectIsCurrent() : false;
}

void DunvaneAudioProcessorEditor::scaleSectionTime(double factor)
{
    launchCommand("scaleSectionTime", juce::String(factor));
}

void DunvaneAudioProcessorEditor::toggleProgressionSound()
{
    launchCommand("toggleProgressionSound");
}

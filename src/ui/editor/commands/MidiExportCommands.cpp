#include "ui/editor/DunvaneAudioProcessorEditor.h"

// MIDI export of the active Section (the drop target is FileDragAndDrop.cpp).

juce::File DunvaneAudioProcessorEditor::createSectionMidiFile()
{
    launchCommand("createSectionMidiFile");
    return {};
}

void DunvaneAudioProcessorEditor::showMidiExportMenu()
{
    launchCommand("showMidiExportMenu");
}

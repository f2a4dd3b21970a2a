#include "ui/editor/DunvaneAudioProcessorEditor.h"

// The retouch command and the commit of a tool's result.

void DunvaneAudioProcessorEditor::showRetouchTool(int kind)
{
    launchCommand("showRetouchTool", juce::String(kind));
}

void DunvaneAudioProcessorEditor::positionRetouchPanel() {}

#include "ui/editor/DunvaneAudioProcessorEditor.h"

// The melody and performance commands.

void DunvaneAudioProcessorEditor::showPerformanceTool(int mode)
{
    launchCommand("showPerformanceTool", juce::String(mode));
}

void DunvaneAudioProcessorEditor::showMelodyTool()
{
    launchCommand("showMelodyTool");
}

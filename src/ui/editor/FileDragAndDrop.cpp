#include "ui/editor/DunvaneAudioProcessorEditor.h"

// Files dragged over the window.

bool DunvaneAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray&)
{
    return false;
}

void DunvaneAudioProcessorEditor::fileDragEnter(const juce::StringArray&, int, int) {}

void DunvaneAudioProcessorEditor::fileDragMove(const juce::StringArray&, int, int) {}

void DunvaneAudioProcessorEditor::fileDragExit(const juce::StringArray&)
{
    sequenceStrip.dropTargetIndex = -1;
    sequenceStrip.dropHint = {};
    sequenceStrip.repaint();
}

void DunvaneAudioProcessorEditor::filesDropped(const juce::StringArray&, int, int) {}

#include "ui/editor/DunvaneAudioProcessorEditor.h"

// The Section menus: a tile's menu and the length and snap menus.

void DunvaneAudioProcessorEditor::showSectionMenu(int sectionIndex)
{
    commandCalls.add("showSectionMenu " + juce::String(sectionIndex));
}

void DunvaneAudioProcessorEditor::showSectionTimingMenu(bool lengthMenu)
{
    launchCommand("showSectionTimingMenu", lengthMenu ? "length" : "snap");
}

#include "ui/editor/DunvaneAudioProcessorEditor.h"

// The sibling import command and its cue in the header.

void DunvaneAudioProcessorEditor::showCantheraImport()
{
    commandCalls.add("showCantheraImport");
}

void DunvaneAudioProcessorEditor::refreshCantheraImportButton(bool) {}

#include "ui/editor/DunvaneAudioProcessorEditor.h"

// The Dictionary ideas command.

void DunvaneAudioProcessorEditor::openIdeasBrowser()
{
    launchCommand("openIdeasBrowser");
}

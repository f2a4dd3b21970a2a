#pragma once

#include "ui/dialogs/ToolHelpDock.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The MIDI file import dialog: records its calls and never shows.
class MidiImportDialog : public juce::Component
{
public:
    MidiImportDialog()
    {
        setName("MIDI import dialog");
    }

    // Recomputes the preview from the dialog's choices against the song.
    void refreshPreview()
    {
        ++refreshPreviewCount;
    }

    ToolHelpDock helpDock;
    int refreshPreviewCount = 0;
};

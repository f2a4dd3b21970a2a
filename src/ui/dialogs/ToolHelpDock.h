#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The help line at the foot of a dialog: it shows the hover text the editor
// writes into it, or the dialog's own idle text while there is none. For now
// it keeps what it would show.
class ToolHelpDock : public juce::Component
{
public:
    void refresh()
    {
        ++refreshCount;
        shownText = hoverText.isNotEmpty() ? hoverText : idleText;
    }

    juce::String hoverText, idleText, shownText;
    int refreshCount = 0;
};

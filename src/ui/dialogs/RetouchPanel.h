#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A retouch panel (0 Quantize, 1 Strum, 2 Note length): records how it was
// finished and its refreshes, never shows by itself.
class RetouchPanel : public juce::Component
{
public:
    explicit RetouchPanel(int kindToUse) : kind(kindToUse)
    {
    }

    // Ends the panel once; apply keeps its change.
    void finish(bool apply)
    {
        if (finished)
            return;
        finished = true;
        appliedAtFinish = apply;
        setVisible(false);
    }

    // Recomputes the preview from the panel's choices against the song.
    void refreshPreview()
    {
        ++refreshPreviewCount;
    }

    const int kind;
    bool finished = false;
    bool appliedAtFinish = false;
    int refreshPreviewCount = 0;
};

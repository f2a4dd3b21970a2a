#pragma once

#include "ui/widgets/ThemePainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The Section row's Auto-Advance switch.
class AutoAdvanceButton : public DunvaneTheme::KeyboardFocusComponent<juce::TextButton>
{
public:
    AutoAdvanceButton();

    // A dot filled when on and a ring when off, then the text; every
    // colour keeps its contrast against the fill behind it.
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

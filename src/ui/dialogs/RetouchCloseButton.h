#pragma once

#include "ui/widgets/ThemePainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The retouch panel's square Cancel button: a face plate with an X.
// Message thread only.
class RetouchCloseButton : public DunvaneTheme::KeyboardFocusComponent<juce::Button>
{
public:
    RetouchCloseButton();

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    // The X's colour in the given hover state.
    static juce::Colour crossColour(bool highlighted);
};

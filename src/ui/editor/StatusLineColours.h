#pragma once

#include "kit/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The status line's error text: red raised to 4.5:1 over its panel. The
// status line and the theme's re-application both colour it.
inline juce::Colour statusErrorColour()
{
    return tavrel::theme::improveContrast(tavrel::theme::red, tavrel::theme::surface0, 4.5f);
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

// The header's cue to import the sibling's Sections; hidden for now.
class CantheraCueButton : public juce::TextButton
{
public:
    CantheraCueButton() : juce::TextButton("Import from Canthera")
    {
        setVisible(false);
    }

    void cancelAnimation()
    {
        ++cancelCount;
    }

    // The width the cue asks for, extra included; it shows fully revealed.
    int idealWidth(int extra) const
    {
        return extra + (int)std::ceil(juce::Font(14.0f).getStringWidthFloat(getButtonText())) + 39;
    }

    std::function<void()> onLayoutChange;
    int cancelCount = 0;
};

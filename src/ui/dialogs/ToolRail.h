#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The column of tools left of the piano roll. Its eleven buttons keep their
// state unseen; the extra slot holds the editor's Section MIDI drag button.
class ToolRail : public juce::Component
{
public:
    ToolRail()
    {
        setName("Tool rail");
    }

    std::array<juce::TextButton, 11> buttons;
    juce::Component* extraSlot = nullptr;
    // A tool button was chosen (its index 0..10).
    std::function<void(int)> onToolChosen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToolRail)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// The column of tools beside the piano roll. The rail only draws its buttons
// and reports which one was pressed; the editor decides what each tool does
// and writes the buttons' tooltips, enabled and toggle states from the song.
// It also lends the rail its Section MIDI drag button for the bottom slot.
// Message thread only.
class ToolRail : public juce::Component
{
public:
    // Rail order; the values are the indices onToolChosen reports.
    enum Tool
    {
        dictionary = 0,
        arpeggio,
        chop,
        bassline,
        melody,
        quantize,
        strum,
        noteLength,
        twiceAsFast,
        twiceAsSlow,
        playTheChords,
        toolCount
    };

    // The tool's name, empty for anything that is not a tool.
    static juce::String nameOf(int tool);

    class RailButton : public juce::Button
    {
    public:
        RailButton(ToolRail& owner, int tool);

        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        const int tool;
    };

    ToolRail();
    ~ToolRail() override;

    void paint(juce::Graphics& g) override;
    // Also run by the editor once it has put its button into extraSlot.
    void resized() override;

    // A tool button was chosen (a Tool value).
    std::function<void(int)> onToolChosen;
    std::array<RailButton, toolCount> buttons;
    // y of every group separator, from the last layout.
    std::vector<int> separators;
    // The editor's Section MIDI drag button, shown last; the editor owns it.
    juce::Component* extraSlot = nullptr;

    // The side of every button for a rail of this height.
    static int buttonSize(int railHeight, bool withExtraButton);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToolRail)
};

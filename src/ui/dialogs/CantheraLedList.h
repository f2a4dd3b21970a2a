#pragma once

#include "ui/widgets/InstrumentControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// A list of options, each with an LED: either several may be lit (each click
// toggles one, reported through onToggle) or exactly the selected one is.
// Options may carry their own LED colour and a grey side label. Message
// thread only.
class CantheraLedList : public Instrument::ChoiceControl
{
public:
    static constexpr int rowHeight = 19;

    explicit CantheraLedList(bool multi);

    // Replaces the lit flags of a list of several lit options.
    void setLit(std::vector<bool> flags);
    bool isLit(int i) const;

    int optionIndexAt(juce::Point<float> position) const override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;

    const bool multi;
    std::function<void(int)> onToggle;
    std::vector<juce::Colour> ledColours; // an option without one lights in mauve
    juce::StringArray sideLabels;
    std::vector<bool> lit;
};

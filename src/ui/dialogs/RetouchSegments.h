#pragma once

#include "ui/widgets/InstrumentControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A grid of option cells for the retouch panel: text or arrow glyphs, in a
// number of columns, optionally with the first option on a row of its own.
// Message thread only.
class RetouchSegments : public Instrument::ChoiceControl
{
public:
    static constexpr int rowHeight = 24;
    static constexpr int border = 3;

    // 24 per row plus the border above and below.
    int preferredHeight() const;
    int rowCount() const;

    int optionIndexAt(juce::Point<float> position) const override;
    // The option's cell in local coordinates; empty for no such option.
    juce::Rectangle<float> cellBounds(int option) const;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;

    // The ink of an option's text or glyph.
    juce::Colour inkColour(bool selected) const;

    int columns = 1;
    bool firstAlone = false;
    // Off while the stored option does not describe the value (the quick
    // lengths after the knob moved away): then it is drawn like the others
    // and a click on it still reports it.
    bool showSelection = true;
    // Per option: 0 (or none) its text, 1 an up arrow, 2 a down arrow,
    // 3 an up and a down arrow side by side.
    std::vector<int> glyphs;
};

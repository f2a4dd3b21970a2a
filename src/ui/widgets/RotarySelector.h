#pragma once

#include "ui/widgets/InstrumentControls.h"

namespace Instrument
{
// A knob with its options written around it over 240 degrees. A click on an
// option's label chooses it; a vertical drag steps through the options
// (upward to later ones). Message thread only.
class RotarySelector : public ChoiceControl
{
public:
    float knobRadius() const;
    juce::Point<float> knobCentre() const;
    // Degrees from straight up, positive to the right.
    float optionAngle(int index) const;
    juce::Rectangle<float> labelBox(int index) const;

    int optionIndexAt(juce::Point<float> position) const override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    float pressY = 0.0f;
    int pressIndex = 0;
    bool dragged = false;
};
} // namespace Instrument

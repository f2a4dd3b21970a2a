#pragma once

#include "ui/widgets/TypedValueSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The Humanize and Drift sliders. They tell the Feel undo grouping what
// kind of change is under way, and move in steps of 0.01.
class FeelSlider : public DunvaneTheme::TypedValueSlider
{
public:
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    double snapValue(double attemptedValue, juce::Slider::DragMode dragMode) override;

    bool wheelActive = false;         // the change under way comes from the mouse wheel
    bool multiClickPress = false;     // the last press had two or more clicks
    bool releasedWithoutDrag = false; // the release under way ends a press that never dragged
};

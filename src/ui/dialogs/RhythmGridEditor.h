#pragma once

#include "generators/RhythmPattern.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// The step grid of the performance tool's rhythm: one square per step,
// coloured by its level (rest, ghost, hit, accent). A click sets a hit,
// Ctrl a ghost, Shift an accent; clicking a step again or right-clicking
// clears it; a drag paints the level its press chose. During a preview the
// sounding step is outlined. The owner writes pattern and currentStep and
// repaints; the grid never resizes the step list. Message thread only.
class RhythmGridEditor : public juce::Component, public juce::SettableTooltipClient
{
public:
    RhythmGridEditor();

    int stepCount() const;
    // The x of cell i and the width every cell has.
    float cellX(int index) const;
    float cellWidth() const;
    // The cell whose span (widened by 2.5 px each side) holds x; -1 for none.
    int cellAt(float x) const;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    Dunvane::RhythmPattern pattern;
    std::uint8_t paintLevel = 2;
    int currentStep = -1;
    std::function<void()> changed;

private:
    int groupSize() const;
    std::uint8_t levelAt(int index) const;
    void setLevel(int index, std::uint8_t level);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RhythmGridEditor)
};

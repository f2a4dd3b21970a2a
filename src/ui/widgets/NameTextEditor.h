#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A one-line name that, at rest, ends in an ellipsis rather than
// scrolling, and shows the whole name in its tooltip.
class NameTextEditor : public juce::TextEditor
{
public:
    NameTextEditor();

    juce::String getTooltip() override;
    void paintOverChildren(juce::Graphics& g) override;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DunvaneAudioProcessorEditor;

// The component that holds every child of the window; it paints the
// panels and lays the children out through its owner.
class ContentWrapper : public juce::Component
{
public:
    void paint(juce::Graphics& g) override;
    void resized() override;
    void paintPanels(juce::Graphics& g);

    DunvaneAudioProcessorEditor* owner = nullptr;
};

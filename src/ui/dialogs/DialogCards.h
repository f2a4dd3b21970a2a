#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// A titled card that groups a dialog's controls: its layout fills the list,
// its paint draws it. Message thread only.
struct DialogCard
{
    juce::Rectangle<int> bounds;
    juce::String title;
    juce::String hint;
};

void paintDialogCards(juce::Graphics&, const std::vector<DialogCard>&);

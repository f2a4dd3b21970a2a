#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

// The strip above a note tool's preview: chord names in the top half, bar
// numbers in the bottom half, over lengthBeats. Colours from the theme.
void paintChordRuler(juce::Graphics& g, juce::Rectangle<float> area,
                     const std::vector<std::pair<double, juce::String>>& chords, double lengthBeats);

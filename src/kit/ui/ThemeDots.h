#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tavrel::theme
{
// The theme buttons' mark: three 7 px dots, 9 px apart from the area's left,
// in base, mauve and the family's teal, each ringed in overlay0.
void paintThemeDots(juce::Graphics& g, juce::Rectangle<float> area);
} // namespace tavrel::theme

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

// Slices taken off one side of a layout area, never more than there is, so a
// window too small for its parts gives them empty bounds, not negative ones.
namespace AreaSlices
{
inline juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop(std::clamp(height, 0, area.getHeight()));
}

inline juce::Rectangle<int> takeBottom(juce::Rectangle<int>& area, int height)
{
    return area.removeFromBottom(std::clamp(height, 0, area.getHeight()));
}

inline juce::Rectangle<int> takeLeft(juce::Rectangle<int>& area, int width)
{
    return area.removeFromLeft(std::clamp(width, 0, area.getWidth()));
}

inline juce::Rectangle<int> takeRight(juce::Rectangle<int>& area, int width)
{
    return area.removeFromRight(std::clamp(width, 0, area.getWidth()));
}
} // namespace AreaSlices

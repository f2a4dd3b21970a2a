#pragma once

#include "support/UiTestSupport.h"

#include <juce_graphics/juce_graphics.h>

namespace Dunvane::test
{
// Whether the box of the image shows exactly this text (±2 per channel), as
// drawText draws it left-aligned and vertically centred over the background:
// the bar and beat numbers and chord names of the ruler and the overview.
inline bool showsTextInBox(const juce::Image& image, juce::Rectangle<float> box, const juce::String& text,
                           const juce::Font& font, juce::Colour colour, juce::Colour background, bool ellipsis)
{
    juce::Image expected(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g(expected);
        g.fillAll(background);
        g.setColour(colour);
        g.setFont(font);
        g.drawText(text, box, juce::Justification::centredLeft, ellipsis);
    }
    const auto area = box.getSmallestIntegerContainer().getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!coloursNear(image.getPixelAt(x, y), expected.getPixelAt(x, y), 2))
                return false;
    return !area.isEmpty();
}
} // namespace Dunvane::test

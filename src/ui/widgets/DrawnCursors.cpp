/*
 * Builds two mouse cursors from vector shapes on transparent images; both use the same hand path
 * and the same painter, so they match in look.
 */
#include "ui/widgets/DrawnCursors.h"

namespace DunvaneTheme
{
namespace
{
juce::Path closedHand()
{
    juce::Path hand;
    hand.addRoundedRectangle(3.0f, 6.0f, 10.0f, 8.0f, 3.0f);
    // Finger 3 starts at 3 + 2.5 * 3 = 10.5 and ends at 13, flush with the palm's right edge.
    for (int finger = 0; finger < 4; ++finger)
        hand.addRoundedRectangle(3.0f + 2.5f * (float)finger, 3.5f, 2.5f, 5.0f, 1.2f);
    hand.addRoundedRectangle(1.0f, 7.5f, 3.0f, 4.0f, 1.4f);
    return hand;
}

// The wide outline first: the fill covers its inner parts.
void paintOutlined(juce::Graphics& g, const juce::Path& shape)
{
    g.setColour(juce::Colours::black);
    g.strokePath(shape, juce::PathStrokeType(2.0f));
    g.setColour(juce::Colours::white);
    g.fillPath(shape);
}
} // namespace

juce::MouseCursor draggingHandCursor()
{
    juce::Image image(juce::Image::ARGB, 16, 16, true);
    {
        juce::Graphics g(image);
        paintOutlined(g, closedHand());
    }
    return juce::MouseCursor(image, 8, 8);
}

juce::MouseCursor copyingCursor()
{
    // The extra 8 px hold the badge at the lower right; the hotspot stays where the plain hand has
    // it.
    juce::Image image(juce::Image::ARGB, 24, 24, true);
    {
        juce::Graphics g(image);
        paintOutlined(g, closedHand());

        juce::Path plus;
        plus.addRectangle(17.0f, 12.0f, 2.0f, 8.0f);
        plus.addRectangle(14.0f, 15.0f, 8.0f, 2.0f);
        g.setColour(juce::Colours::black);
        // The black disc goes under the plus, which would be lost against the white hand.
        g.fillEllipse(12.5f, 10.5f, 11.0f, 11.0f);
        g.setColour(juce::Colours::white);
        g.fillPath(plus);
    }
    return juce::MouseCursor(image, 8, 8);
}
} // namespace DunvaneTheme

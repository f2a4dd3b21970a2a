/*
 * Draws a closed hand as one path on a transparent 16 by 16 image and turns it into a mouse
 * cursor.
 */
#include "ui/widgets/DraggingHandCursor.h"

juce::MouseCursor draggingHandCursor()
{
    juce::Image image(juce::Image::ARGB, 16, 16, true);
    {
        juce::Graphics g(image);
        juce::Path hand;
        hand.addRoundedRectangle(3.0f, 6.0f, 10.0f, 8.0f, 3.0f);
        for (int finger = 0; finger < 4; ++finger)
            hand.addRoundedRectangle(3.0f + 2.5f * (float)finger, 3.5f, 2.5f, 5.0f, 1.2f);
        hand.addRoundedRectangle(1.0f, 7.5f, 3.0f, 4.0f, 1.4f);
        // The wide outline first: the fill covers its inner parts.
        g.setColour(juce::Colours::black);
        g.strokePath(hand, juce::PathStrokeType(2.0f));
        g.setColour(juce::Colours::white);
        g.fillPath(hand);
    }
    // The hotspot (8, 8) is the image's centre and lies on the palm.
    return juce::MouseCursor(image, 8, 8);
}

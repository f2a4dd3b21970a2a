/*
 * Turns beats into pixel columns and repaints full-height strips around them; beats past the
 * length wrap, so with 16 beats a playhead at 18 repaints around beat 2.
 */
#include "ui/timeline/PlayheadGeometry.h"

#include <cmath>

void PlayheadGeometry::repaintPlayhead(juce::Component& owner, double oldBeat, double newBeat, int halfWidth) const
{
    if (!valid)
    {
        owner.repaint();
        return;
    }
    for (const auto beat : {oldBeat, newBeat})
    {
        if (beat < 0.0)
            continue;
        const auto wrapped = lengthBeats > 0.0 ? std::fmod(beat, lengthBeats) : beat;
        const auto x = juce::roundToInt(wrapped * pixelsPerBeat + originX);
        owner.repaint(x - halfWidth, 0, 2 * halfWidth, owner.getHeight());
    }
}

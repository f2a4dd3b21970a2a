#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where a component that draws a playhead puts beat 0 and how wide a
// beat is; filled by that component's layout.
struct PlayheadGeometry
{
    float originX = 0.0f;
    float pixelsPerBeat = 0.0f;
    double lengthBeats = 0.0; // the playhead wraps after this span
    bool valid = false;

    // Repaints only the strips around the old and the new playhead (a
    // negative beat has none); everything while the geometry is unknown.
    void repaintPlayhead(juce::Component& owner, double oldBeat, double newBeat, int halfWidth) const;
};

#pragma once

#include <juce_graphics/juce_graphics.h>

// The ticks and numbers of whole beats that the bar ruler and the chord
// overview draw along their bottom. Message thread only.

struct BeatMarks
{
    float beatZeroX = 0.0f; // x of beat i: beatZeroX + i * pixelsPerBeat
    float pixelsPerBeat = 0.0f;
    float numberTop = 0.0f;   // number boxes are 17 px tall from here
    bool boxesFitText = false; // else bar boxes are 24 px wide, beat boxes 38
    bool rightEdgeIncluded = false; // a beat at x == width still counts
    juce::Font font;
};

// For every whole beat from firstBeat to before endBeat whose x lies on the
// component: a bar start (every fourth beat) gets a tick 7 px tall and its
// bar number ("3"); other beats only from 48 px per beat on, with a 4 px tick
// and "3.2". A number whose box would start less than 4 px after the last
// drawn box is left out.
void paintBeatMarks(juce::Graphics& g, const BeatMarks& marks, int firstBeat, int endBeat, int width, int height);

#pragma once

#include "ui/timeline/BarRangeSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The bar ruler above the piano roll.
class TimelineRuler : public juce::Component
{
public:
    TimelineRuler()
    {
        setName("Pattern time ruler");
        setInterceptsMouseClicks(true, true);
    }

    float gridLeft = 0.0f;
    float gridWidth = 1.0f;
    double sectionBeats = 4.0;
    double playheadBeat = -1.0;
    bool overviewShown = false;
    int scrollX = 0;
    BarRangeSelector barSelector;
    juce::String chordText; // the live chord's name while chords come from the keys
};

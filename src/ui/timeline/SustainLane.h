#pragma once

#include "model/SongRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The sustain-pedal lane under the piano roll and its label column.
class SustainLane : public juce::Component
{
public:
    SustainLane()
    {
        addAndMakeVisible(labelColumn);
    }

    // Removes the selected pedal hold; for now it only counts the calls.
    void removeSelectedHold()
    {
        ++removeHoldCalls;
    }

    float gridLeft = 0.0f;
    float gridWidth = 1.0f;
    juce::Component labelColumn;
    std::function<bool()> mayEdit;
    std::function<void(const Dunvane::Performance&)> onPedalEditFinished;
    std::function<void(const juce::String&)> onError;
    int removeHoldCalls = 0;

    void setPerformance(const Dunvane::Performance& performance)
    {
        shown = performance;
        ++performanceCount;
        repaint();
    }

    Dunvane::Performance shown;
    int selectedHold = -1;
    int dragState = 0; // 0: no drag in progress
    double playheadBeat = -1.0;
    int performanceCount = 0;
};

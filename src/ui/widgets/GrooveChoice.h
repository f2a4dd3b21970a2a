#pragma once

#include "generators/RhythmPattern.h"

#include <juce_core/juce_core.h>

#include <vector>

// One preset as the preset stepper and picker show it: its name, rhythm and
// summary, and optionally a drawing of what it plays on the Section's chords.
struct GrooveChoice
{
    struct PreviewNote
    {
        double start = 0.0;    // beats
        double duration = 0.0; // beats
        int pitch = 60;        // MIDI note number
        float velocity = 0.8f; // 0..1
    };

    juce::String name;
    Dunvane::RhythmPattern rhythm;
    juce::String description;
    std::vector<PreviewNote> previewNotes;
    double previewBeats = 4.0;
};

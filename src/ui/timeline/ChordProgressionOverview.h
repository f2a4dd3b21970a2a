#pragma once

#include "ui/editor/SectionChords.h"
#include "ui/timeline/BarRangeSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The chord-progression overview above the piano roll; it paints nothing yet.
class ChordProgressionOverview : public juce::Component
{
public:
    double playheadBeat = -1.0;
    double viewStartBeats = 0.0;
    double visibleBeats = 1.0;
    BarRangeSelector barSelector;

    // Where one Pattern of the Section plays, repeats included.
    struct PatternSpan
    {
        double start = 0.0;
        double end = 0.0;
        int patternIndex = 0;
    };

    // Rebuilds the chords and Pattern spans of a progression-bound Section;
    // any other Section leaves the overview empty.
    void setProgression(const Dunvane::Project& project, int sectionIndex, int editedSpanIndex,
                        const std::vector<Dunvane::HarmonyOverride>& overrides, Dunvane::HarmonicPhraseOptions options);

    std::vector<SectionChordSpan> chordSpans;
    std::vector<PatternSpan> patternSpans;
    double totalBeats = 0.0;
    int editedSpan = -1;
    bool editing = false;
    juce::String summary;
};

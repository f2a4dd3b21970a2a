#pragma once

#include "dictionary/SectionChords.h"
#include "ui/timeline/BarRangeSelector.h"
#include "ui/widgets/ThemePainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

// The chord ruler that stands in for the bar ruler while a Written song's
// Section has a progression: the chord names over the bar and beat numbers,
// the bar selection and the playhead, following the canvas's horizontal view.
// Bars are chosen on it by clicking and dragging. Message thread only.
class ChordProgressionOverview : public DunvaneTheme::KeyboardFocusComponent<juce::Component>,
                                 public juce::TooltipClient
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

    // The beat under an x of the overview, inside the Section, and its bar.
    double beatAt(float x) const;
    std::int32_t barAt(float x) const;

    // What hovering at this x explains: the chord there, or how to replace
    // the progression.
    juce::String tooltipAt(float x) const;

    juce::String getTooltip() override;
    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void focusGained(juce::Component::FocusChangeType cause) override;
    void focusLost(juce::Component::FocusChangeType cause) override;

private:
    // The beats across the width: the visible span, else the whole Section.
    double shownBeats() const noexcept
    {
        return visibleBeats > 0.0 ? visibleBeats : totalBeats;
    }
    float xOfBeat(double beat) const;
};

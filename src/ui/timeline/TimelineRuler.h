#pragma once

#include "ui/timeline/BarRangeSelector.h"
#include "ui/timeline/PlayheadGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// The bar ruler above the piano roll: bar and beat numbers of the shown
// Section, the bar selection, the playhead and, in Live mode, the held
// chord's name above the pitch rail. Bars are chosen on it by clicking and
// dragging. The editor writes its fields after every layout and scroll.
// Message thread only.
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

    // How the last paint placed the beats; the editor's timer repaints the
    // columns around the playhead from it, the whole ruler while it is invalid.
    PlayheadGeometry playheadGeometry;

    // The bar under a ruler x: -1 while the overview covers the ruler, over
    // the pitch rail, or before or past the Section.
    std::int32_t barAt(float x) const;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    // The x of beat 0: the canvas's grid moves left as it scrolls.
    float beatZeroX() const noexcept
    {
        return gridLeft - static_cast<float>(scrollX);
    }

    float pixelsPerBeat() const noexcept
    {
        return static_cast<float>(gridWidth / sectionBeats);
    }
};

#pragma once

#include "model/BarSet.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <optional>

// Turns presses and drags on bars into bar choices; the ruler and the chord
// overview each own one and feed it the bar under the pointer. What it shows
// is always the canvas's bar selection: its own reports take effect when the
// editor pushes the result back through syncSelection. Message thread only.
class BarRangeSelector
{
public:
    // Fired by the user's own choices, never by syncSelection, and never with
    // an empty set.
    std::function<void(const Dunvane::BarSet&)> onBarsChosen;
    std::function<void()> onSelectionCleared;

    // Shows this selection (no value or no bars: none) without telling
    // anyone. True when what it shows changed, so the owner repaints.
    bool syncSelection(const std::optional<Dunvane::BarSet>& selection);

    const std::optional<Dunvane::BarSet>& getSelection() const noexcept
    {
        return shownSelection;
    }

    // bar: the bar under a left-button press, -1 for any other press or one
    // outside the bars. ctrl is the command modifier.
    void press(std::int32_t bar, bool shift, bool ctrl);

    // bar: the bar under the pointer, clamped into the Section's bars.
    void dragTo(std::int32_t bar);

    void release(int clickCount);

    // Fills each run of the shown selection across the full height, cut at
    // the Section's end.
    void paintSelection(juce::Graphics& g, const std::function<float(double)>& beatToX, double lengthBeats,
                        float height) const;

private:
    void report(const Dunvane::BarSet& bars) const;

    std::optional<Dunvane::BarSet> shownSelection;
    // The bars a drag or press extends: the shown selection under Ctrl.
    Dunvane::BarSet dragBase;
    // Applied at release only when the pointer stayed on the pressed bar.
    std::optional<Dunvane::BarSet> pending;
    std::int32_t anchorBar = -1;
    // Where Shift ranges start.
    std::int32_t lastClickedBar = -1;
};

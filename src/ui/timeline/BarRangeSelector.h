#pragma once

#include "model/BarSet.h"

#include <functional>
#include <optional>

// The bar choice that the ruler and the chord overview share. For now only
// the selection it shows and the way the canvas's bar selection reaches it.
// Message thread only.
class BarRangeSelector
{
public:
    // Fired by the user's own choices, never by syncSelection.
    std::function<void(const Dunvane::BarSet&)> onBarsChosen;
    std::function<void()> onSelectionCleared;

    // Shows this selection (no value or no bars: none) without telling
    // anyone. True when what it shows changed, so the owner repaints.
    bool syncSelection(const std::optional<Dunvane::BarSet>& selection);

    const std::optional<Dunvane::BarSet>& getSelection() const noexcept
    {
        return shownSelection;
    }

private:
    std::optional<Dunvane::BarSet> shownSelection;
};

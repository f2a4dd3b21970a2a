#include "ui/timeline/BarRangeSelector.h"

bool BarRangeSelector::syncSelection(const std::optional<Dunvane::BarSet>& selection)
{
    // A set without bars shows as no selection; treating it as one keeps a
    // repeated sync of it from reporting a change each time.
    const auto wanted = selection.has_value() && !selection->bars.empty() ? selection : std::nullopt;

    if (wanted == shownSelection)
        return false;

    shownSelection = wanted;
    return true;
}

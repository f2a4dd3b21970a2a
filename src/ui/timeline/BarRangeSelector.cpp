#include "ui/timeline/BarRangeSelector.h"

#include "kit/ui/Theme.h"

#include <algorithm>
#include <utility>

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

void BarRangeSelector::report(const Dunvane::BarSet& bars) const
{
    if (onBarsChosen && !bars.bars.empty())
        onBarsChosen(bars);
}

void BarRangeSelector::press(std::int32_t bar, bool shift, bool ctrl)
{
    anchorBar = -1;
    dragBase = {};
    pending.reset();

    if (bar == -1)
        return;

    const auto& shown = shownSelection;

    if (ctrl && shown.has_value())
    {
        dragBase = *shown;

        if (!shift && shown->contains(bar))
        {
            // Removed only at release, so that a Ctrl-drag from a chosen bar
            // extends the choice instead.
            pending = shown->without(bar);
            anchorBar = lastClickedBar = bar;
            return;
        }
    }

    if (shift && shown.has_value())
    {
        auto from = lastClickedBar;
        if (!shown->contains(from))
            from = bar < shown->bars.front() ? shown->bars.back() : shown->bars.front();

        anchorBar = from;
        report(dragBase.united(Dunvane::BarSet::span(from, bar)));
        return;
    }

    if (!ctrl && shown.has_value() && shown->bars.size() == 1 && shown->bars.front() == bar)
    {
        // A click on the only chosen bar clears the choice at release.
        pending = Dunvane::BarSet{};
        anchorBar = lastClickedBar = bar;
        return;
    }

    anchorBar = lastClickedBar = bar;
    report(dragBase.united(Dunvane::BarSet::span(bar, bar)));
}

void BarRangeSelector::dragTo(std::int32_t bar)
{
    if (anchorBar == -1)
        return;

    if (bar != anchorBar)
        pending.reset();

    if (pending.has_value())
        return;

    const auto chosen = dragBase.united(Dunvane::BarSet::span(anchorBar, bar));
    if (chosen != shownSelection)
        report(chosen);
}

void BarRangeSelector::release(int clickCount)
{
    const auto taken = std::exchange(pending, std::nullopt);

    // A double click's second release must not undo what its first did.
    if (!taken.has_value() || clickCount > 1)
        return;

    if (taken->bars.empty())
    {
        if (onSelectionCleared)
            onSelectionCleared();
    }
    else
    {
        report(*taken);
    }
}

void BarRangeSelector::paintSelection(juce::Graphics& g, const std::function<float(double)>& beatToX,
                                      double lengthBeats, float height) const
{
    if (!shownSelection.has_value() || !beatToX)
        return;

    namespace theme = tavrel::theme;
    const auto role = theme::familyAccentRole(theme::index(theme::Role::sky));
    g.setColour(theme::state().colours[(size_t)role].withAlpha(0.26f));

    for (const auto& [first, last] : shownSelection->runs())
    {
        const auto x0 = beatToX(4.0 * first);
        const auto x1 = beatToX(std::min(lengthBeats, 4.0 * (static_cast<double>(last) + 1.0)));
        if (x0 < x1)
            g.fillRect(juce::Rectangle<float>::leftTopRightBottom(x0, 0.0f, x1, height));
    }
}

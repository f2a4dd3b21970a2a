#pragma once

#include "kit/ui/SmoothScrolling.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The piano roll's viewport; tells its owner when the visible area moves.
class TimelineViewport : public tavrel::SmoothViewport
{
public:
    void visibleAreaChanged(const juce::Rectangle<int>& area) override
    {
        tavrel::SmoothViewport::visibleAreaChanged(area);
        if (onVisibleAreaChanged)
            onVisibleAreaChanged();
    }

    std::function<void()> onVisibleAreaChanged;
};

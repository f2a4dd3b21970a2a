#pragma once

#include "ui/timeline/TimelineCanvas.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace Dunvane::test
{
// Shows the canvas in a viewport of a known size that scrolls without scroll
// bars; onLayout stands in for the editor's sizing of the canvas.
inline void showCanvasInViewport(juce::Viewport& viewport, DunvaneAudioProcessorEditor::TimelineCanvas& canvas,
                                 int width, int height, std::function<void()> onLayout)
{
    viewport.setScrollBarsShown(false, false, true, true);
    viewport.setBounds(0, 0, width, height);
    viewport.setViewedComponent(&canvas, false);
    canvas.onLayoutChanged = std::move(onLayout);
}
} // namespace Dunvane::test

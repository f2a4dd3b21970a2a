#pragma once

#include "support/UiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A file dragged onto a window by another X client, as a file manager drags
// one: the drop target sees the drag only through the desktop's drag protocol
// (XDND), never through its own connection's pointer events.

namespace Dunvane::test
{
// A window that starts the desktop's drag of one file when a press on it
// moves a few pixels.
class ExternalFileDragSource : public juce::Component
{
public:
    explicit ExternalFileDragSource(const juce::File& fileToDrag) : file(fileToDrag) {}

    void mouseDown(const juce::MouseEvent&) override
    {
        tried = false;
    }

    void mouseDrag(const juce::MouseEvent& event) override
    {
        if (tried || event.getDistanceFromDragStart() < 4)
            return;
        tried = true;
        started = juce::DragAndDropContainer::performExternalDragDropOfFiles(
            {file.getFullPathName()}, false, this,
            [safe = juce::Component::SafePointer<ExternalFileDragSource>(this)]
            {
                if (auto* source = safe.getComponent())
                    source->finished = true;
            });
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::darkblue);
    }

    const juce::File file;
    bool tried = false, started = false, finished = false;
};

// Presses the first button at from, drags the pointer to to in small steps
// and releases it there, with xdotool (a client of its own); true when every
// step ran.
inline bool dragWithXdotool(juce::Point<int> from, juce::Point<int> to, int steps = 20)
{
    auto move = [](juce::Point<int> at)
    {
        const auto moved = runXdotool({"mousemove", juce::String(at.x), juce::String(at.y)});
        pumpUntil([] { return false; }, 40);
        return moved;
    };

    bool ok = move(from) && runXdotool({"mousedown", "1"});
    pumpUntil([] { return false; }, 100);
    for (int step = 1; ok && step <= steps; ++step)
        ok = move(from + (to - from) * step / steps);
    return runXdotool({"mouseup", "1"}) && ok;
}
} // namespace Dunvane::test

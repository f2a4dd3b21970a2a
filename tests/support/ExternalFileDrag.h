#pragma once

#include "support/UiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <source_location>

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

// Presses the first button at from and drags the pointer to to in small
// steps with xdotool (a client of its own), holding the button; true when
// every step ran. The X server hands the source's program the press and the
// moves in order, so its drag starts on one of them and follows the rest.
inline bool pressAndDragWithXdotool(juce::Point<int> from, juce::Point<int> to, int steps = 20)
{
    auto move = [](juce::Point<int> at) { return runXdotool({"mousemove", juce::String(at.x), juce::String(at.y)}); };

    bool ok = move(from) && runXdotool({"mousedown", "1"});
    for (int step = 1; ok && step <= steps; ++step)
        ok = move(from + (to - from) * step / steps);
    return ok;
}

// Keeps the held pointer moving by a pixel at `at` over the target window
// until the condition holds (at most timeoutMs). A drag source reports a
// position only once the target answered the one before, so the last steps
// of a quick drag may never reach the target, and the drop would land where
// the target last saw the pointer. The source hears the moves; the target's
// connection is knocked on, since the source's messages reach it without
// any pointer event.
inline bool holdDragAtUntil(const juce::Component& target, juce::Point<int> at, const std::function<bool()>& condition,
                            int timeoutMs = 10000, std::source_location waitedAt = std::source_location::current())
{
    int nudge = 0;
    return pumpKnockingUntil(
        [&]
        {
            runXdotool({"mousemove", juce::String(at.x + ++nudge % 2), juce::String(at.y)});
            knockOnWindow(target);
        },
        condition, timeoutMs, waitedAt);
}

// Releases the first button where the pointer is.
inline bool releaseWithXdotool()
{
    return runXdotool({"mouseup", "1"});
}
} // namespace Dunvane::test

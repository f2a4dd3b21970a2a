// JUCE's X11 declarations are opt-in, so this file is compiled without the
// shared precompiled header (see src/CMakeLists.txt).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "kit/ui/QueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <vector>

// What the VST3 wrapper calls when the host reports that a registered socket
// turned readable: the same entry serves the events that never make it turn.
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace tavrel
{
bool readQueuedWindowEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return false;
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // QueuedAlready only looks at the queue: no reading, no flushing.
        if (x11->xEventsQueued(display, QueuedAlready) <= 0)
            return false;
        connection = x11->xConnectionNumber(display);
    }

    // JUCE's own reader for the connection takes every queued event in turn,
    // exactly as when the socket turns readable.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
    return true;
#else
    return false;
#endif
}
} // namespace tavrel

// JUCE's X11 declarations are opt-in, so this file is compiled without the
// test support's precompiled header (tests/CMakeLists.txt).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/XlibQueue.h"

#include "kit/ui/QueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Dunvane::test
{
int sendThroughXdotoolIntoXlibsQueue(const juce::StringArray& arguments)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return 0;

    juce::ChildProcess xdotool;
    juce::StringArray command{"xdotool"};
    command.addArray(arguments);
    // xdotool ends with a round trip of its own, so the server has made the
    // events by the time it has ended.
    if (!xdotool.start(command, 0) || !xdotool.waitForProcessToFinish(10000) || xdotool.getExitCode() != 0)
        return 0;

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    x11->xSync(display, False);
    return x11->xEventsQueued(display, QueuedAlready);
}

void settleWindowEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync(display, False);
    }
    tavrel::readQueuedWindowEvents();
}
} // namespace Dunvane::test

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Puts a window test in the state a musician's click meets on a busy machine:
// the click has reached JUCE's X connection, but Xlib has read it into its
// queue while JUCE waited for a reply, so the socket is empty and nothing
// wakes JUCE for it.

namespace Dunvane::test
{
// Runs xdotool with the arguments and waits for it to end without turning
// the message loop, so that JUCE reads nothing of what it sent; then makes a
// round trip on JUCE's own connection, which reads every event the server
// sent before the reply into Xlib's queue. Returns how many events wait
// there (0 when xdotool failed or no display is open).
int sendThroughXdotoolIntoXlibsQueue(const juce::StringArray& arguments);

// Makes a round trip on JUCE's own connection, so that everything the X
// server has sent so far is in Xlib's queue, and hands it all to JUCE. After
// a request whose answer comes as an event (the input focus, a mapping), the
// event is handled before the test goes on instead of at some later turn.
void settleWindowEvents();

// Counts what reaches a component it listens to: whether the pointer came
// in, and how many presses arrived.
struct PressCounter : juce::MouseListener
{
    void mouseEnter(const juce::MouseEvent&) override
    {
        entered = true;
    }

    void mouseDown(const juce::MouseEvent&) override
    {
        ++presses;
    }

    bool entered = false;
    int presses = 0;
};
} // namespace Dunvane::test

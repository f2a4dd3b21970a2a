#pragma once

namespace tavrel
{
// Hands JUCE the window events that already wait in Xlib's queue.
//
// JUCE 7.0.5 reads its X connection only when the socket turns readable.
// Whenever JUCE waits for a reply from the X server (a pointer query, a
// property read, a sync), Xlib reads every event that arrives before the
// reply into its own queue; the socket is then empty, so nothing wakes JUCE
// for those events until the server sends something else. A click that lands
// there waits until the pointer moves again. Calling this regularly on the
// message thread (the editor's timer does) dispatches them.
//
// Returns true when there were queued events to dispatch. Does nothing where
// windows are not X11 windows or no display is open.
//
// Message thread only.
bool readQueuedWindowEvents();
} // namespace tavrel

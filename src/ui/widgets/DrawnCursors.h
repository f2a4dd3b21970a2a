#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse cursors drawn here rather than taken from JUCE: JUCE 7.0.5 decodes
// its dragging-hand and copying cursors from GIF data, and its decoder reads
// outside its buffer while doing so. Message thread only.
namespace DunvaneTheme
{
// A closed hand: something is picked up and can be dragged.
juce::MouseCursor draggingHandCursor();

// The closed hand with a plus badge: dragging makes a copy.
juce::MouseCursor copyingCursor();
} // namespace DunvaneTheme

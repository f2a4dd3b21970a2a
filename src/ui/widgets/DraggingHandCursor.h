#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A closed hand for whatever the user drags by its body. JUCE 7.0.5 decodes
// its own dragging-hand cursor from a GIF and reads before the decoder's
// buffer while doing so, so this one is drawn. Message thread only.
juce::MouseCursor draggingHandCursor();

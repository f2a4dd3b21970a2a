#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The unsaved-changes overlay, made on demand; for now it never shows.
class ProjectDirtyOverlay : public juce::Component
{
};

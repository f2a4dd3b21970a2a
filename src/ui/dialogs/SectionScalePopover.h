#pragma once

#include "model/SongRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The per-Section scale popover: records its calls, never shows.
class SectionScalePopover : public juce::Component
{
public:
    int openCount = 0;
    // An empty scale means "follow the song scale".
    std::function<void(int sectionIndex, const std::optional<Dunvane::ScaleSpec>& scale)> onApply;

    void refresh()
    {
        ++refreshCount;
    }

    int sectionIndex = -1; // the Section it shows
    int refreshCount = 0;
};

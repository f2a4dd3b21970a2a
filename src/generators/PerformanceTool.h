#pragma once

#include "generators/NoteToolScope.h"
#include "generators/PerformanceSettings.h"

#include <vector>

// The performance dialog's note tool: the renderer of the chosen mode, run
// with that mode's settings inside applyNoteTool or previewNoteTool.

namespace Dunvane
{
// Rewrites the Pattern with the renderer that settings.mode names; the Pattern
// is unchanged on failure. An unknown mode fails with a message.
juce::Result generatePerformance(Performance& pattern, const PerformanceToolSettings& settings);

// The same, refused while notes are selected: a performance always plays the
// whole progression, never a selection.
juce::Result generatePerformance(Performance& pattern, const std::vector<juce::String>& selectedNoteIds,
                                 const PerformanceToolSettings& settings);

// A note tool holding its own copy of the settings.
NoteTool performanceNoteTool(const PerformanceToolSettings& settings);
} // namespace Dunvane

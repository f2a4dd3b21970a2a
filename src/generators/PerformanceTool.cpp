/*
 * Sends a performance request to the renderer of the chosen mode and hands its result back. The
 * selection check sits in front of that dispatch, and the note tool wraps the dispatch alone.
 */
#include "generators/PerformanceTool.h"

#include "generators/PerformanceRenderers.h"

namespace Dunvane
{
juce::Result generatePerformance(Performance& pattern, const PerformanceToolSettings& settings)
{
    switch (settings.mode)
    {
    case PerformanceMode::arpeggio:
    {
        // This renderer reports through its first argument, so the result starts as success and is
        // returned after the call.
        auto result = juce::Result::ok();
        performArpeggio(result, pattern, settings.arpeggio);
        return result;
    }
    case PerformanceMode::chop:
    {
        auto result = juce::Result::ok();
        performChop(result, pattern, settings.chop);
        return result;
    }
    case PerformanceMode::bassLine: return performBassLine(pattern, settings.bassLine);
    }

    // Reached only when the mode holds a number outside the enum, such as 3 cast from an integer.
    return juce::Result::fail("Choose Arpeggio, Chop or Bassline");
}

juce::Result generatePerformance(Performance& pattern, const std::vector<juce::String>& selectedNoteIds,
                                 const PerformanceToolSettings& settings)
{
    if (!selectedNoteIds.empty())
        return juce::Result::fail("Perform plays the whole progression; clear the selection");
    return generatePerformance(pattern, settings);
}

NoteTool performanceNoteTool(const PerformanceToolSettings& settings)
{
    // Captured by value, so the tool can outlive the caller's settings.
    return [settings](Performance& pattern) { return generatePerformance(pattern, settings); };
}
} // namespace Dunvane

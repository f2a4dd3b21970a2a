#include "engine/TimelineMidiRenderer.h"

#include "engine/MidiScheduler.h"

#include <algorithm>
#include <cmath>

namespace Dunvane
{
namespace
{
// Rendered a chunk at a time, as the audio thread would in blocks.
constexpr int chunkTicks = 4096;
} // namespace

juce::Result renderTimelineMidi(const CompiledTimeline& timeline, const PitchContext& context,
                                juce::MidiMessageSequence& sequence, int ticksPerQuarterNote)
{
    if (ticksPerQuarterNote <= 0 || !std::isfinite(timeline.lengthBeats) || !(timeline.lengthBeats > 0.0))
        return juce::Result::fail("MIDI render requires a positive timeline and tick resolution");

    // Notes and pedal holds may run past the timeline's length (written
    // across the Pattern end); the render lasts until the last of them ends.
    double endBeat = timeline.lengthBeats;

    for (const auto& note : timeline.notes)
        endBeat = std::max(endBeat, note.startBeat + note.durationBeats);

    for (const auto& hold : timeline.pedals)
        endBeat = std::max(endBeat, hold.startBeat + hold.durationBeats);

    const double tpq = static_cast<double>(ticksPerQuarterNote);
    const double totalTicks = std::ceil(tpq * endBeat) + 1.0;

    if (!std::isfinite(totalTicks) || totalTicks >= 2147483647.0)
        return juce::Result::fail("MIDI render exceeds the supported timeline length");

    const int total = static_cast<int>(totalTicks);

    // One pass that covers every end, so nothing wraps; held notes end at
    // their own ends in a file.
    CompiledTimeline once = timeline;
    once.lengthBeats = totalTicks / tpq;

    for (auto& note : once.notes)
        note.hold = false;

    MidiScheduler scheduler;
    juce::MidiBuffer chunk;
    juce::MidiMessageSequence rendered;

    // The step stops at total, so start never overflows near the tick limit.
    for (int start = 0; start < total; start += std::min(chunkTicks, total - start))
    {
        const int ticks = std::min(chunkTicks, total - start);
        chunk.clear();
        scheduler.renderWindow(once, start / tpq, (start + ticks) / tpq, ticks, context, chunk, 0);

        for (const auto event : chunk)
            rendered.addEvent(event.getMessage(), static_cast<double>(start));
    }

    rendered.updateMatchedPairs();
    sequence.swapWith(rendered);
    return juce::Result::ok();
}
} // namespace Dunvane

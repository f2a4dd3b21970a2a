// One audio block of the playback scheduler: renderWindow over a 512-sample
// window producing 16, 64 and 512 MIDI messages into an emptied, pre-sized
// MidiBuffer. Goals: the cost per message at 512 messages at most twice the
// cost per message at 16 (no quadratic insertion into the buffer), and the
// 64-message block under 10 microseconds.

#include "engine/MidiScheduler.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
constexpr int blockSamples = 512;

// A one-beat timeline whose notes all start and end inside the window, each
// giving a note-on and a note-off. Pitches cycle so that no two sounding notes
// merge, and voices keep being freed and reused.
Dunvane::CompiledTimeline timelineWithMessages(int messages)
{
    Dunvane::CompiledTimeline timeline;
    timeline.lengthBeats = 1.0;
    const int notes = messages / 2;
    const double step = 1.0 / notes;

    for (int i = 0; i < notes; ++i)
    {
        Dunvane::CompiledNote note;
        note.startBeat = i * step;
        note.durationBeats = step * 0.5;
        // Alternate fixed and chord targets, as a real Pattern would.
        note.basis = static_cast<std::int32_t>(i % 2 == 0 ? Dunvane::TargetBasis::fixed : Dunvane::TargetBasis::chord);
        note.fixedMidiNote = 36 + i % 48;
        note.index = i % 8;
        note.velocity = 90;
        note.variationHash = static_cast<std::uint32_t>(i + 1);
        timeline.notes.push_back(note);
    }

    return timeline;
}

void renderBlock(benchmark::State& state)
{
    const int messages = static_cast<int>(state.range(0));
    const auto timeline = timelineWithMessages(messages);

    Dunvane::PitchContext context;
    context.chordToneCount = 4;
    context.chordTones = {48, 52, 55, 59};

    Dunvane::MidiScheduler scheduler;
    juce::MidiBuffer buffer;
    buffer.ensureSize(static_cast<size_t>(messages) * 16);

    for (auto _ : state)
    {
        buffer.clear();
        scheduler.renderWindow(timeline, 0.0, 1.0, blockSamples, context, buffer, 0);
        benchmark::DoNotOptimize(buffer.data.getRawDataPointer());
    }

    if (buffer.getNumEvents() != messages)
        state.SkipWithError("the block did not produce the intended number of messages");

    state.SetItemsProcessed(state.iterations() * messages);
    state.counters["ns_per_message"] = benchmark::Counter(static_cast<double>(state.iterations() * messages),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(renderBlock)->Arg(16)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

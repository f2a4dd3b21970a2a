// What one edit and one knob step cost on the message thread, from the call to
// the published snapshot.
//
// Goals:
// - replaceProject (validate, snap, carry, undo step, compile, publish) of a
//   typical song (8 Sections x 4 Patterns x 64 notes) stays under one 60 Hz
//   frame (16 ms): replaceProjectTypicalSong.
// - setAuditionProject (compile and publish, as every knob step of a dialog
//   preview does) of the typical song stays under 16 ms as well:
//   auditionTypicalSong.
// - The same two for a song whose JSON text is close to 4 MiB, the largest a
//   song may be: replaceProjectNearLimitSong, auditionNearLimitSong.

#include "BenchEnvironment.h"
#include "BenchSongs.h"
#include "engine/DunvaneAudioProcessor.h"
#include "model/ProjectJson.h"
#include "model/ProjectJsonSize.h"
#include "model/ProjectValidation.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using namespace Dunvane;
using Dunvane::bench::BenchEnvironment;
using Dunvane::bench::makeSong;
using Dunvane::bench::makeVst3Processor;
using Dunvane::bench::nearLimitSong;
using Dunvane::bench::typicalSong;

// One undoable edit of a note's pitch per iteration, each its own undo step,
// as a note drag in the editor makes them.
void replaceProjectEdit(benchmark::State& state, const Project& song)
{
    const BenchEnvironment environment;
    auto processor = makeVst3Processor();
    if (processor->replaceProject(song, false, true).failed())
    {
        state.SkipWithError(processor->replaceProject(song, false, true).getErrorMessage().toRawUTF8());
        return;
    }

    auto edited = song;
    auto& pitch = edited.sections[0].sequence[0].notes[0].target.fixedMidiNote;
    int step = 0;
    for (auto _ : state)
    {
        pitch = 48 + (++step % 24);
        processor->undoManager.beginNewTransaction();
        auto result = processor->replaceProject(edited, true, true);
        benchmark::DoNotOptimize(result);
    }
    state.counters["jsonBytes"] = static_cast<double>(measuredJsonBytes(projectToJson(song)));
}

// One knob step of a dialog preview per iteration.
void auditionKnobStep(benchmark::State& state, const Project& song)
{
    const BenchEnvironment environment;
    auto processor = makeVst3Processor();
    if (processor->replaceProject(song, false, true).failed())
    {
        state.SkipWithError(processor->replaceProject(song, false, true).getErrorMessage().toRawUTF8());
        return;
    }

    auto candidate = song;
    auto& velocity = candidate.sections[0].sequence[0].notes[0].velocity;
    int step = 0;
    for (auto _ : state)
    {
        velocity = 40 + (++step % 80);
        auto result = processor->setAuditionProject(candidate);
        benchmark::DoNotOptimize(result);
    }
    processor->cancelAudition();
}

void replaceProjectTypicalSong(benchmark::State& state)
{
    replaceProjectEdit(state, typicalSong());
}
BENCHMARK(replaceProjectTypicalSong)->Unit(benchmark::kMillisecond);

void auditionTypicalSong(benchmark::State& state)
{
    auditionKnobStep(state, typicalSong());
}
BENCHMARK(auditionTypicalSong)->Unit(benchmark::kMillisecond);

void replaceProjectNearLimitSong(benchmark::State& state)
{
    replaceProjectEdit(state, nearLimitSong());
}
BENCHMARK(replaceProjectNearLimitSong)->Unit(benchmark::kMillisecond);

void auditionNearLimitSong(benchmark::State& state)
{
    auditionKnobStep(state, nearLimitSong());
}
BENCHMARK(auditionNearLimitSong)->Unit(benchmark::kMillisecond);
} // namespace

// The pitch work of one audio block in Live mode: the Section's context from
// sixteen held keys, then 32 note targets resolved against it. Goal: at most
// 10 microseconds on the CI machine.

#include "model/ChordRecognition.h"
#include "model/PitchContext.h"

#include <benchmark/benchmark.h>

namespace
{
void liveBlockPitchWork(benchmark::State& state)
{
    Dunvane::Project project;
    project.pitchSource = Dunvane::PitchSource::chordInput;
    project.scale = {9, "Natural Minor"};
    project.sections.resize(4);
    project.sections[2].scale = Dunvane::ScaleSpec{2, "Dorian"};

    Dunvane::HeldNotes held;

    for (int i = 0; i < 16; ++i)
        held.noteOn(1 + i % 3, 36 + i * 5);

    std::array<Dunvane::NoteTarget, 32> targets{};

    for (int i = 0; i < 32; ++i)
    {
        targets[static_cast<size_t>(i)].basis = static_cast<Dunvane::TargetBasis>(i % 4);
        targets[static_cast<size_t>(i)].index = i - 12;
    }

    for (auto _ : state)
    {
        const auto context =
            Dunvane::pitchContextForSection(project, held.heldPitches.data(), held.heldCount, false, 2);
        int sum = 0;

        for (const auto& target : targets)
            sum += Dunvane::resolvePitch(target, 1, context);

        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(liveBlockPitchWork);
} // namespace

// Costs of the music-theory lookups that playback and the editor run most:
// parsing a chord symbol and snapping or stepping pitches inside a scale.

#include "model/ChordSymbols.h"
#include "model/Scales.h"

#include <benchmark/benchmark.h>

namespace
{
void parseChordSymbols(benchmark::State& state)
{
    const juce::String symbols[] = {"Cmaj7", "F#m7b5/C:2", "Bb13#11", "E6/9", "R:4"};
    Dunvane::ChordSymbol symbol;

    for (auto _ : state)
        for (const auto& text : symbols)
            benchmark::DoNotOptimize(Dunvane::parseChordSymbol(text, symbol));
}
BENCHMARK(parseChordSymbols);

void lookUpScaleMask(benchmark::State& state)
{
    const Dunvane::ScaleSpec spec{9, "Hungarian Minor"};

    for (auto _ : state)
        benchmark::DoNotOptimize(Dunvane::scalePitchClassMask(spec));
}
BENCHMARK(lookUpScaleMask);

void stepThroughScale(benchmark::State& state)
{
    const auto mask = Dunvane::scalePitchClassMask({2, "Pent. Minor"});

    for (auto _ : state)
        for (int steps = -16; steps <= 16; ++steps)
            benchmark::DoNotOptimize(Dunvane::stepInPitchClassSet(61, steps, mask));
}
BENCHMARK(stepThroughScale);
} // namespace

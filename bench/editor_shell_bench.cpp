// What opening the editor window costs, and one idle tick of its 20 Hz timer.
// A typical song (8 Sections of 4 Patterns with 64 notes), GPU rendering off,
// no window on screen.
//
// Goals:
// - construction plus the first paint into a 1360 × 820 image: under 100 ms.
// - one idle tick: under 1 ms.

#include "EditorBenchSupport.h"

namespace
{
using namespace Dunvane;

void BM_OpenEditor(benchmark::State& state)
{
    bench::EditorBench fixture(bench::typicalWrittenSong());
    if (!fixture.ready(state))
        return;
    for (auto _ : state)
    {
        auto editor = fixture.openEditor();
        juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g(image);
            editor->paintEntireComponent(g, false);
        }
        benchmark::DoNotOptimize(image.getPixelAt(700, 77));
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);

void BM_IdleTick(benchmark::State& state)
{
    bench::EditorBench fixture(bench::typicalWrittenSong());
    if (!fixture.ready(state))
        return;
    const auto editor = fixture.openEditor();
    for (auto _ : state)
        editor->timerCallback();
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);
} // namespace

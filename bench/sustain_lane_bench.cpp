// What the sustain lane costs.
//
// Goals:
// - Painting a 256-beat view with 512 holds: under 4 ms.
// - A sustain gesture's commit (the Section edit commit and the refresh
//   that follows) on the typical song: under 16 ms.

#include "EditorBenchSupport.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/SustainLane.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace Dunvane;

void BM_PaintSustainLaneOf512Holds(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SustainLane lane;
    Performance view;
    view.lengthBeats = 256.0;
    for (int i = 0; i < 512; ++i)
        view.pedal.push_back({"hold-" + juce::String(i), i * 0.5, 0.375, i % 7 == 0 ? 0 : 127});
    lane.setPerformance(view);
    lane.selectedId = "hold-100";
    lane.playheadBeat = 50.2;
    lane.gridLeft = 52.0f;
    lane.gridWidth = 256.0f * 24.0f;
    lane.setSize(52 + (int)lane.gridWidth, 40);
    juce::Image image(juce::Image::ARGB, lane.getWidth(), 40, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        lane.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_PaintSustainLaneOf512Holds)->Unit(benchmark::kMillisecond);

// Each iteration adds or removes one hold of the first Section through the
// lane's editor handler: one undo step, the commit and the refresh.
void BM_CommitSustainGesture(benchmark::State& state)
{
    bench::EditorBench fixture(bench::typicalWrittenSong());
    if (!fixture.ready(state))
        return;
    const auto editor = fixture.openEditor();
    editor->setSize(1360, 820);
    auto& lane = editor->sustainLane;
    int64_t i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto edited = lane.shown;
        if (i++ % 2 == 0)
            edited.pedal.push_back({lane.freshHoldId(), 1.0, 1.0, 127});
        else
            edited.pedal.clear();
        const auto snapshot = fixture.processor.getProjectSnapshot();
        state.ResumeTiming();
        lane.onPedalChanged(edited);
        if (fixture.processor.getProjectSnapshot() == snapshot)
            state.SkipWithError("the edit was not committed");
    }
}
BENCHMARK(BM_CommitSustainGesture)->Unit(benchmark::kMillisecond);
} // namespace

// What a change of the song's key costs from the editor's header: the key
// box's handler (the undoable edit that moves the written notes) and the
// refresh of the views that the change causes. A typical song (8 Sections of
// 4 Patterns with 64 written notes), GPU rendering off, no window on screen.
//
// Goal: handler plus refresh under 33 ms.

#include "EditorBenchSupport.h"

namespace
{
using namespace Dunvane;

// Each iteration picks the next key, so every one moves the notes.
template <typename Step>
void runKeyChanges(benchmark::State& state, Step step)
{
    bench::EditorBench fixture(bench::typicalWrittenSong());
    if (!fixture.ready(state))
        return;
    const auto editor = fixture.openEditor();
    int key = 0;
    for (auto _ : state)
    {
        key = key % 12 + 1;
        step(state, fixture.processor, *editor, key);
    }
}

void BM_KeyChangeHandler(benchmark::State& state)
{
    runKeyChanges(state, [](benchmark::State&, DunvaneAudioProcessor&, DunvaneAudioProcessorEditor& editor, int key)
                  { editor.songRootBox.setSelectedId(key, juce::sendNotificationSync); });
}
BENCHMARK(BM_KeyChangeHandler)->Unit(benchmark::kMillisecond);

void BM_KeyChangeRefresh(benchmark::State& state)
{
    runKeyChanges(
        state,
        [](benchmark::State& s, DunvaneAudioProcessor& processor, DunvaneAudioProcessorEditor& editor, int key)
        {
            s.PauseTiming();
            editor.songRootBox.setSelectedId(key, juce::sendNotificationSync);
            s.ResumeTiming();
            editor.changeListenerCallback(&processor);
        });
}
BENCHMARK(BM_KeyChangeRefresh)->Unit(benchmark::kMillisecond);

void BM_KeyChangeRoundTrip(benchmark::State& state)
{
    runKeyChanges(state,
                  [](benchmark::State&, DunvaneAudioProcessor& processor, DunvaneAudioProcessorEditor& editor, int key)
                  {
                      editor.songRootBox.setSelectedId(key, juce::sendNotificationSync);
                      editor.changeListenerCallback(&processor);
                  });
}
BENCHMARK(BM_KeyChangeRoundTrip)->Unit(benchmark::kMillisecond);
} // namespace

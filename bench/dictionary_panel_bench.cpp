// What the Dictionary ideas browser costs the user, on the typical song
// (8 Sections x 4 Patterns x 64 notes), with no window and GPU rendering off.
//
// Goals:
// - The first opening (creating the panel, compiling and flattening the
//   song, fitting the chosen idea and painting the panel at 1360 x 820) and
//   any later one each take under 100 ms: openFirstTime, openAgain.
// - Filtering the 100 ideas with a two-word search takes under 1 ms per
//   keystroke: filterTwoWords.
// - Choosing an idea (fit plus roll repaint) takes under 50 ms:
//   chooseEveryIdea reports the mean per idea and the slowest idea as
//   counters.
// - An idle tick (the panel's timer and the editor's) on an unchanged song
//   takes under 0.1 ms: idleTick.

#include "EditorBenchSupport.h"
#include "dictionary/Catalogue.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
using namespace Dunvane;
using Dunvane::bench::EditorBench;
using Dunvane::bench::typicalWrittenSong;

void paintPanel(DictionaryIdeasPanel& panel, juce::Rectangle<int> area)
{
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.reduceClipRegion(area);
    panel.paintEntireComponent(g, true);
    benchmark::DoNotOptimize(image.getPixelAt(area.getCentreX(), area.getCentreY()));
}

struct OpenEditor
{
    OpenEditor() : bench(typicalWrittenSong()), editor(bench.openEditor())
    {
        editor->setSize(1360, 820);
    }

    DictionaryIdeasPanel& open()
    {
        editor->openIdeasBrowser();
        return *editor->ideasPanel;
    }

    EditorBench bench;
    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

void openFirstTime(benchmark::State& state)
{
    OpenEditor shell;
    if (!shell.bench.ready(state))
        return;
    for (auto _ : state)
    {
        auto& panel = shell.open();
        paintPanel(panel, panel.getLocalBounds());
        state.PauseTiming();
        panel.close();
        shell.editor->ideasPanel.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(openFirstTime)->Unit(benchmark::kMillisecond);

void openAgain(benchmark::State& state)
{
    OpenEditor shell;
    if (!shell.bench.ready(state))
        return;
    shell.open().close();
    for (auto _ : state)
    {
        auto& panel = shell.open();
        paintPanel(panel, panel.getLocalBounds());
        state.PauseTiming();
        panel.close();
        state.ResumeTiming();
    }
}
BENCHMARK(openAgain)->Unit(benchmark::kMillisecond);

void filterTwoWords(benchmark::State& state)
{
    OpenEditor shell;
    if (!shell.bench.ready(state))
        return;
    auto& panel = shell.open();
    const juce::String words[] = {"piano arp", "soft bass"};
    int i = 0;
    for (auto _ : state)
    {
        panel.searchBox.setText(words[i++ % 2], false);
        panel.applyFilters();
        benchmark::DoNotOptimize(panel.visibleIdeas.size());
    }
    panel.close();
}
BENCHMARK(filterTwoWords)->Unit(benchmark::kMicrosecond);

void chooseEveryIdea(benchmark::State& state)
{
    OpenEditor shell;
    if (!shell.bench.ready(state))
        return;
    auto& panel = shell.open();
    const auto count = (int)DictionaryIdeas::all().size();
    double slowestMs = 0.0;
    int slowestIdea = -1;
    for (auto _ : state)
    {
        for (int idea = 0; idea < count; ++idea)
        {
            const auto start = std::chrono::steady_clock::now();
            panel.choose(idea);
            paintPanel(panel, panel.rollBox);
            const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (ms > slowestMs)
            {
                slowestMs = ms;
                slowestIdea = idea;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["slowest_ms"] = slowestMs;
    state.counters["slowest_idea"] = slowestIdea;
    state.SetLabel(slowestIdea >= 0 ? DictionaryIdeas::all()[(size_t)slowestIdea].displayName.toStdString() : "");
    panel.close();
}
BENCHMARK(chooseEveryIdea)->Unit(benchmark::kMillisecond);

void idleTick(benchmark::State& state)
{
    OpenEditor shell;
    if (!shell.bench.ready(state))
        return;
    auto& panel = shell.open();
    for (auto _ : state)
    {
        panel.timerCallback();
        shell.editor->timerCallback();
    }
    if (!panel.isVisible())
        state.SkipWithError("the panel closed on an unchanged song");
    panel.close();
}
BENCHMARK(idleTick)->Unit(benchmark::kMicrosecond);
} // namespace

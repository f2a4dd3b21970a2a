// What the perform page costs while a Feel slider is dragged, and the full
// refresh after a song change with the page set up. A typical song, GPU
// rendering off, no window on screen.
//
// Goals:
// - a Feel preview (the Feel written into a copy of the song, then compiled
//   and published for playback only): under 8 ms, so that a drag previews
//   every 60 ms with time to spare.
// - a repaint of the inspector row (1340 × 128, four cells) during a drag:
//   under 4 ms.
// - the full refresh after a song change: under 16 ms.

#include "BenchEnvironment.h"
#include "BenchSongs.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using namespace Dunvane;

struct PerformPage
{
    PerformPage()
    {
        setenv("TAVREL_OPENGL", "0", 1);
        if (!processor->replaceProject(bench::typicalSong(), false, true).wasOk())
            return;
        DunvaneAudioProcessorEditor::Seams seams;
        seams.displayArea = [] { return std::optional<juce::Rectangle<int>>(juce::Rectangle<int>(0, 0, 2560, 1600)); };
        seams.componentUnderMouse = [] { return (juce::Component*)nullptr; };
        editor = std::make_unique<DunvaneAudioProcessorEditor>(*processor, seams);
        editor->setSize(1360, 820);
        editor->welcomeDialog->setVisible(false);
    }

    bench::BenchEnvironment environment;
    std::unique_ptr<DunvaneAudioProcessor> processor = std::make_unique<DunvaneAudioProcessor>();
    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

void BM_FeelPreview(benchmark::State& state)
{
    PerformPage page;
    if (page.editor == nullptr)
    {
        state.SkipWithError("the song was refused");
        return;
    }
    auto& editor = *page.editor;
    editor.feelSectionIndex = page.processor->getProjectSnapshot()->currentSectionIndex();
    editor.humanizePending = true;
    int step = 0;
    for (auto _ : state)
    {
        editor.humanizeSlider.setValue(0.01 * (++step % 100), juce::dontSendNotification);
        editor.previewFeel();
    }
    if (page.processor->getAuditionProjectSnapshot() == nullptr)
        state.SkipWithError("no audition was published");
}
BENCHMARK(BM_FeelPreview)->Unit(benchmark::kMillisecond);

void BM_InspectorRepaintDuringDrag(benchmark::State& state)
{
    PerformPage page;
    if (page.editor == nullptr)
    {
        state.SkipWithError("the song was refused");
        return;
    }
    auto& editor = *page.editor;
    const auto area = editor.inspectorArea;
    juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    int step = 0;
    for (auto _ : state)
    {
        editor.humanizeSlider.setValue(0.01 * (++step % 100), juce::dontSendNotification);
        juce::Graphics g(image);
        g.setOrigin(-area.getPosition());
        g.reduceClipRegion(area);
        editor.contentWrapper.paintEntireComponent(g, false);
    }
    benchmark::DoNotOptimize(image.getPixelAt(12, 60));
    state.counters["width"] = area.getWidth();
    state.counters["height"] = area.getHeight();
}
BENCHMARK(BM_InspectorRepaintDuringDrag)->Unit(benchmark::kMillisecond);

void BM_FullRefreshAfterSongChange(benchmark::State& state)
{
    PerformPage page;
    if (page.editor == nullptr)
    {
        state.SkipWithError("the song was refused");
        return;
    }
    auto song = bench::typicalSong();
    int step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        song.sections[0].sequence[0].modifiers.humanize = 0.01 * (++step % 100);
        page.processor->replaceProject(song, false, true);
        state.ResumeTiming();
        page.editor->changeListenerCallback(page.processor.get());
    }
}
BENCHMARK(BM_FullRefreshAfterSongChange)->Unit(benchmark::kMillisecond);
} // namespace

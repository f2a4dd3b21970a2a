// What the perform page costs while a Feel slider is dragged, and the full
// refresh after a song change with the page set up. A typical song, GPU
// rendering off, no window on screen.
//
// Goals:
// - a Feel preview (the Feel written into a copy of the song, then compiled
//   and published for playback only): under 8 ms, so that a drag previews
//   every 60 ms with time to spare.
// - a note-knob preview (the knob values written into the selected notes of
//   the shown Section, the Section taken back into its Patterns in a copy of
//   the song, then compiled and published for playback only): under 8 ms.
// - a repaint of the inspector row (1340 × 128, four cells) during a drag:
//   under 4 ms.
// - the full refresh after a song change: under 16 ms.

#include "BenchSongs.h"
#include "EditorBenchSupport.h"
#include "kit/ui/WelcomeDialog.h"
#include "ui/timeline/TimelineCanvas.h"

#include <vector>

namespace
{
using namespace Dunvane;

// The editor at its usual size with the welcome dialog closed, showing the
// perform page of a typical song.
struct PerformPage
{
    explicit PerformPage(benchmark::State& state)
    {
        if (!fixture.ready(state))
            return;
        editor = fixture.openEditor();
        editor->setSize(1360, 820);
        editor->welcomeDialog->setVisible(false);
    }

    bench::EditorBench fixture{bench::typicalSong()};
    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

void BM_FeelPreview(benchmark::State& state)
{
    PerformPage page(state);
    if (page.editor == nullptr)
        return;
    auto& editor = *page.editor;
    editor.feelSectionIndex = page.fixture.processor.getProjectSnapshot()->currentSectionIndex();
    editor.humanizePending = true;
    int step = 0;
    for (auto _ : state)
    {
        editor.humanizeSlider.setValue(0.01 * (++step % 100), juce::dontSendNotification);
        editor.previewFeel();
    }
    if (page.fixture.processor.getAuditionProjectSnapshot() == nullptr)
        state.SkipWithError("no audition was published");
}
BENCHMARK(BM_FeelPreview)->Unit(benchmark::kMillisecond);

// Every note of the shown Section selected and the velocity knob dragged:
// one build of the candidate and one publication of it per iteration.
void BM_NoteKnobPreview(benchmark::State& state)
{
    PerformPage page(state);
    if (page.editor == nullptr)
        return;
    auto& editor = *page.editor;
    auto& canvas = editor.getTimelineCanvas();
    std::vector<juce::String> ids;
    for (const auto& note : canvas.shownNotes())
        ids.push_back(note.id);
    canvas.setSelectedNoteIds(ids);
    editor.beginNoteKnobGesture("Change note velocity");
    int step = 0;
    for (auto _ : state)
    {
        editor.velocitySlider.setValue(1 + (++step % 127), juce::dontSendNotification);
        editor.velocityPending = true;
        editor.previewNoteKnobs();
        editor.previewNoteKnobs();
    }
    if (page.fixture.processor.getAuditionProjectSnapshot() == nullptr)
        state.SkipWithError("no audition was published");
    state.counters["notes"] = (double)ids.size();
    editor.noteKnobPreviewUpdate.stopTimer();
}
BENCHMARK(BM_NoteKnobPreview)->Unit(benchmark::kMillisecond);

void BM_InspectorRepaintDuringDrag(benchmark::State& state)
{
    PerformPage page(state);
    if (page.editor == nullptr)
        return;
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
    PerformPage page(state);
    if (page.editor == nullptr)
        return;
    auto song = bench::typicalSong();
    int step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        song.sections[0].sequence[0].modifiers.humanize = 0.01 * (++step % 100);
        page.fixture.processor.replaceProject(song, false, true);
        state.ResumeTiming();
        page.editor->changeListenerCallback(&page.fixture.processor);
    }
}
BENCHMARK(BM_FullRefreshAfterSongChange)->Unit(benchmark::kMillisecond);
} // namespace

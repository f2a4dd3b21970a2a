// What the retouch tools cost the editor. GPU rendering off, no window.
//
// Goals:
// - a preview run (the tool run, the audition and the read-only timeline
//   update) over a typical Section of 512 notes: under 16 ms; 2,048 notes
//   reported.
// - opening a panel, up to its first preview and paint: under 100 ms.
// - the commit (applyToolResult with its refresh) on the typical song: under
//   33 ms; the refresh alone is reported apart.
// - one repaint of the panel, shadow included: under 2 ms.

#include "EditorBenchSupport.h"
#include "engine/DunvaneAudioProcessor.h"
#include "ui/dialogs/RetouchPanel.h"
#include "ui/timeline/TimelineCanvas.h"

namespace
{
using namespace Dunvane;

// One Section of four Patterns holding noteCount notes between them, eight
// to a beat and each a little after its step so that quantizing moves it.
Project sectionOfNotes(int noteCount)
{
    Project song;
    song.name = "Retouch Bench";
    Section section;
    section.name = "Verse";
    const auto perPattern = noteCount / 4;
    for (int p = 0; p < 4; ++p)
    {
        Performance pattern;
        pattern.name = "Pattern " + juce::String(p + 1);
        pattern.category = "Melody";
        pattern.lengthBeats = perPattern * 0.125;
        for (int n = 0; n < perPattern; ++n)
        {
            NoteEvent note;
            note.id = "note-" + juce::String(p) + "-" + juce::String(n);
            note.startBeat = n * 0.125 + 0.03;
            note.durationBeats = 0.08;
            note.freeTiming = true;
            note.target.basis = TargetBasis::fixed;
            note.target.fixedMidiNote = 48 + n % 24;
            pattern.notes.push_back(note);
        }
        section.sequence.push_back(std::move(pattern));
    }
    song.sections.push_back(std::move(section));
    return song;
}

RetouchPanel* openPanel(DunvaneAudioProcessorEditor& editor, int kind)
{
    editor.showRetouchTool(kind);
    return dynamic_cast<RetouchPanel*>(editor.activeToolPanel.get());
}

void BM_RetouchPreviewRun(benchmark::State& state)
{
    bench::EditorBench fixture(sectionOfNotes((int)state.range(0)));
    if (!fixture.ready(state))
        return;
    auto editor = fixture.openEditor();
    editor->setSize(1360, 820);
    auto* panel = openPanel(*editor, 0);
    if (panel == nullptr)
    {
        state.SkipWithError("no panel");
        return;
    }
    int option = 3;
    for (auto _ : state)
    {
        panel->gridSelector.setSelectedIndex(option, false);
        panel->refreshPreview();
        option = option == 3 ? 4 : 3;
    }
    if (!panel->applyButton.isEnabled())
        state.SkipWithError(panel->feedback.getText().toRawUTF8());
    panel->finish(false);
}
BENCHMARK(BM_RetouchPreviewRun)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_RetouchOpening(benchmark::State& state)
{
    bench::EditorBench fixture(sectionOfNotes(512));
    if (!fixture.ready(state))
        return;
    auto editor = fixture.openEditor();
    editor->setSize(1360, 820);
    for (auto _ : state)
    {
        auto* panel = openPanel(*editor, 1);
        if (panel == nullptr)
        {
            state.SkipWithError("no panel");
            return;
        }
        auto image = panel->createComponentSnapshot(panel->getLocalBounds());
        benchmark::DoNotOptimize(image);
        state.PauseTiming();
        panel->finish(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RetouchOpening)->Unit(benchmark::kMillisecond);

void BM_RetouchCommit(benchmark::State& state)
{
    bench::EditorBench fixture(bench::typicalWrittenSong());
    if (!fixture.ready(state))
        return;
    auto editor = fixture.openEditor();
    editor->setSize(1360, 820);
    double lengthPercent = 90.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto* panel = openPanel(*editor, 2);
        if (panel == nullptr)
        {
            state.SkipWithError("no panel");
            return;
        }
        lengthPercent = lengthPercent == 90.0 ? 110.0 : 90.0;
        panel->lengthKnob.setValue(lengthPercent, juce::sendNotificationSync);
        state.ResumeTiming();
        panel->finish(true);
    }
}
BENCHMARK(BM_RetouchCommit)->Unit(benchmark::kMillisecond);

void BM_RetouchCommitRefreshAlone(benchmark::State& state)
{
    bench::EditorBench fixture(bench::typicalWrittenSong());
    if (!fixture.ready(state))
        return;
    auto editor = fixture.openEditor();
    editor->setSize(1360, 820);
    for (auto _ : state)
        editor->syncFromProject();
}
BENCHMARK(BM_RetouchCommitRefreshAlone)->Unit(benchmark::kMillisecond);

void BM_RetouchPanelRepaint(benchmark::State& state)
{
    bench::BenchEnvironment environment;
    const auto song = sectionOfNotes(64);
    RetouchPanel panel(2, song, 0, {});
    panel.setBounds(0, 0, 160, 303 + 7 + 28);
    panel.setPointer(1, 40);
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    for (auto _ : state)
    {
        image.clear(image.getBounds());
        juce::Graphics g(image);
        panel.paintEntireComponent(g, true);
    }
}
BENCHMARK(BM_RetouchPanelRepaint)->Unit(benchmark::kMicrosecond);
} // namespace

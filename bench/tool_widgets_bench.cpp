// Painting and text costs of the tool dialogs' shared parts. The rail of
// eleven icons (one toggled) should repaint under 1 ms; the preset picker
// with 13 cards, each an 8-beat mini roll of 64 notes, under 4 ms; the octave
// range and a 48-step grid each under 0.5 ms per repaint during a drag; the
// summary text plus the chord names of a 64-bar progression under 1 ms.

#include "BenchSongs.h"
#include "kit/ui/Theme.h"
#include "model/SongRecords.h"
#include "ui/dialogs/RhythmGridEditor.h"
#include "ui/dialogs/SectionSummary.h"
#include "ui/dialogs/ToolRail.h"
#include "ui/widgets/GrooveControls.h"
#include "ui/widgets/OctaveRange.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
void BM_RailRepaint(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ToolRail rail;
    rail.setSize(48, 500);
    rail.buttons[ToolRail::playTheChords].setToggleState(true, juce::dontSendNotification);
    juce::Image image(juce::Image::ARGB, 48, 500, true);

    for (auto _ : state)
    {
        juce::Graphics g(image);
        rail.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_RailRepaint)->Unit(benchmark::kMicrosecond);

void BM_PickerRepaint(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    Instrument::GroovePicker picker;
    std::vector<GrooveChoice> choices;

    for (int i = 0; i < 13; ++i)
    {
        GrooveChoice choice;
        choice.name = "Preset " + juce::String(i + 1);
        choice.description = "Rolling eighths over the chords";
        choice.previewBeats = 8.0;
        for (int n = 0; n < 64; ++n)
            choice.previewNotes.push_back({n * 0.125, 0.12, 40 + (n * 7 + i) % 30, (float)((n * 37) % 128) / 127.0f});
        choices.push_back(std::move(choice));
    }

    picker.setChoices(std::move(choices));
    picker.currentIndex = 3;
    picker.setSize(640, 420);
    juce::Image image(juce::Image::ARGB, 640, 420, true);

    for (auto _ : state)
    {
        juce::Graphics g(image);
        picker.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_PickerRepaint)->Unit(benchmark::kMillisecond);

void BM_OctaveRangeDragRepaint(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    Instrument::OctaveRange range;
    range.caption = "C";
    range.cells = 8;
    range.labelOffset = -1;
    range.setBounds(0, 0, 322, 30);
    range.dragMode = Instrument::OctaveRange::movingBlock;
    range.setResultPitchSpan(2, 4);
    juce::Image image(juce::Image::ARGB, 322, 30, true);
    int step = 0;

    for (auto _ : state)
    {
        range.setRange(step++ % 6, 2, false);
        juce::Graphics g(image);
        range.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_OctaveRangeDragRepaint)->Unit(benchmark::kMicrosecond);

void BM_RhythmGridDragRepaint(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    RhythmGridEditor grid;
    grid.pattern.grid = 6; // 24 steps a bar
    grid.pattern.bars = 2;
    grid.pattern.steps.assign(48, 2);
    grid.setSize(620, 30);
    juce::Image image(juce::Image::ARGB, 620, 30, true);
    int step = 0;

    for (auto _ : state)
    {
        grid.pattern.steps[(size_t)(step % 48)] = (std::uint8_t)(step % 4);
        grid.currentStep = step % 48;
        ++step;
        juce::Graphics g(image);
        grid.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_RhythmGridDragRepaint)->Unit(benchmark::kMicrosecond);

// A Section of 64 bars with a different chord every bar.
Dunvane::Project longProgression()
{
    return Dunvane::bench::progressionSection(64, 4.0, {45, 41, 48, 43}, {0, 3, 7});
}

void BM_SummaryAndChordNames(benchmark::State& state)
{
    const auto project = longProgression();

    for (auto _ : state)
    {
        benchmark::DoNotOptimize(sectionSummaryText(project, 0, std::nullopt));
        benchmark::DoNotOptimize(sectionChordNames(project, 0));
    }
}
BENCHMARK(BM_SummaryAndChordNames)->Unit(benchmark::kMicrosecond);
} // namespace

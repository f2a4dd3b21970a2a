// What the editor's shared helpers cost inside a full refresh (16 ms for
// everything) and when a tool dialog opens (100 ms for the whole editor).
//
// Goals, each under 1 ms:
// - buildSectionChords of a 64-bar progression, a new chord every bar.
// - a NoteToolSummary of a 2,048-note Section with bars chosen.
// Under 0.5 ms:
// - selectNotesInBars over 2,048 notes.

#include "dictionary/SectionChords.h"
#include "generators/NoteToolRecords.h"
#include "ui/timeline/PitchLaneOrder.h"
#include "ui/timeline/TimelineCanvas.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace Dunvane;

constexpr double sectionBeats = 256.0; // 64 bars
constexpr int noteCount = 2048;

NoteEvent benchNote(const juce::String& id, double startBeat, double durationBeats, int pitch)
{
    NoteEvent note;
    note.id = id;
    note.startBeat = startBeat;
    note.durationBeats = durationBeats;
    note.target = {TargetBasis::fixed, 0, pitch, 0};
    return note;
}

// One 64-bar Pattern: 2,048 notes and, with a progression, a triad a bar
// walking through the circle of fifths.
Project benchSong(bool withProgression)
{
    Performance pattern;
    pattern.name = "Bench";
    pattern.category = "Bench";
    pattern.lengthBeats = sectionBeats;

    for (int k = 0; k < noteCount; ++k)
        pattern.notes.push_back(
            benchNote("n" + juce::String(k), k * sectionBeats / noteCount, 0.25, 60 + k % 24));

    if (withProgression)
    {
        for (int bar = 0; bar < 64; ++bar)
        {
            const auto root = 48 + (bar * 7) % 12;

            for (const auto interval : {0, 4, 7})
                pattern.progression.push_back(benchNote("c" + juce::String(bar) + "-" + juce::String(interval),
                                                        bar * 4.0, 4.0, root + interval));
        }
    }

    Project project;
    project.sections.emplace_back();
    project.sections.front().sequence.push_back(std::move(pattern));
    project.sections.front().hasProgression = withProgression;
    return project;
}

void sectionChordsOf64Bars(benchmark::State& state)
{
    const auto project = benchSong(true);

    for (auto _ : state)
        benchmark::DoNotOptimize(buildSectionChords(project, 0, {}, HarmonicPhraseOptions{}));
}
BENCHMARK(sectionChordsOf64Bars)->Unit(benchmark::kMicrosecond);

void noteToolSummaryWithBars(benchmark::State& state)
{
    const auto project = benchSong(true);
    std::vector<juce::String> selected;

    for (int k = 0; k < noteCount; k += 4)
        selected.push_back("section:0:0:n" + juce::String(k));

    const BarSet bars({0, 1, 2, 3, 10, 11, 12, 40, 41, 63});

    for (auto _ : state)
        benchmark::DoNotOptimize(NoteToolSummary(project, 0, 0, selected, bars));
}
BENCHMARK(noteToolSummaryWithBars)->Unit(benchmark::kMicrosecond);

void selectNotesInBarsOf2048Notes(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TimelineCanvas canvas;
    canvas.shown = benchSong(false).sections.front().sequence.front();
    const BarSet bars({0, 1, 2, 3, 10, 11, 12, 40, 41, 63});

    for (auto _ : state)
    {
        canvas.selectNotesInBars(bars);
        benchmark::DoNotOptimize(canvas.selectedNoteIds.data());
    }
}
BENCHMARK(selectNotesInBarsOf2048Notes)->Unit(benchmark::kMicrosecond);
} // namespace

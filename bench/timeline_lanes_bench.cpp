// What the piano roll's rows cost on the paths that run most often.
//
// Goals, on a 5,000-note Section flattened from Patterns of at most 2,048
// notes each:
// - rebuildPitchLanes in "All notes" (128 fixed rows and their labels):
//   under 8 ms, since it runs on every commit.
// - One mouse move over the grid (the note under the pointer and the label
//   dimming): under 0.5 ms.

#include "model/SectionFlattening.h"
#include "ui/timeline/TimelineCanvas.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace Dunvane;
using Canvas = TimelineCanvas;

constexpr int sectionNotes = 5000;
constexpr int notesPerPattern = 2000;
constexpr double patternBeats = 64.0;

// Three Patterns of 2,000 notes, the last cut to 1,000, flattened into one.
Performance flattenedSection()
{
    Project project;
    project.sections.emplace_back();
    auto& section = project.sections.back();
    section.name = "Bench";

    for (int made = 0; made < sectionNotes;)
    {
        Performance pattern;
        pattern.name = "Bench";
        pattern.category = "Bench";
        pattern.lengthBeats = patternBeats;
        const auto count = std::min(notesPerPattern, sectionNotes - made);
        for (int k = 0; k < count; ++k, ++made)
        {
            NoteEvent note;
            note.id = "n" + juce::String(made);
            note.startBeat = k * patternBeats / count;
            note.durationBeats = 0.25;
            note.target = {TargetBasis::fixed, 0, 36 + (k * 7) % 48, 0};
            pattern.notes.push_back(note);
        }
        section.sequence.push_back(pattern);
    }

    return flattenSection(project, 0).performance;
}

// The canvas in a viewport the size of the editor's timeline.
struct CanvasRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Viewport viewport;
    Canvas canvas;

    CanvasRig()
    {
        viewport.setBounds(0, 0, 1200, 420);
        viewport.setViewedComponent(&canvas, false);
        canvas.onLayoutChanged = [this]
        { canvas.setSize(1200, std::max(420, (int)std::ceil(canvas.minimumHeight()) + 12)); };
        canvas.setPitchContext(2, 7, 0, 0b101010110101);
        canvas.setPitchView(Canvas::allNotesView);
        canvas.setPerformance(flattenedSection(), true);
    }
};

void rebuildPitchLanesAllNotes(benchmark::State& state)
{
    CanvasRig rig;
    if (rig.canvas.shownNotes().size() != (size_t)sectionNotes || rig.canvas.lanes.size() != 128)
        state.SkipWithError("the Section is not what the goal names");

    for (auto _ : state)
    {
        rig.canvas.rebuildPitchLanes();
        benchmark::DoNotOptimize(rig.canvas.lanes.data());
    }
}
BENCHMARK(rebuildPitchLanesAllNotes)->Unit(benchmark::kMillisecond);

void mouseMoveOver5000Notes(benchmark::State& state)
{
    CanvasRig rig;
    auto& canvas = rig.canvas;
    const auto area = canvas.timelineArea();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    int step = 0;

    for (auto _ : state)
    {
        // Across the grid, so that some moves land on notes and some miss.
        const juce::Point<float> at{area.getX() + (float)((step * 37) % (int)area.getWidth()),
                                    area.getY() + (float)((step * 53) % (int)area.getHeight())};
        ++step;
        const juce::MouseEvent move(source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &canvas, &canvas, juce::Time(), at,
                                    juce::Time(), 1, false);
        canvas.mouseMove(move);
        benchmark::DoNotOptimize(canvas.hoverNoteIndex);
    }
}
BENCHMARK(mouseMoveOver5000Notes)->Unit(benchmark::kMicrosecond);
} // namespace

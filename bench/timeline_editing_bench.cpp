// What editing notes on the piano roll costs per step of a gesture.
//
// Goals, each within one 60 Hz frame (16 ms):
// - One move step of 2,048 selected notes (recomputed from the press's
//   snapshot, rows looked up by key) plus a paint of the whole canvas.
// - One marquee step over 5,000 notes.
// - Pasting 1,024 notes into a view of 1,024 (new ids from a hash set).
// - The release of a one-note drag on the typical song: the commit, the
//   refresh and one paint of the whole canvas.

#include "EditorBenchSupport.h"
#include "model/SectionFlattening.h"
#include "ui/timeline/TimelineCanvas.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace Dunvane;
using Canvas = TimelineCanvas;

Performance patternOf(int count, double lengthBeats)
{
    Performance pattern;
    pattern.name = "Bench";
    pattern.category = "Bench";
    pattern.lengthBeats = lengthBeats;
    for (int k = 0; k < count; ++k)
    {
        NoteEvent note;
        note.id = "n" + juce::String(k);
        note.startBeat = std::floor(k * lengthBeats / count * 4.0) / 4.0;
        note.durationBeats = 0.25;
        note.target = {TargetBasis::fixed, 0, 36 + (k * 7) % 48, 0};
        pattern.notes.push_back(note);
    }
    return pattern;
}

juce::MouseEvent eventAt(Canvas& canvas, juce::Point<float> at, juce::Point<float> pressedAt, bool dragged)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &canvas, &canvas,
                            juce::Time(), pressedAt, juce::Time(), 1, dragged);
}

// The canvas in a viewport the size of the editor's timeline, "Used pitches".
struct EditingRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Viewport viewport;
    Canvas canvas;
    juce::Image image{juce::Image::ARGB, 1200, 420, true};

    explicit EditingRig(const Performance& pattern)
    {
        viewport.setBounds(0, 0, 1200, 420);
        viewport.setViewedComponent(&canvas, false);
        canvas.onLayoutChanged = [this]
        { canvas.setSize(1200, std::max(420, (int)std::ceil(canvas.minimumHeight()) + 12)); };
        canvas.setPerformance(pattern, true);
    }

    void paint()
    {
        juce::Graphics g(image);
        canvas.paintEntireComponent(g, false);
    }
};

void moveStepOf2048SelectedNotes(benchmark::State& state)
{
    EditingRig rig(patternOf(2048, 256.0));
    auto& canvas = rig.canvas;
    std::vector<juce::String> all;
    for (const auto& note : canvas.shownNotes())
        all.push_back(note.id);
    canvas.setSelectedNoteIds(all);
    const auto from = canvas.noteRect(canvas.shownNotes()[1024]).getCentre();
    canvas.mouseDown(eventAt(canvas, from, from, false));
    if (canvas.dragMode != Canvas::moveDrag)
        state.SkipWithError("the press did not start a move");

    int step = 0;
    for (auto _ : state)
    {
        // Back and forth across rows and beats, so that every step changes notes.
        const auto offset = (float)(step++ % 2 == 0 ? 24 : -24);
        canvas.mouseDrag(eventAt(canvas, from.translated(offset, offset), from, true));
        rig.paint();
        benchmark::DoNotOptimize(canvas.shownNotes().data());
    }
}
BENCHMARK(moveStepOf2048SelectedNotes)->Unit(benchmark::kMillisecond);

void marqueeStepOver5000Notes(benchmark::State& state)
{
    // A flattened Section of three Patterns: 2,000, 2,000 and 1,000 notes.
    Project project;
    project.sections.emplace_back();
    for (const auto count : {2000, 2000, 1000})
        project.sections[0].sequence.push_back(patternOf(count, 64.0));
    EditingRig rig(flattenSection(project, 0).performance);
    auto& canvas = rig.canvas;
    const auto area = canvas.timelineArea();
    const auto from = area.getTopLeft().translated(1.0f, 1.0f);
    canvas.mouseDown(eventAt(canvas, from, from, false));
    if (canvas.dragMode != Canvas::marqueeDrag || canvas.shownNotes().size() != 5000)
        state.SkipWithError("no marquee over 5,000 notes");

    int step = 0;
    for (auto _ : state)
    {
        const auto to = area.getCentre().translated((float)(step++ % 200), 0.0f);
        canvas.mouseDrag(eventAt(canvas, to, from, true));
        benchmark::DoNotOptimize(canvas.selectedNoteIds.data());
    }
}
BENCHMARK(marqueeStepOver5000Notes)->Unit(benchmark::kMillisecond);

void paste1024NotesInto1024(benchmark::State& state)
{
    const auto pattern = patternOf(1024, 512.0);
    EditingRig rig(pattern);
    auto& canvas = rig.canvas;
    std::vector<juce::String> firstHalf;
    for (const auto& note : pattern.notes)
        if (note.startBeat < 256.0)
            firstHalf.push_back(note.id);
    canvas.setSelectedNoteIds(firstHalf);
    canvas.copySelectedNotes();
    // The first half twice over: 1,024 notes in the first 256 beats.
    auto clip = canvas.clipboard;
    clip.insert(clip.end(), canvas.clipboard.begin(), canvas.clipboard.end());
    if (clip.size() != 1024)
        state.SkipWithError("the clipboard is not what the goal names");

    for (auto _ : state)
    {
        state.PauseTiming();
        canvas.setPerformance(pattern, true);
        canvas.clipboard = clip;
        canvas.pasteBeat = 256.0;
        state.ResumeTiming();
        canvas.pasteNotes();
        benchmark::DoNotOptimize(canvas.shownNotes().data());
        if (canvas.shownNotes().size() != 2048)
            state.SkipWithError("the paste did not place 1,024 notes");
    }
}
BENCHMARK(paste1024NotesInto1024)->Unit(benchmark::kMillisecond);

void releaseOfAOneNoteDragOnTheTypicalSong(benchmark::State& state)
{
    Dunvane::bench::EditorBench bench(Dunvane::bench::typicalWrittenSong());
    if (!bench.ready(state))
        return;
    auto editor = bench.openEditor();
    editor->setSize(1360, 820);
    auto& canvas = editor->getTimelineCanvas();
    juce::Image image(juce::Image::ARGB, std::max(1, canvas.getWidth()), std::max(1, canvas.getHeight()), true);

    int step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto from = canvas.noteRect(canvas.shownNotes()[0]).getCentre();
        const auto to = from.translated(step++ % 2 == 0 ? 20.0f : -20.0f, 0.0f);
        canvas.mouseDown(eventAt(canvas, from, from, false));
        canvas.mouseDrag(eventAt(canvas, to, from, true));
        state.ResumeTiming();

        canvas.mouseUp(eventAt(canvas, to, from, true));
        juce::Graphics g(image);
        canvas.paintEntireComponent(g, false);
    }
}
BENCHMARK(releaseOfAOneNoteDragOnTheTypicalSong)->Unit(benchmark::kMillisecond);
} // namespace

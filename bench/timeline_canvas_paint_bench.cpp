// What the piano roll's painting costs.
//
// Goals, on a 2560 x 1200 image of a 64-bar Section with 256 guide spans and
// the playhead inside about 30 notes:
// - A full paint with 5,000 notes (repeated Patterns), in "Used pitches" and
//   in "All notes": under 16 ms. Also reported: 2,048 notes, and the largest
//   view a Section can hold (2,048 events, the guide chords among them).
// - A playhead tick: the two 12 px columns around the old and the new
//   playhead repainted on the canvas and the ruler, and the whole chord
//   overview: under 2 ms.
// - A theme change: the note colours worked out again (reported).

#include "dictionary/SectionChords.h"
#include "kit/ui/Theme.h"
#include "ui/timeline/ChordProgressionOverview.h"
#include "ui/timeline/PlayheadGeometry.h"
#include "ui/timeline/TimelineCanvas.h"
#include "ui/timeline/TimelineRuler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace Dunvane;
using Canvas = TimelineCanvas;

constexpr int imageWidth = 2560;
constexpr int imageHeight = 1200;
constexpr double sectionBeats = 256.0; // 64 bars
constexpr double patternBeats = 16.0;  // repeated 16 times
constexpr int guideChords = 64;
constexpr double playheadBeat = 101.3;

// A 16-beat Pattern laid end to end: notes 1.5 beats long, about 30 sounding
// at once, on the 21 keys of C major from C3 to B5.
Performance section(int noteCount)
{
    Performance shown;
    shown.name = "Bench";
    shown.lengthBeats = sectionBeats;
    shown.quantization = Quantization::sixteenth;
    const auto perPattern = std::max(1, noteCount / 16);
    for (int k = 0; k < noteCount; ++k)
    {
        const auto repeat = k / perPattern, j = k % perPattern;
        NoteEvent note;
        note.id = "section:0:" + juce::String(repeat) + ":n" + juce::String(j);
        note.startBeat = std::min(sectionBeats - 1.5, repeat * patternBeats + j * patternBeats / perPattern);
        note.durationBeats = 1.5;
        note.velocity = 40 + (j * 13) % 88;
        // Written in C major over three octaves; now and then a note left to chance.
        static const int major[] = {0, 2, 4, 5, 7, 9, 11};
        note.chance = j % 50 == 0 ? 0.5 : 1.0;
        note.target = {TargetBasis::fixed, 0, 48 + 12 * ((j * 5) % 3) + major[(j * 3) % 7], 0};
        shown.notes.push_back(note);
    }
    return shown;
}

// One four-note chord a bar, cycling through C, A minor, F and G: 256 spans.
std::vector<NoteEvent> guideEvents()
{
    static const int roots[] = {48, 45, 41, 43};
    static const int minor[] = {0, 1, 0, 0};
    std::vector<NoteEvent> guide;
    for (int bar = 0; bar < guideChords; ++bar)
    {
        const auto root = roots[bar % 4];
        const int tones[] = {0, minor[bar % 4] ? 3 : 4, 7, 12};
        for (const auto tone : tones)
        {
            NoteEvent note;
            note.id = "guide-" + juce::String(bar) + "-" + juce::String(tone);
            note.startBeat = bar * 4.0;
            note.durationBeats = 4.0;
            note.target = {TargetBasis::fixed, 0, root + tone, 0};
            guide.push_back(note);
        }
    }
    return guide;
}

// The canvas the size the editor gives it, painted through a 2560 x 1200
// window onto its middle rows.
struct PaintRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    Canvas canvas;
    juce::Image image{juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType()};
    int scrollY = 0;

    PaintRig(int notes, int view)
    {
        tavrel::theme::applySelection({0, 0}, false);
        canvas.setSize(imageWidth, imageHeight);
        canvas.onLayoutChanged = [this]
        {
            canvas.setSize(imageWidth,
                           std::max(imageHeight, (int)std::ceil(canvas.minimumHeight()) + 12));
        };
        canvas.setPitchContext(2, 7, 0, 0b101010110101);
        canvas.setPitchView(view);
        canvas.referenceNotes = guideEvents();
        canvas.setPerformance(section(notes), true);
        if (notes > 10)
            canvas.setSelectedNoteIds({canvas.shown.notes[10].id});
        canvas.setPlayPosition(playheadBeat);
        scrollY = std::max(0, (canvas.getHeight() - imageHeight) / 2);
    }

    void paint(juce::Rectangle<int> clip = {0, 0, imageWidth, imageHeight})
    {
        juce::Graphics g(image);
        g.reduceClipRegion(clip);
        g.setOrigin(0, -scrollY);
        canvas.paintEntireComponent(g, false);
    }

    int guideSpanCount() const
    {
        size_t spans = 0;
        for (const auto& lane : canvas.guideSpans)
            spans += lane.size();
        return (int)spans;
    }
};

void fullPaint(benchmark::State& state)
{
    PaintRig rig((int)state.range(0), (int)state.range(1));
    rig.paint();
    for (auto _ : state)
    {
        rig.paint();
        benchmark::ClobberMemory();
    }
    state.counters["notes"] = (double)rig.canvas.shown.notes.size();
    state.counters["rows"] = (double)rig.canvas.lanes.size();
    state.counters["guideSpans"] = rig.guideSpanCount();
}
// Notes by view: none (the grid alone); 5,000; 2,048; and 1,792 notes beside
// the 256 guide chord notes, the most a Section view holds.
BENCHMARK(fullPaint)
    ->ArgNames({"notes", "view"})
    ->Args({0, Canvas::usedPitchesView})
    ->Args({5000, Canvas::usedPitchesView})
    ->Args({5000, Canvas::allNotesView})
    ->Args({2048, Canvas::usedPitchesView})
    ->Args({2048, Canvas::allNotesView})
    ->Args({2048 - 4 * guideChords, Canvas::usedPitchesView})
    ->Args({2048 - 4 * guideChords, Canvas::allNotesView})
    ->Unit(benchmark::kMillisecond);

// The ruler and the chord overview above a 2560 px grid, as the editor
// places them: the ruler 42 px tall with the overview over its grid part.
struct TopRig
{
    TimelineRuler ruler;
    ChordProgressionOverview overview;
    juce::Image rulerImage{juce::Image::ARGB, imageWidth, 42, true, juce::SoftwareImageType()};
    juce::Image overviewImage;

    explicit TopRig(const Canvas& canvas)
    {
        const auto grid = canvas.timelineArea();
        ruler.setBounds(0, 0, imageWidth, 42);
        ruler.gridLeft = grid.getX();
        ruler.gridWidth = grid.getWidth();
        ruler.sectionBeats = sectionBeats;
        ruler.playheadBeat = playheadBeat;
        overview.setBounds(juce::roundToInt(grid.getX()), 0, juce::roundToInt(grid.getWidth()), 42);
        overview.totalBeats = sectionBeats;
        overview.viewStartBeats = 0.0;
        overview.visibleBeats = sectionBeats;
        static const char* const names[] = {"C", "Am", "F", "G"};
        for (int bar = 0; bar < guideChords; ++bar)
        {
            SectionChordSpan span;
            span.start = bar * 4.0;
            span.end = span.start + 4.0;
            span.label = names[bar % 4];
            overview.chordSpans.push_back(span);
        }
        overview.playheadBeat = playheadBeat;
        overviewImage = juce::Image(juce::Image::ARGB, overview.getWidth(), overview.getHeight(), true,
                                    juce::SoftwareImageType());
        paintRuler({0, 0, imageWidth, 42});
    }

    void paintRuler(juce::Rectangle<int> clip)
    {
        juce::Graphics g(rulerImage);
        g.reduceClipRegion(clip);
        ruler.paintEntireComponent(g, false);
    }

    void paintOverview()
    {
        juce::Graphics g(overviewImage);
        overview.paintEntireComponent(g, false);
    }
};

// One tick of the editor's timer while the host plays: the columns of the
// old and the new playhead on the canvas and on the ruler, and the whole
// overview.
void playheadTick(benchmark::State& state)
{
    PaintRig rig(5000, (int)state.range(0));
    rig.paint();
    TopRig top(rig.canvas);
    auto beat = playheadBeat;
    const auto columnAt = [](const PlayheadGeometry& geometry, double b)
    {
        const auto x = juce::roundToInt(geometry.originX
                                        + (float)std::fmod(b, geometry.lengthBeats) * geometry.pixelsPerBeat);
        return juce::Rectangle<int>(x - 6, 0, 12, imageHeight);
    };
    for (auto _ : state)
    {
        const auto next = beat + 0.1;
        for (const auto b : {beat, next})
        {
            rig.paint(columnAt(rig.canvas.playheadGeometry, b));
            top.paintRuler(columnAt(top.ruler.playheadGeometry, b));
        }
        top.paintOverview();
        beat = next > playheadBeat + 4.0 ? playheadBeat : next;
        rig.canvas.playheadBeat = top.ruler.playheadBeat = top.overview.playheadBeat = beat;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(playheadTick)
    ->ArgName("view")
    ->Arg(Canvas::usedPitchesView)
    ->Arg(Canvas::allNotesView)
    ->Unit(benchmark::kMicrosecond);

void themeChange(benchmark::State& state)
{
    PaintRig rig(100, Canvas::usedPitchesView);
    int row = 0;
    for (auto _ : state)
    {
        row = (row + 1) % 20;
        tavrel::theme::applySelection({row / 2, row % 2}, false);
        benchmark::DoNotOptimize(rig.canvas.noteColours().playheadColour);
    }
    tavrel::theme::applySelection({0, 0}, false);
}
BENCHMARK(themeChange)->Unit(benchmark::kMicrosecond);
} // namespace

// What the performance renderers cost on the message thread.
//
// Goals:
// - Each mode over a typical 64-bar source (four-note chords, one a bar, on a
//   sixteenth grid): under 5 ms per render (typicalArpeggio, typicalChop,
//   typicalBassLine).
// - Every preset of the three modes once (29 renders), as the dialog's preview
//   refresh does, over the same source: under 100 ms for all 29 (everyPreset).
// - Each mode over 64 bars on the sixteenth-triplet grid with a dense source
//   of 2,000 chord notes, and prepare alone on it: under 100 ms per render
//   (denseArpeggio, denseChop, denseBassLine, densePrepare). Time must not
//   grow with chord notes × hits.

#include "generators/PerformanceContext.h"
#include "generators/PerformancePresets.h"
#include "generators/PerformanceRenderers.h"
#include "generators/PerformanceTool.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace Dunvane;

constexpr double sectionBeats = 256.0; // 64 bars

NoteEvent chordNote(int n, double start, double duration, int pitch)
{
    NoteEvent note;
    note.id = "c" + juce::String(n);
    note.startBeat = start;
    note.durationBeats = duration;
    note.target = {TargetBasis::fixed, 0, pitch, 0};
    return note;
}

Performance chordSource(int chordCount, double chordBeats)
{
    static const int roots[] = {48, 45, 53, 55, 50, 52, 47, 43};
    Performance p;
    p.name = "Chords";
    p.category = "Bench";
    p.lengthBeats = sectionBeats;
    int n = 0;
    for (int c = 0; c < chordCount; ++c)
    {
        const int root = roots[c % 8];
        for (const int interval : {0, 4, 7, 11})
            p.notes.push_back(chordNote(n++, c * chordBeats, chordBeats, root + interval));
    }
    return p;
}

// Four-note chords, one a bar.
const Performance& typicalSource()
{
    static const auto source = chordSource(64, 4.0);
    return source;
}

// 500 four-note chords: 2,000 chord notes.
const Performance& denseSource()
{
    static const auto source = chordSource(500, sectionBeats / 500.0);
    return source;
}

template <typename Settings>
Settings withRhythm(int grid, const char* rhythm)
{
    Settings s;
    s.rhythm = parseRhythm(grid, rhythm);
    return s;
}

void renderOrFail(benchmark::State& state, const Performance& source, const PerformanceToolSettings& settings)
{
    for (auto _ : state)
    {
        auto pattern = source;
        const auto result = generatePerformance(pattern, settings);
        if (result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            break;
        }
        benchmark::DoNotOptimize(pattern.notes.data());
    }
}

PerformanceToolSettings arpeggioOn(int grid, const char* rhythm)
{
    PerformanceToolSettings s;
    s.mode = PerformanceMode::arpeggio;
    s.arpeggio = withRhythm<ArpeggioSettings>(grid, rhythm);
    s.arpeggio.octaves = 2;
    return s;
}

PerformanceToolSettings chopOn(int grid, const char* rhythm)
{
    PerformanceToolSettings s;
    s.mode = PerformanceMode::chop;
    s.chop = withRhythm<ChopSettings>(grid, rhythm);
    s.chop.push = 0.5;
    return s;
}

PerformanceToolSettings bassLineOn(int grid, const char* rhythm)
{
    PerformanceToolSettings s;
    s.mode = PerformanceMode::bassLine;
    s.bassLine = withRhythm<BassLineSettings>(grid, rhythm);
    s.bassLine.notes = 1;
    s.bassLine.variation = 2;
    s.bassLine.approach = 3;
    return s;
}

void typicalArpeggio(benchmark::State& state)
{
    renderOrFail(state, typicalSource(), arpeggioOn(4, "Xxxxxxxxxxxxxxxx"));
}

void typicalChop(benchmark::State& state)
{
    // Six stabs a bar keep four-note chords under the 2,048-note limit.
    renderOrFail(state, typicalSource(), chopOn(4, "X..x..x.X..x..x."));
}

void typicalBassLine(benchmark::State& state)
{
    renderOrFail(state, typicalSource(), bassLineOn(4, "XxxxXxxxXxxxXxxx"));
}

void everyPreset(benchmark::State& state)
{
    std::vector<PerformanceToolSettings> all;
    for (const auto& preset : getArpeggioPresets())
    {
        PerformanceToolSettings s;
        s.mode = PerformanceMode::arpeggio;
        s.arpeggio = preset.settings;
        all.push_back(s);
    }
    for (const auto& preset : getChopPresets())
    {
        PerformanceToolSettings s;
        s.mode = PerformanceMode::chop;
        s.chop = preset.settings;
        all.push_back(s);
    }
    for (const auto& preset : getBassLinePresets())
    {
        PerformanceToolSettings s;
        s.mode = PerformanceMode::bassLine;
        s.bassLine = preset.settings;
        all.push_back(s);
    }

    for (auto _ : state)
    {
        for (const auto& settings : all)
        {
            auto pattern = typicalSource();
            benchmark::DoNotOptimize(generatePerformance(pattern, settings).wasOk());
        }
    }
    state.counters["renders"] = static_cast<double>(all.size());
}

constexpr const char* denseRhythm = "x..x..x..x..x..x..x..x..";

void denseArpeggio(benchmark::State& state)
{
    renderOrFail(state, denseSource(), arpeggioOn(6, denseRhythm));
}

void denseChop(benchmark::State& state)
{
    renderOrFail(state, denseSource(), chopOn(6, denseRhythm));
}

void denseBassLine(benchmark::State& state)
{
    renderOrFail(state, denseSource(), bassLineOn(6, denseRhythm));
}

void densePrepare(benchmark::State& state)
{
    const auto groove = withRhythm<Groove>(6, denseRhythm);
    for (auto _ : state)
    {
        PerformanceContext context(denseSource());
        benchmark::DoNotOptimize(context.prepare(groove).wasOk());
        state.counters["hits"] = static_cast<double>(context.hits.size());
    }
}
} // namespace

BENCHMARK(typicalArpeggio)->Unit(benchmark::kMillisecond);
BENCHMARK(typicalChop)->Unit(benchmark::kMillisecond);
BENCHMARK(typicalBassLine)->Unit(benchmark::kMillisecond);
BENCHMARK(everyPreset)->Unit(benchmark::kMillisecond);
BENCHMARK(denseArpeggio)->Unit(benchmark::kMillisecond);
BENCHMARK(denseChop)->Unit(benchmark::kMillisecond);
BENCHMARK(denseBassLine)->Unit(benchmark::kMillisecond);
BENCHMARK(densePrepare)->Unit(benchmark::kMillisecond);

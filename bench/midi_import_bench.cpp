// Cost of bringing MIDI into a Section.
// - clipImport/<notes per Pattern>: importMidiClip with validation on, a 2,048-note clip of 256 beats into the first
//   Section of a song of 8 Sections x 4 Patterns; 64 notes per Pattern is the typical song (goal: under 50 ms), 128
//   doubles the song's events (goal: at most 2.5 times the typical time). The doubled song's JSON size bound passes
//   the cheap limit, so its validation writes the JSON to measure it, which dominates there.
// - clipOverlayOnly/<notes per Pattern>: the same without validation and polyphony check: the overlay's own cost.
// - fileImport: applyCantheraLayerMidi of the 16 MiB file with 16 sources of 2,048 notes: one parse for the listing
//   and one per source. The overlay then refuses the 32,768-note clip, so what is timed is the reading.

#include "BenchSongs.h"
#include "MidiBenchFiles.h"
#include "midi/MidiFileImport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace Dunvane;

std::vector<NoteEvent> fullClip()
{
    std::vector<NoteEvent> clip;

    for (int i = 0; i < maxMidiClipNotes; ++i)
    {
        NoteEvent note;
        note.id = "midi-clip-" + juce::String(i);
        note.startBeat = i * 0.125;
        note.durationBeats = 0.1;
        note.target = {TargetBasis::fixed, 0, 48 + i % 36, 0};
        note.freeTiming = true;
        clip.push_back(note);
    }

    return clip;
}

MidiImportTarget notesTarget()
{
    MidiImportTarget target;
    target.kind = midiImportNotes;
    target.validate = true;
    return target;
}

void importClip(benchmark::State& state, bool validate)
{
    const auto song = bench::makeSong(8, 4, static_cast<int>(state.range(0)), 0);
    const auto clip = fullClip();

    for (auto _ : state)
    {
        state.PauseTiming();
        auto project = song;
        auto copy = clip;
        state.ResumeTiming();

        auto target = notesTarget();
        target.validate = validate;
        const auto result = importMidiClip(project, std::move(copy), 256.0, target);

        if (result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            break;
        }

        benchmark::DoNotOptimize(project.sections.front().sequence.size());
    }
}

void clipImport(benchmark::State& state)
{
    importClip(state, true);
}

void clipOverlayOnly(benchmark::State& state)
{
    importClip(state, false);
}

void fileImport(benchmark::State& state)
{
    const auto& file = bench::benchFiles().plain;
    const auto song = bench::makeSong(1, 4, 0, 0);

    for (auto _ : state)
    {
        auto project = song;
        const auto result = applyCantheraLayerMidi(project, file, notesTarget());

        if (!result.getErrorMessage().startsWith("The complete MIDI clip must contain"))
        {
            state.SkipWithError(("unexpected result: " + result.getErrorMessage()).toRawUTF8());
            break;
        }
    }
}
} // namespace

BENCHMARK(clipImport)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(clipOverlayOnly)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(fileImport)->Unit(benchmark::kMillisecond)->Iterations(1);

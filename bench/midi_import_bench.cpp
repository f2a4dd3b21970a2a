// Cost of bringing MIDI into a Section.
// - clipImport/<notes per Pattern>: importMidiClip with validation on, a 2,048-note clip of 256 beats into the first
//   Section of a song of 8 Sections x 4 Patterns; 64 notes per Pattern is the typical song (goal: under 50 ms), 128
//   doubles the song's events (goal: at most 2.5 times the typical time). The doubled song's JSON size bound passes
//   the cheap limit, so its validation writes the JSON to measure it, which dominates there.
// - clipOverlayOnly/<notes per Pattern>: the same without validation and polyphony check: the overlay's own cost.
// - fileImport: applyCantheraLayerMidi of the 16 MiB file with 16 sources of 2,048 notes, read and parsed once.
//   The overlay then refuses the 32,768-note clip, so what is timed is the reading.
// - manySourcesImport: applyCantheraLayerMidi of a 1 MiB file of 2,048 sources (128 tracks of 16 channels, 64 notes
//   each), against readAllMidiNotes of the same file (the import dialog's preview), which parses it once. The
//   "import_over_all_notes" counter is the ratio of the two times. Parsing the file once per source, as the import
//   once did, made it about 460 (50.6 s against 110 ms); read once, the import costs the all-notes read plus placing
//   every note in the scale (goal: at most 3). The overlay then refuses the 131,072-note clip, so what is timed is
//   the reading and the placing.

#include "BenchSongs.h"
#include "MidiBenchFiles.h"
#include "midi/MidiFileImport.h"
#include "midi/MidiFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
// Mean seconds of one call of read over the state's iterations.
template <typename Read>
double meanSeconds(benchmark::State& state, Read&& read)
{
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto result = read();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        if (!result)
            break;
    }

    return state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0.0;
}

void manySourcesImport(benchmark::State& state)
{
    const auto& file = bench::benchFiles().megabyteOfSources;
    const auto song = bench::makeSong(1, 4, 0, 0);

    const auto importing =
        meanSeconds(state,
                    [&]
                    {
                        auto project = song;
                        const auto result = applyCantheraLayerMidi(project, file, notesTarget());

                        if (result.getErrorMessage().startsWith("The complete MIDI clip must contain"))
                            return true;

                        state.SkipWithError(("unexpected result: " + result.getErrorMessage()).toRawUTF8());
                        return false;
                    });

    // The all-notes read, timed here as often, outside the benchmark's own loop.
    double reading = 0.0;
    std::vector<NoteEvent> notes;

    for (int i = 0; i < static_cast<int>(state.iterations()); ++i)
    {
        double lengthBeats = 0.0;
        const auto start = std::chrono::steady_clock::now();

        if (readAllMidiNotes(file, notes, lengthBeats).failed())
            state.SkipWithError("the all-notes read failed");

        reading += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    reading /= std::max(1.0, static_cast<double>(state.iterations()));
    state.counters["sources"] = 2048;
    state.counters["notes"] = static_cast<double>(notes.size());
    state.counters["all_notes_ms"] = reading * 1000.0;
    state.counters["import_over_all_notes"] = reading > 0.0 ? importing / reading : 0.0;
}
} // namespace

BENCHMARK(clipImport)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(clipOverlayOnly)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(fileImport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(manySourcesImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// Cost of reading a MIDI file at the 16 MiB import limit.
//
// Each file holds 16 note sources (16 tracks, one channel each) of 2,048 notes over 256 beats, the most a source
// may hold, and is padded to exactly 16,777,216 bytes with controller messages at the end of every track
// (about 5.6 million events in all). Measured:
// - infoOnly: readMidiFileInfo, one parse of the file.
// - infoAndAllNotes: readMidiFileInfo followed by readAllMidiNotes, what the import dialog's preview and the scale
//   suggestions do: one parse for the listing, then one more for the listing inside readAllMidiNotes and one for
//   each source.
// - heldKeys: the same, but every track starts with 128 note-ons that are never released. JUCE's reader searches
//   the rest of the track for a matching note-off of each of them, so this is the slowest file of this size.
// The files are built in a new folder under the temporary folder when the program starts and removed at its end.

#include "MidiBenchFiles.h"
#include "midi/MidiFiles.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace Dunvane;
using namespace Dunvane::bench;

void checkInfo(benchmark::State& state, const MidiFileInfo& info)
{
    if (info.sources.size() != static_cast<size_t>(sourceCount))
        state.SkipWithError("the benchmark file lists the wrong number of sources");
}

void infoOnly(benchmark::State& state)
{
    const auto& file = benchFiles().plain;

    for (auto _ : state)
    {
        MidiFileInfo info;
        const auto result = readMidiFileInfo(file, info);

        if (result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            break;
        }

        checkInfo(state, info);
        benchmark::DoNotOptimize(info.lengthBeats);
    }
}

void readEverything(benchmark::State& state, const juce::File& file)
{
    for (auto _ : state)
    {
        MidiFileInfo info;
        std::vector<NoteEvent> notes;
        double lengthBeats = 0.0;
        auto result = readMidiFileInfo(file, info);

        if (result.wasOk())
            result = readAllMidiNotes(file, notes, lengthBeats);

        if (result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            break;
        }

        checkInfo(state, info);
        state.counters["notes"] = static_cast<double>(notes.size());
        benchmark::DoNotOptimize(lengthBeats);
    }
}

void infoAndAllNotes(benchmark::State& state)
{
    readEverything(state, benchFiles().plain);
}

void heldKeys(benchmark::State& state)
{
    readEverything(state, benchFiles().held);
}
} // namespace

BENCHMARK(infoOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(infoAndAllNotes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(heldKeys)->Unit(benchmark::kMillisecond)->Iterations(1);

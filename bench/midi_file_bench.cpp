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
// - manySources: readAllMidiNotes of a format 1 file of 800 tracks with one note on each of the 16 channels,
//   12,800 sources in all: the file is parsed once for all of them, so this stays far below a second.
// - megabyteAgainstMido: readAllMidiNotes of a 1 MB file of 64 sources (64 tracks, 2,000 notes each), and the
//   "speedup" counter: how many times faster than Debian's python3-mido reading the same file's notes
//   (measured once, by a child process of the system python3; the counter is 0 when python3-mido is missing).
// The files are built in a new folder under the temporary folder when the program starts and removed at its end.

#include "MidiBenchFiles.h"
#include "midi/MidiFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// Reads every note of file once per iteration and returns the mean seconds per read.
double readAllNotes(benchmark::State& state, const juce::File& file, size_t expectedSources)
{
    double seconds = 0.0;

    for (auto _ : state)
    {
        std::vector<NoteEvent> notes;
        double lengthBeats = 0.0;
        const auto start = std::chrono::steady_clock::now();
        const auto result = readAllMidiNotes(file, notes, lengthBeats);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        if (result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            break;
        }

        state.counters["notes"] = static_cast<double>(notes.size());
        benchmark::DoNotOptimize(lengthBeats);
    }

    MidiFileInfo info;
    if (readMidiFileInfo(file, info).failed() || info.sources.size() != expectedSources)
        state.SkipWithError("the benchmark file lists the wrong number of sources");

    return state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0.0;
}

void manySources(benchmark::State& state)
{
    readAllNotes(state, benchFiles().manySources, 800 * 16);
}

// Seconds python3-mido takes to read the file and pair its notes per track and channel, the
// interpreter's own start-up and import subtracted; 0 when it cannot run.
double midoSeconds(const juce::File& file)
{
    const auto run = [&](const juce::String& script)
    {
        juce::ChildProcess python;
        const auto start = std::chrono::steady_clock::now();

        // Debian's python3-mido belongs to the system interpreter, which a python3 first on PATH may not be.
        const juce::String interpreter = juce::File("/usr/bin/python3").existsAsFile() ? "/usr/bin/python3" : "python3";

        if (!python.start(juce::StringArray{interpreter, "-c", script, file.getFullPathName()}))
            return -1.0;

        python.readAllProcessOutput();
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return python.getExitCode() == 0 ? seconds : -1.0;
    };

    const juce::String importOnly = "import mido, sys";
    const juce::String readNotes = "import mido, sys\n"
                                   "notes = []\n"
                                   "for track in mido.MidiFile(sys.argv[1]).tracks:\n"
                                   "    held = {}\n"
                                   "    t = 0\n"
                                   "    for m in track:\n"
                                   "        t += m.time\n"
                                   "        if m.type == 'note_on' and m.velocity > 0:\n"
                                   "            held[(m.channel, m.note)] = t\n"
                                   "        elif m.type in ('note_on', 'note_off') and (m.channel, m.note) in held:\n"
                                   "            notes.append((m.channel, m.note, held.pop((m.channel, m.note)), t))\n";
    const auto startUp = run(importOnly);
    const auto reading = run(readNotes);
    return startUp >= 0.0 && reading >= 0.0 ? std::max(reading - startUp, 0.0) : 0.0;
}

void megabyteAgainstMido(benchmark::State& state)
{
    const auto& file = benchFiles().megabyte;
    const auto ours = readAllNotes(state, file, 64);
    const auto mido = midoSeconds(file);
    state.counters["bytes"] = static_cast<double>(file.getSize());
    state.counters["mido_ms"] = mido * 1000.0;
    state.counters["speedup"] = ours > 0.0 ? mido / ours : 0.0;
}
} // namespace

BENCHMARK(infoOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(infoAndAllNotes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(heldKeys)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(manySources)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(megabyteAgainstMido)->Unit(benchmark::kMillisecond)->Iterations(5);

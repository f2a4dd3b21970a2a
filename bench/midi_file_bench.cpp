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

constexpr int sourceCount = 16;
constexpr int notesPerSource = 2048;
constexpr int ticksPerBeat = 960;
constexpr int noteSpacingTicks = 120; // 2,048 notes fill 256 beats
constexpr std::size_t fileBytes = 16'777'216;

void appendBigEndian(std::string& bytes, std::uint32_t value, int byteCount)
{
    for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xffu));
}

void appendEvent(std::string& bytes, int delta, std::initializer_list<int> message)
{
    bytes.push_back(static_cast<char>(delta)); // every delta here is below 128: one byte
    for (const int byte : message)
        bytes.push_back(static_cast<char>(byte));
}

// One track of exactly trackBytes event bytes on channel (0-based).
std::string makeTrack(int channel, std::size_t trackBytes, bool heldKeys)
{
    std::string track;
    int ticksSinceLast = 0;

    // The held keys count against the source's 2,048 notes.
    const int keyCount = heldKeys ? 128 : 0;

    for (int key = 0; key < keyCount; ++key)
        appendEvent(track, 0, {0x90 | channel, key, 1});

    for (int i = 0; i < notesPerSource - keyCount; ++i)
    {
        const int key = 36 + (i * 7) % 48;
        appendEvent(track, i == 0 ? 0 : ticksSinceLast, {0x90 | channel, key, 100});
        appendEvent(track, noteSpacingTicks / 2, {0x80 | channel, key, 64});
        ticksSinceLast = noteSpacingTicks / 2;
    }

    // Padding: a short text event absorbs what the 3-byte controller messages cannot, then the controllers
    // (running status after the first) and the end of the track, all at the last note's tick.
    const std::size_t endOfTrackBytes = 4;
    const std::size_t textHeadBytes = 4;
    const auto left = trackBytes - track.size() - endOfTrackBytes - textHeadBytes;
    const auto controllers = (left - 1) / 3;
    const auto textLength = left - (3 * controllers + 1);

    appendEvent(track, 0, {0xff, 0x01, static_cast<int>(textLength)});
    track.append(textLength, 'x');
    appendEvent(track, 0, {0xb0 | channel, 7, 100});

    for (std::size_t i = 1; i < controllers; ++i)
        appendEvent(track, 0, {7, static_cast<int>(i % 128)});

    appendEvent(track, 0, {0xff, 0x2f, 0x00});

    if (track.size() != trackBytes)
        throw std::logic_error("benchmark track has the wrong size");

    return track;
}

std::string makeFile(bool heldKeys)
{
    std::string bytes = "MThd";
    appendBigEndian(bytes, 6, 4);
    appendBigEndian(bytes, 1, 2);
    appendBigEndian(bytes, sourceCount, 2);
    appendBigEndian(bytes, ticksPerBeat, 2);

    const std::size_t chunkHeadBytes = 8;
    const auto perTrack = (fileBytes - bytes.size()) / sourceCount;

    for (int t = 0; t < sourceCount; ++t)
    {
        // The last track takes the bytes that do not divide evenly.
        const auto chunkBytes = t + 1 < sourceCount ? perTrack : fileBytes - bytes.size();
        const auto track = makeTrack(t, chunkBytes - chunkHeadBytes, heldKeys);
        bytes += "MTrk";
        appendBigEndian(bytes, static_cast<std::uint32_t>(track.size()), 4);
        bytes += track;
    }

    if (bytes.size() != fileBytes)
        throw std::logic_error("benchmark file has the wrong size");

    return bytes;
}

// A format 1 file of trackCount tracks, each holding notesPerChannel notes on each of channels
// (0-based 0..channels-1), one after the other.
std::string makeSourcesFile(int trackCount, int channels, int notesPerChannel)
{
    std::string bytes = "MThd";
    appendBigEndian(bytes, 6, 4);
    appendBigEndian(bytes, 1, 2);
    appendBigEndian(bytes, static_cast<std::uint32_t>(trackCount), 2);
    appendBigEndian(bytes, ticksPerBeat, 2);

    for (int t = 0; t < trackCount; ++t)
    {
        std::string track;

        for (int channel = 0; channel < channels; ++channel)
        {
            for (int i = 0; i < notesPerChannel; ++i)
            {
                const int key = 36 + (i * 5 + t) % 48;
                appendEvent(track, 0, {0x90 | channel, key, 100});
                appendEvent(track, 60, {0x80 | channel, key, 64});
            }
        }

        appendEvent(track, 0, {0xff, 0x2f, 0x00});
        bytes += "MTrk";
        appendBigEndian(bytes, static_cast<std::uint32_t>(track.size()), 4);
        bytes += track;
    }

    return bytes;
}

class BenchFiles
{
public:
    BenchFiles()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("dunvane-midi-file-bench", ""))
    {
        if (!folder.createDirectory().wasOk())
            throw std::runtime_error("cannot create the benchmark folder");

        write(plain, "sixteen-sources.mid", makeFile(false));
        write(held, "held-keys.mid", makeFile(true));
        write(manySources, "many-sources.mid", makeSourcesFile(800, 16, 1));
        write(megabyte, "megabyte.mid", makeSourcesFile(64, 1, 2000));
    }

    ~BenchFiles()
    {
        folder.deleteRecursively();
    }

    juce::File plain, held, manySources, megabyte;

private:
    void write(juce::File& file, const char* name, const std::string& bytes)
    {
        file = folder.getChildFile(name);
        juce::FileOutputStream stream(file);

        if (!stream.openedOk() || !stream.write(bytes.data(), bytes.size()))
            throw std::runtime_error("cannot write a benchmark file");
    }

    juce::File folder;
};

const BenchFiles& benchFiles()
{
    static const BenchFiles files;
    return files;
}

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

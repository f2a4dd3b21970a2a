// What the project library costs the user: opening the library (every file
// read, checked and hashed to list it), saving the song into it and the
// digest that notices outside changes.
//
// Goals:
// - Listing 20 files of the typical song (8 Sections x 4 Patterns x 64 notes)
//   takes under 500 ms: listTwentyTypicalSongs (reports the time per file).
//   The same per file for songs close to the 4 MiB limit, reported only:
//   listFiveNearLimitSongs.
// - Saving the typical song (export, validate, build, staged write, digest)
//   takes under 100 ms: saveTypicalSong.
// - The digest of a 4 MiB file takes under 50 ms: hashFourMebibyteFile.

#include "BenchEnvironment.h"
#include "BenchSongs.h"
#include "engine/DunvaneAudioProcessor.h"
#include "model/ProjectFile.h"
#include "model/ProjectJson.h"
#include "ui/editor/ProjectLibraryFiles.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace Dunvane;
using Dunvane::bench::BenchEnvironment;
using Dunvane::bench::makeVst3Processor;
using Dunvane::bench::nearLimitSong;
using Dunvane::bench::typicalSong;

// A fresh library folder under the bench's HOME holding count saved copies of the song.
juce::File libraryOf(benchmark::State& state, const Project& song, int count)
{
    const auto folder = getProjectsFolder();
    folder.createDirectory();
    const auto json = projectToJson(song);
    for (int i = 0; i < count; ++i)
    {
        juce::var object;
        juce::String digest;
        const auto name = "Song " + juce::String(i + 1);
        auto result = buildProjectFile(juce::Uuid().toDashedString(), name, "A saved song", json, object, {});
        if (result.wasOk())
            result = writeProjectFileObject(folder.getChildFile(name + ".json"), object, digest);
        if (result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            return {};
        }
    }
    return folder;
}

void list(benchmark::State& state, const Project& song, int count)
{
    const BenchEnvironment environment;
    const auto folder = libraryOf(state, song, count);
    if (folder == juce::File())
        return;

    size_t listed = 0;
    for (auto _ : state)
    {
        const auto entries = makeProjectEntries(getSortedProjectFiles(folder));
        listed = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    if (listed != (size_t)count)
        state.SkipWithError("not every file was listed");
    state.counters["files"] = count;
    state.counters["fileBytes"] = (double)folder.getChildFile("Song 1.json").getSize();
    state.counters["perFile"] =
        benchmark::Counter((double)count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void listTwentyTypicalSongs(benchmark::State& state)
{
    list(state, typicalSong(), 20);
}

void listFiveNearLimitSongs(benchmark::State& state)
{
    list(state, nearLimitSong(), 5);
}

// The steps of a save after the user confirmed it: the song exported and
// validated, the file object built, written through a staged file, and its
// digest kept.
void saveTypicalSong(benchmark::State& state)
{
    const BenchEnvironment environment;
    auto processor = makeVst3Processor();
    if (auto result = processor->replaceProject(typicalSong(), false, true); result.failed())
    {
        state.SkipWithError(result.getErrorMessage().toRawUTF8());
        return;
    }
    const auto folder = getProjectsFolder();
    folder.createDirectory();
    const auto target = folder.getChildFile("Typical.json");
    const auto id = juce::Uuid().toDashedString();

    for (auto _ : state)
    {
        const auto json = processor->exportProjectJson();
        auto result = processor->validateProjectJson(json);
        juce::var object;
        juce::String digest;
        if (result.wasOk())
            result = buildProjectFile(id, "Typical", "A saved song", json, object, {});
        if (result.wasOk())
            result = writeProjectFileObject(target, object, digest);
        if (result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            break;
        }
        benchmark::DoNotOptimize(digest);
    }
    state.counters["fileBytes"] = (double)target.getSize();
}

void hashFourMebibyteFile(benchmark::State& state)
{
    const BenchEnvironment environment;
    const auto file = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("large.json");
    juce::MemoryBlock bytes(4 * 1024 * 1024);
    juce::Random random(69);
    random.fillBitsRandomly(bytes.getData(), bytes.getSize());
    file.replaceWithData(bytes.getData(), bytes.getSize());

    for (auto _ : state)
    {
        const auto digest = hashProjectFile(file);
        if (digest.length() != 64)
        {
            state.SkipWithError("the file was not hashed");
            break;
        }
        benchmark::DoNotOptimize(digest);
    }
}
} // namespace

BENCHMARK(listTwentyTypicalSongs)->Unit(benchmark::kMillisecond);
BENCHMARK(listFiveNearLimitSongs)->Unit(benchmark::kMillisecond);
BENCHMARK(saveTypicalSong)->Unit(benchmark::kMillisecond);
BENCHMARK(hashFourMebibyteFile)->Unit(benchmark::kMillisecond);

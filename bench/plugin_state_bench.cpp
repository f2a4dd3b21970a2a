// What the host waits for when it saves or loads its project: the processor's
// getStateInformation and setStateInformation, from the call to the bytes or
// to the published song.
//
// Goals:
// - Saving a typical song (8 Sections x 4 Patterns x 64 notes) takes under
//   50 ms: saveTypicalSong, and with unwritten edits, which writes the song
//   twice: saveTypicalSongWithBaseline.
// - Loading it (read, name, validate, compile, publish) takes under 50 ms:
//   loadTypicalSong.
// - The same for a song whose JSON text is close to 4 MiB, reported only:
//   saveNearLimitSong, loadNearLimitSong.
// - The share of reading and writing the text alone: readTypicalState,
//   writeTypicalState.
// - Save and load of the typical song each take at most 5 ms and at most 3x
//   JUCE's own JSON writer or parser on the same text: firstWriterOnTypicalState
//   (JUCE's writer with the first writer's fixes, from the song's JSON value)
//   and parseTypicalStateText minus guardTypicalStateText.

#include "BenchEnvironment.h"
#include "BenchSongs.h"
#include "engine/DunvaneAudioProcessor.h"
#include "engine/PluginState.h"
#include "kit/Json.h"
#include "model/ProjectJson.h"
#include "model/ProjectJsonSize.h"
#include "model/ProjectValidation.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using namespace Dunvane;
using Dunvane::bench::BenchEnvironment;
using Dunvane::bench::makeSong;
using Dunvane::bench::makeVst3Processor;
using Dunvane::bench::nearLimitSong;
using Dunvane::bench::typicalSong;

// A processor holding the song, with or without an unwritten edit on top.
std::unique_ptr<DunvaneAudioProcessor> processorWith(benchmark::State& state, const Project& song, bool unwrittenEdit)
{
    auto processor = makeVst3Processor();
    if (auto result = processor->replaceProject(song, false, true); result.failed())
    {
        state.SkipWithError(result.getErrorMessage().toRawUTF8());
        return nullptr;
    }
    processor->writeProjectEdits();

    if (unwrittenEdit)
    {
        auto edited = song;
        edited.sections[0].sequence[0].notes[0].target.fixedMidiNote += 1;
        if (auto result = processor->replaceProject(edited, true, true); result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            return nullptr;
        }
    }
    return processor;
}

void save(benchmark::State& state, const Project& song, bool unwrittenEdit)
{
    const BenchEnvironment environment;
    auto processor = processorWith(state, song, unwrittenEdit);
    if (processor == nullptr)
        return;

    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        processor->getStateInformation(block);
        bytes = block.getSize();
        benchmark::DoNotOptimize(block.getData());
    }
    state.counters["stateBytes"] = static_cast<double>(bytes);
}

// Restores the same state again and again; each restore names the song,
// validates, compiles and publishes it, and clears the undo history.
void load(benchmark::State& state, const Project& song)
{
    auto source = processorWith(state, song, false);
    if (source == nullptr)
        return;
    juce::MemoryBlock block;
    source->getStateInformation(block);
    source.reset();

    const BenchEnvironment environment;
    auto processor = makeVst3Processor();
    for (auto _ : state)
    {
        processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        benchmark::ClobberMemory();
    }
    if (!processor->getStateRestoreError().isEmpty())
        state.SkipWithError(processor->getStateRestoreError().toRawUTF8());
    state.counters["stateBytes"] = static_cast<double>(block.getSize());
}

void saveTypicalSong(benchmark::State& state)
{
    save(state, typicalSong(), false);
}

void saveTypicalSongWithBaseline(benchmark::State& state)
{
    save(state, typicalSong(), true);
}

void loadTypicalSong(benchmark::State& state)
{
    load(state, typicalSong());
}

void saveNearLimitSong(benchmark::State& state)
{
    save(state, nearLimitSong(), false);
}

void loadNearLimitSong(benchmark::State& state)
{
    load(state, nearLimitSong());
}

void writeTypicalState(benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        appendPluginState(block, typicalSong(), nullptr);
        benchmark::DoNotOptimize(block.getData());
    }
}

void readTypicalState(benchmark::State& state)
{
    juce::MemoryBlock block;
    appendPluginState(block, typicalSong(), nullptr);
    for (auto _ : state)
    {
        PluginStateContent content;
        auto result = readPluginState(block.getData(), block.getSize(), content);
        benchmark::DoNotOptimize(result);
    }
}
// The first writer, JUCE's with the bell filter and exact numbers on top, from
// a value already built to text in a fresh block: at least what JUCE's writer
// alone costs.
void firstWriterOnTypicalState(benchmark::State& state)
{
    const auto json = projectToJson(typicalSong());
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out(block, true);
        tavrel::json::detail::writeThroughJuce(out, json, true);
        benchmark::DoNotOptimize(block.getData());
    }
}

// JUCE's parser alone is parseTypicalStateText minus guardTypicalStateText.
void parseTypicalStateText(benchmark::State& state)
{
    juce::MemoryBlock block;
    appendPluginState(block, typicalSong(), nullptr);
    const auto text = block.toString();
    for (auto _ : state)
    {
        juce::var value;
        benchmark::DoNotOptimize(tavrel::json::parse(text, value));
    }
}

void guardTypicalStateText(benchmark::State& state)
{
    juce::MemoryBlock block;
    appendPluginState(block, typicalSong(), nullptr);
    const auto text = block.toString();
    juce::String prepared;
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel::json::detail::guardText(text, prepared));
}
} // namespace

BENCHMARK(saveTypicalSong)->Unit(benchmark::kMillisecond);
BENCHMARK(saveTypicalSongWithBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(loadTypicalSong)->Unit(benchmark::kMillisecond);
BENCHMARK(saveNearLimitSong)->Unit(benchmark::kMillisecond);
BENCHMARK(loadNearLimitSong)->Unit(benchmark::kMillisecond);
BENCHMARK(writeTypicalState)->Unit(benchmark::kMillisecond);
BENCHMARK(readTypicalState)->Unit(benchmark::kMillisecond);
BENCHMARK(firstWriterOnTypicalState)->Unit(benchmark::kMillisecond);
BENCHMARK(parseTypicalStateText)->Unit(benchmark::kMillisecond);
BENCHMARK(guardTypicalStateText)->Unit(benchmark::kMillisecond);

// Costs of the project JSON on the paths every edit and every host save take.
//
// Goals:
// - validateProject on a typical song (8 Sections x 4 Patterns x 64 notes) costs at most half of
//   projectToJson plus measuredJsonBytes of it: compare validateTypicalSong with writeAndMeasureTypicalSong.
// - validateSongAboveCheapBound shows the cost when the cheap bound no longer suffices.
// - The depth scan adds at most 10 % to JUCE's parser: guardNearLimitText against
//   parseNearLimitText minus guardNearLimitText.
// - Writing a near-4 MiB song and reading it back each take under 1 s: saveNearLimitSong, loadNearLimitSong.
// - Reading and validating the near-4 MiB song costs at most 2x JUCE's parser alone on its text:
//   loadNearLimitSong against parseNearLimitText minus guardNearLimitText.
// - Validating one Section of 8,000 notes, above the cheap bound (about 3.3 MB of text), takes at most 5 ms:
//   validateEightThousandNoteSection (jsonBytes reports the text's size).

#include "BenchSongs.h"
#include "kit/Json.h"
#include "model/ProjectJson.h"
#include "model/ProjectJsonSize.h"
#include "model/ProjectValidation.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace Dunvane;
using Dunvane::bench::makeSong;

const Project& typicalSong()
{
    static const auto song = makeSong(8, 4, 64, 0);
    return song;
}

// Just above the bound at which the size check must write the JSON.
const Project& songAboveCheapBound()
{
    static const auto song = []
    {
        auto candidate = makeSong(8, 4, 64, 0);

        for (int padding = 1; projectJsonBytesCeiling(candidate) <= projectJsonCheapBoundLimit; padding += 8)
            candidate = makeSong(8, 4, 64, padding);

        return candidate;
    }();
    return song;
}

// A valid song whose JSON text is close to 4 MiB.
const Project& nearLimitSong()
{
    static const auto song = []
    {
        int padding = 0;
        auto candidate = makeSong(16, 8, 120, padding);

        while (measuredJsonBytes(projectToJson(candidate)) < projectJsonByteLimit - 200000)
            candidate = makeSong(16, 8, 120, padding += 4);

        return candidate;
    }();
    return song;
}

const juce::String& nearLimitText()
{
    static const auto text = tavrel::json::toString(projectToJson(nearLimitSong()), false);
    return text;
}

// One Section of 4 Patterns x 2,000 notes, beyond the cheap bound.
const Project& eightThousandNoteSection()
{
    static const auto song = makeSong(1, 4, 2000, 0);
    return song;
}

void validateEightThousandNoteSection(benchmark::State& state)
{
    if (const auto result = validateProject(eightThousandNoteSection()); result.failed())
        state.SkipWithError(result.getErrorMessage().toRawUTF8());

    for (auto _ : state)
        benchmark::DoNotOptimize(validateProject(eightThousandNoteSection()));

    state.counters["jsonBytes"] = static_cast<double>(projectJsonBytes(eightThousandNoteSection()));
    state.counters["aboveCheapBound"] =
        projectJsonBytesCeiling(eightThousandNoteSection()) > projectJsonCheapBoundLimit ? 1.0 : 0.0;
}
BENCHMARK(validateEightThousandNoteSection)->Unit(benchmark::kMillisecond);

void validateTypicalSong(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(validateProject(typicalSong()));
}
BENCHMARK(validateTypicalSong)->Unit(benchmark::kMicrosecond);

void writeAndMeasureTypicalSong(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(measuredJsonBytes(projectToJson(typicalSong())));
}
BENCHMARK(writeAndMeasureTypicalSong)->Unit(benchmark::kMicrosecond);

void validateSongAboveCheapBound(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(validateProject(songAboveCheapBound()));
}
BENCHMARK(validateSongAboveCheapBound)->Unit(benchmark::kMillisecond);

void guardNearLimitText(benchmark::State& state)
{
    juce::String prepared;

    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel::json::detail::guardText(nearLimitText(), prepared));
}
BENCHMARK(guardNearLimitText)->Unit(benchmark::kMillisecond);

void parseNearLimitText(benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::var value;
        benchmark::DoNotOptimize(tavrel::json::parse(nearLimitText(), value));
    }
}
BENCHMARK(parseNearLimitText)->Unit(benchmark::kMillisecond);

void saveNearLimitSong(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel::json::toString(projectToJson(nearLimitSong()), true));
}
BENCHMARK(saveNearLimitSong)->Unit(benchmark::kMillisecond);

void loadNearLimitSong(benchmark::State& state)
{
    const auto text = tavrel::json::toString(projectToJson(nearLimitSong()), true);

    for (auto _ : state)
    {
        juce::var json;
        Project project;
        auto parsed = tavrel::json::parse(text, json);
        benchmark::DoNotOptimize(parsed.wasOk() ? parseProject(json, project) : parsed);
    }
}
BENCHMARK(loadNearLimitSong)->Unit(benchmark::kMillisecond);
} // namespace

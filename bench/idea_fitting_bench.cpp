// Fitting every catalogue idea into one Section, as the ideas panel does on
// each selection: prepare with all of the idea's roles and the phrase
// repeated, in harmony mode 0, in mode 1 and in Live mode.
//
// The destination is Section 4 of the typical song (8 Sections of 4 Patterns
// of 64 notes), given four 16-beat Patterns with one triad per bar. Each run
// reports the total, median and largest time of one fit and how many fits
// failed. Goals in mode 0: every fit under 50 ms and the 100 fits under 2 s.
//
// Song size: the same fits into a 64-Section song filled with as many notes
// as the 4 MiB project limit allows (the counters give the shape). Goal: the
// time per fit at most 10 times that in the typical song. A fit validates the
// whole song twice (on entry and before compiling; the compile skips its own
// validation) and once more in Live mode; near the limit each validation
// writes the whole JSON, which the validation benchmarks below measure.

#include "BenchSongs.h"

#include "dictionary/Catalogue.h"
#include "dictionary/IdeaFitting.h"
#include "model/ProjectJsonSize.h"
#include "model/ProjectValidation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace
{
using namespace Dunvane;

constexpr int destinationSection = 3;

// Four 16-beat Patterns of C, F, G and A minor, a bar each.
void giveTriads(Section& section, int sectionIndex)
{
    const int triads[4][3] = {{48, 52, 55}, {53, 57, 60}, {55, 59, 62}, {57, 60, 64}};

    for (std::size_t p = 0; p < section.sequence.size(); ++p)
    {
        auto& pattern = section.sequence[p];
        pattern.progression.clear();

        for (int bar = 0; bar < 4; ++bar)
            for (const auto pitch : triads[bar])
            {
                NoteEvent tone;
                tone.id = "bench-chord-" + juce::String(sectionIndex) + "-" + juce::String(static_cast<int>(p)) + "-"
                          + juce::String(static_cast<int>(pattern.progression.size()));
                tone.startBeat = 4.0 * bar;
                tone.durationBeats = 4.0;
                tone.target = {TargetBasis::fixed, 0, pitch, 0};
                pattern.progression.push_back(tone);
            }
    }
}

Project withDestination(Project song, PitchSource pitchSource)
{
    giveTriads(song.sections[destinationSection], destinationSection);
    song.pitchSource = pitchSource;
    return song;
}

// Notes per Pattern of the fullest 64-Section song that stays valid with a
// Pattern's worth of room left for the fitted notes.
int notesPerPatternUnderLimit()
{
    static const auto notes = []
    {
        int accepted = 1;
        int refused = 64;
        while (refused - accepted > 1)
        {
            const auto n = (accepted + refused) / 2;
            (validateProject(withDestination(bench::makeSong(64, 4, n, 0), PitchSource::written)).wasOk() ? accepted
                                                                                                          : refused) =
                n;
        }
        return std::max(1, accepted - 1);
    }();
    return notes;
}

const Project& typicalDestination(PitchSource pitchSource)
{
    static const auto written = withDestination(bench::typicalSong(), PitchSource::written);
    static const auto live = withDestination(bench::typicalSong(), PitchSource::chordInput);
    return pitchSource == PitchSource::written ? written : live;
}

const Project& largeDestination(PitchSource pitchSource)
{
    static const auto written =
        withDestination(bench::makeSong(64, 4, notesPerPatternUnderLimit(), 0), PitchSource::written);
    static const auto live =
        withDestination(bench::makeSong(64, 4, notesPerPatternUnderLimit(), 0), PitchSource::chordInput);
    return pitchSource == PitchSource::written ? written : live;
}

void fitEveryIdea(benchmark::State& state, const Project& song, int harmonyMode)
{
    const auto& ideas = DictionaryIdeas::all();
    std::vector<double> perFit;
    int failures = 0;
    const auto jsonWritesBefore = detail::exactJsonSizeMeasurements();
    juce::String firstFailure;

    for (auto _ : state)
    {
        perFit.clear();
        failures = 0;

        for (const auto& idea : ideas)
        {
            DictionaryIdeas::FitOptions options;
            options.harmonyMode = harmonyMode;
            for (int role = 0; role < static_cast<int>(idea.roles.size()); ++role)
                options.roles.push_back(role);

            DictionaryIdeas::Prepared prepared;
            auto result = juce::Result::ok();
            const auto started = std::chrono::steady_clock::now();
            DictionaryIdeas::prepare(result, song, destinationSection, idea, options, prepared);
            perFit.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
            benchmark::DoNotOptimize(prepared.preview.notes.data());

            if (result.failed())
            {
                if (failures++ == 0)
                    firstFailure = idea.id + ": " + result.getErrorMessage();
            }
        }
    }

    auto sorted = perFit;
    std::sort(sorted.begin(), sorted.end());
    double total = 0.0;
    for (const auto ms : perFit)
        total += ms;

    state.counters["fits"] = static_cast<double>(perFit.size());
    state.counters["total_ms"] = total;
    state.counters["median_ms"] = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    state.counters["max_ms"] = sorted.empty() ? 0.0 : sorted.back();
    state.counters["failures"] = failures;
    // Whole-JSON writes of the size check, per fit: one per whole-song validation of a song near the limit.
    state.counters["json_writes_per_fit"] =
        static_cast<double>(detail::exactJsonSizeMeasurements() - jsonWritesBefore)
        / static_cast<double>(std::max<std::int64_t>(1, state.iterations() * static_cast<std::int64_t>(ideas.size())));
    state.counters["song_notes"] = [&song]
    {
        double notes = 0.0;
        for (const auto& section : song.sections)
            for (const auto& pattern : section.sequence)
                notes += static_cast<double>(pattern.notes.size());
        return notes;
    }();

    if (failures > 0)
        state.SetLabel(("first failure: " + firstFailure).toStdString());
}

void typicalSongMode0(benchmark::State& state)
{
    fitEveryIdea(state, typicalDestination(PitchSource::written), 0);
}

void typicalSongMode1(benchmark::State& state)
{
    fitEveryIdea(state, typicalDestination(PitchSource::written), 1);
}

void typicalSongLive(benchmark::State& state)
{
    fitEveryIdea(state, typicalDestination(PitchSource::chordInput), 0);
}

void largeSongMode0(benchmark::State& state)
{
    state.counters["notes_per_pattern"] = notesPerPatternUnderLimit();
    fitEveryIdea(state, largeDestination(PitchSource::written), 0);
}

void largeSongMode1(benchmark::State& state)
{
    state.counters["notes_per_pattern"] = notesPerPatternUnderLimit();
    fitEveryIdea(state, largeDestination(PitchSource::written), 1);
}

void largeSongLive(benchmark::State& state)
{
    state.counters["notes_per_pattern"] = notesPerPatternUnderLimit();
    fitEveryIdea(state, largeDestination(PitchSource::chordInput), 0);
}

// One whole-song validation, of which each fit makes two (three in Live mode).
void validateSong(benchmark::State& state, const Project& song)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(validateProject(song).wasOk());

    state.counters["json_ceiling_bytes"] = static_cast<double>(projectJsonBytesCeiling(song));
}

void validateTypicalSong(benchmark::State& state)
{
    validateSong(state, typicalDestination(PitchSource::written));
}

void validateLargeSong(benchmark::State& state)
{
    validateSong(state, largeDestination(PitchSource::written));
}
} // namespace

BENCHMARK(typicalSongMode0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(typicalSongMode1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(typicalSongLive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(largeSongMode0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(largeSongMode1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(largeSongLive)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(validateTypicalSong)->Unit(benchmark::kMillisecond);
BENCHMARK(validateLargeSong)->Unit(benchmark::kMillisecond);

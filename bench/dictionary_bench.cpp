// Costs of reading harmony: the phrase analysis on long note lists and a
// Section progression at its chord-tone limit.
//
// Goals: time(32,768 notes) at most 12 times time(4,096 notes), and under
// 500 ms at 32,768 notes. Recognition runs once per span against every
// table quality for every sounding root, so it must compare sets without
// allocating. The Section progression at its limit only reports its time.
//
// The catalogue: the first all() of a process builds 100 ideas (3,520 notes)
// and must take under 50 ms; later calls return the kept list without
// copying, and report their time per call. buildCatalogue shows the same
// build repeated.

#include "dictionary/Catalogue.h"
#include "dictionary/SectionProgression.h"
#include "model/HarmonicPhrase.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// A four-note chord of random pitches every half beat, each held half a beat.
std::vector<Dunvane::HarmonicPhraseNote> randomChords(int noteCount)
{
    std::mt19937 random(20260);
    std::uniform_int_distribution<int> pitch(36, 84);
    std::vector<Dunvane::HarmonicPhraseNote> notes;
    notes.reserve(static_cast<size_t>(noteCount));

    for (int i = 0; i < noteCount; ++i)
    {
        const auto start = 0.5 * (i / 4);
        notes.push_back({start, start + 0.5, pitch(random)});
    }

    return notes;
}

void analyseRandomChords(benchmark::State& state)
{
    const auto noteCount = static_cast<int>(state.range(0));
    const auto notes = randomChords(noteCount);
    const auto length = 0.5 * (noteCount / 4);
    const Dunvane::HarmonicPhraseOptions options{0, false};
    std::vector<Dunvane::HarmonySpan> spans;
    auto result = juce::Result::ok();

    for (auto _ : state)
    {
        Dunvane::analyseHarmonicPhrase(result, notes, length, spans, {}, options);
        benchmark::DoNotOptimize(spans.data());
    }

    if (result.failed())
        state.SkipWithError(result.getErrorMessage().toRawUTF8());

    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(analyseRandomChords)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);

// 16 Patterns of 2,048 fixed chord tones each: 32,768 in all.
Dunvane::Project progressionAtItsLimit()
{
    std::mt19937 random(5103);
    std::uniform_int_distribution<int> pitch(36, 84);
    Dunvane::Section section;
    section.hasProgression = true;

    for (int p = 0; p < 16; ++p)
    {
        Dunvane::Performance pattern;
        pattern.lengthBeats = 256.0;

        for (int i = 0; i < 2048; ++i)
        {
            Dunvane::NoteEvent tone;
            tone.id = "tone-" + juce::String(i);
            tone.startBeat = 0.5 * (i / 4);
            tone.durationBeats = 0.5;
            tone.target.basis = Dunvane::TargetBasis::fixed;
            tone.target.fixedMidiNote = pitch(random);
            pattern.progression.push_back(tone);
        }

        section.sequence.push_back(pattern);
    }

    Dunvane::Project project;
    project.sections.push_back(section);
    return project;
}

void buildProgressionAtItsLimit(benchmark::State& state)
{
    const auto project = progressionAtItsLimit();
    const Dunvane::HarmonicPhraseOptions options{0, true};
    std::vector<Dunvane::HarmonySpan> spans;
    auto result = juce::Result::ok();

    for (auto _ : state)
    {
        Dunvane::buildSectionProgression(result, project, 0, spans, {}, options);
        benchmark::DoNotOptimize(spans.data());
    }

    if (result.failed())
        state.SkipWithError(result.getErrorMessage().toRawUTF8());
}
BENCHMARK(buildProgressionAtItsLimit)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
// Only the first call of a process builds, so this runs exactly once.
void firstCatalogueUse(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(&Dunvane::DictionaryIdeas::all());
}

void buildWholeCatalogue(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Dunvane::DictionaryIdeas::buildCatalogue());
}

void laterCatalogueUse(benchmark::State& state)
{
    benchmark::DoNotOptimize(&Dunvane::DictionaryIdeas::all());
    for (auto _ : state)
        benchmark::DoNotOptimize(&Dunvane::DictionaryIdeas::all());
}
} // namespace

BENCHMARK(firstCatalogueUse)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(buildWholeCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(laterCatalogueUse);

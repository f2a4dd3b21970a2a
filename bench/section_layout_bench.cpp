// Costs of laying a Section out as one line of time and of collecting the
// chords that sound under its last Pattern, on the largest Section a song may
// hold: 16 Patterns of 2,048 events each, every repeat count 8.
//
// Goal: both stay linear in the events. Doubling the events (the "/1024"
// runs against the "/2048" runs; the argument is events per Pattern) costs at
// most 2.5x.

#include "model/SectionFlattening.h"
#include "model/SectionLayout.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace Dunvane;

// Events per Pattern split as notes 1/2, progression 7/16, pedal 1/16. Chords
// up to 160 beats long so that many of them carry across Pattern boundaries.
Project makeFullSection(int eventsPerPattern)
{
    const auto progressionCount = eventsPerPattern * 7 / 16;
    const auto pedalCount = eventsPerPattern / 16;
    const auto noteCount = eventsPerPattern - progressionCount - pedalCount;
    constexpr double patternBeats = 16.0;

    Section section;
    section.name = "Full";
    section.repeatCount = 8;
    section.hasProgression = true;
    section.progressionSound = true;

    for (int p = 0; p < 16; ++p)
    {
        Performance pattern;
        pattern.name = "Pattern " + juce::String(p + 1);
        pattern.category = "Bench";
        pattern.lengthBeats = patternBeats;
        pattern.repeatCount = 8;
        pattern.modifiers.registerOffset = p % 7 - 3;

        for (int k = 0; k < noteCount; ++k)
        {
            NoteEvent note;
            note.id = "note-" + juce::String(k);
            note.startBeat = patternBeats * k / noteCount;
            note.durationBeats = 0.25;
            note.target.index = k % 7;
            note.octave = k % 3 - 1;
            pattern.notes.push_back(note);
        }

        for (int k = 0; k < progressionCount; ++k)
        {
            NoteEvent chord;
            chord.id = "chord-" + juce::String(k);
            chord.startBeat = patternBeats * k / progressionCount;
            chord.durationBeats = 1.0 + (k % 160);
            chord.target.basis = TargetBasis::fixed;
            chord.target.fixedMidiNote = 40 + k % 40;
            chord.octave = k % 9 - 4;

            if (k % 2 == 0)
                chord.scalePosition = ScalePosition{k % 7, 7, 1};

            pattern.progression.push_back(chord);
        }

        for (int k = 0; k < pedalCount; ++k)
        {
            PedalEvent pedal;
            pedal.id = "pedal-" + juce::String(k);
            pedal.startBeat = patternBeats * k / pedalCount;
            pattern.pedal.push_back(pedal);
        }

        section.sequence.push_back(std::move(pattern));
    }

    Project project;
    project.sections.push_back(std::move(section));
    return project;
}

void flattenFullSection(benchmark::State& state)
{
    const auto project = makeFullSection(static_cast<int>(state.range(0)));

    for (auto _ : state)
        benchmark::DoNotOptimize(flattenSection(project, 0));

    state.SetItemsProcessed(state.iterations() * state.range(0) * 16 * 8);
}

void gatherUnderLastPattern(benchmark::State& state)
{
    const auto project = makeFullSection(static_cast<int>(state.range(0)));

    for (auto _ : state)
        benchmark::DoNotOptimize(gatherCarriedProgression(project, 0, 15));

    state.counters["chords"] = static_cast<double>(gatherCarriedProgression(project, 0, 15).size());
}
} // namespace

BENCHMARK(flattenFullSection)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(gatherUnderLastPattern)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

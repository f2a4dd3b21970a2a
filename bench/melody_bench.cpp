// What writing a melody costs on the message thread.
//
// Goals:
// - composeMelody over a 64-bar Section of C-Am-F-G, with one chord per bar
//   and with one per beat: every Style x Length in Space Sung, and every Style
//   in Space Airy (Riff among the Styles). The worst case stays under 10 ms.
// - The searches behind "Vary it" and "New idea" (a button press each): "Vary
//   it" on 2 bars (up to 64 tries) and on 64 bars (up to 8); "New idea" on 2
//   and on 64 bars with 0 and with 20 used seeds. Every search stays under
//   500 ms. The "runs" counter gives the generator runs of one search, so the
//   cost of one used seed is one run's time (the 20-seed case minus the
//   0-seed case, over 20).

#include "generators/MelodyEntry.h"
#include "generators/MelodyGenerator.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace Dunvane;

Performance progression(int bars, int chordsPerBar)
{
    static const int cycle[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    Performance p;
    p.name = "Chords";
    p.category = "Chords";
    p.lengthBeats = bars * 4.0;
    const double each = 4.0 / chordsPerBar;
    int id = 0;
    for (int i = 0; i < bars * chordsPerBar; ++i)
        for (const int pitch : cycle[i % 4])
        {
            NoteEvent note;
            note.id = "c" + juce::String(id++);
            note.startBeat = i * each;
            note.durationBeats = each;
            note.target = {TargetBasis::fixed, 0, pitch, 0};
            p.notes.push_back(note);
        }
    return p;
}

MelodySettings settingsOf(int style, int length, int space)
{
    MelodySettings s;
    s.style = style;
    s.mood = moodHappy;
    s.length = length;
    s.space = space;
    s.bars = 0;
    return s;
}

// Arguments: style, length, space, chords per bar.
void composeOver64Bars(benchmark::State& state)
{
    const auto source = progression(64, static_cast<int>(state.range(3)));
    const auto settings = settingsOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                     static_cast<int>(state.range(2)));
    std::vector<NoteEvent> notes;
    MelodyReport report;
    for (auto _ : state)
    {
        if (auto r = composeMelody(source, settings, {}, notes, report); r.failed())
        {
            state.SkipWithError(r.getErrorMessage().toRawUTF8());
            return;
        }
        benchmark::DoNotOptimize(notes.data());
    }
    state.counters["notes"] = static_cast<double>(notes.size());
}

void composeArguments(benchmark::internal::Benchmark* b)
{
    for (const int chordsPerBar : {1, 4})
        for (int style = 0; style < 6; ++style)
        {
            for (int length = 0; length < 3; ++length)
                b->Args({style, length, spaceSung, chordsPerBar});
            b->Args({style, lengthPhrase, spaceAiry, chordsPerBar});
        }
}

struct RunCounter
{
    RunCounter() { setMelodySearchObserver([this](const MelodySettings&) { ++runs; }); }
    ~RunCounter() { setMelodySearchObserver({}); }
    RunCounter(const RunCounter&) = delete;
    RunCounter& operator=(const RunCounter&) = delete;
    long runs = 0;
};

// Arguments: bars, style.
void varyIt(benchmark::State& state)
{
    const auto source = progression(static_cast<int>(state.range(0)), 1);
    const auto settings = settingsOf(static_cast<int>(state.range(1)), lengthPhrase, spaceSung);
    RunCounter counter;
    for (auto _ : state)
        benchmark::DoNotOptimize(chooseNextMelodyVariation(source, settings, {}));
    state.counters["runs"] = static_cast<double>(counter.runs) / static_cast<double>(state.iterations());
}

// Arguments: bars, used seeds, style.
void newIdea(benchmark::State& state)
{
    const auto source = progression(static_cast<int>(state.range(0)), 1);
    const auto settings = settingsOf(static_cast<int>(state.range(2)), lengthPhrase, spaceSung);
    std::vector<std::uint32_t> used;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(state.range(1)); ++i)
        used.push_back(100 + 7 * i);
    RunCounter counter;
    for (auto _ : state)
        benchmark::DoNotOptimize(chooseFreshMelodySeed(source, settings, {}, used));
    state.counters["runs"] = static_cast<double>(counter.runs) / static_cast<double>(state.iterations());
}
} // namespace

BENCHMARK(composeOver64Bars)->Apply(composeArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(varyIt)
    ->ArgsProduct({{2, 64}, {stylePopHook, styleJazzy, styleRiff, styleCinematic}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(newIdea)
    ->ArgsProduct({{2, 64}, {0, 20}, {stylePopHook, styleJazzy, styleRiff, styleCinematic}})
    ->Unit(benchmark::kMillisecond);

// Cost of suggesting scales for a long imported song.
//
// Goal: time(32,768 notes) at most 16 times time(4,096 notes). Eight times the notes may cost at most
// twice the per-note time; a slice scan that looks at every note for every slice would grow about 64-fold.

#include "model/ScaleDetection.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace
{
Dunvane::NoteEvent fixedNote(int midiNote, double startBeat, double durationBeats)
{
    Dunvane::NoteEvent note;
    note.startBeat = startBeat;
    note.durationBeats = durationBeats;
    note.target.basis = Dunvane::TargetBasis::fixed;
    note.target.fixedMidiNote = midiNote;
    return note;
}

// A four-chord loop: each beat a four-note chord held for two beats (so it overlaps the next one, and
// its notes are strummed a fraction of the merge tolerance apart), and each bar a bass note held for
// two bars. Fully deterministic, cut to exactly noteCount notes.
std::vector<Dunvane::NoteEvent> overlappingSong(int noteCount)
{
    struct Chord
    {
        int bass;
        std::array<int, 4> voicing;
    };

    const std::array<Chord, 4> loop{{{45, {57, 60, 64, 67}},   // Am7
                                     {41, {57, 60, 65, 69}},   // F
                                     {48, {55, 60, 64, 67}},   // C
                                     {43, {55, 59, 62, 67}}}}; // G

    std::vector<Dunvane::NoteEvent> notes;
    notes.reserve(static_cast<size_t>(noteCount));

    for (int beat = 0; static_cast<int>(notes.size()) < noteCount; ++beat)
    {
        const auto& chord = loop[static_cast<size_t>((beat / 4) % 4)];
        const auto start = static_cast<double>(beat);

        if (beat % 4 == 0)
            notes.push_back(fixedNote(chord.bass, start, 8.0));

        for (size_t voice = 0; voice < chord.voicing.size() && static_cast<int>(notes.size()) < noteCount; ++voice)
            notes.push_back(fixedNote(chord.voicing[voice] + 12 * ((beat % 2) * static_cast<int>(voice % 2)),
                                      start + 0.2e-6 * static_cast<double>(voice), 2.0));
    }

    notes.resize(static_cast<size_t>(noteCount));
    return notes;
}

void detectScalesInLongSong(benchmark::State& state)
{
    const auto notes = overlappingSong(static_cast<int>(state.range(0)));

    for (auto _ : state)
        benchmark::DoNotOptimize(Dunvane::detectScales(notes, 8));

    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(detectScalesInLongSong)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);
} // namespace

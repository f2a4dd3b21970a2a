// What the song scale box's rebuild costs: every full refresh of the editor
// runs it, and in a Written song it detects the scales of the active
// Section's notes. One Section of 2,048 written notes (the most a Section
// view holds) over 64 bars, GPU rendering off, no window on screen.
//
// Goal: one rebuild under 2 ms.

#include "EditorBenchSupport.h"

namespace
{
using namespace Dunvane;

// Two Patterns of 1,024 notes each, so that the second one's notes are
// placed after the first; the pitches wander over two octaves of C major
// with a few chromatic notes.
Project crowdedWrittenSection()
{
    static const int steps[] = {0, 2, 4, 5, 7, 9, 11, 1, 8};
    Project song;
    song.name = "Bench Song";
    song.pitchSource = PitchSource::written;
    Section section;
    section.name = "Crowded";
    for (int p = 0; p < 2; ++p)
    {
        Performance pattern;
        pattern.name = "Pattern " + juce::String(p + 1);
        pattern.category = "Melody";
        pattern.lengthBeats = 128.0;
        for (int n = 0; n < 1024; ++n)
        {
            NoteEvent note;
            note.id = "note-" + juce::String(p) + "-" + juce::String(n);
            note.startBeat = n * 0.125;
            note.durationBeats = 0.25;
            note.target.basis = TargetBasis::fixed;
            note.target.fixedMidiNote = 48 + 12 * (n / 9 % 2) + steps[(n * 7 + p) % 9];
            pattern.notes.push_back(note);
        }
        section.sequence.push_back(pattern);
    }
    song.sections.push_back(section);
    return song;
}

void BM_RefreshScaleMenu(benchmark::State& state)
{
    bench::EditorBench fixture(crowdedWrittenSection());
    if (!fixture.ready(state))
        return;
    const auto editor = fixture.openEditor();
    if (editor->scaleCandidates.empty())
    {
        state.SkipWithError("no scale was detected");
        return;
    }
    for (auto _ : state)
    {
        editor->refreshScaleMenu();
        benchmark::DoNotOptimize(editor->scaleCandidates.data());
    }
}
BENCHMARK(BM_RefreshScaleMenu)->Unit(benchmark::kMillisecond);
} // namespace

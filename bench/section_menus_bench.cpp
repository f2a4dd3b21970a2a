// What building the Section tile's menu costs: each item the menu shows is
// tried on a copy of the song first.
// GPU rendering off, no window on screen.
//
// Goal:
// - the Section menu of a 64-Section song whose Sections all have
//   progressions (8 repeat checks and a copy trial per other Section): under
//   50 ms.

#include "EditorBenchSupport.h"
#include "engine/DunvaneAudioProcessor.h"

namespace
{
using namespace Dunvane;

// 64 Sections of one 4-bar Pattern each: four chords of three tones and 16
// written notes.
Project progressionSong()
{
    Project song;
    song.name = "Bench Progressions";
    for (int s = 0; s < maxSectionsPerSong; ++s)
    {
        Section section;
        section.name = "Section " + juce::String(s + 1);
        section.hasProgression = true;
        Performance pattern;
        pattern.name = "Pattern";
        pattern.category = "Chords";
        pattern.lengthBeats = 16.0;
        for (int chord = 0; chord < 4; ++chord)
            for (int tone = 0; tone < 3; ++tone)
            {
                NoteEvent event;
                event.id = "chord-" + juce::String(chord) + "-" + juce::String(tone);
                event.startBeat = chord * 4.0;
                event.durationBeats = 4.0;
                event.target.basis = TargetBasis::fixed;
                event.target.fixedMidiNote = 48 + (chord * 5 + tone * 4) % 12;
                pattern.progression.push_back(event);
            }
        for (int n = 0; n < 16; ++n)
        {
            NoteEvent note;
            note.id = "note-" + juce::String(n);
            note.startBeat = n;
            note.durationBeats = 0.5;
            note.target.basis = TargetBasis::fixed;
            note.target.fixedMidiNote = 60 + n % 12;
            pattern.notes.push_back(note);
        }
        section.sequence.push_back(std::move(pattern));
        song.sections.push_back(std::move(section));
    }
    return song;
}

void BM_SectionMenuBuild(benchmark::State& state)
{
    bench::EditorBench fixture(progressionSong());
    if (!fixture.ready(state))
        return;
    const auto editor = fixture.openEditor();
    const auto song = fixture.processor.getProject();
    for (auto _ : state)
    {
        const auto menu = editor->buildSectionMenu(song, 0);
        if (menu.getNumItems() == 0)
            state.SkipWithError("no menu was built");
    }
}
BENCHMARK(BM_SectionMenuBuild)->Unit(benchmark::kMillisecond);
} // namespace

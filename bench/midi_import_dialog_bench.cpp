// Costs of the MIDI import dialog on the message thread. Naming the chords of
// a clip (MidiClipPreview::setClip) should stay under 5 ms for 2,048 notes and
// under 50 ms for 32,768 (the most a 16 MiB file can bring); one choice change
// (the dialog's refresh with a trivial build) under 50 ms.

#include "model/Scales.h"
#include "ui/dialogs/MidiClipPreview.h"
#include "ui/dialogs/MidiImportDialog.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <random>

namespace
{
// Chords of three or four notes on every half beat, with a melody over them.
std::vector<Dunvane::NoteEvent> benchClip(int count)
{
    std::mt19937 random(11);
    std::vector<Dunvane::NoteEvent> notes;
    notes.reserve((size_t)count);
    for (int i = 0; i < count; ++i)
    {
        Dunvane::NoteEvent note;
        note.id = "n" + juce::String(i);
        note.startBeat = (double)(i / 4) * 0.5;
        note.durationBeats = 0.25 * (double)(1 + random() % 6);
        note.target.basis = Dunvane::TargetBasis::fixed;
        note.target.fixedMidiNote = 48 + (int)(random() % 36);
        note.velocity = 60 + (int)(random() % 60);
        notes.push_back(note);
    }
    return notes;
}

void BM_ClipChordEntries(benchmark::State& state)
{
    const auto clip = benchClip((int)state.range(0));
    MidiClipPreview preview;
    for (auto _ : state)
    {
        preview.setClip(clip, (double)clip.size() / 8.0);
        benchmark::DoNotOptimize(preview.chords.data());
    }
}
BENCHMARK(BM_ClipChordEntries)->Arg(2048)->Arg(32768)->Unit(benchmark::kMillisecond);

void BM_ImportDialogChoiceChange(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    MidiImportDialog dialog("clip", "Verse", true, true, {"Keep C Major", "A Minor  (suggested)", "D Dorian"});
    dialog.setClip(benchClip(2048), 256.0);
    juce::StringArray every;
    for (const auto& entry : Dunvane::scaleCatalogue())
        every.add(entry.name);
    dialog.setScaleSection(every, {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}, 0, "Major");
    dialog.setSize(640, dialog.preferredHeight());
    int index = 0;
    for (auto _ : state)
    {
        dialog.importAs.setSelectedIndex(index++ % 3, true);
        juce::Image image(juce::Image::ARGB, dialog.getWidth(), dialog.getHeight(), true);
        juce::Graphics g(image);
        dialog.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_ImportDialogChoiceChange)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

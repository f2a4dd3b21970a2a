// Costs of the MIDI import dialog on the message thread. Naming the chords of
// a clip (MidiClipPreview::setClip) should stay under 5 ms for 2,048 notes and
// under 50 ms for 32,768 (the most a 16 MiB file can bring); one choice change
// (the dialog's refresh with a trivial build) under 50 ms. Opening the dialog
// for a dropped file of 2,048 notes in 4 sources on the typical song (read,
// private copy, notes, scales, first build and paint) under 100 ms.

#include "EditorBenchSupport.h"
#include "kit/PlatformFiles.h"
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

// A standard MIDI file of four tracks, 512 notes each, a quarter beat apart.
juce::MemoryBlock fourSourceFile()
{
    constexpr int ticks = 480;
    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticks);
    for (int track = 0; track < 4; ++track)
    {
        juce::MidiMessageSequence sequence;
        for (int i = 0; i < 512; ++i)
        {
            const auto pitch = 48 + track * 7 + (i * 5) % 24;
            const auto start = (double)(i * ticks / 4);
            sequence.addEvent(juce::MidiMessage::noteOn(track + 1, pitch, (juce::uint8)100), start);
            sequence.addEvent(juce::MidiMessage::noteOff(track + 1, pitch), start + ticks / 4);
        }
        sequence.updateMatchedPairs();
        file.addTrack(sequence);
    }
    juce::MemoryOutputStream out;
    file.writeTo(out, 1);
    return out.getMemoryBlock();
}

void BM_ImportDialogOpen(benchmark::State& state)
{
    Dunvane::bench::EditorBench bench(Dunvane::bench::typicalWrittenSong());
    if (!bench.ready(state))
        return;
    auto editor = bench.openEditor();
    editor->setSize(1360, 820);

    const auto folder = juce::File::createTempFile("dunvane-bench-drop");
    folder.createDirectory();
    const auto dropped = folder.getChildFile("clip.mid");
    const auto bytes = fourSourceFile();
    dropped.replaceWithData(bytes.getData(), bytes.getSize());

    for (auto _ : state)
    {
        editor->showMidiImport(dropped, 1, 0);
        auto* dialog = editor->midiImportDialog.get();
        if (dialog == nullptr)
        {
            state.SkipWithError(editor->statusText.toRawUTF8());
            break;
        }
        juce::Image image(juce::Image::ARGB, dialog->getWidth(), dialog->getHeight(), true);
        juce::Graphics g(image);
        dialog->paintEntireComponent(g, false);

        // Closing (and the copy's removal with the dialog) is not part of opening.
        state.PauseTiming();
        if (dialog->isCurrentlyModal())
            dialog->exitModalState(0);
        editor->midiImportDialog.reset();
        state.ResumeTiming();
    }
    editor.reset();
    tavrel::removeEntry(folder);
}
BENCHMARK(BM_ImportDialogOpen)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

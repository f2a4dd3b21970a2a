// What a change of the song's key costs from the editor's header: the key
// box's handler (the undoable edit that moves the written notes) and the
// refresh of the views that the change causes. A typical song (8 Sections of
// 4 Patterns with 64 written notes), GPU rendering off, no window on screen.
//
// Goal: handler plus refresh under 33 ms.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using namespace Dunvane;

Project typicalWrittenSong()
{
    Project song;
    song.name = "Bench Song";
    for (int s = 0; s < 8; ++s)
    {
        Section section;
        section.name = "Section " + juce::String(s + 1);
        Performance pattern;
        pattern.name = "Pattern";
        pattern.category = "Melody";
        pattern.lengthBeats = 16.0;
        for (int n = 0; n < 64; ++n)
        {
            NoteEvent note;
            note.id = "note-" + juce::String(s) + "-" + juce::String(n);
            note.startBeat = n * 0.25;
            note.durationBeats = 0.25;
            note.target.basis = TargetBasis::fixed;
            note.target.fixedMidiNote = 48 + n % 24;
            pattern.notes.push_back(note);
        }
        section.sequence.assign(4, pattern);
        song.sections.push_back(section);
    }
    return song;
}

// A private HOME, GPU rendering off and the GUI runtime for one benchmark.
struct Environment
{
    Environment()
    {
        if (const char* old = std::getenv("HOME"))
            previousHome = old;
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv("TAVREL_OPENGL", "0", 1);
    }

    ~Environment()
    {
        setenv("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::String previousHome;
    juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("dunvane-header-bench-" + juce::Uuid().toString());
    juce::ScopedJuceInitialiser_GUI gui;
};

DunvaneAudioProcessorEditor::Seams benchSeams()
{
    DunvaneAudioProcessorEditor::Seams seams;
    seams.displayArea = [] { return std::optional<juce::Rectangle<int>>(juce::Rectangle<int>(0, 0, 2560, 1600)); };
    seams.componentUnderMouse = [] { return (juce::Component*)nullptr; };
    return seams;
}

// Each iteration picks the next key, so every one moves the notes.
template <typename Step>
void runKeyChanges(benchmark::State& state, Step step)
{
    Environment environment;
    DunvaneAudioProcessor processor;
    if (!processor.replaceProject(typicalWrittenSong(), false, true).wasOk())
    {
        state.SkipWithError("the song was refused");
        return;
    }
    DunvaneAudioProcessorEditor editor(processor, benchSeams());
    int key = 0;
    for (auto _ : state)
    {
        key = key % 12 + 1;
        step(state, processor, editor, key);
    }
}

void BM_KeyChangeHandler(benchmark::State& state)
{
    runKeyChanges(state, [](benchmark::State&, DunvaneAudioProcessor&, DunvaneAudioProcessorEditor& editor, int key)
                  { editor.songRootBox.setSelectedId(key, juce::sendNotificationSync); });
}
BENCHMARK(BM_KeyChangeHandler)->Unit(benchmark::kMillisecond);

void BM_KeyChangeRefresh(benchmark::State& state)
{
    runKeyChanges(
        state,
        [](benchmark::State& s, DunvaneAudioProcessor& processor, DunvaneAudioProcessorEditor& editor, int key)
        {
            s.PauseTiming();
            editor.songRootBox.setSelectedId(key, juce::sendNotificationSync);
            s.ResumeTiming();
            editor.changeListenerCallback(&processor);
        });
}
BENCHMARK(BM_KeyChangeRefresh)->Unit(benchmark::kMillisecond);

void BM_KeyChangeRoundTrip(benchmark::State& state)
{
    runKeyChanges(state,
                  [](benchmark::State&, DunvaneAudioProcessor& processor, DunvaneAudioProcessorEditor& editor, int key)
                  {
                      editor.songRootBox.setSelectedId(key, juce::sendNotificationSync);
                      editor.changeListenerCallback(&processor);
                  });
}
BENCHMARK(BM_KeyChangeRoundTrip)->Unit(benchmark::kMillisecond);
} // namespace

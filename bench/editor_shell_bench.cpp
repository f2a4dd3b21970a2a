// What opening the editor window costs, and one idle tick of its 20 Hz timer.
// A typical song (8 Sections of 4 Patterns with 64 notes), GPU rendering off,
// no window on screen.
//
// Goals:
// - construction plus the first paint into a 1360 × 820 image: under 100 ms.
// - one idle tick: under 1 ms.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using namespace Dunvane;

Project typicalSong()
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
                          .getChildFile("dunvane-editor-bench-" + juce::Uuid().toString());
    juce::ScopedJuceInitialiser_GUI gui;
};

DunvaneAudioProcessorEditor::Seams benchSeams()
{
    DunvaneAudioProcessorEditor::Seams seams;
    seams.displayArea = [] { return std::optional<juce::Rectangle<int>>(juce::Rectangle<int>(0, 0, 2560, 1600)); };
    seams.componentUnderMouse = [] { return (juce::Component*)nullptr; };
    return seams;
}

void BM_OpenEditor(benchmark::State& state)
{
    Environment environment;
    DunvaneAudioProcessor processor;
    if (!processor.replaceProject(typicalSong(), false, true).wasOk())
    {
        state.SkipWithError("the song was refused");
        return;
    }
    for (auto _ : state)
    {
        auto editor = std::make_unique<DunvaneAudioProcessorEditor>(processor, benchSeams());
        juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g(image);
            editor->paintEntireComponent(g, false);
        }
        benchmark::DoNotOptimize(image.getPixelAt(700, 77));
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);

void BM_IdleTick(benchmark::State& state)
{
    Environment environment;
    DunvaneAudioProcessor processor;
    if (!processor.replaceProject(typicalSong(), false, true).wasOk())
    {
        state.SkipWithError("the song was refused");
        return;
    }
    DunvaneAudioProcessorEditor editor(processor, benchSeams());
    for (auto _ : state)
        editor.timerCallback();
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);
} // namespace

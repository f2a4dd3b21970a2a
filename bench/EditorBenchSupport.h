#pragma once

#include "BenchEnvironment.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace Dunvane::bench
{
// The typical song of the editor's timing goals: 8 Sections of 4 Patterns,
// each with 64 written notes.
inline Project typicalWrittenSong()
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

// A large display and no component under the mouse, so that the editor opens
// the same way with no window on screen.
inline DunvaneAudioProcessorEditor::Seams editorBenchSeams()
{
    DunvaneAudioProcessorEditor::Seams seams;
    seams.displayArea = [] { return std::optional<juce::Rectangle<int>>(juce::Rectangle<int>(0, 0, 2560, 1600)); };
    seams.componentUnderMouse = [] { return (juce::Component*)nullptr; };
    return seams;
}

// A private HOME, the GUI runtime, GPU rendering off and a processor holding
// the given song, for one benchmark.
struct EditorBench
{
    explicit EditorBench(const Project& song)
    {
        setenv("TAVREL_OPENGL", "0", 1);
        songAccepted = processor.replaceProject(song, false, true).wasOk();
    }

    // False, with the run marked as failed, when the processor refused the song.
    bool ready(benchmark::State& state) const
    {
        if (!songAccepted)
            state.SkipWithError("the song was refused");
        return songAccepted;
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> openEditor()
    {
        return std::make_unique<DunvaneAudioProcessorEditor>(processor, editorBenchSeams());
    }

    BenchEnvironment environment;
    DunvaneAudioProcessor processor;
    bool songAccepted = false;

    JUCE_DECLARE_NON_COPYABLE(EditorBench)
};
} // namespace Dunvane::bench

// Costs of the melody dialog, with a preview callback that writes the melody
// through the tool scope, merges it and compiles the candidate as the
// editor's does. Goals: opening over a 64-bar progression (construction, the
// first preview and the first paint at 900 x 720) under 100 ms; one choice
// change at 64 bars (generator, compile, flatten, setResult, repaint) under
// 50 ms; a paint of 2,048 result notes under 16 ms.

#include "BenchEnvironment.h"
#include "BenchSongs.h"
#include "engine/SectionCompiler.h"
#include "generators/MelodyEntry.h"
#include "generators/NoteToolScope.h"
#include "model/SectionFlattening.h"
#include "ui/dialogs/MelodyDialog.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace
{
// Each benchmark calls this once ahead of its loop, so building the song is not part of any
// timing.
Dunvane::Project songOfBars(int bars)
{
    auto project = Dunvane::bench::progressionSection(bars, 8.0, {48, 45, 53, 55}, {0, 4, 7});
    project.pitchSource = Dunvane::PitchSource::written;
    return project;
}

// The editor's work on a preview: write, merge, compile, show.
void installPreview(MelodyDialog& dialog, const Dunvane::Project& project)
{
    // The callback keeps references to the dialog and the project. It is stored in the dialog
    // itself, but the project must outlive the dialog, so the callers declare the project first.
    dialog.preview = [&dialog, &project](const Dunvane::MelodySettings& settings, bool)
    {
        Dunvane::NoteToolScope scope;
        scope.followsSection = true;
        scope.chordSource = dialog.summary.chordSource;
        scope.allNotes = true;
        Dunvane::MelodyReport report;
        const auto& key = Dunvane::sectionScaleAt(project, 0);
        Dunvane::NoteToolResult result;
        // The edited song comes back through result, while the lambda fills report on the side;
        // both are needed further down for setResult.
        auto run = Dunvane::applyNoteTool(project, scope,
                                          [&](Dunvane::Performance& performance)
                                          { return Dunvane::writeMelody(performance, settings, key, &report); },
                                          result);
        // A failed write or compile returns before setResult, so the dialog is not handed a
        // partial result.
        if (run.failed())
            return run;
        std::shared_ptr<const Dunvane::CompiledProject> compiled;
        // The compiled song is dropped when the callback returns. It is made for its cost and
        // because a failure here has to stop the preview.
        run = Dunvane::compileProjectUnchecked(result.project, compiled);
        if (run.failed())
            return run;
        const auto flat = Dunvane::flattenSection(result.project, 0).performance;
        dialog.setResult(flat, flat.progression, report);
        return juce::Result::ok();
    };
}

void BM_Opening(benchmark::State& state)
{
    Dunvane::bench::DialogBenchRuntime runtime;
    const auto project = songOfBars(64);
    juce::Image image(juce::Image::ARGB, 900, 720, true);
    for (auto _ : state)
    {
        // Built inside the loop because construction is part of opening. The dialog also dies at
        // the end of each pass, so its destruction is timed too.
        MelodyDialog dialog(project, 0, {}, Dunvane::ChordSource::chords, std::nullopt);
        // Has to come before refreshPreview, or the opening would be timed without the work of
        // writing and compiling a melody.
        installPreview(dialog, project);
        dialog.setSize(900, 720);
        dialog.refreshPreview();
        juce::Graphics g(image);
        dialog.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_Opening)->Unit(benchmark::kMillisecond);

void BM_OneChoiceChange(benchmark::State& state)
{
    Dunvane::bench::DialogBenchRuntime runtime;
    const auto project = songOfBars(64);
    MelodyDialog dialog(project, 0, {}, Dunvane::ChordSource::chords, std::nullopt);
    installPreview(dialog, project);
    dialog.setSize(900, 720);
    juce::Image image(juce::Image::ARGB, 900, 720, true);
    auto mood = 0;
    for (auto _ : state)
    {
        // Runs 1, 2, 3, 4, 5, 0 and round again, so no iteration selects the same mood as the one
        // before it.
        mood = (mood + 1) % 6;
        dialog.moodSelector.setSelectedIndex(mood, true);
        juce::Graphics g(image);
        dialog.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_OneChoiceChange)->Unit(benchmark::kMillisecond);

void BM_PaintOf2048Notes(benchmark::State& state)
{
    Dunvane::bench::DialogBenchRuntime runtime;
    const auto project = songOfBars(64);
    // No preview callback is installed here: the notes are handed over once, before the loop, and
    // only painting is timed.
    MelodyDialog dialog(project, 0, {}, Dunvane::ChordSource::chords, std::nullopt);
    dialog.setSize(900, 720);
    Dunvane::Performance shown;
    shown.lengthBeats = 256.0;
    for (int i = 0; i < 2048; ++i)
    {
        Dunvane::NoteEvent note;
        // 2048 notes of 0.125 beats lie end to end and fill the 256 beats, which are 64 bars of
        // four: the last starts at 255.875.
        note.startBeat = i * 0.125;
        note.durationBeats = 0.125;
        // Velocities cycle from 80 to 127, the MIDI maximum, and pitches from 48 to 83, so the
        // notes spread over three octaves and many levels.
        note.velocity = 80 + i % 48;
        note.target.basis = Dunvane::TargetBasis::fixed;
        note.target.fixedMidiNote = 48 + i % 36;
        shown.notes.push_back(note);
    }
    dialog.setResult(shown, {}, std::nullopt);
    juce::Image image(juce::Image::ARGB, 900, 720, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        dialog.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_PaintOf2048Notes)->Unit(benchmark::kMillisecond);
} // namespace

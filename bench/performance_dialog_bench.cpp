// Costs of the performance dialog, with a preview callback that runs the real
// generator, merges its result into the song and compiles the candidate, as
// the editor's does. Goals: opening (construction, the first preset, the
// first refresh and the first paint at 900 x 720) under 100 ms; one refresh
// of an 8-bar Section under 16 ms (64 bars reported); the drawn previews of
// the 13 Bassline presets plus the picker's paint under 50 ms; a result
// strip of 2,048 notes repainted under 4 ms, and a play-position move under
// 0.5 ms.

#include "BenchEnvironment.h"
#include "BenchSongs.h"
#include "engine/SectionCompiler.h"
#include "generators/NoteToolScope.h"
#include "generators/PerformanceTool.h"
#include "model/SectionFlattening.h"
#include "ui/dialogs/PerformanceToolDialog.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <set>

namespace
{
// One Section of the given bars with a chord every two bars and a note in every bar.
Dunvane::Project songOfBars(int bars)
{
    auto project = Dunvane::bench::progressionSection(bars, 8.0, {48, 45, 53, 55}, {0, 4, 7});
    auto& notes = project.sections[0].sequence[0].notes;
    for (int bar = 0; bar < bars; ++bar)
    {
        // Each added note starts on the second beat of its four-beat bar, so bar 0 gives beat 1.0
        // and bar 7 gives 29.0. The ids count from 1 and differ between bars, since the preview
        // tells notes apart by id.
        Dunvane::NoteEvent note;
        note.id = "note-user-" + juce::String(bar + 1);
        note.startBeat = 4.0 * bar + 1.0;
        note.target.basis = Dunvane::TargetBasis::fixed;
        note.target.fixedMidiNote = 72;
        notes.push_back(note);
    }
    return project;
}

// Both callbacks below build their scope here on each call, so they read the dialog's current
// chord source instead of one captured at installation.
Dunvane::NoteToolScope scopeOf(const PerformanceToolDialog& dialog)
{
    Dunvane::NoteToolScope scope;
    scope.followsSection = true;
    scope.chordSource = dialog.summary.chordSource;
    scope.allNotes = true;
    return scope;
}

// The editor's work on a preview: run, merge, compile, show.
void installPreview(PerformanceToolDialog& dialog, const Dunvane::Project& project)
{
    // The callbacks are stored in the dialog and hold references to it and to the project, so the
    // project must outlive every call the dialog makes to them.
    dialog.preview = [&dialog, &project](const Dunvane::PerformanceToolSettings& settings, bool)
    {
        Dunvane::NoteToolResult result;
        // A failed run or compile returns before setResult, so the dialog is handed a result only
        // after both have succeeded.
        auto run = Dunvane::applyNoteTool(project, scopeOf(dialog), Dunvane::performanceNoteTool(settings), result);
        if (run.failed())
            return run;
        std::shared_ptr<const Dunvane::CompiledProject> compiled;
        // The compiled song is dropped when the callback returns. The step is here for its cost
        // and its possible failure.
        run = Dunvane::compileProjectUnchecked(result.project, compiled);
        if (run.failed())
            return run;
        const auto flat = Dunvane::flattenSection(result.project, 0);
        std::set<juce::String> written(result.writtenNoteIds.begin(), result.writtenNoteIds.end());
        dialog.setResult(flat.performance, 0, (int)flat.performance.notes.size(), written);
        return juce::Result::ok();
    };
    // This path neither compiles nor calls setResult. It hands the notes back to the caller, and a
    // failure becomes an empty optional without its message.
    dialog.groovePreview = [&dialog, &project](const Dunvane::PerformanceToolSettings& settings)
        -> std::optional<Dunvane::Performance>
    {
        Dunvane::Performance out;
        if (Dunvane::previewNoteTool(project, scopeOf(dialog), Dunvane::performanceNoteTool(settings), out).failed())
            return std::nullopt;
        return out;
    };
}

// Construction, layout, first preset, refresh, paint and the dialog's destruction all fall inside
// the timed loop, while the song and the image are built once outside it. The callbacks go in
// before applyPreset and refreshPreview so that these can reach the generator.
void BM_Opening(benchmark::State& state)
{
    Dunvane::bench::DialogBenchRuntime runtime;
    const auto project = songOfBars(8);
    juce::Image image(juce::Image::ARGB, 900, 720, true);

    for (auto _ : state)
    {
        PerformanceToolDialog dialog(project, 0, Dunvane::ChordSource::chords, {}, std::nullopt);
        installPreview(dialog, project);
        dialog.setSize(900, 720);
        dialog.applyPreset(0);
        dialog.refreshPreview();
        juce::Graphics g(image);
        dialog.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_Opening)->Unit(benchmark::kMillisecond);

void BM_OneRefresh(benchmark::State& state)
{
    Dunvane::bench::DialogBenchRuntime runtime;
    const auto project = songOfBars((int)state.range(0));
    PerformanceToolDialog dialog(project, 0, Dunvane::ChordSource::chords, {}, std::nullopt);
    installPreview(dialog, project);
    dialog.setSize(900, 720);
    juce::Image image(juce::Image::ARGB, 900, 720, true);
    const auto strip = dialog.resultStrip;
    // An untimed refresh shows whether the preview works at all. After SkipWithError the loop
    // below runs no iterations, so a broken preview is reported as an error and not as a fast
    // time.
    dialog.refreshPreview();
    if (!dialog.applyButton.isEnabled() || dialog.resultNotes.empty())
        state.SkipWithError(("the preview failed: " + dialog.feedbackLabel.getText()).toRawUTF8());

    for (auto _ : state)
    {
        dialog.refreshPreview();
        juce::Graphics g(image);
        // The clip limits painting to the result strip, so the time covers the refresh and that
        // area, not the whole dialog.
        g.reduceClipRegion(strip);
        dialog.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_OneRefresh)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_BasslineGrooveChoices(benchmark::State& state)
{
    Dunvane::bench::DialogBenchRuntime runtime;
    const auto project = songOfBars(8);
    PerformanceToolDialog dialog(project, 0, Dunvane::ChordSource::chords, {}, std::nullopt);
    installPreview(dialog, project);
    dialog.setSize(900, 720);
    dialog.setMode(Dunvane::PerformanceMode::bassLine);
    dialog.setPickerOpen(true);
    // The image takes its size from the picker, so it is made after the mode is set and the picker
    // is opened.
    juce::Image image(juce::Image::ARGB, dialog.groovePicker.getWidth(), dialog.groovePicker.getHeight(), true);
    // The size test comes first because back() on an empty list is undefined.
    if (dialog.grooveChoices().size() != 13 || dialog.grooveChoices().back().previewNotes.empty())
        state.SkipWithError("the Bassline presets drew no notes");

    for (auto _ : state)
    {
        // Emptying the cache keeps choices made by the check above or by the previous iteration
        // from being reused, so each pass pays for the previews again.
        dialog.grooveChoiceCache = {};
        dialog.groovePicker.setChoices(dialog.grooveChoices());
        juce::Graphics g(image);
        dialog.groovePicker.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_BasslineGrooveChoices)->Unit(benchmark::kMillisecond);

// 2,048 notes over 64 bars.
Dunvane::Performance manyNotes()
{
    Dunvane::Performance result;
    result.lengthBeats = 256.0;
    for (int i = 0; i < 2048; ++i)
    {
        Dunvane::NoteEvent note;
        note.id = "n" + juce::String(i);
        // Eight notes a beat: the last starts at 2047 x 0.125 = 255.875 and ends at 255.975,
        // inside the 256 beats. A length of 0.1 leaves a gap before the next start.
        note.startBeat = i * 0.125;
        note.durationBeats = 0.1;
        // Velocities stay within 40 to 127; note 3 gets 40 + 111 % 88 = 63. Pitches below stay
        // within 36 to 83; note 7 gets 36 + 49 % 48 = 37.
        note.velocity = 40 + (i * 37) % 88;
        note.target.basis = Dunvane::TargetBasis::fixed;
        note.target.fixedMidiNote = 36 + (i * 7) % 48;
        result.notes.push_back(note);
    }
    return result;
}

void BM_ResultStripRepaint(benchmark::State& state)
{
    Dunvane::bench::DialogBenchRuntime runtime;
    const auto project = songOfBars(64);
    PerformanceToolDialog dialog(project, 0, Dunvane::ChordSource::chords, {}, std::nullopt);
    dialog.setSize(900, 720);
    // No preview callback is installed here, so the chord starts and the result are set by hand.
    // The range end of 2048 passed below must match the count from manyNotes.
    dialog.chordStarts = {0.0, 8.0, 16.0, 24.0, 32.0, 64.0, 128.0};
    dialog.setResult(manyNotes(), 0, 2048, std::nullopt);
    dialog.setPreviewPosition(0.3);
    juce::Image image(juce::Image::ARGB, 900, 720, true);
    const auto strip = dialog.resultStrip;

    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.reduceClipRegion(strip);
        dialog.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_ResultStripRepaint)->Unit(benchmark::kMillisecond);

// A play-position move: the two 6 px columns it repaints.
void BM_PreviewPositionRepaint(benchmark::State& state)
{
    Dunvane::bench::DialogBenchRuntime runtime;
    const auto project = songOfBars(64);
    PerformanceToolDialog dialog(project, 0, Dunvane::ChordSource::chords, {}, std::nullopt);
    dialog.setSize(900, 720);
    dialog.setResult(manyNotes(), 0, 2048, std::nullopt);
    juce::Image image(juce::Image::ARGB, 900, 720, true);
    const auto strip = dialog.resultStrip;
    double position = 0.0;

    for (auto _ : state)
    {
        // The old position has to be read before the new one is set, as both columns are
        // repainted.
        const auto old = dialog.getPreviewPosition();
        // The position is a fraction of the strip's width. It wraps to 0.0 once it reaches 0.99,
        // so it stays below 1; on that step the two columns lie near opposite ends of the strip.
        position = position >= 0.99 ? 0.0 : position + 0.001;
        dialog.setPreviewPosition(position);
        juce::Graphics g(image);
        for (const auto x : {old, position})
        {
            // The column is centred on the position: in a strip 800 px wide, 0.5 gives 400 - 3 =
            // 397 as its left edge, relative to the strip. At 0.0 it starts 3 px left of the
            // strip.
            const auto column = juce::Rectangle<int>(strip.getX() + (int)(x * strip.getWidth()) - 3, strip.getY(), 6,
                                                     strip.getHeight());
            // reduceClipRegion can only shrink the clip. Without restoring it after each column,
            // the second would be cut down to its overlap with the first, often nothing, and its
            // paint would cost too little.
            juce::Graphics::ScopedSaveState saved(g);
            g.reduceClipRegion(column);
            dialog.paintEntireComponent(g, false);
        }
    }
}
BENCHMARK(BM_PreviewPositionRepaint)->Unit(benchmark::kMicrosecond);
} // namespace

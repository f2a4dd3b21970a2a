// Costs of the sibling import dialog. Opening it for 64 Canthera Sections
// against a 64-Section song (plan, chips, scale choices, first preview and a
// first paint at 1120 x 680) should stay under 100 ms; one choice (a chip
// toggled: scale choices, preview, refresh and a repaint) under 50 ms. The
// 1,000-Section run is reported only.
//
// The editor's idle refresh of the Canthera cue on its 20 Hz timer, with the
// publication unchanged, should stay under 1 ms beside the watcher's own
// poll (reported apart), and a one-note edit with 1,000 Sections pending
// should cost no new plan ("replans" counts the refreshes that planned again).

#include "EditorBenchSupport.h"
#include "kit/AppDataFolder.h"
#include "kit/ui/WelcomeDialog.h"
#include "midi/CantheraSharedFolder.h"
#include "model/SongRecords.h"
#include "ui/dialogs/CantheraImportDialog.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace
{
juce::String publicationText(int count)
{
    juce::StringArray sections;
    for (int i = 0; i < count; ++i)
        sections.add("{\"name\": \"S" + juce::String(i + 1)
                     + "\", \"progression\": \"C:1 F:1 G:1 Am:1\", \"rootKey\": \"C\", \"scale\": \"Major\", "
                       "\"layers\": {\"bass\": [[36, 0, 4, 90], [41, 4, 4, 90]], \"body\": [[60, 0, 2, 80]]}}");
    return "{\"schemaVersion\": 1, \"leaderId\": \"leader\", \"leaseUntilMs\": 99999999999999, "
           "\"payload\": {\"sections\": ["
           + sections.joinIntoString(", ") + "]}}";
}

Dunvane::CantheraImport::Snapshot publication(int count)
{
    return Dunvane::CantheraImport::parseSnapshot(publicationText(count), "leaderId")
        .value_or(Dunvane::CantheraImport::Snapshot{});
}

Dunvane::Project songOf(int count)
{
    Dunvane::Project project;
    project.sections.clear();
    for (int i = 0; i < count; ++i)
    {
        Dunvane::Section section;
        section.name = "Song " + juce::String(i + 1);
        Dunvane::Performance pattern;
        pattern.name = "P";
        pattern.lengthBeats = 16.0;
        section.sequence.push_back(pattern);
        project.sections.push_back(section);
    }
    return project;
}

void BM_CantheraImportDialogOpen(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto snapshot = publication((int)state.range(0));
    const auto song = songOf(64);
    juce::Image image(juce::Image::ARGB, 1120, 680, true);

    for (auto _ : state)
    {
        CantheraImportDialog dialog(song, snapshot);
        dialog.setSize(1120, 680);
        juce::Graphics g(image);
        dialog.paintEntireComponent(g, true);
    }
    state.counters["sections"] = (double)snapshot.sections.size();
}
BENCHMARK(BM_CantheraImportDialogOpen)->Arg(64)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CantheraImportDialogChoice(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    CantheraImportDialog dialog(songOf(64), publication(64));
    dialog.setSize(1120, 680);
    juce::Image image(juce::Image::ARGB, 1120, 680, true);

    for (auto _ : state)
    {
        dialog.toggleSection(1);
        juce::Graphics g(image);
        dialog.paintEntireComponent(g, true);
    }
}
BENCHMARK(BM_CantheraImportDialogChoice)->Unit(benchmark::kMillisecond);

// An editor on the typical song, its cue following a publication of `count`
// Sections in the bench's HOME, on a clock the benchmark moves. The first
// refresh polls and plans; the cue then shows.
struct IdleCueRig
{
    explicit IdleCueRig(int count) : fixture(Dunvane::bench::typicalWrittenSong())
    {
        const auto file = tavrel::getAppDataFolder("TAVREL/Canthera").getChildFile("leader-sync.json");
        ready = file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText(publicationText(count));
        fixture.processor.clock = [this] { return nowMs; };
        editor = fixture.openEditor();
        editor->setSize(1360, 820);
        // The first-run welcome would cover the cue and hold its cue-in back.
        if (editor->welcomeDialog != nullptr)
            editor->welcomeDialog->setVisible(false);
        editor->leaderWatch = std::make_unique<Dunvane::CantheraImport::LeaderWatch>(file);
        editor->refreshCantheraImportButton(true);
        ready = ready && editor->pendingCantheraImport.has_value() && editor->cantheraCue.isVisible();
    }

    bool isReady(benchmark::State& state)
    {
        if (!fixture.ready(state))
            return false;
        if (!ready)
            state.SkipWithError("the publication was not read");
        return ready;
    }

    Dunvane::bench::EditorBench fixture;
    double nowMs = (double)juce::Time::currentTimeMillis();
    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
    bool ready = false;
};

// Ticks of the refresh timer stepMs apart, the file unchanged.
void runCueTicks(benchmark::State& state, double stepMs)
{
    IdleCueRig rig((int)state.range(0));
    if (!rig.isReady(state))
        return;
    for (auto _ : state)
    {
        rig.nowMs += stepMs;
        rig.editor->refreshCantheraImportButton(false);
    }
}

// One 20 Hz tick after another: nine of ten skip the poll, the tenth polls
// the unchanged file; none plans again.
void BM_CantheraCueIdleTick(benchmark::State& state)
{
    runCueTicks(state, 50.0);
}
BENCHMARK(BM_CantheraCueIdleTick)->Arg(64)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A tick that polls the unchanged file, and the watcher's poll alone: the
// refresh's own cost is the difference.
void BM_CantheraCuePollingTick(benchmark::State& state)
{
    runCueTicks(state, 500.0);
}
BENCHMARK(BM_CantheraCuePollingTick)->Arg(64)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_CantheraWatcherPoll(benchmark::State& state)
{
    IdleCueRig rig((int)state.range(0));
    if (!rig.isReady(state))
        return;
    for (auto _ : state)
    {
        rig.nowMs += 500.0;
        benchmark::DoNotOptimize(rig.editor->leaderWatch->poll((std::int64_t)rig.nowMs));
    }
}
BENCHMARK(BM_CantheraWatcherPoll)->Arg(64)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A one-note edit (untimed: the edit and the editor's reaction to the song
// change), then the next tick, with 1,000 Sections pending.
void BM_CantheraCueTickAfterOneNoteEdit(benchmark::State& state)
{
    IdleCueRig rig(1000);
    if (!rig.isReady(state))
        return;
    auto& processor = rig.fixture.processor;
    std::int64_t replans = 0;
    int step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto song = processor.getProject();
        auto& note = song.sections[0].sequence[0].notes[0];
        note.target.fixedMidiNote = 48 + (++step % 12);
        if (processor.replaceProject(song, true, false).failed())
            state.SkipWithError("the edit was refused");
        rig.editor->changeListenerCallback(&processor);
        replans += rig.editor->projectChangedSinceBufferCheck ? 1 : 0;
        rig.nowMs += 50.0;
        state.ResumeTiming();
        rig.editor->refreshCantheraImportButton(false);
    }
    state.counters["replans"] = (double)replans;
}
BENCHMARK(BM_CantheraCueTickAfterOneNoteEdit)->Unit(benchmark::kMicrosecond);
} // namespace


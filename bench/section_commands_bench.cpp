// What a timeline edit's commit and the play-position query cost the editor.
// GPU rendering off, no window on screen.
//
// Goals:
// - the commit of a drag (commitSectionEdit of a one-note move) on the typical
//   song (8 Sections of 4 Patterns with 64 notes): under 16 ms; its three parts
//   (applySectionEdit, replaceProject, the refresh) are reported apart.
// - the same on a large Section that must be unrolled: two Patterns of 2,048
//   notes, the first played twice; reported, with its model part apart.
// - sectionPlayPosition, which every 20 Hz tick calls: under 5 µs.

#include "EditorBenchSupport.h"
#include "engine/DunvaneAudioProcessor.h"
#include "model/SectionEdit.h"
#include "model/SectionFlattening.h"
#include "ui/timeline/TimelineCanvas.h"

#include <cmath>

namespace
{
using namespace Dunvane;

// Two Patterns of 2,048 notes filling 64 bars: the first, 16 bars on the
// 1/32 grid, plays twice; the second takes 32 bars on the 1/16 grid.
Project largeRepeatedSection()
{
    Project song;
    song.name = "Large Section";
    Section section;
    section.name = "Large";
    for (int p = 0; p < 2; ++p)
    {
        Performance pattern;
        pattern.name = "Pattern " + juce::String(p + 1);
        pattern.category = "Melody";
        pattern.quantization = p == 0 ? Quantization::thirtySecond : Quantization::sixteenth;
        const auto step = p == 0 ? 0.03125 : 0.0625;
        pattern.lengthBeats = 2048 * step;
        pattern.repeatCount = p == 0 ? 2 : 1;
        for (int n = 0; n < 2048; ++n)
        {
            NoteEvent note;
            note.id = "note-" + juce::String(p) + "-" + juce::String(n);
            note.startBeat = n * step;
            note.durationBeats = step;
            note.target.basis = TargetBasis::fixed;
            note.target.fixedMidiNote = 48 + n % 24;
            pattern.notes.push_back(note);
        }
        section.sequence.push_back(std::move(pattern));
    }
    song.sections.push_back(std::move(section));
    return song;
}

// The shown flat Section with one note moved a grid step later (or back).
Performance oneNoteMoved(const Performance& shown, size_t noteIndex, double step)
{
    auto edited = shown;
    edited.notes[noteIndex].startBeat += step;
    return edited;
}

// The model part alone: the flat edit taken back into the Patterns.
void BM_ApplySectionEditOfOneNoteMove(benchmark::State& state)
{
    const auto song = bench::typicalWrittenSong();
    const auto edited = oneNoteMoved(flattenSection(song, 0).performance, 10, 0.25);
    for (auto _ : state)
    {
        auto copy = song;
        benchmark::DoNotOptimize(applySectionEdit(copy, 0, edited));
    }
}
BENCHMARK(BM_ApplySectionEditOfOneNoteMove)->Unit(benchmark::kMillisecond);

// The model part of the large Section's commit: the unrolling itself.
void BM_ApplySectionEditUnrollingALargeSection(benchmark::State& state)
{
    const auto song = largeRepeatedSection();
    const auto edited = oneNoteMoved(flattenSection(song, 0).performance, 2048 + 10, 0.25);
    for (auto _ : state)
    {
        auto copy = song;
        if (!applySectionEdit(copy, 0, edited).wasOk())
            state.SkipWithError("the edit was refused");
    }
}
BENCHMARK(BM_ApplySectionEditUnrollingALargeSection)->Unit(benchmark::kMillisecond);

// The processor part alone: the edited song committed as an undoable change,
// alternating with the original so that every commit changes a note.
void BM_ReplaceProjectOfOneNoteMove(benchmark::State& state)
{
    const auto song = bench::typicalWrittenSong();
    auto edited = song;
    if (!applySectionEdit(edited, 0, oneNoteMoved(flattenSection(song, 0).performance, 10, 0.25)).wasOk())
    {
        state.SkipWithError("the edit was refused");
        return;
    }
    bench::EditorBench fixture(song);
    if (!fixture.ready(state))
        return;
    int64_t i = 0;
    for (auto _ : state)
        if (!fixture.processor.replaceProject(i++ % 2 == 0 ? edited : song, true, false).wasOk())
            state.SkipWithError("the edit was refused");
}
BENCHMARK(BM_ReplaceProjectOfOneNoteMove)->Unit(benchmark::kMillisecond);

// Each iteration moves the note and commits the move through the editor,
// timing only the refresh that follows (refreshOnly) or the whole commit.
void runCommits(benchmark::State& state, const Project& song, size_t noteIndex, bool restoreEachTime, bool refreshOnly)
{
    bench::EditorBench fixture(song);
    if (!fixture.ready(state))
        return;
    const auto editor = fixture.openEditor();
    auto& canvas = *editor->timelineCanvas;
    int64_t i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (restoreEachTime)
        {
            if (!fixture.processor.replaceProject(song, false, false).wasOk())
                state.SkipWithError("the song was refused");
            editor->syncFromProject();
        }
        const auto edited = oneNoteMoved(canvas.shown, noteIndex, i++ % 2 == 0 || restoreEachTime ? 0.25 : -0.25);
        const auto snapshot = fixture.processor.getProjectSnapshot();
        if (refreshOnly)
        {
            auto changed = *snapshot;
            if (!applySectionEdit(changed, 0, edited).wasOk()
                || !fixture.processor.replaceProject(changed, true, false).wasOk())
                state.SkipWithError("the edit was refused");
            state.ResumeTiming();
            const juce::ScopedValueSetter<bool> committing(editor->commitRefresh, true);
            editor->syncFromProject();
            continue;
        }
        state.ResumeTiming();
        editor->commitSectionEdit(edited);
        if (fixture.processor.getProjectSnapshot() == snapshot)
            state.SkipWithError("the edit was not committed");
    }
}

void BM_RefreshAfterSectionEditCommit(benchmark::State& state)
{
    runCommits(state, bench::typicalWrittenSong(), 10, false, true);
}
BENCHMARK(BM_RefreshAfterSectionEditCommit)->Unit(benchmark::kMillisecond);

void BM_CommitSectionEditOfOneNoteMove(benchmark::State& state)
{
    runCommits(state, bench::typicalWrittenSong(), 10, false, false);
}
BENCHMARK(BM_CommitSectionEditOfOneNoteMove)->Unit(benchmark::kMillisecond);

// A note of the first Pattern's second pass: the commit unrolls that Pattern.
void BM_CommitSectionEditUnrollingALargeSection(benchmark::State& state)
{
    runCommits(state, largeRepeatedSection(), 2048 + 10, true, false);
}
BENCHMARK(BM_CommitSectionEditUnrollingALargeSection)->Unit(benchmark::kMillisecond);

// A host that plays at 120 BPM from where it was told.
class PlayingHost final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(120.0);
        info.setTimeSignature(TimeSignature{4, 4});
        info.setPpqPosition(ppq);
        info.setPpqPositionOfLastBarStart(std::floor(ppq / 4.0) * 4.0);
        return info;
    }

    double ppq = 0.0;
};

void BM_SectionPlayPosition(benchmark::State& state)
{
    bench::EditorBench fixture(bench::typicalWrittenSong());
    if (!fixture.ready(state))
        return;
    PlayingHost host;
    fixture.processor.prepareToPlay(48000.0, 512);
    fixture.processor.setPlayHead(&host);
    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        midi.clear();
        fixture.processor.processBlock(audio, midi);
        host.ppq += 512 * 2.0 / 48000.0;
    }
    const auto editor = fixture.openEditor();
    if (editor->sectionPlayPosition(0) < 0.0)
        state.SkipWithError("the Section does not play");
    for (auto _ : state)
        benchmark::DoNotOptimize(editor->sectionPlayPosition(0));
    fixture.processor.setPlayHead(nullptr);
}
BENCHMARK(BM_SectionPlayPosition)->Unit(benchmark::kMicrosecond);
} // namespace

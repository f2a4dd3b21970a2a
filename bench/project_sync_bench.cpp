// What following the song costs the editor. A typical song (8 Sections of 4
// Patterns with 64 notes), GPU rendering off, no window on screen.
//
// Goals:
// - full refresh after a song change: the refresh under 16 ms; the commit of
//   the edit (replaceProject) is reported apart.
// - edit-state comparison: one content comparison of the song and its edited
//   copy, run at most every 400 ms; an unchanged pair costs only a pointer
//   compare.

#include "EditorBenchSupport.h"

namespace
{
using namespace Dunvane;

// The song with one note of the active Section moved up a semitone.
Project oneNoteEdit(Project song)
{
    auto& note = song.sections[0].sequence[0].notes[10];
    note.target.fixedMidiNote += 1;
    return song;
}

// The two songs an edit alternates between, so that every commit changes a note.
struct EditPair
{
    Project original = bench::typicalWrittenSong();
    Project edited = oneNoteEdit(original);

    const Project& next(int64_t i) const
    {
        return i % 2 == 0 ? edited : original;
    }
};

// Each iteration commits the next song of the pair as an undoable edit (left
// out of the timing unless timeCommit) and then runs refresh.
template <typename Refresh>
void runOneNoteEdits(benchmark::State& state, bool timeCommit, Refresh refresh)
{
    const EditPair songs;
    bench::EditorBench fixture(songs.original);
    if (!fixture.ready(state))
        return;
    const auto editor = fixture.openEditor();
    int64_t i = 0;
    for (auto _ : state)
    {
        if (!timeCommit)
            state.PauseTiming();
        if (!fixture.processor.replaceProject(songs.next(i++), true, true).wasOk())
            state.SkipWithError("the edit was refused");
        if (!timeCommit)
            state.ResumeTiming();
        refresh(*editor);
    }
}

void BM_CommitOneNoteEdit(benchmark::State& state)
{
    runOneNoteEdits(state, true, [](DunvaneAudioProcessorEditor&) {});
}
BENCHMARK(BM_CommitOneNoteEdit)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterOneNoteEdit(benchmark::State& state)
{
    runOneNoteEdits(state, false, [](DunvaneAudioProcessorEditor& editor) { editor.syncFromProject(); });
}
BENCHMARK(BM_RefreshAfterOneNoteEdit)->Unit(benchmark::kMillisecond);

void BM_CommitAndRefresh(benchmark::State& state)
{
    runOneNoteEdits(state, true, [](DunvaneAudioProcessorEditor& editor) { editor.syncFromProject(); });
}
BENCHMARK(BM_CommitAndRefresh)->Unit(benchmark::kMillisecond);

void BM_ContentComparisonOfAnEditedCopy(benchmark::State& state)
{
    const EditPair songs;
    for (auto _ : state)
        benchmark::DoNotOptimize(sameProject(songs.original, songs.edited, true));
}
BENCHMARK(BM_ContentComparisonOfAnEditedCopy)->Unit(benchmark::kMicrosecond);

// The worst case: the edit sits in the last note of the last Section.
void BM_ContentComparisonOfACopyEditedAtTheEnd(benchmark::State& state)
{
    const auto original = bench::typicalWrittenSong();
    auto edited = original;
    edited.sections.back().sequence.back().notes.back().target.fixedMidiNote += 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(sameProject(original, edited, true));
}
BENCHMARK(BM_ContentComparisonOfACopyEditedAtTheEnd)->Unit(benchmark::kMicrosecond);

// The pair's original song loaded and written, for the edit-state checks that
// compare against the written song.
struct WrittenPair
{
    explicit WrittenPair(benchmark::State& state)
    {
        loaded = fixture.ready(state);
        if (loaded)
            fixture.processor.writeProjectEdits();
    }

    const EditPair songs;
    bench::EditorBench fixture{songs.original};
    bool loaded = false;
};

// The timer's check once the present pair was compared: pointers only.
void BM_EditStateCheckOfAnUnchangedPair(benchmark::State& state)
{
    WrittenPair pair(state);
    if (!pair.loaded)
        return;
    auto& processor = pair.fixture.processor;
    if (!processor.replaceProject(pair.songs.edited, true, true).wasOk())
        state.SkipWithError("the edit was refused");
    const auto editor = pair.fixture.openEditor();
    editor->refreshProjectDirtyState(true);
    for (auto _ : state)
        editor->refreshProjectDirtyState(false);
}
BENCHMARK(BM_EditStateCheckOfAnUnchangedPair)->Unit(benchmark::kMicrosecond);

// A forced check of a new pair: the baseline and the written-song comparisons.
void BM_EditStateCheckOfANewPair(benchmark::State& state)
{
    WrittenPair pair(state);
    if (!pair.loaded)
        return;
    auto& processor = pair.fixture.processor;
    const auto editor = pair.fixture.openEditor();
    processor.cleanBaseline = processor.getProjectSnapshot();
    int64_t i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!processor.replaceProject(pair.songs.next(i++), true, true).wasOk())
            state.SkipWithError("the edit was refused");
        state.ResumeTiming();
        editor->refreshProjectDirtyState(true);
    }
}
BENCHMARK(BM_EditStateCheckOfANewPair)->Unit(benchmark::kMicrosecond);
} // namespace

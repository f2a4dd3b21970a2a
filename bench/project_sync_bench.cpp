// What following the song costs the editor. A typical song (8 Sections of 4
// Patterns with 64 notes), GPU rendering off, no window on screen.
//
// Goals:
// - full refresh after a song change: the refresh under 16 ms; the commit of
//   the edit (replaceProject) is reported apart.
// - edit-state comparison: one content comparison of the song and its edited
//   copy, run at most every 400 ms; an unchanged pair costs only a pointer
//   compare.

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

// The song with one note of the active Section moved up a semitone.
Project oneNoteEdit(Project song)
{
    auto& note = song.sections[0].sequence[0].notes[10];
    note.target.fixedMidiNote += 1;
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
                          .getChildFile("dunvane-sync-bench-" + juce::Uuid().toString());
    juce::ScopedJuceInitialiser_GUI gui;
};

DunvaneAudioProcessorEditor::Seams benchSeams()
{
    DunvaneAudioProcessorEditor::Seams seams;
    seams.displayArea = [] { return std::optional<juce::Rectangle<int>>(juce::Rectangle<int>(0, 0, 2560, 1600)); };
    seams.componentUnderMouse = [] { return (juce::Component*)nullptr; };
    return seams;
}

// The two songs an edit alternates between, so that every commit changes a note.
struct EditPair
{
    Project original = typicalSong();
    Project edited = oneNoteEdit(original);

    const Project& next(int64_t i) const
    {
        return i % 2 == 0 ? edited : original;
    }
};

void BM_CommitOneNoteEdit(benchmark::State& state)
{
    Environment environment;
    DunvaneAudioProcessor processor;
    const EditPair songs;
    if (!processor.replaceProject(songs.original, false, true).wasOk())
    {
        state.SkipWithError("the song was refused");
        return;
    }
    DunvaneAudioProcessorEditor editor(processor, benchSeams());
    int64_t i = 0;
    for (auto _ : state)
        if (!processor.replaceProject(songs.next(i++), true, true).wasOk())
            state.SkipWithError("the edit was refused");
}
BENCHMARK(BM_CommitOneNoteEdit)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterOneNoteEdit(benchmark::State& state)
{
    Environment environment;
    DunvaneAudioProcessor processor;
    const EditPair songs;
    if (!processor.replaceProject(songs.original, false, true).wasOk())
    {
        state.SkipWithError("the song was refused");
        return;
    }
    DunvaneAudioProcessorEditor editor(processor, benchSeams());
    int64_t i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!processor.replaceProject(songs.next(i++), true, true).wasOk())
            state.SkipWithError("the edit was refused");
        state.ResumeTiming();
        editor.syncFromProject();
    }
}
BENCHMARK(BM_RefreshAfterOneNoteEdit)->Unit(benchmark::kMillisecond);

void BM_CommitAndRefresh(benchmark::State& state)
{
    Environment environment;
    DunvaneAudioProcessor processor;
    const EditPair songs;
    if (!processor.replaceProject(songs.original, false, true).wasOk())
    {
        state.SkipWithError("the song was refused");
        return;
    }
    DunvaneAudioProcessorEditor editor(processor, benchSeams());
    int64_t i = 0;
    for (auto _ : state)
    {
        if (!processor.replaceProject(songs.next(i++), true, true).wasOk())
            state.SkipWithError("the edit was refused");
        editor.syncFromProject();
    }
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
    const auto original = typicalSong();
    auto edited = original;
    edited.sections.back().sequence.back().notes.back().target.fixedMidiNote += 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(sameProject(original, edited, true));
}
BENCHMARK(BM_ContentComparisonOfACopyEditedAtTheEnd)->Unit(benchmark::kMicrosecond);

// The timer's check once the present pair was compared: pointers only.
void BM_EditStateCheckOfAnUnchangedPair(benchmark::State& state)
{
    Environment environment;
    DunvaneAudioProcessor processor;
    const EditPair songs;
    if (!processor.replaceProject(songs.original, false, true).wasOk())
    {
        state.SkipWithError("the song was refused");
        return;
    }
    processor.writeProjectEdits();
    if (!processor.replaceProject(songs.edited, true, true).wasOk())
        state.SkipWithError("the edit was refused");
    DunvaneAudioProcessorEditor editor(processor, benchSeams());
    editor.refreshProjectDirtyState(true);
    for (auto _ : state)
        editor.refreshProjectDirtyState(false);
}
BENCHMARK(BM_EditStateCheckOfAnUnchangedPair)->Unit(benchmark::kMicrosecond);

// A forced check of a new pair: the baseline and the written-song comparisons.
void BM_EditStateCheckOfANewPair(benchmark::State& state)
{
    Environment environment;
    DunvaneAudioProcessor processor;
    const EditPair songs;
    if (!processor.replaceProject(songs.original, false, true).wasOk())
    {
        state.SkipWithError("the song was refused");
        return;
    }
    processor.writeProjectEdits();
    DunvaneAudioProcessorEditor editor(processor, benchSeams());
    editor.cleanBaseline = processor.getProjectSnapshot();
    int64_t i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!processor.replaceProject(songs.next(i++), true, true).wasOk())
            state.SkipWithError("the edit was refused");
        state.ResumeTiming();
        editor.refreshProjectDirtyState(true);
    }
}
BENCHMARK(BM_EditStateCheckOfANewPair)->Unit(benchmark::kMicrosecond);
} // namespace

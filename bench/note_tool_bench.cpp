// What a note tool's merge and a Section edit commit cost on the message thread.
//
// Goals:
// - applyNoteTool with a tool that turns chords into N notes, replacing the N
//   notes of a 64-bar Section: mergeIntoSection/256 and /2048. The time for
//   2048 notes stays within 16 times the time for 256 (linear growth is 8
//   times, quadratic 64 times), and under 100 ms.
// - applySectionEdit of one moved note in a repeated Pattern as large as a
//   valid song allows: unrollLargestSection reports the time and the shape.
//   Two Patterns of 2048 notes, the first played twice, unroll into three
//   Patterns and 6144 notes; a Section of 16 Patterns cannot unroll at all,
//   and 16 x 2048 distinct notes are far over the 4 MiB song limit.

#include "generators/NoteToolScope.h"
#include "model/ProjectValidation.h"
#include "model/SectionEdit.h"
#include "model/SectionFlattening.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace Dunvane;

constexpr double sectionBeats = 256.0; // 64 bars
constexpr int patternsPerSection = 4;

NoteEvent benchNote(const juce::String& id, double startBeat, int pitch)
{
    NoteEvent note;
    note.id = id;
    note.startBeat = startBeat;
    note.durationBeats = 0.25;
    note.target = {TargetBasis::fixed, 0, pitch, 0};
    return note;
}

// A 64-bar Section of four 16-bar Patterns holding noteCount notes together.
// Their ids are the ids the tool's notes will ask for, so that every new id
// goes through the ":new" search.
Project sectionHolding(int noteCount)
{
    Project project;
    Section section;
    const auto patternBeats = sectionBeats / patternsPerSection;
    const auto perPattern = noteCount / patternsPerSection;
    const auto spacing = patternBeats / perPattern;

    for (int p = 0; p < patternsPerSection; ++p)
    {
        Performance pattern;
        pattern.name = "Pattern " + juce::String(p + 1);
        pattern.category = "Bench";
        pattern.lengthBeats = patternBeats;

        for (int k = 0; k < perPattern; ++k)
            pattern.notes.push_back(benchNote("tool:" + juce::String(p * perPattern + k), k * spacing, 48 + k % 36));

        section.sequence.push_back(std::move(pattern));
    }

    project.sections.push_back(std::move(section));
    return project;
}

void mergeIntoSection(benchmark::State& state)
{
    const auto noteCount = static_cast<int>(state.range(0));
    const auto project = sectionHolding(noteCount);

    if (auto r = validateProject(project); r.failed())
    {
        state.SkipWithError(r.getErrorMessage().toRawUTF8());
        return;
    }

    NoteToolScope scope;
    scope.followsSection = true;
    scope.allNotes = true;
    scope.projectValidated = true;

    std::vector<NoteEvent> written;
    const auto spacing = sectionBeats / noteCount;

    for (int i = 0; i < noteCount; ++i)
        written.push_back(benchNote("melody-" + juce::String(i), i * spacing, 60 + i % 24));

    const NoteTool tool = [&written](Performance& performance)
    {
        performance.notes = written;
        return juce::Result::ok();
    };

    NoteToolResult result;

    for (auto _ : state)
    {
        auto r = applyNoteTool(project, scope, tool, result);

        if (r.failed())
        {
            state.SkipWithError(r.getErrorMessage().toRawUTF8());
            return;
        }

        benchmark::DoNotOptimize(result);
    }

    state.counters["writtenNoteIds"] = static_cast<double>(result.writtenNoteIds.size());
}
BENCHMARK(mergeIntoSection)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

void unrollLargestSection(benchmark::State& state)
{
    constexpr int notesPerPattern = 2048;
    Project project;
    Section section;

    for (int p = 0; p < 2; ++p)
    {
        Performance pattern;
        pattern.name = "Pattern " + juce::String(p + 1);
        pattern.category = "Bench";
        pattern.lengthBeats = sectionBeats;
        pattern.repeatCount = p == 0 ? 2 : 1;

        for (int k = 0; k < notesPerPattern; ++k)
            pattern.notes.push_back(benchNote("note-user-" + juce::String(k), k * 0.125, 36 + k % 60));

        section.sequence.push_back(std::move(pattern));
    }

    project.sections.push_back(std::move(section));

    // One note of the first Pattern's second repeat moves by a sixteenth.
    auto edited = flattenSection(project, 0).performance;
    edited.notes[notesPerPattern + 100].startBeat += 0.25;
    Project committed;

    for (auto _ : state)
    {
        committed = project;
        auto r = applySectionEdit(committed, 0, edited);

        if (r.failed())
        {
            state.SkipWithError(r.getErrorMessage().toRawUTF8());
            return;
        }

        benchmark::DoNotOptimize(committed);
    }

    const auto& sequence = committed.sections[0].sequence;
    size_t notes = 0;

    for (const auto& pattern : sequence)
        notes += pattern.notes.size();

    state.counters["patternsAfter"] = static_cast<double>(sequence.size());
    state.counters["notesAfter"] = static_cast<double>(notes);
}
BENCHMARK(unrollLargestSection)->Unit(benchmark::kMillisecond);
} // namespace

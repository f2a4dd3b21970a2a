// Memory and cost of the undo history of whole-Project changes.
//
// Goals:
// - A full history (30 transactions, each holding two whole copies of a valid song whose JSON text is
//   close to 4 MiB) in one juce::UndoManager(30000, 30) keeps the process's peak RSS under 512 MiB:
//   see the peakRssMiB counter of fullHistoryOfNearLimitSong (the heap held by the history and the current song is
//   historyHeapMiB).
// - getSizeInUnits never writes JSON: its cost grows with the Pattern count (sizeUnitsOverPatterns, O(N))
//   and stays flat over the note count (sizeUnitsOverNotes, O(1)); jsonBytesOverNotes shows what
//   writing the JSON would cost instead.

#include "BenchSongs.h"
#include "ProcessMemory.h"
#include "model/ProjectJson.h"
#include "model/ProjectJsonSize.h"
#include "model/ProjectValidation.h"
#include "model/UndoableChange.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace
{
using namespace Dunvane;
using Dunvane::bench::makeSong;
using Dunvane::bench::statusMiB;

constexpr int historyTransactions = 30;
constexpr int editsPerformed = 40; // more than the history keeps, so the limit is exercised

// A valid song whose JSON text is within 64 kB below 4 MiB: 16 Sections x 8 Patterns x 64 notes, with
// the note ids padded as far as the limit allows. Each padding character adds one byte per note.
const Project& nearLimitSong()
{
    static const auto song = []
    {
        constexpr std::uint64_t margin = 65536;
        const auto bytesWith = [](int padding)
        { return measuredJsonBytes(projectToJson(makeSong(16, 8, 64, padding))); };
        const auto unpadded = bytesWith(0);
        const auto perPadding = bytesWith(1) - unpadded;

        if (unpadded + margin > projectJsonByteLimit || perPadding == 0)
            throw std::runtime_error("the unpadded song is already too large: " + std::to_string(unpadded));

        const auto padding = static_cast<int>((projectJsonByteLimit - margin - unpadded) / perPadding);
        auto candidate = makeSong(16, 8, 64, padding);

        if (const auto check = validateProject(candidate); check.failed())
            throw std::runtime_error(check.getErrorMessage().toStdString());

        return candidate;
    }();
    return song;
}

// A copy that shares no text with the original. Copies of a Project share their juce::String buffers,
// but a song read back from JSON (a host reload, an MCP edit) owns all of its text, so the history is
// measured in that worst case.
juce::String ownText(const juce::String& text)
{
    return juce::String(juce::CharPointer_UTF8(text.toRawUTF8()));
}

Project unsharedCopy(const Project& original)
{
    auto copy = original;
    copy.name = ownText(copy.name);
    copy.scale.name = ownText(copy.scale.name);
    copy.previewChord = ownText(copy.previewChord);

    for (auto& section : copy.sections)
    {
        section.name = ownText(section.name);

        for (auto& pattern : section.sequence)
        {
            pattern.name = ownText(pattern.name);
            pattern.category = ownText(pattern.category);

            for (auto& note : pattern.notes)
                note.id = ownText(note.id);

            for (auto& chordTone : pattern.progression)
                chordTone.id = ownText(chordTone.id);

            for (auto& hold : pattern.pedal)
                hold.id = ownText(hold.id);
        }
    }

    return copy;
}

// Heap bytes in use, in MiB: unlike RSS, not blurred by memory the allocator keeps after a free.
double heapInUseMiB()
{
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

void fullHistoryOfNearLimitSong(benchmark::State& state)
{
    const auto& song = nearLimitSong();
    const auto heapBeforeHistory = heapInUseMiB();
    double heldMiB = 0.0;
    int keptTransactions = 0;
    int storedUnits = 0;

    for (auto _ : state)
    {
        // The processor installs a shared copy; the history's memory is what is measured here.
        const Project* installed = nullptr;
        const auto apply = [&installed](const Project& project)
        {
            installed = &project;
            return juce::Result::ok();
        };

        juce::UndoManager manager(30000, historyTransactions);
        auto current = unsharedCopy(song);

        for (int i = 0; i < editsPerformed; ++i)
        {
            auto next = unsharedCopy(current);
            auto& note = next.sections[static_cast<size_t>(i % 16)].sequence[0].notes[0];
            note.velocity = 1 + (note.velocity + i) % 127;

            manager.beginNewTransaction();
            if (!manager.perform(new ProjectChangeAction(apply, current, next), "Edit Dunvane project"))
                state.SkipWithError("an edit failed");

            current = std::move(next);
        }

        keptTransactions = manager.getUndoDescriptions().size();
        storedUnits = manager.getNumberOfUnitsTakenUpByStoredCommands();
        heldMiB = heapInUseMiB() - heapBeforeHistory;
        benchmark::DoNotOptimize(installed);
    }

    state.counters["jsonBytes"] = static_cast<double>(measuredJsonBytes(projectToJson(song)));
    state.counters["estimateBytes"] = static_cast<double>(estimatedProjectBytes(song));
    state.counters["transactions"] = keptTransactions;
    state.counters["units"] = storedUnits;
    state.counters["historyHeapMiB"] = heldMiB;
    state.counters["peakRssMiB"] = statusMiB("VmHWM");
}
BENCHMARK(fullHistoryOfNearLimitSong)->Unit(benchmark::kMillisecond)->Iterations(3);

// patterns Patterns in Sections of 16, each with notesPerPattern notes.
Project songOfShape(int patterns, int notesPerPattern)
{
    Project project;

    for (int placed = 0; placed < patterns;)
    {
        Section section;

        for (int j = 0; j < 16 && placed < patterns; ++j, ++placed)
        {
            Performance pattern;
            pattern.name = "Pattern";
            pattern.category = "Chords";

            for (int k = 0; k < notesPerPattern; ++k)
            {
                NoteEvent note;
                note.id = "note-" + juce::String(k);
                note.startBeat = 0.25 * (k % 16);
                pattern.notes.push_back(note);
            }

            section.sequence.push_back(pattern);
        }

        project.sections.push_back(section);
    }

    return project;
}

void sizeUnitsOfShape(benchmark::State& state, int patterns, int notesPerPattern)
{
    ProjectChangeAction action({}, songOfShape(patterns, notesPerPattern), songOfShape(patterns, notesPerPattern));

    for (auto _ : state)
        benchmark::DoNotOptimize(action.getSizeInUnits());
}

void sizeUnitsOverPatterns(benchmark::State& state)
{
    const auto patterns = static_cast<int>(state.range(0));
    sizeUnitsOfShape(state, patterns, 64);
    state.SetComplexityN(patterns);
}
BENCHMARK(sizeUnitsOverPatterns)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Complexity(benchmark::oN);

void sizeUnitsOverNotes(benchmark::State& state)
{
    const auto notes = static_cast<int>(state.range(0));
    sizeUnitsOfShape(state, 16, notes);
    state.SetComplexityN(notes);
}
BENCHMARK(sizeUnitsOverNotes)->Arg(16)->Arg(128)->Arg(512)->Arg(2048)->Complexity(benchmark::o1);

void jsonBytesOverNotes(benchmark::State& state)
{
    const auto notes = static_cast<int>(state.range(0));
    const auto song = songOfShape(16, notes);

    for (auto _ : state)
        benchmark::DoNotOptimize(measuredJsonBytes(projectToJson(song)));

    state.SetComplexityN(notes);
}
BENCHMARK(jsonBytesOverNotes)->Arg(16)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
} // namespace

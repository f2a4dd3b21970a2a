// Cost of compiling songs into the timelines the players use.
//
// Goals:
// - compileProject of a typical song (8 Sections x 4 Patterns x 64 notes) takes under 5 ms, both without drift
//   (typicalSongWithoutDrift) and with drift on every Pattern (typicalSongWithDrift).
// - A 64-Section song whose JSON text is just under 4,194,304 bytes, every Section and Pattern repeated 8 times,
//   drift on (nearLimitSongWithDrift): its time and the process's peak memory (peakRssMiB, VmHWM) are reported;
//   its time per compiled note (perCompiledNote) is at most twice that of the typical songs.
// - Cost per compiled note stays flat (within 1.5x) from 1,024 to 32,768 notes in one Section, with notes listed
//   sorted or shuffled, with or without drift (scaling/notes/shuffled/drift: perCompiledNote); heapPerCompiledNote
//   is the heap the compiled result holds per compiled note (goal: at most 32 bytes without drift; reported with it).
// - Held notes: a Section holding N hold-flagged notes (heldNotes/N, built from 2,048 held notes in one Pattern
//   with Pattern and Section repeats) costs at most twice as much per note at N = 32,768 as at N = 2,048
//   (perHeldNote), so recognising held notes stays linear in the notes compiled; and heldNotes/2048 costs at most
//   twice plainNotes, the same notes without the hold flag.

#include "ProcessMemory.h"
#include "engine/SectionCompiler.h"
#include "model/ProjectJson.h"
#include "model/ProjectJsonSize.h"
#include "model/ProjectValidation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace
{
using namespace Dunvane;
using Dunvane::bench::statusMiB;

struct SongShape
{
    int sections = 8;
    int patterns = 4;
    int notesPerPattern = 64;
    double drift = 0.0;
    int sectionRepeats = 1;
    int patternRepeats = 1;
    int idPadding = 0;
};

// Notes spread over a 16-beat Pattern on a 1/32 grid, a few overlapping, with a silent chord progression and one pedal
// hold per Pattern: a song that stays well inside the 32-note polyphony limit under drift.
Project makeSong(const SongShape& shape)
{
    Project project;
    project.name = "Benchmark song";

    for (int i = 0; i < shape.sections; ++i)
    {
        Section section;
        section.name = "Section " + juce::String(i + 1);
        section.repeatCount = shape.sectionRepeats;
        section.hasProgression = true;

        for (int j = 0; j < shape.patterns; ++j)
        {
            Performance pattern;
            pattern.name = "Pattern " + juce::String(j + 1);
            pattern.category = "Chords";
            pattern.lengthBeats = 16.0;
            pattern.repeatCount = shape.patternRepeats;
            pattern.modifiers.humanize = 0.3;
            pattern.modifiers.drift = shape.drift;
            pattern.modifiers.variationSeed = static_cast<std::uint32_t>(1 + i * shape.patterns + j);

            const auto padding = juce::String::repeatedString("x", shape.idPadding);

            for (int k = 0; k < shape.notesPerPattern; ++k)
            {
                NoteEvent note;
                note.id = "note-user-" + juce::String(k) + padding;
                note.startBeat = 0.125 * (k * 128 / shape.notesPerPattern);
                note.durationBeats = 0.75;
                note.velocity = 64 + k % 60;
                note.chance = 0.9;
                note.target = {TargetBasis::fixed, 0, 48 + k % 36, 0};
                pattern.notes.push_back(note);
            }

            NoteEvent chord;
            chord.id = "chord-" + juce::String(j);
            chord.durationBeats = 8.0;
            chord.target = {TargetBasis::fixed, 0, 48, 0};
            pattern.progression.push_back(chord);

            PedalEvent pedal;
            pedal.id = "pedal-1";
            pedal.startBeat = 8.0;
            pedal.durationBeats = 4.0;
            pattern.pedal.push_back(pedal);

            section.sequence.push_back(pattern);
        }

        project.sections.push_back(section);
    }

    return project;
}

Project validated(Project project)
{
    if (const auto check = validateProject(project); check.failed())
        throw std::runtime_error(check.getErrorMessage().toStdString());

    return project;
}

size_t compiledNotes(const CompiledProject& compiled)
{
    size_t notes = 0;

    for (const auto& timeline : compiled.sections)
        notes += timeline.notes.size();

    for (const auto& variations : compiled.sectionVariations)
        for (const auto& timeline : variations)
            notes += timeline.notes.size();

    return notes;
}

// Starts a new peak-RSS measurement; the kernel ignores it where unsupported.
void resetPeakRss()
{
    if (auto* file = std::fopen("/proc/self/clear_refs", "w"))
    {
        std::fputs("5", file);
        std::fclose(file);
    }
}

void compileSong(benchmark::State& state, const Project& song)
{
    size_t notes = 0;

    for (auto _ : state)
    {
        std::shared_ptr<const CompiledProject> compiled;

        if (const auto result = compileProject(song, compiled); result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            return;
        }

        notes = compiledNotes(*compiled);
        benchmark::DoNotOptimize(compiled);
    }

    state.counters["compiledNotes"] = static_cast<double>(notes);
    state.counters["perCompiledNote"] = benchmark::Counter(
        static_cast<double>(notes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void typicalSongWithoutDrift(benchmark::State& state)
{
    static const auto song = validated(makeSong({}));
    compileSong(state, song);
}
BENCHMARK(typicalSongWithoutDrift)->Unit(benchmark::kMillisecond);

void typicalSongWithDrift(benchmark::State& state)
{
    SongShape shape;
    shape.drift = 0.5;
    static const auto song = validated(makeSong(shape));
    compileSong(state, song);
}
BENCHMARK(typicalSongWithDrift)->Unit(benchmark::kMillisecond);

// 64 Sections of 4 Patterns, every repeat count 8: each Section's pass is at the 32,768-event estimate when a
// Pattern holds 126 notes, a chord and a pedal hold. The note ids are padded until the JSON text is within
// 16 kB below the 4 MiB limit.
const Project& nearLimitSong()
{
    static const auto song = []
    {
        constexpr std::uint64_t margin = 16384;
        SongShape shape;
        shape.sections = 64;
        shape.notesPerPattern = 126;
        shape.drift = 0.5;
        shape.sectionRepeats = 8;
        shape.patternRepeats = 8;

        const auto bytesWith = [&shape](int padding)
        {
            auto padded = shape;
            padded.idPadding = padding;
            return measuredJsonBytes(projectToJson(makeSong(padded)));
        };

        // Fewer notes when even the unpadded song does not fit: as many as the limit leaves room for.
        while (bytesWith(0) + margin > projectJsonByteLimit)
        {
            const auto full = bytesWith(0);
            auto fewer = shape;
            fewer.notesPerPattern -= 1;
            const auto perPatternNote = full - measuredJsonBytes(projectToJson(makeSong(fewer)));
            const auto excess = full + margin - projectJsonByteLimit;
            shape.notesPerPattern -= static_cast<int>((excess + perPatternNote - 1) / perPatternNote);
        }

        const auto unpadded = bytesWith(0);
        const auto perPadding = bytesWith(1) - unpadded;
        shape.idPadding = static_cast<int>((projectJsonByteLimit - margin - unpadded) / perPadding);
        return validated(makeSong(shape));
    }();
    return song;
}

void nearLimitSongWithDrift(benchmark::State& state)
{
    const auto& song = nearLimitSong();
    resetPeakRss();
    compileSong(state, song);
    state.counters["jsonBytes"] = static_cast<double>(measuredJsonBytes(projectToJson(song)));
    state.counters["peakRssMiB"] = statusMiB("VmHWM");
}
BENCHMARK(nearLimitSongWithDrift)->Unit(benchmark::kMillisecond)->Iterations(5);

// One Section of one 4-beat Pattern holding 2,048 notes, each with its own id and each sounding through the whole
// Pattern, so every one of them is held through the Section however often it repeats. Drift is on, so the drift
// plans ask for the held notes as well.
Project heldNoteSong(int patternRepeats, int sectionRepeats, bool hold = true)
{
    Performance pattern;
    pattern.name = "Pads";
    pattern.category = "Pads";
    pattern.lengthBeats = 4.0;
    pattern.repeatCount = patternRepeats;
    pattern.modifiers.drift = 0.5;

    for (int k = 0; k < 2048; ++k)
    {
        NoteEvent note;
        note.id = "note-user-" + juce::String(k);
        note.startBeat = 0.0;
        note.durationBeats = 4.0;
        note.hold = hold;
        note.target = {TargetBasis::fixed, 0, k % 128, 0};
        pattern.notes.push_back(note);
    }

    Section section;
    section.name = "Drone";
    section.repeatCount = sectionRepeats;
    section.sequence.push_back(pattern);

    Project project;
    project.sections.push_back(section);
    return validated(project);
}

void heldNotes(benchmark::State& state)
{
    const auto heldCount = state.range(0);
    const auto song = heldNoteSong(static_cast<int>(heldCount <= 8192 ? heldCount / 2048 : 8),
                                   static_cast<int>(heldCount <= 8192 ? 1 : heldCount / 16384));
    std::int64_t held = 0;

    for (auto _ : state)
    {
        std::shared_ptr<const CompiledProject> compiled;

        if (const auto result = compileProject(song, compiled); result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            return;
        }

        held = 0;
        for (const auto& note : compiled->sections[0].notes)
            held += note.hold ? 1 : 0;

        benchmark::DoNotOptimize(compiled);
    }

    if (held != heldCount)
        state.SkipWithError("not every note was held");

    state.counters["perHeldNote"] = benchmark::Counter(
        static_cast<double>(heldCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(heldNotes)->Arg(2048)->Arg(8192)->Arg(32768)->Unit(benchmark::kMillisecond);

// The same 2,048 notes without the hold flag: what heldNotes/2048 is held to.
void plainNotes(benchmark::State& state)
{
    const auto song = heldNoteSong(1, 1, false);

    for (auto _ : state)
    {
        std::shared_ptr<const CompiledProject> compiled;

        if (const auto result = compileProject(song, compiled); result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            return;
        }

        benchmark::DoNotOptimize(compiled);
    }
}
BENCHMARK(plainNotes)->Unit(benchmark::kMillisecond);

// One Section of one or two Patterns of up to 2,048 short notes one after another, repeated up to the note count
// (the 4 MB limit allows no more written notes); shuffled lists each Pattern's notes out of time order.
Project scalingSong(int notes, bool shuffled, bool drift)
{
    std::mt19937 random(7);
    Section section;
    section.name = "Scaling";

    const auto perPattern = std::min(notes, 2048);
    const auto patterns = std::min(notes / perPattern, 2);

    for (int j = 0; j < patterns; ++j)
    {
        Performance pattern;
        pattern.name = "Pattern " + juce::String(j + 1);
        pattern.category = "Lead";
        pattern.lengthBeats = 0.0625 * perPattern;
        pattern.repeatCount = notes / (perPattern * patterns);
        pattern.modifiers.drift = drift ? 0.5 : 0.0;
        pattern.modifiers.variationSeed = static_cast<std::uint32_t>(j + 1);

        for (int k = 0; k < perPattern; ++k)
        {
            NoteEvent note;
            note.id = "note-user-" + juce::String(k);
            note.startBeat = 0.0625 * k;
            note.durationBeats = 0.05;
            note.target = {TargetBasis::fixed, 0, 48 + k % 36, 0};
            pattern.notes.push_back(note);
        }

        if (shuffled)
            std::shuffle(pattern.notes.begin(), pattern.notes.end(), random);

        section.sequence.push_back(pattern);
    }

    Project project;
    project.sections.push_back(section);
    return validated(project);
}

void scaling(benchmark::State& state)
{
    const auto song = scalingSong(static_cast<int>(state.range(0)), state.range(1) != 0, state.range(2) != 0);
    size_t notes = 0;
    double heapBytes = 0.0;

    for (auto _ : state)
    {
        const auto heapBefore = mallinfo2().uordblks;
        std::shared_ptr<const CompiledProject> compiled;

        if (const auto result = compileProject(song, compiled); result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            return;
        }

        heapBytes = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapBefore);
        notes = compiledNotes(*compiled);
        benchmark::DoNotOptimize(compiled);
    }

    state.counters["compiledNotes"] = static_cast<double>(notes);
    state.counters["heapPerCompiledNote"] = heapBytes / static_cast<double>(notes);
    state.counters["perCompiledNote"] = benchmark::Counter(
        static_cast<double>(notes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(scaling)
    ->ArgNames({"notes", "shuffled", "drift"})
    ->ArgsProduct({{1024, 4096, 32768}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
} // namespace

// Cost of exporting the longest Section a song can hold as a MIDI file.
//
// Goal: exportSectionMidiFile of 16 Patterns of 256 beats, each repeated 8 times, in a Section repeated
// 8 times (262,144 beats: 61,440 render chunks of 4096 ticks) with 512 source notes (32,768 compiled notes)
// takes under 1 s. The time must grow with chunks + notes: at the same length, 512 source notes may cost
// little more than 64, and at the same notes an eighth of the length costs less. A renderer that walks
// every note for every chunk would make the 512-note export about eight times the 64-note one.

#include "kit/PlatformFiles.h"
#include "midi/SectionMidiExport.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int patternCount = 16;
constexpr int repeatCount = 8;

// One Section of 16 Patterns of patternBeats beats, each Pattern and the Section repeated 8 times, each
// Pattern holding notesPerPattern one-beat notes spread evenly over it.
Dunvane::Project longSection(double patternBeats, int notesPerPattern)
{
    Dunvane::Project project;
    Dunvane::Section section;
    section.name = "Long";
    section.repeatCount = repeatCount;

    for (int p = 0; p < patternCount; ++p)
    {
        Dunvane::Performance pattern;
        pattern.name = "Pattern " + juce::String(p + 1);
        pattern.category = "Custom";
        pattern.lengthBeats = patternBeats;
        pattern.repeatCount = repeatCount;

        for (int n = 0; n < notesPerPattern; ++n)
        {
            Dunvane::NoteEvent note;
            note.id = "note-" + juce::String(n);
            note.startBeat = patternBeats * n / notesPerPattern;
            note.durationBeats = 1.0;
            note.velocity = 40 + (n * 7) % 80;
            note.target.basis = Dunvane::TargetBasis::fixed;
            note.target.fixedMidiNote = 48 + (n * 5) % 36;
            pattern.notes.push_back(note);
        }

        section.sequence.push_back(pattern);
    }

    project.sections.push_back(section);
    return project;
}

// Arguments: Pattern length in beats, notes per Pattern.
void exportLongSection(benchmark::State& state)
{
    const auto project = longSection(static_cast<double>(state.range(0)), static_cast<int>(state.range(1)));
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("dunvane-export-bench-" + juce::Uuid().toString());
    folder.createDirectory();
    const auto file = folder.getChildFile("long.mid");

    for (auto _ : state)
    {
        const auto result = Dunvane::exportSectionMidiFile(file, project.sections.front(), project, {});

        if (result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            break;
        }
    }

    state.counters["chunks"] = std::ceil(Dunvane::sectionLengthBeats(project.sections.front()) * 960.0 / 4096.0);
    state.counters["notes"] = static_cast<double>(patternCount * repeatCount * repeatCount * state.range(1));
    state.counters["bytes"] = static_cast<double>(file.getSize());
    tavrel::removeEntry(folder);
}
BENCHMARK(exportLongSection)
    ->Args({256, 32}) // the longest Section, 512 source notes
    ->Args({256, 4})  // the same length, 64 source notes
    ->Args({32, 32})  // an eighth of the length, 512 source notes
    ->Unit(benchmark::kMillisecond);
} // namespace

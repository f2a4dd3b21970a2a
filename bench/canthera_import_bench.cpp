// Cost of planning an import of the sibling plug-in's Sections.
//
// - planImport/64/64: a sibling song of 64 Sections, each 16 beats with two layers of 64 notes,
//   against a song of 64 Sections of one 16-beat Pattern with a guide and notes. Every entry costs a
//   harmony comparison, one trial import and one polyphony check. Target: under 200 ms.
// - planImport/1000/64 and /1000/1: 1,000 sibling Sections, which nothing caps and which the editor
//   re-plans after every change of the sibling's song. Against a full song only the 64 matched
//   Sections are tried; against a song of one Section every Section is.
// - importedSectionName: the name of an 8 MiB Section name, cut once to 256 bytes. Dropping one
//   character at a time would be quadratic. Target: under 50 ms.

#include "midi/CantheraImportPlan.h"
#include "midi/CantheraSectionImport.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace
{
using namespace Dunvane;
using namespace Dunvane::CantheraImport;

std::string layerText(int base)
{
    std::string text = "[";

    for (int note = 0; note < 64; ++note)
        text += std::string(note == 0 ? "" : ", ") + "[" + std::to_string(base + (note * 5) % 12) + ", "
                + std::to_string(note * 0.25) + ", 0.25, 90]";

    return text + "]";
}

Snapshot siblingSong(int sectionCount)
{
    static const char* progressions[] = {"C:1 Am:1 F:1 G7:1", "Dm7:1 G:1 C:2", "F:2 G:1 Am:1", "Am:1 F:1 C:1 G:1"};
    std::string text = "{\"schemaVersion\": 1, \"leaderId\": \"bench\", \"leaseUntilMs\": 1, \"payload\": {\"sections\": [";

    for (int i = 0; i < sectionCount; ++i)
        text += std::string(i == 0 ? "" : ", ") + "{\"name\": \"S" + std::to_string(i) + "\", \"progression\": \""
                + progressions[i % 4] + "\", \"rootKey\": \"C\", \"scale\": \"Major\", \"layers\": {\"bass\": "
                + layerText(36) + ", \"body\": " + layerText(60) + "}}";

    text += "]}}";
    auto snapshot = parseSnapshot(juce::String(text), "leaderId");

    if (!snapshot.has_value() || static_cast<int>(snapshot->sections.size()) != sectionCount)
        throw std::runtime_error("the sibling song did not parse");

    return *snapshot;
}

Project songOf(int sectionCount)
{
    Project project;

    for (int i = 0; i < sectionCount; ++i)
    {
        Dunvane::Section section;
        section.name = "S" + juce::String(i);
        section.hasProgression = true;

        Performance pattern;
        pattern.name = "P";
        pattern.category = "Lead";
        pattern.lengthBeats = 16.0;

        for (int chord = 0; chord < 4; ++chord)
        {
            for (const int pitch : {48, 52, 55})
            {
                NoteEvent event;
                event.id = "guide-" + juce::String(chord) + "-" + juce::String(pitch);
                event.startBeat = chord * 4.0;
                event.durationBeats = 4.0;
                event.target.basis = TargetBasis::fixed;
                event.target.fixedMidiNote = pitch + chord * 2;
                pattern.progression.push_back(event);
            }
        }

        for (int n = 0; n < 16; ++n)
        {
            NoteEvent note;
            note.id = "note-" + juce::String(n);
            note.startBeat = n;
            note.durationBeats = 0.5;
            note.target.basis = TargetBasis::fixed;
            note.target.fixedMidiNote = 60 + n % 12;
            pattern.notes.push_back(note);
        }

        section.sequence.push_back(std::move(pattern));
        project.sections.push_back(std::move(section));
    }

    return project;
}

void planImport(benchmark::State& state)
{
    const auto snapshot = siblingSong(static_cast<int>(state.range(0)));
    const auto project = songOf(static_cast<int>(state.range(1)));

    for (auto _ : state)
    {
        auto plan = CantheraImport::planImport(project, snapshot);
        benchmark::DoNotOptimize(plan);
    }

    state.counters["targetMs"] = 200.0;
}
BENCHMARK(planImport)->Args({64, 64})->Args({1000, 64})->Args({1000, 1})->Unit(benchmark::kMillisecond);

void importedSectionNameOfHugeName(benchmark::State& state)
{
    juce::String name;
    {
        // Built in a stream: appending to a juce::String reallocates exactly each time.
        juce::MemoryOutputStream stream;
        const char* piece = "Verse \xc3\xa9\xe2\x82\xac ";

        while (stream.getDataSize() < 8u * 1024u * 1024u)
            stream << juce::String::fromUTF8(piece);

        name = stream.toUTF8();
    }

    for (auto _ : state)
    {
        auto cut = importedSectionName(name, 0);
        benchmark::DoNotOptimize(cut);
    }

    state.counters["targetMs"] = 50.0;
}
BENCHMARK(importedSectionNameOfHugeName)->Unit(benchmark::kMillisecond);
} // namespace

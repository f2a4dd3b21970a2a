// Costs of the sibling import dialog. Opening it for 64 Canthera Sections
// against a 64-Section song (plan, chips, scale choices, first preview and a
// first paint at 1120 x 680) should stay under 100 ms; one choice (a chip
// toggled: scale choices, preview, refresh and a repaint) under 50 ms. The
// 1,000-Section run is reported only.

#include "midi/CantheraSharedFolder.h"
#include "model/SongRecords.h"
#include "ui/dialogs/CantheraImportDialog.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
Dunvane::CantheraImport::Snapshot publication(int count)
{
    juce::StringArray sections;
    for (int i = 0; i < count; ++i)
        sections.add("{\"name\": \"S" + juce::String(i + 1)
                     + "\", \"progression\": \"C:1 F:1 G:1 Am:1\", \"rootKey\": \"C\", \"scale\": \"Major\", "
                       "\"layers\": {\"bass\": [[36, 0, 4, 90], [41, 4, 4, 90]], \"body\": [[60, 0, 2, 80]]}}");
    const auto text = "{\"schemaVersion\": 1, \"leaderId\": \"leader\", \"leaseUntilMs\": 99999999999999, "
                      "\"payload\": {\"sections\": ["
                      + sections.joinIntoString(", ") + "]}}";
    return Dunvane::CantheraImport::parseSnapshot(text, "leaderId").value_or(Dunvane::CantheraImport::Snapshot{});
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
} // namespace


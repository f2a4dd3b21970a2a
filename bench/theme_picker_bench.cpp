// Costs of the theme picker and UI scaling. One preview step (select a
// family with two sibling plug-ins to share with: two settings writes, then
// applying the theme and repainting an editor-sized sheet) should stay under
// 50 ms, since a held arrow key repeats it about 30 times a second; the
// settings writes alone are measured too, to report their share. Applying a
// new UI size with the relayout of a 1360 x 820 container: under 16 ms.

#include "../tests/ui/widgets/WidgetSheet.h"

#include "kit/PlatformFiles.h"
#include "kit/ui/EditorScaling.h"
#include "kit/ui/ThemeMenu.h"
#include "kit/ui/ThemeSelection.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
// A base folder with two siblings that have run, and HOME pointed into it,
// removed afterwards.
struct BenchFolders
{
    BenchFolders()
        : base(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("dunvane-picker-bench-" + juce::Uuid().toString())),
          oldHome(juce::SystemStats::getEnvironmentVariable("HOME", {}))
    {
        base.getChildFile("TAVREL/Canthera").createDirectory();
        base.getChildFile("TAVREL/Corvath").createDirectory();
        setenv("HOME", base.getFullPathName().toRawUTF8(), 1);
    }

    ~BenchFolders()
    {
        setenv("HOME", oldHome.toRawUTF8(), 1);
        tavrel::removeEntry(base);
    }

    const juce::File base;
    const juce::String oldHome;
};

void BM_PickerPreviewStep(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    BenchFolders folders;
    tavrel::ThemeMenu menu("TAVREL/Dunvane", folders.base);
    Dunvane::test::WidgetSheet sheet;
    juce::Image image(juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);

    {
        tavrel::ThemePicker picker(menu, tavrel::findThemeSharingTargets("TAVREL/Dunvane", folders.base));
        int family = 0;

        for (auto _ : state)
        {
            family = (family + 1) % tavrel::theme::familyCount;
            picker.selectFamily(family);
            sheet.lookAndFeel.applyTheme();
            sheet.sendLookAndFeelChange();
            juce::Graphics g(image);
            sheet.paintEntireComponent(g, false);
        }

        picker.close(false);
    }
}
BENCHMARK(BM_PickerPreviewStep)->Unit(benchmark::kMillisecond);

void BM_PickerSettingsWrites(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    BenchFolders folders;
    const auto targets = tavrel::findThemeSharingTargets("TAVREL/Dunvane", folders.base);
    int family = 0;

    for (auto _ : state)
    {
        family = (family + 1) % tavrel::theme::familyCount;

        for (const auto& target : targets)
            tavrel::theme::saveSelection(tavrel::SettingsStore(target.settingsFolder, folders.base), {family, 0});
    }

    tavrel::theme::applySelection({0, 0}, false);
}
BENCHMARK(BM_PickerSettingsWrites)->Unit(benchmark::kMillisecond);

// 1360 x 820 logical pixels of controls in a grid, laid out again on every resize.
struct Container : juce::Component
{
    Container()
    {
        for (int i = 0; i < 240; ++i)
            addAndMakeVisible(children.add(new juce::TextButton("Button " + juce::String(i))));
    }

    void resized() override
    {
        const int columns = 16;
        const auto cellWidth = getWidth() / columns;
        const auto cellHeight = getHeight() / 15;

        for (int i = 0; i < children.size(); ++i)
            children[i]->setBounds((i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth - 4,
                                   cellHeight - 4);
    }

    juce::OwnedArray<juce::TextButton> children;
};

void BM_ScalingApply(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    BenchFolders folders;
    Container editor;
    juce::ComponentBoundsConstrainer constrainer;
    tavrel::EditorScaling scaling(editor, constrainer, "TAVREL/Dunvane", {});
    scaling.start([] { return std::optional<juce::Rectangle<int>>(juce::Rectangle<int>(3840, 2160)); });
    const double presets[] = {0.75, 1.0, 1.25, 1.5};
    int step = 0;

    for (auto _ : state)
        scaling.applyScale(presets[step++ % 4]);

    scaling.stopTimer();
}
BENCHMARK(BM_ScalingApply)->Unit(benchmark::kMicrosecond);
} // namespace

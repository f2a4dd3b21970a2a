// The theme's recurring costs. Every open editor polls its settings file every
// 250 ms and on each mouseEnter: a poll of an unchanged 4 KiB file (capped
// read and compare) should stay under 50 us. Also measured: a poll that finds
// a changed file (parse and apply), the worst case of improveContrast (all 40
// steps; under 10 us) and a theme change told to 8 listeners (26 colours and
// the notifications, no repaint; under 50 us).

#include "kit/PlatformFiles.h"
#include "kit/SettingsStore.h"
#include "kit/ui/Theme.h"
#include "kit/ui/ThemeAttachment.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace
{
namespace theme = tavrel::theme;

const juce::String ownFolder{"TAVREL/Dunvane"};

// A settings file of about 4 KiB: the theme keys plus padding in other
// sections, as a long-used install might have.
juce::String settingsText(const char* family)
{
    juce::String text;
    text << R"({"ui":{"theme":")" << family << R"(","themeMode":"dark","scale":1.25},"updates":{)";

    for (int i = 0; i < 60; ++i)
        text << (i == 0 ? "" : ",") << "\"key" << i << "\":\"" << juce::String::repeatedString("v", 50) << "\"";

    return text << "}}";
}

// JUCE, a temporary base folder and an attachment on a bare editor.
struct PollFixture
{
    PollFixture()
        : base(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("dunvane-theme-bench-" + juce::Uuid().toString()))
    {
        tavrel::createPrivateFolder(settingsFile().getParentDirectory());
        write("catppuccin");
        attachment = std::make_unique<tavrel::ThemeAttachment>(editor, ownFolder, base, [] { return true; });
    }

    ~PollFixture()
    {
        attachment.reset();
        tavrel::removeEntry(base);
    }

    juce::File settingsFile() const
    {
        return tavrel::SettingsStore(ownFolder, base).settingsFile();
    }

    void write(const char* family)
    {
        tavrel::writeFileAtomically(settingsFile(), settingsText(family), tavrel::Durability::processLifetime);
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::File base;
    juce::Component editor;
    std::unique_ptr<tavrel::ThemeAttachment> attachment;
};

void BM_PollUnchangedSettings(benchmark::State& state)
{
    PollFixture fixture;
    fixture.attachment->syncFromSettings();

    for (auto _ : state)
        fixture.attachment->syncFromSettings();

    state.SetBytesProcessed((int64_t)state.iterations() * fixture.settingsFile().getSize());
}
BENCHMARK(BM_PollUnchangedSettings)->Unit(benchmark::kMicrosecond);

void BM_PollChangedSettings(benchmark::State& state)
{
    PollFixture fixture;
    const char* families[] = {"gruvbox", "dracula"};
    int turn = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        fixture.write(families[turn++ % 2]);
        state.ResumeTiming();

        fixture.attachment->syncFromSettings();
    }

    if (theme::state().variantIndex != 2 && theme::state().variantIndex != 6)
        state.SkipWithError("the changed file was not applied");
}
BENCHMARK(BM_PollChangedSettings)->Unit(benchmark::kMicrosecond);

void BM_ImproveContrastWorstCase(benchmark::State& state)
{
    // Asking for more than even the pole can give runs all 40 steps.
    const auto grey = juce::Colour(0xff777777);

    for (auto _ : state)
        benchmark::DoNotOptimize(theme::improveContrast(grey, grey, 21.0f));
}
BENCHMARK(BM_ImproveContrastWorstCase)->Unit(benchmark::kMicrosecond);

struct CountingListener : theme::Listener
{
    void themeChanged() override
    {
        benchmark::DoNotOptimize(++calls);
    }

    int calls = 0;
};

void BM_ThemeChangeWithEightListeners(benchmark::State& state)
{
    std::array<CountingListener, 8> listeners;

    for (auto& listener : listeners)
        theme::state().listeners.add(&listener);

    int turn = 0;

    for (auto _ : state)
        theme::applySelection({(turn++ % 2) * 3, 0}, false);

    for (auto& listener : listeners)
        theme::state().listeners.remove(&listener);
}
BENCHMARK(BM_ThemeChangeWithEightListeners)->Unit(benchmark::kMicrosecond);
} // namespace

// What building the Section tile's menu costs: each item the menu shows is
// tried on a copy of the song first.
// GPU rendering off, no window on screen.
//
// Goal:
// - the Section menu of a 64-Section song whose Sections all have
//   progressions (8 repeat checks and a copy trial per other Section): under
//   50 ms.

#include "BenchSongs.h"
#include "EditorBenchSupport.h"
#include "engine/DunvaneAudioProcessor.h"

namespace
{
using namespace Dunvane;

void BM_SectionMenuBuild(benchmark::State& state)
{
    // 64 Sections of one 4-bar Pattern: 16 written notes and a chord each.
    bench::EditorBench fixture(bench::makeSong(maxSectionsPerSong, 1, 16, 0));
    if (!fixture.ready(state))
        return;
    const auto editor = fixture.openEditor();
    const auto song = fixture.processor.getProject();
    // Every copy trial must run to its end: each offer is enabled.
    int offered = 0;
    const auto first = editor->buildSectionMenu(song, 0);
    for (juce::PopupMenu::MenuItemIterator items(first, true); items.next();)
        offered += items.getItem().itemID >= 200 && items.getItem().isEnabled ? 1 : 0;
    if (offered != maxSectionsPerSong - 1)
    {
        state.SkipWithError("a progression copy was refused");
        return;
    }
    for (auto _ : state)
    {
        const auto menu = editor->buildSectionMenu(song, 0);
        if (menu.getNumItems() == 0)
            state.SkipWithError("no menu was built");
    }
}
BENCHMARK(BM_SectionMenuBuild)->Unit(benchmark::kMillisecond);
} // namespace

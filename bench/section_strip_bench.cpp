// What the Section strip costs to paint.
//
// Goals:
// - The whole strip with 64 tiles: under 4 ms.
// - A play-progress tick, which repaints the playing tile alone: under 1 ms.

#include "ui/timeline/SequenceStrip.h"

#include <benchmark/benchmark.h>

namespace
{
struct StripRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    SequenceStrip strip{"Section"};
    juce::Image image;

    StripRig()
    {
        std::vector<SequenceStrip::Tile> tiles;
        for (int i = 0; i < 64; ++i)
            tiles.push_back({"Section " + juce::String(i + 1), "4 bars / Section", 1, "4", i % 2 == 0 ? "D Dor" : ""});
        strip.setTiles(std::move(tiles));
        strip.canAdd = false;
        strip.activeIndex = 3;
        strip.setSize(128 * 64 + 36, 32);
        image = juce::Image(juce::Image::ARGB, strip.getWidth(), 32, true);
    }
};

void BM_PaintStripOfSixtyFourTiles(benchmark::State& state)
{
    StripRig rig;
    for (auto _ : state)
    {
        juce::Graphics g(rig.image);
        rig.strip.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_PaintStripOfSixtyFourTiles)->Unit(benchmark::kMillisecond);

// What one timer tick of a playing Section repaints: its tile's area.
void BM_PaintPlayProgressTick(benchmark::State& state)
{
    StripRig rig;
    auto progress = 0.0f;
    for (auto _ : state)
    {
        progress = progress >= 1.0f ? 0.0f : progress + 0.01f;
        rig.strip.setPlayingTile(5, progress);
        juce::Graphics g(rig.image);
        g.reduceClipRegion(rig.strip.getTileBounds(5));
        rig.strip.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_PaintPlayProgressTick)->Unit(benchmark::kMillisecond);
} // namespace

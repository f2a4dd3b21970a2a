/*
 * Paints chord bands into a small image and reads the pixels back, and separately checks the beats
 * at which bands begin. One function turns notes or bar lengths into start beats, in no promised
 * order; the painter sorts, thins and clamps such beats and shades alternate spans. The tests take
 * each half alone, then feed one into the other for a clip without chords. Expected colours come
 * from laying the band colour over the base, so the image is first filled with the base.
 */
#include "ui/dialogs/ChordBands.h"

#include "kit/ui/Theme.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/SongBuilders.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

// The alternating chord bands behind clips and timelines, and the band
// boundaries of a clip without chords.

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class ChordBandsTest : public GuiTest
{
protected:
    ChordBandsTest()
    {
        // The selected theme is global. Resetting it here and in the destructor keeps a variant
        // chosen by one test out of the next.
        resetThemeState();
    }

    ~ChordBandsTest() override
    {
        resetThemeState();
    }
};

// 100 px a beat over 8 beats, in an area 20 px in from the left and 5 px
// down, over base.
constexpr int bandsLeft = 20, bandsTop = 5, bandsHeight = 20;

// The image leaves 20 px on the left and right and 5 px above and below the area, so paint that
// strays outside can be seen. The 800 px always stand for totalBeats, whatever its value.
juce::Image bandsOverBase(const std::vector<double>& boundaries, double totalBeats, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, 840, 30, true);
    juce::Graphics g(image);
    g.fillAll(theme::base);
    paintChordBands(g, {(float)bandsLeft, (float)bandsTop, 800.0f, (float)bandsHeight}, boundaries, totalBeats, colour);
    return image;
}

// Covers from up to but not including to, so a sample on a shared edge belongs to the later span.
struct Span
{
    double from, to;
};
} // namespace

TEST_F(ChordBandsTest, ShadesEveryOtherSpanFromTheFirstBoundary)
{
    struct Case
    {
        const char* name;
        std::vector<double> boundaries;
        std::vector<Span> shaded; // in beats of the 8
    };
    // Shading starts at the first boundary, flips at each one kept, and the last span runs to the
    // end. {0, 0.03, 2, 2.05, 4} thins to 0, 2, 4, so 0-2 and 4-8 are shaded. Distance is measured
    // from the last boundary kept: in {0, 0.05, 0.1} the middle one goes, but 0.1 stays. A gap of
    // 0.05 is thus too small and 0.0625 is enough.
    const std::vector<Case> cases{
        {"chords played a little late are one chord", {0.0, 0.03, 2.0, 2.05, 4.0}, {{0.0, 2.0}, {4.0, 8.0}}},
        {"unsorted", {4.0, 0.0, 2.0}, {{0.0, 2.0}, {4.0, 8.0}}},
        {"one at 0 shades everything", {0.0}, {{0.0, 8.0}}},
        {"one at 6 shades the last quarter only", {6.0}, {{6.0, 8.0}}},
        {"thinned against the boundary kept, not the one dropped", {0.0, 0.05, 0.1}, {{0.0, 0.1}}},
        {"a sixteenth apart is far enough", {0.0, 0.0625, 4.0}, {{0.0, 0.0625}, {4.0, 8.0}}},
        {"beyond the length is clamped to the edge", {2.0, 12.0}, {{2.0, 8.0}}},
        {"before the start is clamped to the edge", {-2.0, 1.0, 3.0}, {{0.0, 1.0}, {3.0, 8.0}}},
        {"a NaN is no boundary", {std::numeric_limits<double>::quiet_NaN(), 4.0}, {{4.0, 8.0}}},
        {"no boundaries, no bands", {}, {}},
    };

    const auto colour = theme::surface1.withAlpha(0.3f);
    const auto clear = theme::base;
    // The band colour is translucent, so what lands in the image is its blend with the base.
    const auto shadedColour = clear.overlaidWith(colour);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto image = bandsOverBase(c.boundaries, 8.0, colour);

        // Samples 5 px into every 25 px step, away from every edge tested.
        for (double beat = 0.05; beat < 8.0; beat += 0.25)
        {
            bool inBand = false;
            for (const auto& span : c.shaded)
                inBand = inBand || (beat >= span.from && beat < span.to);
            // At 100 px a beat the first sample, beat 0.05, lies 5 px into the area. That still
            // hits the narrowest band tested, 0 to 0.0625, which is 6.25 px wide.
            const int x = bandsLeft + (int)(beat * 100.0);
            EXPECT_TRUE(coloursNear(image.getPixelAt(x, bandsTop + 10), inBand ? shadedColour : clear, 2))
                << "beat " << beat;
        }

        // The bands fill the area's height and nothing outside it.
        EXPECT_EQ(countPixelsNear(image, {0, 0, 840, bandsTop}, clear, 0), 840 * bandsTop);
        EXPECT_EQ(countPixelsNear(image, {0, bandsTop + bandsHeight, 840, 5}, clear, 0), 840 * 5);
        EXPECT_EQ(countPixelsNear(image, {0, 0, bandsLeft, 30}, clear, 0), bandsLeft * 30);
        EXPECT_EQ(countPixelsNear(image, {bandsLeft + 800, 0, 20, 30}, clear, 0), 20 * 30);
        // The case without boundaries has no first span to look at.
        if (!c.shaded.empty())
        {
            const int x = bandsLeft + (int)(c.shaded.front().from * 100.0) + 2;
            // The area's first and last rows must be shaded too, 2 px in from the band's left edge
            // to stay clear of blended pixels.
            EXPECT_TRUE(coloursNear(image.getPixelAt(x, bandsTop), shadedColour, 2));
            EXPECT_TRUE(coloursNear(image.getPixelAt(x, bandsTop + bandsHeight - 1), shadedColour, 2));
        }
    }
}

TEST_F(ChordBandsTest, NothingIsPaintedWithoutALength)
{
    // Zero, negative and NaN lengths give no scale from beats to pixels. Opaque black would make
    // the slightest painting show.
    for (const double total : {0.0, -8.0, std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE(total);
        const auto image = bandsOverBase({0.0, 4.0}, total, juce::Colours::black);
        EXPECT_EQ(countPixelsNear(image, {0, 0, 840, 30}, theme::base, 0), 840 * 30);
    }
}

TEST_F(ChordBandsTest, ChordStartsAreTheNotesStartsOrElseTheBarStarts)
{
    struct Case
    {
        const char* name;
        std::vector<Dunvane::NoteEvent> notes;
        double length;
        std::vector<double> starts;
    };
    // Without notes a start falls on every fourth beat before the end: 8.5 gives 0, 4 and 8, while
    // 8 + 1e-10 still gives 0 and 4 because so tiny an overhang is ignored. An infinite length
    // must give nothing, as its bars would never end. With notes the length plays no part.
    const std::vector<Case> cases{
        {"16 beats of bars", {}, 16.0, {0.0, 4.0, 8.0, 12.0}},
        {"8 beats of bars", {}, 8.0, {0.0, 4.0}},
        {"a bar ending a hair past the length counts as none", {}, 8.0 + 1e-10, {0.0, 4.0}},
        {"a part bar has its start", {}, 8.5, {0.0, 4.0, 8.0}},
        {"no length", {}, 0.0, {}},
        {"a negative length", {}, -4.0, {}},
        {"an endless length", {}, std::numeric_limits<double>::infinity(), {}},
        {"chord notes in list order, duplicates kept",
         {aNote("c1").at(2.0), aNote("c2").at(0.0), aNote("c3").at(2.0)},
         16.0,
         {2.0, 0.0, 2.0}},
        {"chord notes even without a length", {aNote("c1").at(1.5)}, 0.0, {1.5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The lists are compared as they stand, so sorting or removing duplicates here would fail;
        // the painter does both itself.
        EXPECT_EQ(chordStartBeats(c.notes, c.length), c.starts);
    }
}

TEST_F(ChordBandsTest, BarStartsOfAClipWithoutChordsBandEveryOtherBar)
{
    // Rows 0 and 1 are the two variants that share the first selection index 0.
    for (const int row : {0, 1})
    {
        theme::applySelection({row / 2, row % 2}, false);
        const juce::String id = theme::variants()[(size_t)row].id;
        SCOPED_TRACE(id);

        // Expected colours are read from the palette table by row, so they also check that the
        // selection above took effect in what was painted.
        const auto colour = tableColour(row, theme::Role::surface1).withAlpha(0.3f);
        const auto shaded = tableColour(row, theme::Role::base).overlaidWith(colour);
        // 16 beats over 800 px: 50 px a beat, bands over beats 0-4 and 8-12.
        const auto bars = bandsOverBase(chordStartBeats({}, 16.0), 16.0, colour);
        saveRendering(bars, "dialogs", "chord-bands-bars-" + id);
        struct Probe
        {
            double beat;
            bool inBand;
        };
        // One probe a beat into each of the four bars, at x = 70, 270, 470 and 670, so shaded and
        // clear must alternate.
        for (const auto& probe : {Probe{1.0, true}, Probe{5.0, false}, Probe{9.0, true}, Probe{13.0, false}})
        {
            const int x = bandsLeft + (int)(probe.beat * 50.0);
            EXPECT_TRUE(coloursNear(bars.getPixelAt(x, bandsTop + 10),
                                    probe.inBand ? shaded : tableColour(row, theme::Role::base), 2))
                << "beat " << probe.beat;
        }

        const auto chords = bandsOverBase({0.0, 0.03, 2.0, 2.05, 4.0}, 8.0, colour);
        saveRendering(chords, "dialogs", "chord-bands-chords-" + id);
        // 8 beats over 800 px put this sample at beat 1, inside the first band from 0 to 2.
        EXPECT_TRUE(coloursNear(chords.getPixelAt(bandsLeft + 100, bandsTop + 10), shaded, 2));
    }
}

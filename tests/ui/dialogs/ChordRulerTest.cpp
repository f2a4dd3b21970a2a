/*
 * Paints the chord ruler into a 200 x 40 px image and checks it by looking for pixels in theme
 * colours. rulerImage fills the image with the base colour before it calls paintChordRuler, so
 * whatever differs from base was drawn by the ruler. The upper 20 px are searched for chord names
 * and the lower 20 px for bar numbers, which numberStarts turns into x positions.
 */
#include "ui/dialogs/ChordRuler.h"

#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class ChordRulerTest : public GuiTest
{
protected:
    ChordRulerTest()
    {
        theme::applySelection({0, 0}, false);
    }
};

juce::Image rulerImage(const std::vector<std::pair<double, juce::String>>& chords, double beats, int width = 200)
{
    juce::Image image(juce::Image::ARGB, width, 40, true);
    juce::Graphics g(image);
    g.fillAll(theme::base);
    paintChordRuler(g, {0.0f, 0.0f, (float)width, 40.0f}, chords, beats);
    return image;
}

// Columns of the bar-number strip that hold number ink, as runs of x.
std::vector<int> numberStarts(const juce::Image& image)
{
    std::vector<int> starts;
    auto inRun = false;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto ink = countPixelsNear(image, {x, 20, 1, 20}, theme::overlay1, 60) > 0;
        // The digits of one number can be separate runs of ink, so a run that begins within 12 px
        // of the last start counts as the same label. After a start at 36, a run at 42 is dropped
        // and one at 69 is kept.
        if (ink && !inRun && (starts.empty() || x - starts.back() > 12))
            starts.push_back(x);
        inRun = ink;
    }
    return starts;
}
} // namespace

TEST_F(ChordRulerTest, NumbersEveryBarThatLeavesRoomForIt)
{
    struct Case
    {
        double beats;
        int step;
    };
    // 12 bars in 200 px: 16.7 px a bar, every second bar; 64 bars: every eighth.
    for (const auto& c : {Case{48.0, 2}, Case{256.0, 8}, Case{8.0, 1}})
    {
        SCOPED_TRACE(c.beats);
        const auto image = rulerImage({}, c.beats);
        saveRendering(image, "tool-widgets", "chord-ruler-numbers-" + juce::String((int)c.beats));
        const auto bars = (int)(c.beats / 4.0);
        const auto pixelsPerBar = 200.0 / bars;
        std::vector<int> expected;
        // 64 bars give 3.125 px a bar, so with step 8 the labels lie 25 px apart: bar 8 is
        // expected at 25 + 3 = 28.
        for (int bar = 0; bar < bars; bar += c.step)
            expected.push_back((int)(bar * pixelsPerBar) + 3);

        const auto starts = numberStarts(image);
        ASSERT_EQ(starts.size(), expected.size());
        for (size_t i = 0; i < starts.size(); ++i)
            EXPECT_NEAR(starts[i], expected[i], 2) << "label " << i;
    }
}

TEST_F(ChordRulerTest, NamesOnlyChordsWideEnoughAndMarksEveryStart)
{
    // In 200 px over 8 bars: C spans 100 px, D 18.75 px, E 12.5 px, F the rest.
    const std::vector<std::pair<double, juce::String>> chords{{0.0, "C"}, {16.0, "D"}, {19.0, "E"}, {21.0, "F"}};
    const auto image = rulerImage(chords, 32.0);

    const auto nameInk = [&image](int from, int to) {
        return countPixelsNear(image, {from, 0, to - from, 20}, theme::subtext0, 60);
    };
    EXPECT_GT(nameInk(2, 20), 0) << "C";
    EXPECT_GT(nameInk(102, 118), 0) << "D: just over 18 px";
    EXPECT_EQ(nameInk(120, 130), 0) << "E: too narrow";
    EXPECT_GT(nameInk(133, 160), 0) << "F";

    // One beat is 200 / 32 = 6.25 px, so beats 16, 19 and 21 fall on 100, 118.75 and 131.25; the
    // lines stand on the truncated columns.
    for (const auto x : {0, 100, 118, 131})
    {
        SCOPED_TRACE(x);
        EXPECT_EQ(image.getPixelAt(x, 39), theme::overlay0);
        EXPECT_NE(image.getPixelAt(x, 0), theme::overlay0) << "the line starts 2 px down";
    }
}

TEST_F(ChordRulerTest, DrawsNothingWithoutLengthOrRoom)
{
    for (const auto beats : {0.0, -4.0})
    {
        const auto image = rulerImage({{0.0, "C"}}, beats);
        // With tolerance 0 over the whole image, a single line, digit or name would bring the
        // count below 8000.
        EXPECT_EQ(countPixelsNear(image, {0, 0, 200, 40}, theme::base, 0), 200 * 40);
    }
}

/*
 * Tests the ruler above the grid in two ways: by rendering it and probing pixels, and by sending
 * made-up pointer events and looking at the bars it reports. The fixture fixes the grid's geometry
 * and collects the bar selector's callbacks in a list and a counter. Expected places come from
 * xOfBeat, which does the beat-to-pixel sum itself and doesn't ask the ruler. Painting also fills
 * in playheadGeometry, so a test has to render before reading it.
 */
#include "ui/timeline/TimelineRuler.h"

#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"
#include "ui/timeline/RulerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
namespace theme = tavrel::theme;

// Reads the theme in force at the moment of the call, so it must run after applySelection.
juce::Colour rulerAccent(theme::Role role)
{
    return theme::state().colours[(size_t)theme::familyAccentRole(theme::index(role))];
}

// The ruler as the editor lays it out over an 852 px wide canvas: the grid
// starts right of the 46 px rail and the 6 px margin.
class TimelineRulerTest : public GuiTest
{
protected:
    TimelineRuler ruler;
    std::vector<BarSet> chosen;
    int cleared = 0;

    void SetUp() override
    {
        ruler.setSize(852, 22);
        ruler.gridLeft = 52.0f;
        ruler.gridWidth = 794.0f;
        ruler.sectionBeats = 8.0;
        ruler.barSelector.onBarsChosen = [this](const BarSet& bars) { chosen.push_back(bars); };
        ruler.barSelector.onSelectionCleared = [this] { ++cleared; };
    }

    void TearDown() override
    {
        // The theme selection is global, so a test that changed it must not leave it to the next
        // one.
        theme::applySelection({0, 0}, false);
    }

    // With the fixture's values a beat is 794 / 8 = 99.25 px wide, so beat 1 lies at 151.25, or at
    // 131.25 once scrolled by 20.
    float xOfBeat(double beat) const
    {
        return ruler.gridLeft - (float)ruler.scrollX + (float)(beat * ruler.gridWidth / ruler.sectionBeats);
    }

    void press(float x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        ruler.mouseDown(pointerEvent(ruler, {x, 10.0f}, {x, 10.0f}, mods));
    }

    // The event carries both the present position and that of the press. It presses nothing
    // itself, so a test calls press first.
    void drag(float x, float pressX)
    {
        ruler.mouseDrag(
            pointerEvent(ruler, {x, 10.0f}, {pressX, 10.0f}, juce::ModifierKeys::leftButtonModifier, 1, true));
    }

    // Whether the box shows exactly this number in the ruler's number font.
    static bool showsNumber(const juce::Image& image, juce::Rectangle<float> box, const juce::String& text,
                            juce::Colour colour)
    {
        return showsTextInBox(image, box, text, juce::Font(10.5f, juce::Font::bold), colour, theme::crust, true);
    }
};

TEST_F(TimelineRulerTest, AnEighteenBeatSectionNumbersItsFiveBarsAndTheBeatsOnlyWhenWideEnough)
{
    // Four whole bars and two beats: the fifth bar is cut short but still gets its number.
    ruler.sectionBeats = 18.0;
    const auto text = theme::text;
    const auto subtext0 = theme::subtext0;
    const auto overlay1 = theme::overlay1;
    const auto surface2 = theme::surface2;

    struct Case
    {
        // The two widths stand just below and exactly at the 48 px from which beats are drawn.
        float pixelsPerBeat;
        bool beatsShown;
    } const cases[] = {{47.5f, false}, {48.0f, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pixelsPerBeat);
        ruler.gridWidth = c.pixelsPerBeat * 18.0f;
        // The ruler grows with the grid so that the last bar's number has room: 52 + 864 + 10 =
        // 926 px in the wide case.
        ruler.setSize(juce::roundToInt(ruler.gridLeft + ruler.gridWidth) + 10, 22);
        const auto image = render(ruler);

        for (int bar = 0; bar < 5; ++bar)
        {
            const auto x = xOfBeat(bar * 4.0);
            EXPECT_TRUE(coloursNear(image.getPixelAt(juce::roundToInt(x), 18), overlay1, 2)) << "bar " << bar;
            EXPECT_TRUE(showsNumber(image, {x + 4.0f, 0.0f, 24.0f, 17.0f}, juce::String(bar + 1), text))
                << "bar " << bar;
        }

        // Beat 9 is bar 3's second beat.
        const auto beatX = xOfBeat(9.0);
        EXPECT_EQ(coloursNear(image.getPixelAt(juce::roundToInt(beatX), 20), surface2, 2), c.beatsShown);
        EXPECT_EQ(showsNumber(image, {beatX + 4.0f, 0.0f, 38.0f, 17.0f}, "3.2", subtext0), c.beatsShown);
        EXPECT_TRUE(coloursNear(image.getPixelAt(juce::roundToInt(beatX), 14), theme::crust, 2))
            << "beat ticks are 4 px tall";
    }
}

TEST_F(TimelineRulerTest, ANumberTooCloseToTheLastOneIsLeftOut)
{
    // 6 px per beat: bar starts lie 24 px apart, as wide as a number's box,
    // so every other number keeps its 4 px distance.
    // (A taller ruler keeps the ticks below the number boxes.)
    ruler.setSize(852, 30);
    ruler.sectionBeats = 16.0;
    ruler.gridWidth = 16.0f * 6.0f;
    // Number 1 has its box at 56 to 80 and number 2 would begin at 80, touching it, so it is
    // dropped. Number 3 begins at 104, well clear of the last number drawn, and number 4 at 128
    // touches that one in turn.
    const auto image = render(ruler);
    const auto text = theme::text;
    EXPECT_TRUE(showsNumber(image, {xOfBeat(0.0) + 4.0f, 0.0f, 24.0f, 17.0f}, "1", text));
    EXPECT_TRUE(showsNumber(image, {xOfBeat(8.0) + 4.0f, 0.0f, 24.0f, 17.0f}, "3", text));
    // The wide tolerance of 60 also catches the blended edges of a digit, so a count of 0 means no
    // trace of one.
    EXPECT_EQ(countPixelsNear(image, {juce::roundToInt(xOfBeat(4.0)) + 4, 0, 12, 17}, text, 60), 0)
        << "bar 2's number would start too close to bar 1's box";
    EXPECT_EQ(countPixelsNear(image, {juce::roundToInt(xOfBeat(12.0)) + 4, 0, 12, 17}, text, 60), 0);
}

TEST_F(TimelineRulerTest, BarsAreChosenByPressAndDragAndHeldAtTheSectionsLastBar)
{
    ruler.sectionBeats = 18.0;
    // Beat 5 lies in bar 1, counting from 0.
    const auto bar1 = xOfBeat(5.0);
    press(bar1);
    drag(xOfBeat(30.0), bar1); // past the end
    // The press alone already reports its bar, and the drag then reports the range from there to
    // bar 4, the last one.
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], BarSet({1}));
    EXPECT_EQ(chosen[1], BarSet({1, 2, 3, 4}));

    // Back over the rail, before the grid: bar 0 holds.
    drag(0.0f, bar1);
    EXPECT_EQ(chosen.back(), BarSet({0, 1}));
    ruler.mouseUp(pointerEvent(ruler, {0.0f, 10.0f}, {bar1, 10.0f}));
    // The release adds no report of its own.
    EXPECT_EQ(chosen.size(), 3u);
}

TEST_F(TimelineRulerTest, PressesOverTheRailBeyondTheSectionOrWithTheRightButtonChooseNothing)
{
    // Beat 0 now lies at 52 - 40 = 12. By the sum alone x 40 would fall in bar 0, yet it counts as
    // none because the rail covers it.
    ruler.scrollX = 40; // bar 0 starts under the rail
    EXPECT_EQ(ruler.barAt(40.0f), -1) << "over the rail";
    EXPECT_EQ(ruler.barAt(ruler.gridLeft), 0);
    EXPECT_EQ(ruler.barAt(xOfBeat(7.9)), 1);
    EXPECT_EQ(ruler.barAt(xOfBeat(8.0)), -1) << "past the end";

    press(40.0f);
    // The drag reaches a valid bar, but without an accepted press it must not begin a selection.
    drag(xOfBeat(5.0), 40.0f);
    press(xOfBeat(5.0), juce::ModifierKeys::rightButtonModifier);
    drag(xOfBeat(1.0), xOfBeat(5.0));
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(cleared, 0);
}

TEST_F(TimelineRulerTest, UnderTheOverviewItIsABlankCrustStripThatIgnoresThePointer)
{
    // A chord, a playhead and a chosen bar are all set, so a plain strip shows that each of them
    // is held back.
    ruler.overviewShown = true;
    ruler.chordText = "Am7";
    ruler.playheadBeat = 2.0;
    ruler.barSelector.syncSelection(BarSet({0}));
    const auto image = render(ruler);
    EXPECT_EQ(countPixelsNear(image, image.getBounds(), theme::crust, 0), 852 * 22);

    EXPECT_EQ(ruler.barAt(xOfBeat(1.0)), -1);
    press(xOfBeat(1.0));
    drag(xOfBeat(6.0), xOfBeat(1.0));
    EXPECT_TRUE(chosen.empty());
    EXPECT_FALSE(ruler.playheadGeometry.valid) << "a hidden ruler places no beats";
}

TEST_F(TimelineRulerTest, TheHeldChordIsDrawnInTheFamilysTealRaisedAgainstCrust)
{
    ruler.gridLeft = 90.0f;
    ruler.chordText = "Am7";
    for (const auto row : {0, 1, 2, 16})
    {
        // The variants are numbered in pairs, so row 16 becomes {8, 0}. The colours below are read
        // after this call because they change with the selection.
        theme::applySelection({row / 2, row % 2}, false);
        SCOPED_TRACE(theme::variants()[(size_t)row].id);
        const auto crust = theme::crust;
        const auto expected = theme::improveContrast(rulerAccent(theme::Role::teal), crust, 4.5f);
        const auto image = render(ruler);

        // Right-aligned in 8 .. 82: the label ends near the rail's edge.
        const auto label = juce::Rectangle<int>(8, 0, 74, 20);
        // The right end of the label must hold pixels of the exact colour, while its first 20 px
        // must show no trace of it even at a wide tolerance.
        EXPECT_GT(countPixelsNear(image, label.withLeft(60), expected, 2), 10);
        EXPECT_EQ(countPixelsNear(image, label.withWidth(20), expected, 60), 0);
    }

    ruler.chordText = {};
    const auto image = render(ruler);
    // Row 21 is left out, as the ruler's bottom line in surface2 runs there.
    EXPECT_EQ(countPixelsNear(image, {0, 0, 90, 21}, theme::crust, 0), 90 * 21);
}

TEST_F(TimelineRulerTest, APlayPositionPastTheEndWrapsAndThePaintKeepsItsBeatPlacing)
{
    EXPECT_FALSE(ruler.playheadGeometry.valid);
    ruler.playheadBeat = 9.0;
    ruler.scrollX = 20;
    const auto image = render(ruler);

    // Beat 9 in a section of 8 wraps to beat 1, which the scroll of 20 puts at 131.25.
    const auto x = juce::roundToInt(xOfBeat(1.0));
    const auto lavender = rulerAccent(theme::Role::lavender);
    EXPECT_TRUE(coloursNear(image.getPixelAt(x, 1), lavender, 2));
    EXPECT_FALSE(coloursNear(image.getPixelAt(x, 8), lavender, 2)) << "the mark is 6 px tall";

    EXPECT_TRUE(ruler.playheadGeometry.valid);
    // The origin is where beat 0 falls after scrolling: 52 - 20 = 32.
    EXPECT_FLOAT_EQ(ruler.playheadGeometry.originX, 32.0f);
    EXPECT_FLOAT_EQ(ruler.playheadGeometry.pixelsPerBeat, 794.0f / 8.0f);
    EXPECT_EQ(ruler.playheadGeometry.lengthBeats, 8.0);
}

// Bars 2 and 3 chosen with the playhead at beat 3, in the first dark and
// light palettes and a platform one.
TEST_F(TimelineRulerTest, RulerRenderings)
{
    ruler.sectionBeats = 32.0;
    ruler.playheadBeat = 3.0;
    ruler.barSelector.syncSelection(BarSet({1, 2}));
    for (const auto row : {0, 1, 16})
    {
        theme::applySelection({row / 2, row % 2}, false);
        const auto image = render(ruler);
        saveRendering(image, "timeline", "ruler-" + juce::String(theme::variants()[(size_t)row].id));

        // A chosen bar is the sky accent laid over crust at 26%, so the expected colour is mixed
        // the same way.
        const auto selected = theme::crust.overlaidWith(rulerAccent(theme::Role::sky).withAlpha(0.26f));
        // Bars 1 and 2 span beats 4 to 12, so beat 10 is inside the selection. The playhead at
        // beat 3 lies outside it, so its mark is seen against plain crust.
        EXPECT_TRUE(coloursNear(image.getPixelAt(juce::roundToInt(xOfBeat(10.0)), 19), selected, 2));
        EXPECT_TRUE(coloursNear(image.getPixelAt(juce::roundToInt(xOfBeat(3.0)), 1),
                                rulerAccent(theme::Role::lavender), 2));
        EXPECT_TRUE(coloursNear(image.getPixelAt(400, 21), theme::surface2, 2));
    }
}
} // namespace

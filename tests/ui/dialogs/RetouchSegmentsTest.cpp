/*
 * Checks the option grid at three levels: the geometry it computes, the clicks it accepts and the
 * pixels it paints. The rows follow from the options, the columns and whether the first option
 * stands alone, so these must be set before the height is asked for. The tests then take click
 * points and sampling areas from the grid's own cell rectangles, after comparing those with fixed
 * numbers. Painting depends on the global theme, which the fixture resets on both sides of a test.
 */
#include "ui/dialogs/RetouchSegments.h"

#include "kit/ui/Theme.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// The retouch panel's option grid: its rows, which clicks choose an option,
// and its cells and inks against the palette.

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class RetouchSegmentsTest : public GuiTest
{
protected:
    RetouchSegmentsTest()
    {
        resetThemeState();
    }

    ~RetouchSegmentsTest() override
    {
        resetThemeState();
    }
};

juce::StringArray numberedOptions(int count)
{
    juce::StringArray options;
    for (int i = 0; i < count; ++i)
        options.add(juce::String(i + 1));
    return options;
}

void configure(RetouchSegments& segments, int options, int columns, bool firstAlone)
{
    segments.setOptions(numberedOptions(options));
    segments.columns = columns;
    segments.firstAlone = firstAlone;
}

// A quantize-like grid: "Off" alone, then three rows of two, 126 px wide.
struct GridFixture
{
    // The callback captures this, so a fixture must stay where it was built; a copy would still
    // write to the first one's list.
    GridFixture()
    {
        configure(segments, 7, 2, true);
        segments.setBounds(0, 0, 126, segments.preferredHeight());
        segments.onChange = [this](int index) { changes.push_back(index); };
    }

    void click(juce::Point<float> at)
    {
        // Calls the handler directly, past JUCE's own event routing, so the control itself has to
        // turn down clicks on the border or while it is disabled.
        segments.mouseDown(mouseEventOn(segments, at));
    }

    RetouchSegments segments;
    std::vector<int> changes;
};
} // namespace

TEST_F(RetouchSegmentsTest, PreferredHeightCountsTheRowsTheOptionsTake)
{
    struct Case
    {
        int options, columns;
        bool firstAlone;
        int height;
    };
    // The height is 24 px a row plus 3 px of border above and below. Seven options with the first
    // alone take 1 + 3 rows, 4 * 24 + 6 = 102. Six take the same, because the last row is half
    // full.
    const Case cases[] = {{7, 2, true, 102}, {3, 3, false, 30}, {4, 1, false, 102}, {7, 2, false, 102},
                          {6, 2, true, 102}, {1, 3, true, 30}};
    for (const auto& c : cases)
    {
        RetouchSegments segments;
        configure(segments, c.options, c.columns, c.firstAlone);
        EXPECT_EQ(segments.preferredHeight(), c.height) << c.options << " in " << c.columns << " alone " << c.firstAlone;
    }
}

TEST_F(RetouchSegmentsTest, CellsLieInsideTheBorderWithTheFirstOptionSpanningItsRow)
{
    GridFixture f;
    // Inside the border 126 - 6 = 120 px remain, the full width for option 0 and 60 px for each of
    // the two columns. Option 6 is the right cell of the fourth row, at y 3 + 3 * 24 = 75.
    EXPECT_EQ(f.segments.cellBounds(0), juce::Rectangle<float>(3.0f, 3.0f, 120.0f, 24.0f));
    EXPECT_EQ(f.segments.cellBounds(1), juce::Rectangle<float>(3.0f, 27.0f, 60.0f, 24.0f));
    EXPECT_EQ(f.segments.cellBounds(2), juce::Rectangle<float>(63.0f, 27.0f, 60.0f, 24.0f));
    EXPECT_EQ(f.segments.cellBounds(6), juce::Rectangle<float>(63.0f, 75.0f, 60.0f, 24.0f));
    // An index one past the end gives an empty rectangle.
    EXPECT_TRUE(f.segments.cellBounds(7).isEmpty());

    // The last row ends at y 99, so y 98 still finds option 6 and y 100 finds nothing; -1 means no
    // option.
    const std::pair<juce::Point<float>, int> probes[] = {{{60.0f, 10.0f}, 0}, {{10.0f, 30.0f}, 1}, {{70.0f, 98.0f}, 6},
                                                         {{1.0f, 50.0f}, -1}, {{60.0f, 1.5f}, -1}, {{124.0f, 50.0f}, -1},
                                                         {{60.0f, 100.0f}, -1}};
    for (const auto& [point, option] : probes)
        EXPECT_EQ(f.segments.optionIndexAt(point), option) << point.toString();
}

TEST_F(RetouchSegmentsTest, AClickOnTheStoredOptionReportsItOnlyWhileTheSelectionIsHidden)
{
    GridFixture f;
    // Passing false keeps onChange quiet, so the list is still empty before the first click.
    f.segments.setSelectedIndex(3, false);
    const auto onThree = f.segments.cellBounds(3).getCentre();

    f.click(onThree);
    EXPECT_TRUE(f.changes.empty());

    // With the highlight off, the stored option no longer looks chosen, so a click on it has to
    // count. The panel's length presets rely on this to bring back a quick length after the knob
    // has moved away.
    f.segments.showSelection = false;
    f.click(onThree);
    EXPECT_EQ(f.changes, std::vector<int>{3});

    f.click(f.segments.cellBounds(5).getCentre());
    EXPECT_EQ(f.changes, (std::vector<int>{3, 5}));
    EXPECT_EQ(f.segments.selectedIndex, 5);

    // The border, and below the last row, choose nothing.
    f.click({1.5f, 40.0f});
    f.click({60.0f, 100.5f});
    f.segments.setEnabled(false);
    f.click(f.segments.cellBounds(1).getCentre());
    EXPECT_EQ(f.changes, (std::vector<int>{3, 5}));
    EXPECT_EQ(f.segments.selectedIndex, 5);
}

TEST_F(RetouchSegmentsTest, TheSelectedCellAndItsInkFollowThePaletteAndTheEnabledState)
{
    for (const auto variant : {0, 1})
    {
        SCOPED_TRACE(variant);
        tavrel::theme::applySelection({0, variant}, false);
        GridFixture f;
        // Still seven options, so the bounds set by the fixture continue to fit.
        f.segments.setOptions({"Off", "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T"});
        f.segments.setSelectedIndex(1, false);
        auto image = render(f.segments);
        saveRendering(image, "retouch", "segments-variant" + juce::String(variant));

        // The control's background, a selected cell off its text, a plain cell.
        EXPECT_TRUE(coloursNear(image.getPixelAt(2, 50), theme::mantle, 2));
        // Cell 1 starts at x 3 and its row is centred on y 39, so x 8 is left of the centred
        // label. The next probe sits equally far into cell 2, which starts at x 63.
        EXPECT_TRUE(coloursNear(image.getPixelAt(8, 39), theme::surface1, 2));
        EXPECT_TRUE(coloursNear(image.getPixelAt(68, 39), theme::mantle, 2));

        const auto selectedInk = theme::improveContrast(theme::mauve, theme::surface1, 4.5f);
        EXPECT_GE(theme::contrastRatio(selectedInk, theme::surface1), 4.485f);
        EXPECT_GT(countPixelsNear(image, f.segments.cellBounds(1).toNearestInt(), selectedInk, 2), 0);
        EXPECT_GT(countPixelsNear(image, f.segments.cellBounds(2).toNearestInt(), theme::overlay2, 2), 0);

        f.segments.setEnabled(false);
        image = render(f.segments);
        saveRendering(image, "retouch", "segments-disabled-variant" + juce::String(variant));
        EXPECT_TRUE(coloursNear(image.getPixelAt(8, 39), theme::surface0, 2));
        EXPECT_GT(countPixelsNear(image, f.segments.cellBounds(1).toNearestInt(), theme::overlay0, 2), 0);
        // Disabling must change the ink as well as the fill, so none of the selected ink may be
        // left in the cell.
        EXPECT_EQ(countPixelsNear(image, f.segments.cellBounds(1).toNearestInt(), selectedInk, 2), 0);
    }
}

TEST_F(RetouchSegmentsTest, GlyphThreeDrawsAnUpArrowLeftOfADownArrowEightPixelsApart)
{
    RetouchSegments segments;
    segments.setOptions({"Up", "Down", "Alternate"});
    segments.glyphs = {1, 2, 3};
    segments.columns = 3;
    // Selecting another cell keeps the one under test plain, and its glyph is therefore drawn in
    // overlay2.
    segments.setSelectedIndex(0, false);
    segments.setBounds(0, 0, 126, segments.preferredHeight());
    const auto image = render(segments);
    saveRendering(image, "retouch", "segments-glyphs");

    const auto ink = theme::overlay2;
    // Three columns of 40 px put this cell at x 83 and its centre at (103, 15), so the stems are
    // expected at x 99 and 107.
    const auto cell = segments.cellBounds(2);
    const auto centre = cell.getCentre().toInt();
    // Stems at centre - 4 and centre + 4; the arrow heads widen the top of the
    // left stem and the bottom of the right one.
    const auto stemAt = [&](int x, int y) { return countPixelsNear(image, {x - 1, y, 3, 1}, ink, 40) > 0; };
    EXPECT_TRUE(stemAt(centre.x - 4, centre.y));
    EXPECT_TRUE(stemAt(centre.x + 4, centre.y));
    EXPECT_FALSE(stemAt(centre.x, centre.y));
    // Looks at one column over three rows, so a slanted arrow head is found even if it is off by a
    // pixel.
    const auto wingAt = [&](int x, int y) { return countPixelsNear(image, {x, y - 1, 1, 3}, ink, 60) > 0; };
    // Three px to the left of the left stem there is ink near its top and none near its bottom,
    // which makes it an up arrow. The right stem is checked the other way round.
    EXPECT_TRUE(wingAt(centre.x - 7, centre.y - 3));
    EXPECT_FALSE(wingAt(centre.x - 7, centre.y + 4));
    EXPECT_TRUE(wingAt(centre.x + 7, centre.y + 3));
    EXPECT_FALSE(wingAt(centre.x + 7, centre.y - 4));
}

/*
 * Feeds an octave range selector synthetic mouse, wheel and key events and checks its low cell,
 * cell count, drag mode, reported changes and painted pixels. The fixture fixes the geometry, so a
 * cell index translates directly into an x position. A press stores where it began, and later drag
 * and release events carry that point as their start, so they must follow a press. The changed
 * callback appends to a list, which lets a test compare the whole sequence of reported ranges.
 */
#include "ui/widgets/OctaveRange.h"

#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class OctaveRangeTest : public GuiTest
{
protected:
    OctaveRangeTest()
    {
        theme::applySelection({0, 0}, false);
        // The performance tool's range: C-1 .. C6, at most three octaves,
        // cells of 40 px from x 1.
        range.caption = "C";
        range.cells = 8;
        // Index and octave number differ by one: cell 0 reads C-1, cell 3 reads C2 and cell 7
        // reads C6.
        range.labelOffset = -1;
        range.maxCount = 3;
        range.placeKeepsSize = true;
        // 322 px less 1 px at each end leaves 320, exactly 8 cells of 40 px. cellCentre relies on
        // this width.
        range.setBounds(0, 0, 322, 30);
        range.changed = [this](int low, int count) { calls.emplace_back(low, count); };
    }

    static float cellCentre(int cell)
    {
        return 1.0f + 40.0f * (float)cell + 20.0f;
    }

    void press(float x)
    {
        range.mouseDown(pointerEvent(range, {x, 15.0f}, {x, 15.0f}));
        pressX = x;
    }

    void dragTo(float x)
    {
        range.mouseDrag(
            pointerEvent(range, {x, 15.0f}, {pressX, 15.0f}, juce::ModifierKeys::leftButtonModifier, 1, true));
    }

    void release(float x)
    {
        range.mouseUp(pointerEvent(range, {x, 15.0f}, {pressX, 15.0f}, {}, 1, true));
    }

    juce::String blockText() const
    {
        return range.cellLabel(range.low) + ".." + range.cellLabel(range.low + range.count - 1);
    }

    Instrument::OctaveRange range;
    std::vector<std::pair<int, int>> calls;
    float pressX = 0.0f;
};
} // namespace

TEST_F(OctaveRangeTest, TheUpperHandleStretchesUpToTheWidestBlockAndFlipsBelowItsAnchor)
{
    range.setRange(3, 1, false); // C2..C2
    ASSERT_EQ(blockText(), "C2..C2");

    // Cells 0 to 3 end at 1 + 4 * 40 = 161, the right border of the one-cell block.
    press(161.0f); // the block's upper edge
    EXPECT_EQ(range.dragMode, Instrument::OctaveRange::draggingUpperEdge);
    EXPECT_TRUE(range.handleGrabbed);
    // The anchor is cell 3. Reaching cell 7 would take five cells, so maxCount stops the block at
    // cells 3 to 5.
    dragTo(cellCentre(7)); // C6
    EXPECT_EQ(blockText(), "C2..C4");
    dragTo(cellCentre(1)); // below the anchor: now the lower edge
    EXPECT_EQ(range.dragMode, Instrument::OctaveRange::draggingLowerEdge);
    EXPECT_EQ(blockText(), "C0..C2");
    release(cellCentre(1));
    EXPECT_EQ(range.dragMode, Instrument::OctaveRange::notDragging);
    EXPECT_FALSE(range.handleGrabbed);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{3, 3}, {1, 3}}));
}

TEST_F(OctaveRangeTest, AClickOnAFreeCellPlacesTheBlockThereAndADragResizesFromIt)
{
    range.setRange(1, 2, false);
    press(cellCentre(6));
    EXPECT_EQ(range.dragMode, Instrument::OctaveRange::justPlaced);
    EXPECT_EQ(range.low, 6);
    EXPECT_EQ(range.count, 2);
    // x is 266, still within cell 6, which spans 241 to 281.
    dragTo(cellCentre(6) + 5.0f); // still the clicked cell: nothing changes
    EXPECT_EQ(range.dragMode, Instrument::OctaveRange::justPlaced);
    // The block is rebuilt from the clicked cell 6 to the pointer's cell 4, giving three cells;
    // the size of 2 kept by the click no longer matters.
    dragTo(cellCentre(4));
    EXPECT_EQ(range.dragMode, Instrument::OctaveRange::draggingUpperEdge);
    EXPECT_EQ(range.low, 4);
    EXPECT_EQ(range.count, 3);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{6, 2}, {4, 3}}));

    // Without placeKeepsSize a click starts a one-cell block.
    range.placeKeepsSize = false;
    release(cellCentre(4));
    press(cellCentre(0));
    EXPECT_EQ(range.low, 0);
    EXPECT_EQ(range.count, 1);
}

TEST_F(OctaveRangeTest, ADragInsideTheBlockMovesItWhole)
{
    range.setRange(2, 2, false);
    press(cellCentre(3));
    EXPECT_EQ(range.dragMode, Instrument::OctaveRange::movingBlock);
    // While moving, the anchor is the grabbed offset within the block: cell 3 less low 2. The next
    // drag to cell 5 therefore puts low at 5 - 1 = 4.
    EXPECT_EQ(range.anchor, 1);
    dragTo(cellCentre(5));
    EXPECT_EQ(range.low, 4);
    EXPECT_EQ(range.count, 2);
    dragTo(cellCentre(7) + 19.0f); // clamped at the end
    EXPECT_EQ(range.low, 6);
}

TEST_F(OctaveRangeTest, SetRangeClampsAndCallsOnlyForAChange)
{
    struct Case
    {
        int low, count;
        bool resizable;
        int wantLow, wantCount;
    };
    // {7, 3} would run past cell 7, so low slides back to 5 and the size is kept. {-2, 9} is cut
    // to three cells from 0, and a count of 0 becomes 1. With resizable off, the count is forced
    // to 1.
    const Case cases[] = {
        {3, 1, true, 3, 1}, {7, 3, true, 5, 3}, {-2, 9, true, 0, 3}, {2, 0, true, 2, 1}, {4, 3, false, 4, 1}};

    for (const auto& c : cases)
    {
        range.resizable = c.resizable;
        range.setRange(c.low, c.count, false);
        EXPECT_EQ(range.low, c.wantLow);
        EXPECT_EQ(range.count, c.wantCount);
    }
    EXPECT_TRUE(calls.empty());

    // JUCE ignores repaint calls on an invisible component, so a count of 0 would prove nothing
    // without this.
    range.setVisible(true);
    auto& repaints = RepaintCounter::installOn(range);
    range.resizable = true;
    // The last case left low 4 and count 1, so this asks for the range already set.
    range.setRange(4, 1, true);
    EXPECT_EQ(repaints.count(), 0) << "unchanged: no repaint, no call";
    range.setRange(5, 2, false);
    EXPECT_EQ(repaints.count(), 1);
    EXPECT_TRUE(calls.empty());
    range.setRange(2, 2, true);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{2, 2}}));
}

TEST_F(OctaveRangeTest, ArrowKeysAndTheWheelMoveTheBlock)
{
    range.setRange(3, 2, false);
    EXPECT_TRUE(range.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_TRUE(range.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_TRUE(range.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_FALSE(range.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{4, 2}, {3, 2}, {2, 2}}));

    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 1.0f;
    range.mouseWheelMove(pointerEvent(range, {50.0f, 15.0f}, {50.0f, 15.0f}, {}), wheel);
    EXPECT_EQ(range.low, 3);

    range.vertical = true;
    EXPECT_TRUE(range.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(range.low, 4);
}

TEST_F(OctaveRangeTest, PaintsTheBlockTheUsedSpanAndFreeLabels)
{
    range.setRange(3, 2, false);
    // The block covers cells 3 and 4. The sample at x 60 lies in cell 1, inside the span but
    // outside the block.
    range.setResultPitchSpan(1, 4);
    const auto image = render(range, theme::base);
    saveRendering(image, "tool-widgets", "octave-range-used-cells");

    EXPECT_EQ(image.getPixelAt(135, 7), theme::mauve) << "the block";
    EXPECT_TRUE(coloursNear(image.getPixelAt(60, 7), theme::mantle.overlaidWith(theme::mauve.withAlpha(0.22f)), 2))
        << "a used cell outside the block";
    EXPECT_EQ(image.getPixelAt(300, 7), theme::mantle) << "a free cell";
    const auto freeLabel = theme::improveContrast(theme::overlay2, theme::mantle, 4.5f);
    // The rectangle covers cell 6. Text edges are antialiased, so near matches are counted instead
    // of testing one exact pixel.
    EXPECT_GT(countPixelsNear(image, {241, 5, 40, 20}, freeLabel, 30), 5) << "C5's label";
}

/*
 * Tests the step grid from layout to painting: where the cells lie, which cell a press belongs to,
 * what the press writes, and how each level looks. A pattern is a grid code, a number of bars and
 * one level per step, from 0 for a rest to 3 for an accent. A press picks the level and stores it
 * as paintLevel, and a drag then writes that level into the cells it crosses. Cell positions
 * depend on the component's width, so each test sets pattern and size before it uses coordinates.
 */
#include "ui/dialogs/RhythmGridEditor.h"

#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemePainting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class RhythmGridEditorTest : public GuiTest
{
protected:
    RhythmGridEditorTest()
    {
        // Painted colours are compared with the palette, so the variant is fixed here instead of
        // being left to whatever ran before.
        theme::applySelection({0, 0}, false);
    }
};

// Without a step list the pattern is filled with rests, for example 16 of them for one bar of code
// 4. A list that is passed in is used unchecked, so its length must match the code and bars.
void setGrid(RhythmGridEditor& grid, int code, int bars, std::vector<std::uint8_t> steps = {})
{
    grid.pattern.grid = code;
    grid.pattern.bars = bars;
    if (steps.empty())
        steps.assign((size_t)(Dunvane::stepsPerBar(code) * bars), 0);
    grid.pattern.steps = std::move(steps);
}

constexpr int gridCtrl = juce::ModifierKeys::ctrlModifier;
constexpr int gridShift = juce::ModifierKeys::shiftModifier;
constexpr int gridLeft = juce::ModifierKeys::leftButtonModifier;
constexpr int gridRight = juce::ModifierKeys::rightButtonModifier;

void pressGrid(RhythmGridEditor& grid, float x, int mods)
{
    // The position and the press origin are the same point, as for a click without movement. Only
    // x varies between the tests.
    grid.mouseDown(pointerEvent(grid, {x, 10.0f}, {x, 10.0f}, juce::ModifierKeys(mods)));
}
} // namespace

TEST_F(RhythmGridEditorTest, StartsWithAnEmptyBarOfEighths)
{
    RhythmGridEditor grid;
    EXPECT_EQ(grid.pattern.grid, 3);
    EXPECT_EQ(grid.pattern.bars, 1);
    EXPECT_TRUE(grid.pattern.steps.empty());
    EXPECT_EQ(grid.paintLevel, 2);
    // -1 stands for no current step, since 0 is already the first cell.
    EXPECT_EQ(grid.currentStep, -1);
}

TEST_F(RhythmGridEditorTest, GroupsCellsByBeatWithFivePixelGaps)
{
    struct Case
    {
        const char* what;
        int code, bars, width;
        std::vector<float> starts; // of cells 0, 1, ... as listed
        float cell;
    };
    // Each width is chosen to give round cells: 12 * 20 + 3 * 5 = 255 for the triplets and 8 * 20
    // + 3 * 5 = 175 for the eighths.
    const Case cases[] = {
        // 16 cells, three gaps: (335 - 15) / 16 = 20; cell 4 after one gap.
        {"1/16", 4, 1, 335, {0, 20, 40, 60, 85, 105}, 20.0f},
        // Twelve steps, groups of three.
        {"1/8T", 5, 1, 255, {0, 20, 40, 65, 85, 105, 130}, 20.0f},
        // Fewer than four steps a bar: one group, no gap.
        {"1/1 over two bars", 0, 2, 200, {0, 100}, 100.0f},
        {"1/8", 3, 1, 175, {0, 20, 45, 65, 90}, 20.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RhythmGridEditor grid;
        setGrid(grid, c.code, c.bars);
        grid.setSize(c.width, 30);
        EXPECT_FLOAT_EQ(grid.cellWidth(), c.cell);
        for (size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_FLOAT_EQ(grid.cellX((int)i), c.starts[i]) << "cell " << i;
        // The last cell must end exactly at the right edge, so neither rounding nor a gap after
        // the final group may use up width.
        EXPECT_FLOAT_EQ(grid.cellX(grid.stepCount() - 1) + grid.cellWidth(), (float)c.width);
    }
}

TEST_F(RhythmGridEditorTest, PressesBetweenCellsGoToTheLowerIndexWithinTheSlack)
{
    RhythmGridEditor grid;
    setGrid(grid, 4, 1);
    grid.setSize(335, 30);
    // Cell 3 ends at 80, cell 4 starts at 85; cells 0 and 1 touch at 20.
    EXPECT_EQ(grid.cellAt(82.4f), 3);
    // Both cells reach 2.5 px into the gap and meet at 82.5, so no press between them is lost.
    // Where cells touch, the same slack lets cell 0 win up to x 22.5.
    EXPECT_EQ(grid.cellAt(82.6f), 4);
    EXPECT_EQ(grid.cellAt(18.0f), 0) << "within 2.5 px of both: the lower index";
    EXPECT_EQ(grid.cellAt(22.0f), 0);
    EXPECT_EQ(grid.cellAt(22.6f), 1);
    EXPECT_EQ(grid.cellAt(-2.4f), 0);
    EXPECT_EQ(grid.cellAt(-2.6f), -1);
    EXPECT_EQ(grid.cellAt(337.6f), -1);

    setGrid(grid, 4, 1, {});
    // Only bars changes, and the list still holds 16 steps. The lookup must go by the step count
    // from code and bars, not by the size of the list.
    grid.pattern.bars = 0;
    EXPECT_EQ(grid.cellAt(10.0f), -1) << "no steps, no cell";
}

TEST_F(RhythmGridEditorTest, ThePressChoosesTheLevelAndADragPaintsIt)
{
    struct Case
    {
        const char* what;
        std::uint8_t before;
        int mods;
        std::uint8_t after;
        bool calls;
    };
    // A plain press asks for level 2, Ctrl for 1 and Shift for 3, where Shift wins over Ctrl. If
    // the step already has that level it is cleared; any other level is replaced, so Ctrl turns a
    // 2 into a 1. The right button always asks for 0.
    const Case cases[] = {
        {"click on a rest", 0, gridLeft, 2, true},
        {"Ctrl on a rest", 0, gridLeft | gridCtrl, 1, true},
        {"Shift on a rest", 0, gridLeft | gridShift, 3, true},
        {"Ctrl+Shift: accent", 0, gridLeft | gridCtrl | gridShift, 3, true},
        {"click on a hit clears", 2, gridLeft, 0, true},
        {"Ctrl on a hit: ghost", 2, gridLeft | gridCtrl, 1, true},
        {"Shift on an accent clears", 3, gridLeft | gridShift, 0, true},
        {"right on a hit clears", 2, gridRight, 0, true},
        {"right on a rest: nothing", 0, gridRight, 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RhythmGridEditor grid;
        setGrid(grid, 3, 1);
        // Step 2 covers x 45 to 65, so the press at x 50 below lands in it.
        grid.pattern.steps[2] = c.before;
        grid.setSize(175, 30);
        auto calls = 0;
        grid.changed = [&calls] { ++calls; };

        pressGrid(grid, 50.0f, c.mods);
        EXPECT_EQ(grid.pattern.steps[2], c.after);
        // The paint level is set even if the step stays as it was: a right press on a rest leaves
        // 0 here, not the initial 2, so a drag from there erases.
        EXPECT_EQ(grid.paintLevel, c.after);
        EXPECT_EQ(calls, c.calls ? 1 : 0);
    }

    // A drag from a cleared step clears every step it crosses and calls once
    // per changed step.
    RhythmGridEditor grid;
    // The press clears step 0, so the paint level is 0, and the five drag points fall in steps 1
    // to 5. Steps 2 and 5 are already rests, so six cells are crossed but only four calls are
    // made; 6 and 7 are never reached.
    setGrid(grid, 3, 1, {2, 2, 0, 3, 1, 0, 2, 2});
    grid.setSize(175, 30);
    auto calls = 0;
    grid.changed = [&calls] { ++calls; };
    pressGrid(grid, 5.0f, gridLeft);
    for (const auto x : {25.0f, 50.0f, 70.0f, 95.0f, 115.0f})
        grid.mouseDrag(pointerEvent(grid, {x, 10.0f}, {5.0f, 10.0f}, juce::ModifierKeys(gridLeft), 1, true));
    EXPECT_EQ(grid.pattern.steps, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 2, 2}));
    EXPECT_EQ(calls, 4);
}

TEST_F(RhythmGridEditorTest, PaintsEachLevelInItsColour)
{
    RhythmGridEditor grid;
    setGrid(grid, 3, 1, {3, 2, 1, 0, 0, 0, 0, 0});
    // The current step is a rest away from the coloured cells, so its marker cannot be confused
    // with a level.
    grid.currentStep = 4;
    grid.setSize(175, 30);
    const auto image = render(grid, theme::mantle);
    saveRendering(image, "tool-widgets", "rhythm-grid-levels");

    // Cells of 20 px: squares of 16 px from y 7.
    const auto centreOf = [&grid](int i) { return juce::Point<int>((int)grid.cellX(i) + 10, 15); };
    // Row 15 is the middle of a square that starts at y 7. The fill there is flat, so the colours
    // can be compared exactly.
    EXPECT_EQ(image.getPixelAt(centreOf(0).x, 15), theme::mauve);
    EXPECT_EQ(image.getPixelAt(centreOf(1).x, 15), DunvaneTheme::distinctAccent());
    EXPECT_EQ(image.getPixelAt(centreOf(2).x, 15), theme::teal);
    EXPECT_EQ(image.getPixelAt(centreOf(3).x, 15), theme::base);
    EXPECT_TRUE(coloursNear(image.getPixelAt((int)grid.cellX(3) + 10, 7), theme::surface0, 2)) << "a rest's outline";
    // The strip covers y 3 to 6, just above the squares, where only the marker of the current step
    // may draw. Cell 5 is the counter-check.
    EXPECT_GT(countPixelsNear(image, {(int)grid.cellX(4), 3, 20, 4}, theme::rosewater, 40), 0) << "current step";
    EXPECT_EQ(countPixelsNear(image, {(int)grid.cellX(5), 3, 20, 4}, theme::rosewater, 40), 0);
}

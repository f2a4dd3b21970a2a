/*
 * Checks how a strip of tiles with a plus at its end finds items, handles clicks and drags, and
 * paints its states. The fixture records the strip's callbacks, and its helpers build mouse events
 * by hand and pass them to the strip in the order press, drag, release. showSections() refills the
 * strip, and the painting tests render it and compare single pixels with colours mixed from the
 * current palette. That palette is shared state which the painting tests change, so the fixture
 * puts the first one back after each test.
 */
#include "ui/timeline/SequenceStrip.h"

#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace Dunvane::test;

namespace
{
namespace theme = tavrel::theme;

juce::Colour stripAccent(theme::Role role)
{
    // The accent depends on the palette in effect, so this has to be called after the palette is
    // applied and the result not kept across a change.
    return theme::state().colours[(size_t)theme::familyAccentRole(theme::index(role))];
}

// A 32 px strip of Sections named "Verse", "Chorus", ..., with every
// callback recorded.
class SequenceStripTest : public GuiTest
{
protected:
    SequenceStrip strip{"Section"};
    std::vector<int> selected, renamed, menus;
    std::vector<std::pair<int, int>> moves;
    int adds = 0;

    // The callbacks are set before the first tiles arrive, so nothing the strip reports from then
    // on goes unrecorded.
    void SetUp() override
    {
        strip.onSelect = [this](int i) { selected.push_back(i); };
        strip.onRename = [this](int i) { renamed.push_back(i); };
        strip.onMenu = [this](int i) { menus.push_back(i); };
        strip.onReorder = [this](int from, int to) { moves.emplace_back(from, to); };
        strip.onAdd = [this] { ++adds; };
        showSections(3);
    }

    void TearDown() override
    {
        theme::applySelection({0, 0}, false);
    }

    void showSections(int count)
    {
        std::vector<SequenceStrip::Tile> tiles;
        const juce::StringArray names{"Verse", "Chorus", "Bridge", "Outro"};
        // Names repeat after the fourth, so tile 4 is "Verse" again. The second tile alone carries
        // a key.
        for (int i = 0; i < count; ++i)
            tiles.push_back({names[i % names.size()], "4 bars / Section", 1, "4", i == 1 ? "D Dor" : ""});
        strip.setTiles(std::move(tiles));
        strip.canAdd = count < 64;
        // Each tile takes a column of 128 px, 124 for the tile and 4 for the gap, and the plus
        // adds 36. Three Sections make 420 px, with the plus at x 384.
        strip.setSize(128 * count + 36, 32);
    }

    void press(float x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        strip.mouseDown(pointerEvent(strip, {x, 16.0f}, {x, 16.0f}, mods, clicks));
    }

    void dragTo(float x, float pressX)
    {
        // The event carries both the current point and the press point, so pressX has to repeat
        // the x given to press().
        strip.mouseDrag(
            pointerEvent(strip, {x, 16.0f}, {pressX, 16.0f}, juce::ModifierKeys::leftButtonModifier, 1, true));
    }

    void release(float x, float pressX, int clicks = 1)
    {
        // The release has no button flags, so the strip must remember from the press whether it
        // was a right-click.
        strip.mouseUp(pointerEvent(strip, {x, 16.0f}, {pressX, 16.0f}, {}, clicks, x != pressX));
    }

    // Runs the check in the first two palettes (the dark and the light row of
    // the first family), named for the rendering files.
    static void inFirstPalettes(const std::function<void(const juce::String&)>& check)
    {
        for (int mode = 0; mode < 2; ++mode)
        {
            // The light palette stays applied when the loop ends, so checks that follow a call to
            // this helper run in it. Expected colours have to be worked out inside the check,
            // after this line, to belong to the right palette.
            theme::applySelection({0, mode}, false);
            SCOPED_TRACE(theme::variants()[(size_t)theme::state().variantIndex].id);
            check(theme::variants()[(size_t)theme::state().variantIndex].id);
        }
    }

    // The strip painted over the Section row's surface.
    juce::Image paintedRow()
    {
        return render(strip, theme::surface0);
    }
};

TEST_F(SequenceStripTest, TilesGapsAndThePlusAreFoundByTheirColumnsAndInnerRows)
{
    // Results from 0 up are tiles, -2 is the plus and -1 is nothing. The top and bottom rows of
    // the 32 px, y 0 and 31, belong to neither tiles nor plus, and x 124 to 127 is the gap after
    // the first tile.
    struct Case
    {
        int x, y, expected;
    };
    for (const auto& c : std::vector<Case>{{0, 1, 0},
                                           {123, 30, 0},
                                           {124, 16, -1},
                                           {127, 16, -1},
                                           {128, 16, 1},
                                           {256 + 123, 16, 2},
                                           {60, 0, -1},
                                           {60, 31, -1},
                                           {384, 16, -2},
                                           {384 + 35, 16, -2},
                                           {384 + 36, 16, -1},
                                           {384, 0, -1}})
        EXPECT_EQ(strip.itemIndexAt({c.x, c.y}), c.expected) << c.x << ", " << c.y;

    showSections(0);
    EXPECT_EQ(strip.itemIndexAt({0, 16}), -2) << "an empty song shows only the plus at x 0";
}

TEST_F(SequenceStripTest, ATileActivatesOnReleaseAndMovingMoreThanFourPixelsMakesItADrag)
{
    press(300.0f);
    EXPECT_TRUE(selected.empty()) << "not at press";
    // Four pixels is the largest movement that still counts as a click.
    dragTo(304.0f, 300.0f);
    EXPECT_FALSE(strip.dragging);
    release(304.0f, 300.0f);
    EXPECT_EQ(selected, std::vector<int>{2});
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(strip.dragSource, -1);

    // Five pixels start a drag, and coming back does not turn it into a click.
    selected.clear();
    press(300.0f);
    dragTo(305.0f, 300.0f);
    EXPECT_TRUE(strip.dragging);
    dragTo(300.0f, 300.0f);
    release(300.0f, 300.0f);
    EXPECT_TRUE(selected.empty());
    // A drag that ends where it began is still reported, with the source index as its slot, so
    // whoever handles onReorder gets moves that change nothing.
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_FALSE(strip.dragging);
    EXPECT_EQ(strip.dropBeforeIndex, -1);
}

TEST_F(SequenceStripTest, ADragReportsTheSlotRightOfTheLastTileCentreItPassed)
{
    // The tile centres lie at x 62, 190 and 318, and the slot is the number of centres left of the
    // pointer: 191 has passed two, 189 one. The dragged tile is counted too, so slots refer to the
    // order before the move. Points beyond either end give slot 0 or 3.
    struct Case
    {
        float x;
        int slot;
    };
    for (const auto& c : std::vector<Case>{{191.0f, 2}, {189.0f, 1}, {500.0f, 3}, {2000.0f, 3}, {-40.0f, 0}})
    {
        moves.clear();
        // The press is 42 px left of the tile's centre, which shows that the pointer decides the
        // slot and not the middle of the dragged tile: at 189 the slot is 1, although 189 + 42
        // would be past the second centre.
        press(20.0f);
        dragTo(c.x, 20.0f);
        EXPECT_EQ(strip.dropBeforeIndex, c.slot) << c.x;
        release(c.x, 20.0f);
        EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, c.slot}})) << c.x;
    }
    EXPECT_TRUE(selected.empty());
}

TEST_F(SequenceStripTest, RightClickOpensTheMenuDoubleClickRenamesAndThePlusAdds)
{
    press(150.0f, juce::ModifierKeys::rightButtonModifier);
    release(150.0f, 150.0f);
    EXPECT_EQ(menus, std::vector<int>{1});
    EXPECT_TRUE(selected.empty()) << "a right-click does not activate";

    strip.mouseDoubleClick(
        pointerEvent(strip, {150.0f, 16.0f}, {150.0f, 16.0f}, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ(renamed, std::vector<int>{1});
    strip.mouseDoubleClick(
        pointerEvent(strip, {126.0f, 16.0f}, {126.0f, 16.0f}, juce::ModifierKeys::leftButtonModifier, 2));
    // The list still holds the one entry from the double-click before, so the gap added nothing.
    EXPECT_EQ(renamed, std::vector<int>{1}) << "the gap names no Section";

    press(400.0f);
    release(400.0f, 400.0f);
    EXPECT_EQ(adds, 1);
    EXPECT_TRUE(selected.empty());
}

TEST_F(SequenceStripTest, TooltipsNameTheTileThePlusOrTheDropTarget)
{
    EXPECT_EQ(strip.tooltipAt({60, 16}),
              "Verse - 4 bars / Section - Click to activate; drag to reorder; right-click for actions");
    EXPECT_EQ(strip.tooltipAt({400, 16}), "Add Section");
    EXPECT_EQ(strip.tooltipAt({126, 16}), "");

    // An empty detail has to take its separator with it, or the text would show two dashes in a
    // row.
    strip.tiles[0].detail = {};
    EXPECT_EQ(strip.tooltipAt({60, 16}), "Verse - Click to activate; drag to reorder; right-click for actions");

    strip.dropTargetIndex = 1;
    strip.dropHint = "Drop MIDI to import a progression or notes into Chorus";
    // The points are a tile, the plus and an empty spot. While a drop target is set, its hint
    // replaces the usual text at all three.
    for (const auto point : {juce::Point<int>(60, 16), juce::Point<int>(400, 16), juce::Point<int>(126, 0)})
        EXPECT_EQ(strip.tooltipAt(point), strip.dropHint);
}

TEST_F(SequenceStripTest, SixtyFourSectionsDimThePlusWhichThenDoesNothing)
{
    showSections(64);
    // The plus follows the last column, at 128 * 64 = 8192.
    const auto plusX = 128 * 64;
    EXPECT_EQ(strip.getWidth(), plusX + 36);
    press((float)plusX + 18.0f);
    EXPECT_EQ(adds, 0);
    EXPECT_EQ(strip.tooltipAt({plusX + 18, 16}), "Section limit reached");

    inFirstPalettes(
        [this, plusX](const juce::String& palette)
        {
            const auto image = paintedRow();
            saveRendering(image, "strip", palette + "-sixty-four-sections");
            // The plus's fill is surface1 at alpha 0.45 over the row.
            const auto dimmed = theme::surface0.overlaidWith(theme::surface1.withAlpha(0.45f));
            EXPECT_TRUE(coloursNear(image.getPixelAt(plusX + 4, 5), dimmed, 2))
                << image.getPixelAt(plusX + 4, 5).toDisplayString(true);
        });

    // With 63 Sections there is room for one more, so the plus is painted with the full surface1
    // fill.
    showSections(63);
    const auto enabled = paintedRow();
    EXPECT_TRUE(coloursNear(enabled.getPixelAt(128 * 63 + 4, 5), theme::surface1, 2));
}

TEST_F(SequenceStripTest, ARepeatedTileShowsItsCountUnderItsBarsAndKeepsItsOtherParts)
{
    strip.activeIndex = 0;
    inFirstPalettes(
        [this](const juce::String& palette)
        {
            // The counts have to be reset because the check runs once per palette, and the first
            // run leaves 2 and 8 behind.
            for (auto& tile : strip.tiles)
                tile.repeatCount = 1;
            const auto once = paintedRow();
            strip.tiles[0].repeatCount = 2;
            strip.tiles[1].repeatCount = 8;
            const auto repeated = paintedRow();
            saveRendering(repeated, "strip", palette + "-repeated-sections");

            for (int index = 0; index < 3; ++index)
            {
                SCOPED_TRACE(index);
                const auto x0 = 128 * index;
                // The name, the key and the separator stay where they were.
                int moved = 0;
                for (int y = 0; y < 32; ++y)
                    for (int x = x0; x <= x0 + 98; ++x)
                        moved += once.getPixelAt(x, y) != repeated.getPixelAt(x, y) ? 1 : 0;
                EXPECT_EQ(moved, 0);

                // The count takes the lower part of the bars box, under
                // the bars; one pass alone leaves it empty there.
                const auto background = index == 0 ? theme::surface0.overlaidWith(theme::mauve.withAlpha(0.12f))
                                                   : theme::surface1;
                const juce::Rectangle<int> countBox(x0 + 99, 20, 24, 4);
                const auto box = countBox.getWidth() * countBox.getHeight();
                // The box is 24 by 4, or 96 pixels, and all of them must be background while the
                // tile plays once. The wide tolerance of 24 keeps faint edge pixels from counting
                // as ink.
                EXPECT_EQ(countPixelsNear(once, countBox, background, 24), box);
                const auto ink = box - countPixelsNear(repeated, countBox, background, 24);
                // The first two tiles were given counts of 2 and 8. The third still has 1 and must
                // show nothing there.
                if (index < 2)
                    EXPECT_GT(ink, 12);
                else
                    EXPECT_EQ(ink, 0);
            }
        });
}

TEST_F(SequenceStripTest, TheActiveTileIsTintedAndThePlayingTileShowsItsProgressInGreen)
{
    strip.activeIndex = 0;
    strip.hoverIndex = 1;
    // The playing tile starts at x 256 and is 124 px wide, so half of it puts the position line at
    // 256 + 62 = 318. The samples at 315 and 330 lie on either side of that line.
    strip.setPlayingTile(2, 0.5f);
    inFirstPalettes(
        [this](const juce::String& palette)
        {
            const auto image = paintedRow();
            saveRendering(image, "strip", palette + "-active-hovered-playing");

            const auto activeFill = theme::surface0.overlaidWith(theme::mauve.withAlpha(0.12f));
            const auto hovered = theme::surface1.overlaidWith(theme::mauve.withAlpha(0.08f));
            const auto progress = theme::surface1.overlaidWith(theme::green.withAlpha(0.14f));
            const auto line = theme::surface1.overlaidWith(theme::green.withAlpha(0.8f));
            struct Sample
            {
                int x;
                juce::Colour expected;
                const char* what;
            };
            for (const auto& s : std::vector<Sample>{{60, activeFill, "active tile"},
                                                     {180, hovered, "hovered tile"},
                                                     {258, progress, "progress start"},
                                                     {315, progress, "progress end"},
                                                     {318, line, "position line"},
                                                     {330, theme::surface1, "rest of the playing tile"},
                                                     {126, theme::surface0, "gap"}})
                EXPECT_TRUE(coloursNear(image.getPixelAt(s.x, 5), s.expected, 2))
                    << s.what << ": " << image.getPixelAt(s.x, 5).toDisplayString(true);
        });

    // The host stops: the next tick takes the marking away.
    strip.setPlayingTile(-1, 0.0f);
    const auto stopped = paintedRow();
    // One point was under the progress fill and the other on the line, so both marks must be gone.
    for (const auto x : {280, 318})
        EXPECT_TRUE(coloursNear(stopped.getPixelAt(x, 5), theme::surface1, 2)) << x;
}

TEST_F(SequenceStripTest, ADraggedTileStaysAsAGhostAndTheInsertionBarMarksItsSlot)
{
    strip.activeIndex = 0;
    press(300.0f);
    // The pointer at 189 has passed the centre at 62 but not the one at 190, so the bar belongs in
    // the gap before tile 1.
    dragTo(189.0f, 300.0f);
    ASSERT_EQ(strip.dropBeforeIndex, 1);
    inFirstPalettes(
        [this](const juce::String& palette)
        {
            const auto image = paintedRow();
            saveRendering(image, "strip", palette + "-drag-with-insertion-bar");

            // The dragged tile's own place at x 300 keeps a faint fill of 28 percent over the row.
            const auto ghost = theme::surface0.overlaidWith(theme::surface1.withAlpha(0.28f));
            EXPECT_TRUE(coloursNear(image.getPixelAt(300, 5), ghost, 2))
                << image.getPixelAt(300, 5).toDisplayString(true);

            const auto teal = stripAccent(theme::Role::teal);
            // The glow is painted over the bar, so the expected colour mixes teal twice, first at
            // 0.95 and then at 0.2.
            const auto bar = theme::surface0.overlaidWith(teal.withAlpha(0.95f)).overlaidWith(teal.withAlpha(0.2f));
            // The bar spans x 124.5 to 127.5; the floating copy's outline begins at 126.5.
            EXPECT_TRUE(coloursNear(image.getPixelAt(125, 5), bar, 2))
                << image.getPixelAt(125, 5).toDisplayString(true);
            EXPECT_FALSE(coloursNear(image.getPixelAt(121, 5), theme::surface0, 2)) << "the glow";
            // The floating copy follows the pointer, centred on it, over tile 1.
            EXPECT_TRUE(coloursNear(image.getPixelAt(189, 5),
                                    theme::surface1.overlaidWith(theme::surface1.withAlpha(0.92f)), 2))
                << image.getPixelAt(189, 5).toDisplayString(true);
        });

    release(189.0f, 300.0f);
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{2, 1}}));
}

TEST_F(SequenceStripTest, NewTilesEndAGestureAndKeepALiveHover)
{
    strip.hoverIndex = 1;
    press(20.0f);
    dragTo(200.0f, 20.0f);
    ASSERT_TRUE(strip.dragging);
    // New tiles can make the indices of a running drag wrong, so the strip drops the gesture. The
    // hover stays because index 1 still exists among two tiles.
    showSections(2);
    EXPECT_FALSE(strip.dragging);
    EXPECT_EQ(strip.dragSource, -1);
    EXPECT_EQ(strip.dropBeforeIndex, -1);
    EXPECT_EQ(strip.hoverIndex, 1);
    // The button comes up after the gesture has been cancelled, and this late release must count
    // neither as a move nor as a click.
    release(200.0f, 20.0f);
    EXPECT_TRUE(moves.empty());
    EXPECT_TRUE(selected.empty());
}
} // namespace

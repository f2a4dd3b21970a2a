/*
 * Checks how a window is scaled from its stored settings, the display, the size menu and the
 * user's resizing, and how the row of display controls is laid out and painted. A scaling test
 * seeds the settings where it needs to, builds an EditorScaling over the fixture's plain component
 * and, as a rule, calls start() with a made-up display area. Later changes come in through
 * selectMenuResult() or windowResized(), wait as a pending save and reach the settings on
 * flushSettings() or a timer tick. The row tests put the controls under one parent and look at
 * bounds, menu items and pixels.
 */
#include "ThemeTestSupport.h"

#include "kit/PlatformFiles.h"
#include "kit/ui/DisplayMenu.h"
#include "kit/ui/EditorScaling.h"
#include "kit/ui/PopupMenuPlacement.h"
#include "kit/ui/ThemeMenu.h"

#include <cstdlib>

// UI scaling and the display row. The scaling store has no base folder of
// its own: each test points HOME at a temporary folder.

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using theme::Role;

namespace
{
// store() and the controls under test get this same name. If they differed, the checks would read
// settings that the controls do not write.
const juce::String folder = "TAVREL/Dunvane";

class EditorScalingTest : public ThemeTest
{
protected:
    EditorScalingTest()
    {
        // Narrower than any width the tests expect (1360 * 0.75 = 1020 px is the least), so a
        // width check passes only if the scaling has resized the component.
        editor.setSize(100, 100);
    }

    tavrel::SettingsStore store() const
    {
        return tavrel::SettingsStore(folder);
    }

    // The logical size is read from the settings during construction, so a test seeds the store
    // before calling this. The window gets its size at start(), which supplies the display area.
    std::unique_ptr<tavrel::EditorScaling> makeScaling()
    {
        return std::make_unique<tavrel::EditorScaling>(editor, constrainer, folder, tavrel::EditorScalingConfig{});
    }

    // Takes the place of the real display, so results do not depend on the screen the tests run
    // on.
    static tavrel::EditorScaling::DisplayArea display(int width, int height)
    {
        return [width, height]() -> std::optional<juce::Rectangle<int>> { return juce::Rectangle<int>(width, height); };
    }

    ScopedTemporaryHome home;
    juce::Component editor;
    juce::ComponentBoundsConstrainer constrainer;
};
} // namespace

TEST_F(EditorScalingTest, StoredScalesOutsideTheLimitsFallBackOrClamp)
{
    struct Case
    {
        juce::var stored;
        double scale;
    };

    // 5.0 is dropped for 1.0, while 0.5 is raised to the smallest size, 0.75. The text "2" gives
    // 1.0 because a string is not read as a number.
    const Case cases[] = {{5.0, 1.0}, {0.5, 0.75}, {"2", 1.0}, {1.25, 1.25}};

    for (const auto& c : cases)
    {
        ASSERT_TRUE(store().setValue("ui", "scale", c.stored));
        auto scaling = makeScaling();
        scaling->start(display(2560, 1600));

        EXPECT_DOUBLE_EQ(scaling->getScale(), c.scale) << c.stored.toString();
        EXPECT_EQ(editor.getWidth(), juce::roundToInt(1360 * c.scale));
    }
}

TEST_F(EditorScalingTest, WithoutAStoredScaleTheLargestFittingPresetIsUsedAndNotStored)
{
    auto scaling = makeScaling();
    scaling->start(display(1366, 768));

    EXPECT_DOUBLE_EQ(scaling->getScale(), 0.75);
    EXPECT_EQ(scaling->getButtonText(), "UI 75%");
    // Even a forced save leaves the key unset, so a window opened later on another display chooses
    // again.
    scaling->flushSettings();
    EXPECT_TRUE(store().getValue("ui", "scale").isVoid());

    auto roomy = makeScaling();
    // The automatic choice stops at 100 %: at 115 % the window would be 1564 px wide, well inside
    // 2560, yet 1.0 is expected.
    roomy->start(display(2560, 1440));
    EXPECT_DOUBLE_EQ(roomy->getScale(), 1.0);
}

// The scale in use and the stored choice are kept apart. Writing the reduced value back would
// leave the window small on large displays after one session on a small one.
TEST_F(EditorScalingTest, AStoredScaleThatDoesNotFitTheDisplayIsReducedForTheWindowAndStaysStored)
{
    struct Case
    {
        double stored;
        int displayWidth, displayHeight;
        double applied;
    };
    // Width alone settles the third case: 2.0 needs 1360 * 2 = 2720 px of 2560, while 1.75 needs
    // 2380. In the fourth even 0.75 needs 1020 px of 800, so the window ends up wider than the
    // display.
    const Case cases[] = {
        // 150 % and 115 % are too tall for 1000 px less the margin; 100 % fits.
        {1.5, 1600, 1000, 1.0},
        {1.25, 1366, 768, 0.75},
        {2.0, 2560, 1600, 1.75},
        {1.15, 800, 600, 0.75}, // nothing fits: the smallest size
        {1.25, 2560, 1600, 1.25},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(store().setValue("ui", "scale", c.stored));
        auto scaling = makeScaling();
        scaling->start(display(c.displayWidth, c.displayHeight));

        EXPECT_DOUBLE_EQ(scaling->getScale(), c.applied);
        EXPECT_EQ(editor.getWidth(), juce::roundToInt(1360 * c.applied));
        scaling->flushSettings();
        EXPECT_DOUBLE_EQ((double)store().getValue("ui", "scale"), c.stored) << "the choice stays for a larger display";
    }
}

TEST_F(EditorScalingTest, TheMenuOffersOnlySizesAtWhichTheWindowFitsTheDisplay)
{
    struct Case
    {
        int displayWidth, displayHeight;
        std::vector<juce::String> offered;
    };
    const std::vector<Case> cases{
        {1600, 1000, {"75%", "90%", "100%"}},
        {2560, 1600, {"75%", "90%", "100%", "115%", "125%", "150%", "175%"}},
        {800, 600, {"75%"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.displayWidth);
        // The smallest size is used whatever the display, so every case starts from the same scale
        // and a refused selection must leave exactly 0.75.
        ASSERT_TRUE(store().setValue("ui", "scale", 0.75));
        auto scaling = makeScaling();
        scaling->start(display(c.displayWidth, c.displayHeight));

        std::vector<juce::String> offered;
        // The iterator points into the menu, so the menu is kept in a local for the whole loop.
        // Items that are listed but disabled do not count as offered.
        const auto menu = scaling->buildMenu();
        for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
            if (items.getItem().isEnabled)
                offered.push_back(items.getItem().text);
        EXPECT_EQ(offered, c.offered);

        // A size that is not offered is not applied either.
        scaling->selectMenuResult(1200);
        // The result 1200 means 200 % (1000 plus the percentage). That needs 2720 px, more than
        // the widest display above, so it is refused in each case.
        EXPECT_DOUBLE_EQ(scaling->getScale(), 0.75);
    }
}

TEST_F(EditorScalingTest, ALayoutPassAtTheWindowsOwnSizeChangesAndStoresNothing)
{
    auto scaling = makeScaling();
    scaling->start(display(1366, 768));
    ASSERT_DOUBLE_EQ(scaling->getScale(), 0.75);
    ASSERT_FALSE(scaling->isSavePending());

    // Reports the size start() has just given the window. Were it taken for a resize by the user,
    // the automatic 75 % would be stored and then used on larger displays too.
    scaling->windowResized(editor.getWidth(), editor.getHeight());
    EXPECT_FALSE(scaling->isSavePending());
    scaling->flushSettings();
    EXPECT_TRUE(store().getValue("ui", "scale").isVoid());

    // A new size is the user's, and is kept.
    scaling->windowResized(editor.getWidth() + 30, editor.getHeight());
    EXPECT_TRUE(scaling->isSavePending());
}

TEST_F(EditorScalingTest, ResizingTheWindowReflowsTheLogicalSizeAndStoresItLater)
{
    ASSERT_TRUE(store().setValue("ui", "scale", 1.25));
    auto scaling = makeScaling();
    scaling->start(display(2560, 1600));
    EXPECT_EQ(scaling->getButtonText(), "UI 125%");
    scaling->flushSettings();
    EXPECT_TRUE(store().getValue("ui", "logicalWidth").isVoid()) << "opening the window writes nothing";

    scaling->windowResized(1500, 900);
    // A resize keeps the scale and changes the logical size: 1500 / 1.25 = 1200 and 900 / 1.25 =
    // 720.
    EXPECT_EQ(scaling->getLogicalSize(), juce::Point<int>(1200, 720));
    EXPECT_DOUBLE_EQ(scaling->getScale(), 1.25);
    EXPECT_EQ(editor.getWidth(), 1500);

    // Written no sooner than 250 ms after the change.
    scaling->timerCallback();
    // The callback is called by hand, so no message loop has to run. This first call comes too
    // early and must leave the change pending.
    EXPECT_TRUE(store().getValue("ui", "logicalWidth").isVoid());
    juce::Thread::sleep(260);
    scaling->timerCallback();
    EXPECT_EQ((int)store().getValue("ui", "logicalWidth"), 1200);
    EXPECT_EQ((int)store().getValue("ui", "logicalHeight"), 720);
    EXPECT_DOUBLE_EQ((double)store().getValue("ui", "scale"), 1.25);
}

TEST_F(EditorScalingTest, StoredLogicalSizesOutsideTheLimitsFallBack)
{
    // Width and height are judged separately: 5000 gives way to 1360, while the valid 900 is kept.
    ASSERT_TRUE(store().setValue("ui", "logicalWidth", 5000));
    ASSERT_TRUE(store().setValue("ui", "logicalHeight", 900));
    auto scaling = makeScaling();
    EXPECT_EQ(scaling->getLogicalSize(), juce::Point<int>(1360, 900));
}

TEST_F(EditorScalingTest, AFailedWriteIsRetriedAtTheNextTick)
{
    ASSERT_TRUE(store().setValue("ui", "scale", 1.0));
    auto scaling = makeScaling();
    scaling->start(display(2560, 1600));
    // Leaves nothing waiting from the start, so the pending save seen below comes from the menu
    // selection.
    scaling->flushSettings();

    // A plain file where the settings folder should be blocks every write.
    const auto settingsFolder = store().settingsFile().getParentDirectory();
    ASSERT_TRUE(tavrel::removeEntry(settingsFolder).wasOk());
    ASSERT_TRUE(settingsFolder.replaceWithText("in the way"));

    scaling->selectMenuResult(1150);
    scaling->flushSettings();
    // The mark must survive a failed write. Clearing it would lose the choice of 150 % (1150 -
    // 1000) without notice.
    EXPECT_TRUE(scaling->isSavePending());

    ASSERT_TRUE(settingsFolder.deleteFile());
    juce::Thread::sleep(260);
    // The settings folder was removed above, so this write also has to create it again.
    scaling->timerCallback();
    EXPECT_FALSE(scaling->isSavePending());
    EXPECT_DOUBLE_EQ((double)store().getValue("ui", "scale"), 1.5);
}

TEST_F(EditorScalingTest, TheMenuTicksTheSizeWithinHalfALogicalPixel)
{
    // Over 1360 logical pixels 1.0003 differs from 100 % by 1360 * 0.0003 = 0.408 px, under the
    // half pixel allowed. An exact comparison would tick nothing.
    ASSERT_TRUE(store().setValue("ui", "scale", 1.0003));
    auto scaling = makeScaling();
    scaling->start(display(3840, 2160)); // where even 200 % fits

    std::vector<juce::String> ticked, texts;

    const auto menu = scaling->buildMenu();

    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
    {
        texts.push_back(items.getItem().text);

        if (items.getItem().isTicked)
            ticked.push_back(items.getItem().text);
    }

    EXPECT_EQ(texts, (std::vector<juce::String>{"75%", "90%", "100%", "115%", "125%", "150%", "175%", "200%"}));
    EXPECT_EQ(ticked, (std::vector<juce::String>{"100%"}));

    scaling->selectMenuResult(1200);
    EXPECT_DOUBLE_EQ(scaling->getScale(), 2.0);
    // 1300 would mean 300 %, which is not a preset, so the scale chosen just before stays.
    scaling->selectMenuResult(1300);
    EXPECT_DOUBLE_EQ(scaling->getScale(), 2.0);
}

TEST_F(EditorScalingTest, TheDisplayRowTakesTheRightEndBeforeTheEdgeMargin)
{
    juce::Component parent;
    parent.setSize(1360, 820);
    tavrel::ThemeMenu menu(folder, {});
    auto scaling = std::make_unique<tavrel::EditorScaling>(parent, constrainer, folder, tavrel::EditorScalingConfig{});
    // Works on the two other controls, so it is declared after them and destroyed before them.
    tavrel::DisplayMenu display(*scaling, menu);
    parent.addAndMakeVisible(menu);
    parent.addAndMakeVisible(*scaling);
    parent.addAndMakeVisible(display);

    juce::Rectangle<int> strip(22, 784, 1316, 24);
    // The strip is changed by the call: it comes back shorter, leaving the caller the space that
    // is still free.
    display.placeInRow(strip, false);

    // The strip ended at 22 + 1316 = 1338, so the button stops 2 px short of that and 24 px from
    // the parent's edge. Going left, an 8 px gap, the Theme button and another 8 px gap follow.
    EXPECT_EQ(display.getRight(), 1336);
    EXPECT_EQ(display.getThemeButton().getRight(), display.getX() - 8);
    // The test did not add the Theme button itself. It is a sibling of the display button, which
    // is why the bounds of the two can be compared directly.
    EXPECT_EQ(display.getThemeButton().getParentComponent(), &parent);
    EXPECT_EQ(strip.getRight(), display.getThemeButton().getX() - 8);
    // Both were made visible above, but the row takes their place and hides them.
    EXPECT_FALSE(scaling->isVisible());
    EXPECT_FALSE(menu.isVisible());

    // The theme dots sit inside the Theme button: its mauve dot, 9 px from the left.
    const auto image = render(display.getThemeButton());
    saveRendering(image, "theme-picker", "theme-button");
    const int dotX = 4 + 9 + 3, dotY = image.getHeight() / 2;
    EXPECT_TRUE(coloursNear(image.getPixelAt(dotX, dotY), roleColour(Role::mauve), 2));

    std::vector<juce::String> texts;
    bool header = false;

    const auto displayMenu = display.buildMenu();

    for (juce::PopupMenu::MenuItemIterator items(displayMenu); items.next();)
    {
        if (items.getItem().isSectionHeader)
            header = items.getItem().text == "UI size";
        else
            texts.push_back(items.getItem().text);
    }

    EXPECT_TRUE(header);
    // Eight sizes. The iterator also returns separators, so this count shows that there are none.
    EXPECT_EQ(texts.size(), 8u);
    parent.removeAllChildren();
}

namespace
{
// A popup menu as its look-and-feel paints it, item by item, 24 px high.
juce::Image paintMenu(juce::LookAndFeel& lookAndFeel, const juce::PopupMenu& menu, int width)
{
    std::vector<juce::PopupMenu::Item> items;

    for (juce::PopupMenu::MenuItemIterator iterator(menu); iterator.next();)
        items.push_back(iterator.getItem());

    // 4 px stay free above the first item and below the last: the nine items of the display menu
    // give 9 * 24 + 8 = 224 px.
    juce::Image image(juce::Image::ARGB, width, (int)items.size() * 24 + 8, true);
    juce::Graphics g(image);
    const juce::PopupMenu::Options options;
    lookAndFeel.drawPopupMenuBackgroundWithOptions(g, width, image.getHeight(), options);

    for (size_t i = 0; i < items.size(); ++i)
    {
        const juce::Rectangle<int> area(0, 4 + (int)i * 24, width, 24);

        // The item at index 2 is painted highlighted, unless it is a header, which has no such
        // state here.
        if (items[i].isSectionHeader)
            lookAndFeel.drawPopupMenuSectionHeaderWithOptions(g, area, items[i].text, options);
        else
            lookAndFeel.drawPopupMenuItemWithOptions(g, area, i == 2, items[i], options);
    }

    return image;
}
} // namespace

TEST_F(EditorScalingTest, RendersTheMenusAndTheBottomRowInEveryVariant)
{
    juce::Component parent;
    parent.setSize(1360, 820);
    juce::LookAndFeel_V4 lookAndFeel;
    parent.setLookAndFeel(&lookAndFeel);
    tavrel::ThemeMenu menu(folder, home.getFolder());
    auto scaling = std::make_unique<tavrel::EditorScaling>(parent, constrainer, folder, tavrel::EditorScalingConfig{});
    tavrel::DisplayMenu display(*scaling, menu);
    parent.addChildComponent(menu);
    parent.addAndMakeVisible(*scaling);
    parent.addAndMakeVisible(display);
    juce::Rectangle<int> strip(22, 784, 1316, 24);
    display.placeInRow(strip, false);
    const auto row = display.getBounds().getUnion(display.getThemeButton().getBounds()).expanded(8, 4);

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        // Variants come in pairs: the quotient picks the family and the remainder its darkness, so
        // variant 1 is {0, 1}. The ids read from variants() below rely on the same order.
        theme::applySelection({variant / 2, variant % 2}, false);
        theme::applyToLookAndFeel(lookAndFeel);
        // Set after the theme's own colours, so this nearly opaque value is the one in force.
        lookAndFeel.setColour(juce::PopupMenu::backgroundColourId,
                              roleColour(Role::mantle).withAlpha((juce::uint8)254));
        const juce::String id = theme::variants()[(size_t)variant].id;

        menu.menuLookAndFeel.prepareFor(menu);
        const auto themeMenu = paintMenu(menu.menuLookAndFeel, menu.buildMenu(false), 260);
        saveRendering(themeMenu, "theme-picker", "theme-menu-" + id);

        // The ticked family's swatches: its own base, in this variant's darkness.
        const int familyItem = 4 + (4 + variant / 2) * 24;
        // Four items come before the families. For variant 0 the row starts at 4 + 4 * 24 = 100
        // and the sample is taken at x 206, y 112. An item added above the families would shift
        // it.
        EXPECT_TRUE(coloursNear(themeMenu.getPixelAt(260 - 58 + 4, familyItem + 12), roleColour(Role::base), 2)) << id;

        display.menuLookAndFeel.prepareFor(display);
        saveRendering(paintMenu(display.menuLookAndFeel, display.buildMenu(), 200), "theme-picker",
                      "display-menu-" + id);

        for (const auto state : {juce::Button::buttonNormal, juce::Button::buttonOver})
        {
            // The state is set directly, so the hover look does not depend on where the pointer
            // is.
            display.setState(state);
            display.getThemeButton().setState(state);
            juce::Image image(juce::Image::ARGB, parent.getWidth(), parent.getHeight(), true);
            {
                // Ends with the inner block, so painting is finished before the image is read.
                juce::Graphics g(image);
                g.fillAll(roleColour(Role::base));
                parent.paintEntireComponent(g, false);
            }
            saveRendering(image.getClippedImage(row), "theme-picker",
                          "bottom-row-" + id + (state == juce::Button::buttonOver ? "-hovered" : ""));

            // Hovered buttons get a surface1 plate.
            const auto inside = display.getBounds().getTopLeft() + juce::Point<int>(2, display.getHeight() / 2);
            // Works both ways: the pixel must have the plate colour when hovered and must not have
            // it otherwise.
            EXPECT_EQ(coloursNear(image.getPixelAt(inside.x, inside.y), roleColour(Role::surface1), 1),
                      state == juce::Button::buttonOver)
                << id;
        }
    }

    parent.removeAllChildren();
    // The look-and-feel is declared after the parent and so destroyed first; the parent must let
    // go of it before that.
    parent.setLookAndFeel(nullptr);
}

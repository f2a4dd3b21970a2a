// The window's UI size against the real screen, in a real window under Xvfb
// (skipped without a display): the window fits the display's work area, the
// display menu offers only sizes that fit, and a size nobody chose is never
// stored.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/SettingsStore.h"
#include "kit/ui/DisplayMenu.h"
#include "kit/ui/WelcomeDialog.h"
#include "ui/editor/EditorTestSupport.h"

#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
class WindowSizeWindowTest : public EditorTest
{
protected:
    // An editor on the real display (no display seam), shown at the top-left
    // of the display's work area.
    std::unique_ptr<DunvaneAudioProcessorEditor> openOnTheScreen()
    {
        auto seams = editorSeams();
        seams.displayArea = {};
        auto editor = std::make_unique<DunvaneAudioProcessorEditor>(*processor, seams);
        editor->welcomeDialog->setVisible(false); // shown on the first open
        editor->setTopLeftPosition(workArea().getPosition());
        editor->addToDesktop(0);
        editor->setVisible(true);
        EXPECT_TRUE(pumpUntil([&] { return editor->getPeer() != nullptr && editor->isShowing(); }));
        return editor;
    }

    static juce::Rectangle<int> workArea()
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return display != nullptr ? display->userArea : juce::Rectangle<int>();
    }

    // The window at this UI size fits the work area with room for the host's
    // frame (32 px across, 72 px down).
    static bool fitsTheScreen(juce::Point<int> logicalSize, double scale)
    {
        return logicalSize.x * scale <= workArea().getWidth() - 32
               && logicalSize.y * scale <= workArea().getHeight() - 72;
    }

    static tavrel::SettingsStore settings()
    {
        return tavrel::SettingsStore("TAVREL/Dunvane");
    }
};

TEST_F(WindowSizeWindowTest, TheFirstOpenStoresNoSize)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(settings().getValue("ui", "scale").isVoid());
    auto editor = openOnTheScreen();
    ASSERT_TRUE(pumpUntil([&] { return editor->frameCount > 0; }));

    // Nothing waits to be written: the window's size is the one found for the screen.
    EXPECT_FALSE(editor->scaling->isSavePending());
    editor->scaling->flushSettings();
    editor->removeFromDesktop();
    editor.reset(); // closing writes what is pending

    for (const auto* key : {"scale", "logicalWidth", "logicalHeight"})
        EXPECT_TRUE(settings().getValue("ui", key).isVoid()) << key;
}

TEST_F(WindowSizeWindowTest, AStoredSizeTooLargeForTheScreenIsReducedAndOnlySizesThatFitAreOffered)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(settings().setValue("ui", "scale", 2.0));
    ASSERT_FALSE(fitsTheScreen({1360, 820}, 2.0)) << "the test needs a screen smaller than 2752 x 1712";
    auto editor = openOnTheScreen();
    auto& scaling = *editor->scaling;

    // The window, its resize corner and its Display button lie on the screen.
    const auto scale = scaling.getScale();
    EXPECT_LT(scale, 2.0);
    EXPECT_TRUE(fitsTheScreen(scaling.getLogicalSize(), scale)) << scale;
    EXPECT_TRUE(workArea().contains(editor->getScreenBounds())) << editor->getScreenBounds().toString();
    EXPECT_TRUE(workArea().contains(editor->resizeCorner->getScreenBounds()));
    EXPECT_TRUE(workArea().contains(editor->displayMenu->getScreenBounds()));

    // The display menu offers the sizes that fit, and the smallest in any case.
    std::vector<juce::String> offered, fitting;
    const auto menu = editor->displayMenu->buildMenu();
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
        if (items.getItem().itemID >= 1000 && items.getItem().itemID < 2000 && items.getItem().isEnabled)
            offered.push_back(items.getItem().text);
    for (const auto percentage : tavrel::EditorScaling::presets)
        if (percentage == 75 || fitsTheScreen(scaling.getLogicalSize(), percentage / 100.0))
            fitting.push_back(juce::String(percentage) + "%");
    EXPECT_EQ(offered, fitting);
    EXPECT_EQ(offered.back(), juce::String(juce::roundToInt(scale * 100)) + "%") << "the largest that fits is applied";

    // A size that does not fit is not applied when asked for.
    editor->displayMenu->chooseMenuResult(1200);
    EXPECT_DOUBLE_EQ(scaling.getScale(), scale);

    // The stored choice stays for a screen where it fits.
    editor->removeFromDesktop();
    editor.reset();
    EXPECT_DOUBLE_EQ((double)settings().getValue("ui", "scale"), 2.0);
}
} // namespace

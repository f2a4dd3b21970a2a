// The window's UI size against the real screen, in a real window under Xvfb
// (skipped without a display): the window fits the display's work area, the
// display menu offers only sizes that fit, and a size nobody chose is never
// stored.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/SettingsStore.h"
#include "kit/ui/DisplayMenu.h"
#include "kit/ui/ThemeSelection.h"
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
    ASSERT_TRUE(pumpUntil([&] { return editor->trace().frameCount > 0; }));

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
// A host's window around the editor: it takes the editor's size whenever
// the editor changes it, as the plug-in wrapper's window does.
class EmbeddingWindow : public juce::Component
{
public:
    void childBoundsChanged(juce::Component* child) override
    {
        if (child != nullptr)
            setSize(child->getWidth(), child->getHeight());
    }
};

// Records the repaints of a window that reach its peer at the window's own
// size: a repaint asked for while the peer still has the old size is
// squeezed into the old area. Installed on a window's top-level component,
// which its peer paints directly, it leaves the painting as it is.
class RepaintsAtFullSize : public juce::CachedComponentImage
{
public:
    explicit RepaintsAtFullSize(juce::Component& windowToWatch) : window(windowToWatch) {}

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        return invalidate(window.getLocalBounds());
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        if (auto* peer = window.getPeer(); peer != nullptr && peer->getBounds().getWidth() == window.getWidth()
                                           && peer->getBounds().getHeight() == window.getHeight())
            areas.add(area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& window;
    juce::RectangleList<int> areas;
};

// Display 75 % -> 90 % with the software renderer in a host's window, in a
// dark and a light theme: the window repaints its whole new area at once. A
// repaint squeezed into the old area leaves the new one to the X server's
// exposure events, which JUCE read only once more data arrived (such as the
// pointer moving over the window): the repaints that reach the window at its
// new size must cover all of it.
TEST_F(WindowSizeWindowTest, AGrownDisplaySizeRepaintsTheWholeHostWindowAtItsNewSize)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(fitsTheScreen({1360, 820}, 0.9)) << "the test needs a screen of at least 1256 x 810";
    for (int mode = 0; mode < 2; ++mode)
    {
        // The theme as the user chose it: the window follows the stored choice.
        ASSERT_TRUE(tavrel::theme::saveSelection(settings(), {0, mode}));
        ASSERT_TRUE(settings().setValue("ui", "scale", 0.75));
        auto seams = editorSeams();
        seams.displayArea = {};
        auto editor = std::make_unique<DunvaneAudioProcessorEditor>(*processor, seams);
        editor->welcomeDialog->setVisible(false);
        const juce::String id = tavrel::theme::variants()[(size_t)tavrel::theme::state().variantIndex].id;
        SCOPED_TRACE(id);
        ASSERT_DOUBLE_EQ(editor->scaling->getScale(), 0.75);
        EmbeddingWindow window;
        window.setOpaque(true);
        window.addAndMakeVisible(*editor);
        window.setBounds(juce::Rectangle<int>(editor->getWidth(), editor->getHeight()) + workArea().getPosition());
        window.addToDesktop(0);
        window.setVisible(true);
        ASSERT_TRUE(pumpUntil([&] { return window.getPeer() != nullptr && editor->isShowing(); }));
        parkPointerOffTheWindow(window);

        // Points of the window as the editor paints them, and as the screen shows them.
        const auto shows = [&editor](const std::vector<juce::Point<int>>& points)
        {
            const auto painted = editor->createComponentSnapshot(editor->getLocalBounds());
            const auto screen = grabScreen(editor->getScreenBounds());
            for (const auto at : points)
                if (screen.getPixelAt(at.x, at.y) != painted.getPixelAt(at.x, at.y))
                    return false;
            return true;
        };
        ASSERT_TRUE(pumpUntil([&] { return shows({{500, 300}, {1000, 600}}); }));

        auto* repaints = new RepaintsAtFullSize(window);
        window.setCachedComponentImage(repaints);
        editor->displayMenu->chooseMenuResult(1090);
        ASSERT_EQ(window.getWidth(), 1224);
        ASSERT_EQ(window.getHeight(), 738);
        EXPECT_TRUE(repaints->areas.containsRectangle(window.getLocalBounds()))
            << repaints->areas.getBounds().toString();

        // Right of, below, and right of and below the old 1020 x 615 px.
        const std::vector<juce::Point<int>> grown{{1150, 300}, {500, 700}, {1150, 700}};
        EXPECT_TRUE(pumpUntil([&] { return shows(grown); }));
        const auto screen = grabScreen(window.getScreenBounds());
        saveRendering(screen, "window", id + "-display-grown-to-90");
        for (const auto at : grown)
            EXPECT_NE(screen.getPixelAt(at.x, at.y), juce::Colours::black) << at.toString();
        window.setCachedComponentImage(nullptr);
        window.removeFromDesktop();
        window.removeChildComponent(editor.get());
    }
}

} // namespace

/*
 * Puts a real top-level window on the desktop and drives it the way a user would. The fixture
 * builds the window in a temporary home folder, waits until it shows, and after closing it lets
 * posted messages run out. One test sends key presses through the window's peer and reads the
 * shared theme state after each one. The other picks a size from the display menu and waits for
 * the peer's bounds to follow.
 */
#include "ThemeTestSupport.h"

#include "kit/ui/DisplayMenu.h"
#include "kit/ui/EditorScaling.h"
#include "kit/ui/PopupMenuPlacement.h"
#include "kit/ui/ThemeMenu.h"

#include <cstdlib>

// The bottom bar's Theme and Display buttons in a real 1360 x 820 window under
// Xvfb: the picker opens over the window and follows real key events, and a
// UI size resizes the window through its peer.

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
struct EditorWindow : juce::Component
{
    // Members are initialised in declaration order: scaling takes the constrainer and display
    // takes both scaling and menu, so those must stay declared first.
    EditorWindow(const juce::File& base)
        : menu("TAVREL/Dunvane", base), scaling(*this, constrainer, "TAVREL/Dunvane", {}), display(scaling, menu)
    {
        addAndMakeVisible(host);
        host.setAlwaysOnTop(true);
        // The host lets clicks pass through itself while its children can still receive them.
        host.setInterceptsMouseClicks(false, true);
        addChildComponent(menu);
        addAndMakeVisible(scaling);
        addAndMakeVisible(display);
        setSize(1360, 820);
    }

    void resized() override
    {
        // At 820 high the row starts at 784 and ends at 808; at 1360 wide it is 1316 wide with 22
        // on either side.
        juce::Rectangle<int> row(22, getHeight() - 36, getWidth() - 44, 24);
        display.placeInRow(row, false);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(theme::base);
    }

    juce::ComponentBoundsConstrainer constrainer;
    tavrel::PopupMenuPlacement::Host host;
    tavrel::ThemeMenu menu;
    tavrel::EditorScaling scaling;
    tavrel::DisplayMenu display;
};

class ThemePickerWindowTest : public ThemeTest
{
protected:
    ~ThemePickerWindowTest() override
    {
        // The window is null when a test skipped before open().
        if (window != nullptr)
        {
            window->removeFromDesktop();
            window.reset();
        }

        pumpUntilPostedMessagesRan();
    }

    void open()
    {
        window = std::make_unique<EditorWindow>(home.getFolder());
        window->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        window->setVisible(true);
        ASSERT_TRUE(pumpUntil([this] { return window->isShowing(); }));
    }

    ScopedTemporaryHome home;
    std::unique_ptr<EditorWindow> window;
};
} // namespace

TEST_F(ThemePickerWindowTest, ThePickerOpensOverTheWindowAndFollowsTheKeys)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    open();

    auto& button = window->display.getThemeButton();
    button.showPicker();
    auto* picker = button.getPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getParentComponent(), window.get());
    EXPECT_TRUE(window->getLocalBounds().reduced(4).contains(picker->getBounds()));
    // The peer hands key presses to the focused component, so keys sent before the picker has
    // focus would miss it.
    ASSERT_TRUE(pumpUntil([&] { return picker->hasKeyboardFocus(false); }));

    const auto snapshot = window->createComponentSnapshot(window->getLocalBounds());
    saveRendering(snapshot, "theme-picker", "picker-window");

    auto* peer = window->getPeer();
    // Down moves from family 0 to 1 and right moves the mode from 0 to 1, so the variant is 2 * 1
    // + 1 = 3. The keys apply at once; escape then restores the selection held at opening and
    // closes the picker.
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(theme::state().selection.family, 1);
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::rightKey));
    EXPECT_EQ(theme::state().selection.mode, 1);
    EXPECT_EQ(theme::state().variantIndex, 3);

    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(theme::state().selection, (theme::Selection{0, 0}));
    EXPECT_EQ(button.getPicker(), nullptr);
}

TEST_F(ThemePickerWindowTest, AUiSizeFromTheMenuResizesTheWindowThroughItsPeer)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    open();
    // The callback reports a fixed area, so the scale does not hang on the size of the test
    // display.
    window->scaling.start([] { return std::optional<juce::Rectangle<int>>(juce::Rectangle<int>(3840, 2160)); });
    ASSERT_DOUBLE_EQ(window->scaling.getScale(), 1.0);

    // This entry means 90%: 1360 x 820 becomes 1224 x 738. The peer may resize later than the
    // call, hence the wait on its width before the height is read.
    window->display.chooseMenuResult(1090);
    auto* peer = window->getPeer();
    ASSERT_TRUE(pumpUntil([&] { return peer->getBounds().getWidth() == 1224; })) << peer->getBounds().toString();
    EXPECT_EQ(peer->getBounds().getHeight(), 738);
    EXPECT_EQ(window->scaling.getButtonText(), "UI 90%");
    window->scaling.stopTimer();
}

// Where the menus of the header and the bottom bar open, in a real window
// under Xvfb (skipped without a display): beside their control and inside the
// window, at every UI size.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/ui/DisplayMenu.h"
#include "kit/ui/WelcomeDialog.h"
#include "ui/editor/EditorTestSupport.h"

#include <functional>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// A control with a menu, and how the user opens it.
struct MenuControl
{
    juce::String name;
    juce::Component* control;
    std::function<void()> open;
};

class MenuPlacementWindowTest : public EditorTest
{
protected:
    std::unique_ptr<DunvaneAudioProcessorEditor> open()
    {
        auto editor = openEditor();
        editor->welcomeDialog->setVisible(false); // shown on the first open
        return editor;
    }

    // The enabled menus of the header and the bottom bar. The Theme button's
    // menu is its picker, an in-window panel.
    static std::vector<MenuControl> menusOf(DunvaneAudioProcessorEditor& editor)
    {
        std::vector<MenuControl> menus;
        for (auto* box : {&editor.songRootBox, static_cast<juce::ComboBox*>(&editor.songScaleBox)})
            if (box->isShowing() && box->isEnabled())
                menus.push_back({box->getName(), box, [box] { box->showPopup(); }});
        auto* display = editor.displayMenu.get();
        menus.push_back({"Display", display, [display] { display->showMenu(); }});
        auto* theme = &display->getThemeButton();
        menus.push_back({"Theme", theme, [theme] { theme->showPicker(); }});
        return menus;
    }

    // Moves the window so that the control's centre lies in the middle of the
    // screen: at the larger sizes the window is bigger than Xvfb's screen,
    // and a menu can only open where the screen shows.
    static bool bringToScreenCentre(DunvaneAudioProcessorEditor& editor, juce::Component& control)
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        if (display == nullptr)
            return false;
        const auto centre = editor.getLocalArea(&control, control.getLocalBounds()).getCentre();
        const auto topLeft = display->totalArea.getCentre() - centre;
        editor.setTopLeftPosition(topLeft);
        return pumpUntil([&] { return editor.getScreenPosition() == topLeft; });
    }

    // The menu window the popup host holds, or null.
    static juce::Component* shownMenu(DunvaneAudioProcessorEditor& editor)
    {
        for (auto* child : editor.popupHost.getChildren())
            if (child->isShowing())
                return child;
        return nullptr;
    }
};

TEST_F(MenuPlacementWindowTest, EveryMenuOfTheHeaderAndBottomBarOpensBesideItsControlInsideTheWindow)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    startWith(songWithSections(2));
    auto editor = open();
    editor->addToDesktop(0);
    editor->setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return editor->getPeer() != nullptr && editor->isShowing(); }));

    for (const auto scale : {1.0, 1.25, 1.5})
    {
        editor->scaling->applyScale(scale);
        for (const auto& menu : menusOf(*editor))
        {
            SCOPED_TRACE(menu.name + " at " + juce::String(juce::roundToInt(scale * 100)) + " %");
            ASSERT_TRUE(bringToScreenCentre(*editor, *menu.control));
            menu.open();

            juce::Component* window = nullptr;
            if (menu.name == "Theme")
                window = editor->displayMenu->getThemeButton().getPicker();
            else
                EXPECT_TRUE(pumpUntil([&] { return (window = shownMenu(*editor)) != nullptr; }, 5000));
            ASSERT_NE(window, nullptr);

            const auto control = editor->getLocalArea(menu.control, menu.control->getLocalBounds());
            const auto area = editor->getLocalArea(window, window->getLocalBounds());
            EXPECT_TRUE(editor->getLocalBounds().contains(area))
                << area.toString() << " in " << editor->getLocalBounds().toString();
            // Right below or right above the control, never over it (JUCE
            // keeps a menu that opens upwards 6 px above the foot of the room
            // it is given).
            const auto gap = area.getY() >= control.getBottom() ? area.getY() - control.getBottom()
                                                                : control.getY() - area.getBottom();
            EXPECT_GE(gap, 0) << area.toString() << " against " << control.toString();
            EXPECT_LE(gap, 12) << area.toString() << " against " << control.toString();
            EXPECT_TRUE(area.getX() < control.getRight() && area.getRight() > control.getX())
                << area.toString() << " against " << control.toString();

            if (menu.name == "Theme")
                editor->displayMenu->getThemeButton().getPicker()->close(false);
            else
                juce::PopupMenu::dismissAllActiveMenus();
            EXPECT_TRUE(pumpUntil([&] { return shownMenu(*editor) == nullptr; }));
        }
    }
    editor->removeFromDesktop();
}
} // namespace

#pragma once

#include "kit/ui/EditorScaling.h"
#include "kit/ui/FocusMarkingButton.h"
#include "kit/ui/ThemeMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The bottom bar's "Display" button: its menu gathers the UI sizes, and it
// places the "Theme" button beside itself. Message thread only.

namespace tavrel
{
class DisplayMenu : public FocusMarkingButton, public theme::Listener
{
public:
    DisplayMenu(EditorScaling& scaling, ThemeMenu& themeMenu);
    ~DisplayMenu() override;

    // Takes the right end of the row for "Display" and, left of it, "Theme",
    // and leaves the rest in area. Unless unclipped, the row ends 24 px
    // before the editor's right edge. Hides the scaling button and the theme
    // menu, which this button's menu and the theme button stand in for.
    void placeInRow(juce::Rectangle<int>& area, bool unclipped);

    // The header "UI size" and the UI-size items.
    juce::PopupMenu buildMenu() const;
    void chooseMenuResult(int result);
    void showMenu();

    ThemeButton& getThemeButton() noexcept
    {
        return *themeButton;
    }

    void clicked() override;
    void themeChanged() override;
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    ThemeMenuLookAndFeel menuLookAndFeel;
    bool menuShowing = false;
    bool rowStyle = false;

private:
    juce::Font rowFont();

    EditorScaling& scaling;
    ThemeMenu& themeMenu;
    std::unique_ptr<ThemeButton> themeButton;
};
} // namespace tavrel

#pragma once

#include "kit/ui/EditorScaling.h"
#include "kit/ui/FocusMarkingButton.h"
#include "kit/ui/OpenGLRendering.h"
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
    DisplayMenu(EditorScaling& scaling, ThemeMenu& themeMenu, OpenGLRendering* openGL = nullptr);
    ~DisplayMenu() override;

    // Takes the right end of the row for "Display" and, left of it, "Theme",
    // and leaves the rest in area. Unless unclipped, the row ends 24 px
    // before the editor's right edge. Hides the scaling button and the theme
    // menu (and the OpenGL button), which this button's menu and the theme
    // button stand in for.
    void placeInRow(juce::Rectangle<int>& area, bool unclipped);

    // The header "UI size", the UI-size items and, with an OpenGL switch, a
    // separator and "OpenGL rendering" (2001), ticked while it is on, and
    // below it, greyed, why it is off when a software GL driver turned it off.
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
    OpenGLRendering* openGL;
    std::unique_ptr<ThemeButton> themeButton;
};
} // namespace tavrel

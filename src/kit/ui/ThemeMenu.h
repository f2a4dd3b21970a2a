#pragma once

#include "kit/SettingsStore.h"
#include "kit/ui/FocusMarkingButton.h"
#include "kit/ui/RoundedShapes.h"
#include "kit/ui/Theme.h"
#include "kit/ui/ThemeSelection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The two ways to choose a colour theme: a menu of modes and families, and
// a picker panel that previews each family live (also in the maker's other
// plug-ins that have run here) and keeps it (Apply) or restores the previous
// one (Cancel). Message thread only.

namespace tavrel
{
// Draws popup menus with a small palette preview beside each family.
class ThemeMenuLookAndFeel : public theme::RoundedShapes<juce::LookAndFeel_V4>
{
public:
    struct Palette
    {
        std::array<juce::Colour, theme::roleCount> colours;
        bool isDark = true;
    };

    // Takes the popup colours and font of the button's look-and-feel and
    // builds the previews for items 100 + family, in the darkness the current
    // selection implies.
    void prepareFor(juce::Component& button);

    void drawPopupMenuItemWithOptions(juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                      const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                              int& idealWidth, int& idealHeight,
                                              const juce::PopupMenu::Options&) override;

    juce::Font menuFont{14.0f};
    juce::Colour swatchOutline = juce::Colours::transparentBlack;
    std::map<int, Palette> previews;
    juce::StringArray familyNames;
};

namespace theme
{
// Whether a selection means dark colours: its mode, or the desktop's
// setting for mode 2.
bool selectionIsDark(Selection selection);

// The palette of a family in a darkness.
ThemeMenuLookAndFeel::Palette paletteOf(int family, bool dark);
} // namespace theme

// A text button showing the active variant's name; a click opens the theme
// menu. The editor keeps one hidden; its store and folders serve the picker.
class ThemeMenu : public FocusMarkingButton, public theme::Listener
{
public:
    ThemeMenu(juce::String settingsFolder, juce::File baseFolder);
    ~ThemeMenu() override;

    // Opens the menu at the target (placed inside the editor).
    void showMenuFor(juce::Component& target);

    // Modes 1-3, then families 100 + f; with columnBreak the families go to
    // a second column instead of following a separator.
    juce::PopupMenu buildMenu(bool columnBreak) const;

    // What a menu result does: 1-3 choose the mode, 100-109 the family;
    // anything else nothing. A changed selection is stored, then applied.
    void chooseMenuResult(int result);

    void themeChanged() override;
    void clicked() override;
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    SettingsStore settings;
    const juce::String settingsFolder;
    const juce::File baseFolder;
    ThemeMenuLookAndFeel menuLookAndFeel;
    bool menuShowing = false;
    bool lastSaveSucceeded = true;
};

class ThemePicker;

// The "Theme" button: opens the picker over its container.
class ThemeButton : public FocusMarkingButton, public theme::Listener
{
public:
    // Catches clicks outside the picker, which apply it.
    class ClickCatcher : public juce::Component
    {
    public:
        explicit ClickCatcher(std::function<void()> callback);
        void mouseDown(const juce::MouseEvent&) override;

        std::function<void()> onClick;
    };

    explicit ThemeButton(ThemeMenu& themeMenu);
    ~ThemeButton() override;

    void showPicker();
    ThemePicker* getPicker() const noexcept
    {
        return picker.get();
    }

    void themeChanged() override;
    void clicked() override;
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void retirePicker();

    ThemeMenu& themeMenu;
    std::unique_ptr<ThemePicker> picker, retiringPicker;
    std::unique_ptr<ClickCatcher> catcher, retiringCatcher;
};

// Ten family rows and three mode rows; a choice previews at once.
class ThemePicker : public juce::Component, public theme::Listener
{
public:
    ThemePicker(ThemeMenu& themeMenu, std::vector<ThemeSharingTarget> targets);
    ~ThemePicker() override;

    // Applies (stores and keeps) or cancels (restores) once, then tells onClose.
    void close(bool apply);
    void selectFamily(int family);
    void selectMode(int mode);
    void shareWithTargets();
    void revertSharedTargets();

    struct Size
    {
        int width, height;
    };

    Size preferredSize(int rowHeight) const;
    int familyColumnWidth(int rowHeight) const;

    void setRowHeight(int height);

    bool isClosed() const noexcept
    {
        return closed;
    }

    theme::Selection getPreviewSelection() const noexcept
    {
        return previewSelection;
    }

    juce::ToggleButton& getShareToggle() noexcept
    {
        return shareToggle;
    }

    juce::TextButton& getApplyButton() noexcept
    {
        return applyButton;
    }

    juce::TextButton& getCancelButton() noexcept
    {
        return cancelButton;
    }

    const std::vector<theme::Selection>& getTargetStartSelections() const noexcept
    {
        return targetStartSelections;
    }

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void themeChanged() override;

    std::function<void(bool applied)> onClose;

private:
    struct RowRef
    {
        bool isModeRow = true;
        int index = -1;

        bool operator==(const RowRef&) const = default;
    };

    RowRef rowAt(juce::Point<int> point) const;
    juce::Rectangle<int> familyRow(int index) const;
    juce::Rectangle<int> modeRow(int index) const;
    juce::Rectangle<int> rightColumn() const;
    void applyColours();
    void paintRow(juce::Graphics&, juce::Rectangle<int> row, const juce::String& text, bool selected, bool hovered,
                  const ThemeMenuLookAndFeel::Palette* palette) const;

    ThemeMenu& themeMenu;
    const std::vector<ThemeSharingTarget> targets;
    std::vector<theme::Selection> targetStartSelections;
    theme::Selection startSelection, previewSelection;
    bool closed = false;
    bool shared = false;
    theme::Selection lastShared;
    juce::TextButton cancelButton, applyButton;
    juce::ToggleButton shareToggle;
    RowRef hover;
    int rowHeight = 24;
};
} // namespace tavrel

#pragma once

#include "kit/SettingsStore.h"
#include "kit/ui/FocusMarkingButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The editor's UI scale and logical size: applied to the window, offered as
// a "UI size" menu, and stored in the "ui" section of the product's settings
// ("scale", and "logicalWidth" / "logicalHeight" while the window's size
// reflows the layout). Writes happen 250 ms after the last change. Message
// thread only.

namespace tavrel
{
struct EditorScalingConfig
{
    juce::int32 logicalWidth = 1360;
    juce::int32 logicalHeight = 820;
    double minScale = 0.75;
    double maxScale = 2.0;
    double defaultScale = 1.0;
    // Resizing the window changes the logical size (the layout reflows)
    // instead of the scale, and the logical size is stored.
    bool resizableLogicalSize = true;
    juce::int32 minLogicalWidth = 1160, minLogicalHeight = 700;
    juce::int32 maxLogicalWidth = 1900, maxLogicalHeight = 1200;
};

class EditorScaling : public FocusMarkingButton, public juce::Timer
{
public:
    // Popup colours and font copied from the button's look-and-feel each time the menu opens.
    class MenuLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        juce::Font getPopupMenuFont() override
        {
            return menuFont;
        }

        juce::Font menuFont{14.0f};
    };

    // Where the default scale must fit: the display area to use, or nothing
    // when no display is known.
    using DisplayArea = std::function<std::optional<juce::Rectangle<int>>()>;

    // Reads the stored scale and logical size; applies nothing yet.
    EditorScaling(juce::Component& editor, juce::ComponentBoundsConstrainer& constrainer,
                  const juce::String& settingsFolder, EditorScalingConfig config);
    ~EditorScaling() override;

    // Run once every child of the editor exists: frees or fixes the aspect
    // ratio, applies the stored scale (or one that fits the display) and
    // starts the write-behind timer. displayArea is where the window must
    // fit from then on; without one, the work area of the display JUCE
    // reports for the editor.
    void start(const DisplayArea& displayArea = {});

    void applyScale(double scale);
    // The default scale, or the largest smaller preset that fits the
    // display, applied but not stored. displayArea as for start.
    void applyDefaultScale(const DisplayArea& displayArea = {});

    // Whether the window at this scale and the present logical size fits the
    // display (less 32 px across and 72 px down); true while no display is known.
    bool fitsDisplay(double scale) const;

    // The window was resized to this size; a size the scaling itself gave the
    // window (a layout pass) changes and stores nothing.
    void windowResized(int width, int height);

    // The stored integer when finite and within [min, max]; else the default.
    int readInt(const juce::String& key, int defaultValue, int minimum, int maximum) const;

    // The presets; those at which the window does not fit the display are
    // not offered (the smallest one always is).
    juce::PopupMenu buildMenu() const;
    void selectMenuResult(int itemId);
    void showMenu();

    void flushSettings();
    void timerCallback() override;
    void clicked() override;
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    double getScale() const noexcept
    {
        return scale;
    }

    juce::Point<int> getLogicalSize() const noexcept
    {
        return {currentLogicalWidth, currentLogicalHeight};
    }

    juce::Component& getEditor() const noexcept
    {
        return editor;
    }

    bool isApplying() const noexcept
    {
        return applying;
    }

    bool isReady() const noexcept
    {
        return ready;
    }

    bool isSavePending() const noexcept
    {
        return savePending;
    }

    static constexpr int presets[] = {75, 90, 100, 115, 125, 150, 175, 200};

    MenuLookAndFeel menuLookAndFeel;
    bool menuShowing = false;

private:
    // The work area the window must fit, or nothing when no display is known.
    std::optional<juce::Rectangle<int>> findDisplayArea() const;
    // The scale itself when the window fits at it; otherwise the largest
    // smaller preset that fits, or the smallest scale.
    double largestFittingScale(double wanted) const;
    bool offers(int percentage) const;

    juce::Component& editor;
    juce::ComponentBoundsConstrainer& constrainer;
    SettingsStore settings;
    const EditorScalingConfig config;
    juce::int32 currentLogicalWidth, currentLogicalHeight;
    double scale;
    bool ready = false;
    bool applying = false;
    bool savePending = false;
    bool scaleStored = false;
    juce::uint32 lastChangeMs = 0;
    DisplayArea displayArea;
};
} // namespace tavrel

/*
 * Turns a UI scale into an editor window size and keeps the two in step. Calls do nothing to the
 * window until start() has run; after that, menu choices and window drags all end in applyScale(),
 * which sets the limits, the size and the button text and marks the change as unsaved. A timer
 * writes the change to the settings once it has settled, and the destructor writes what is left.
 * The config chooses between a fixed layout, where dragging changes the scale, and a resizable
 * one, where dragging changes the logical size at the same scale.
 */
#include "kit/ui/EditorScaling.h"

#include "kit/ui/PopupMenuPlacement.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{
EditorScaling::EditorScaling(juce::Component& editorToScale, juce::ComponentBoundsConstrainer& constrainerToUse,
                             const juce::String& settingsFolder, EditorScalingConfig configToUse)
    : editor(editorToScale), constrainer(constrainerToUse), settings(settingsFolder), config(configToUse),
      currentLogicalWidth(configToUse.logicalWidth), currentLogicalHeight(configToUse.logicalHeight),
      scale(settings.getDouble("ui", "scale", configToUse.defaultScale))
{
    // The read of the scale falls back to the default, so it cannot show whether a value was
    // stored. start() needs to know, because a stored scale is the user's choice and a default one
    // is fitted to the display.
    scaleStored = !settings.getValue("ui", "scale").isVoid();

    if (config.resizableLogicalSize)
    {
        currentLogicalWidth =
            readInt("logicalWidth", config.logicalWidth, config.minLogicalWidth, config.maxLogicalWidth);
        currentLogicalHeight =
            readInt("logicalHeight", config.logicalHeight, config.minLogicalHeight, config.maxLogicalHeight);
    }

    setName("UI scaling");
    setTooltip("Choose UI size. Drag the bottom-right corner to resize.");
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

EditorScaling::~EditorScaling()
{
    stopTimer();

    if (menuShowing)
        juce::PopupMenu::dismissAllActiveMenus();

    // Saves a change made too recently for the timer to have written it.
    flushSettings();
}

// A stored value outside the range gives the default, not the nearest limit: with a range of 400
// to 1200 and a default of 800, a stored 100 gives 800. The test comes before rounding so that NaN
// or a huge number never reaches the conversion to int.
int EditorScaling::readInt(const juce::String& key, int defaultValue, int minimum, int maximum) const
{
    const auto stored = settings.getDouble("ui", juce::Identifier(key), (double)defaultValue);

    if (!std::isfinite(stored) || stored < (double)minimum || stored > (double)maximum)
        return defaultValue;

    return juce::roundToInt(stored);
}

void EditorScaling::start(const DisplayArea& areaToFit)
{
    // Must be set first, as applyScale() returns at once while it is false.
    ready = true;
    displayArea = areaToFit;
    // A ratio of 0 leaves width and height independent; a fixed layout keeps its own proportions
    // while dragged.
    constrainer.setFixedAspectRatio(config.resizableLogicalSize
                                        ? 0.0
                                        : (double)config.logicalWidth / (double)config.logicalHeight);

    if (scaleStored)
    {
        // A stored size that no longer fits the display (a smaller screen,
        // another computer) would put the window's controls out of reach: it
        // is reduced for this window, and the stored choice stays for a
        // display where it fits.
        applyScale(scale);
        // Runs after the first applyScale(), which has already replaced an unusable stored scale,
        // so the fit is tested with a valid one.
        if (!fitsDisplay(scale))
            applyScale(largestFittingScale(scale));
    }
    else
    {
        applyDefaultScale(areaToFit);
    }

    // Opening the window is no choice of the user's: nothing is written until one.
    savePending = false;
    startTimer(250);
}

// Sets the window to the wanted scale and records it as an unsaved change; callers that only open
// the window clear savePending afterwards.
void EditorScaling::applyScale(double wanted)
{
    if (!ready)
        return;

    // setSize() can call the editor's resized() at once and so lead back into windowResized(),
    // which must ignore sizes set here. The former value is restored at the end, so a nested call
    // does not lift the guard early.
    const auto wasApplying = applying;
    applying = true;

    // Too large a scale falls back to the default, while too small a one rises to the minimum.
    // With limits 0.5 and 2 and a default of 1, 3 gives 1 and 0.1 gives 0.5.
    if (!std::isfinite(wanted) || wanted <= 0.0 || wanted > config.maxScale)
        wanted = config.defaultScale;

    scale = juce::jlimit(config.minScale, config.maxScale, wanted);

    // In a resizable layout the window limits are the logical limits at the present scale, so they
    // move with it. In a fixed layout they span the smallest to the largest scale.
    if (config.resizableLogicalSize)
    {
        constrainer.setSizeLimits(juce::jmax(1, juce::roundToInt(config.minLogicalWidth * scale)),
                                  juce::jmax(1, juce::roundToInt(config.minLogicalHeight * scale)),
                                  juce::roundToInt(config.maxLogicalWidth * scale),
                                  juce::roundToInt(config.maxLogicalHeight * scale));
    }
    else
    {
        constrainer.setSizeLimits(juce::jmax(1, juce::roundToInt(config.logicalWidth * config.minScale)),
                                  juce::jmax(1, juce::roundToInt(config.logicalHeight * config.minScale)),
                                  juce::jmax(1, juce::roundToInt(config.logicalWidth * config.maxScale)),
                                  juce::jmax(1, juce::roundToInt(config.logicalHeight * config.maxScale)));
    }

    editor.setSize(juce::jmax(1, juce::roundToInt(currentLogicalWidth * scale)),
                   juce::jmax(1, juce::roundToInt(currentLogicalHeight * scale)));
    // In a host's window the editor repaints while the window still has its
    // old size, which squeezes the repaint into the old area; the window then
    // grows, and its new area waits for exposure events that JUCE reads only
    // when more arrive (the pointer moving over it). Now the window has its
    // new size: paint all of it.
    editor.repaint();

    // Takes the scale back from the whole-pixel width, so it describes the window as it is. A
    // logical width of 805 at 1.25 gives 1006 px and a scale of about 1.2497, which the button
    // still shows as 125%.
    if (!config.resizableLogicalSize)
        scale = (double)editor.getWidth() / (double)config.logicalWidth;

    setButtonText("UI " + juce::String(juce::roundToInt(scale * 100.0)) + "%");
    savePending = true;
    // Each change restarts the wait before saving.
    lastChangeMs = juce::Time::getMillisecondCounter();
    applying = wasApplying;
}

// A supplied area function has the final word, even when it returns nothing. Otherwise the display
// under the editor is tried, then the one under the mouse, since an editor not yet on screen has
// no useful position, and last the primary one.
std::optional<juce::Rectangle<int>> EditorScaling::findDisplayArea() const
{
    if (displayArea)
        return displayArea();

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;

    if (editor.isShowing() || editor.isOnDesktop())
        display = displays.getDisplayForRect(editor.getScreenBounds());

    if (display == nullptr)
        display = displays.getDisplayForPoint(juce::Desktop::getMousePosition());

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    if (display == nullptr)
        return std::nullopt;

    return display->userArea;
}

// Keeps 32 px of the width and 72 px of the height free. An area of 1920 by 1040 leaves 1888 by
// 968, so a 1000 by 600 layout fits at 1.5 (900 high) but not at 1.75 (1050 high). An unknown or
// tiny area counts as fitting, so it never forces a smaller size.
bool EditorScaling::fitsDisplay(double s) const
{
    const auto area = findDisplayArea();
    const int availableWidth = area.has_value() ? area->getWidth() - 32 : 0;
    const int availableHeight = area.has_value() ? area->getHeight() - 72 : 0;

    if (availableWidth <= 0 || availableHeight <= 0)
        return true;

    return availableWidth >= currentLogicalWidth * s && availableHeight >= currentLogicalHeight * s;
}

double EditorScaling::largestFittingScale(double wanted) const
{
    if (fitsDisplay(wanted))
        return wanted;

    // Walks the presets from the last to the first and takes the first that is below the wanted
    // scale, within the limits and fits. This gives the largest only while the presets are in
    // ascending order. If none fits, the minimum is used even where it is too big.
    for (int i = (int)std::size(presets) - 1; i >= 0; --i)
    {
        const auto s = presets[i] / 100.0;

        if (s < wanted && s >= config.minScale && s <= config.maxScale && fitsDisplay(s))
            return s;
    }

    return config.minScale;
}

void EditorScaling::applyDefaultScale(const DisplayArea& areaToFit)
{
    displayArea = areaToFit;
    applyScale(largestFittingScale(juce::jlimit(config.minScale, config.maxScale, config.defaultScale)));
    // A default is not stored, so the next window is fitted to its own display again.
    savePending = false;
}

// Takes a new window size as the user's choice, unless applyScale() is the one setting it.
void EditorScaling::windowResized(int width, int height)
{
    if (!ready || applying)
        return;

    // The editor lays itself out again through its resized() without any
    // change of size; only a new size is the user's.
    if (width == juce::jmax(1, juce::roundToInt(currentLogicalWidth * scale))
        && height == juce::jmax(1, juce::roundToInt(currentLogicalHeight * scale)))
        return;

    if (config.resizableLogicalSize)
    {
        // The scale stays and the logical size follows: 1200 px at 1.5 gives 800. applyScale()
        // then sets the window to match the clamped values.
        currentLogicalWidth =
            juce::jlimit(config.minLogicalWidth, config.maxLogicalWidth, juce::roundToInt(width / scale));
        currentLogicalHeight =
            juce::jlimit(config.minLogicalHeight, config.maxLogicalHeight, juce::roundToInt(height / scale));
        applyScale(scale);
    }
    else
    {
        // Only the width counts here; applyScale() derives the height from the resulting scale.
        // The cap is needed because applyScale() would answer anything above the maximum with the
        // default scale.
        applyScale(juce::jmin((double)width / config.logicalWidth, config.maxScale));
    }
}

bool EditorScaling::offers(int percentage) const
{
    const auto s = percentage / 100.0;

    if (s < config.minScale || s > config.maxScale)
        return false;

    // A size at which the window would not fit the display is not offered;
    // the smallest one stays, so that there is always a way back.
    const auto smallest =
        std::find_if(std::begin(presets), std::end(presets), [this](int p) { return p / 100.0 >= config.minScale; });
    return fitsDisplay(s) || (smallest != std::end(presets) && *smallest == percentage);
}

juce::PopupMenu EditorScaling::buildMenu() const
{
    juce::PopupMenu menu;

    for (const auto percentage : presets)
    {
        const auto s = percentage / 100.0;
        // The id carries the percentage, so 125% is 1125. The tick allows half a pixel of window
        // width, because the scale was recomputed from a rounded width and seldom equals the
        // preset exactly.
        menu.addItem(1000 + percentage, juce::String(percentage) + "%", offers(percentage),
                     std::abs(scale - s) <= 0.5 / currentLogicalWidth + 1e-9);
    }

    return menu;
}

void EditorScaling::selectMenuResult(int itemId)
{
    for (const auto percentage : presets)
        if (itemId == 1000 + percentage && offers(percentage))
            applyScale(percentage / 100.0);
}

void EditorScaling::showMenu()
{
    auto menu = buildMenu();
    auto& source = getLookAndFeel();

    // Copied at each showing, so the popup takes the colours the button's look-and-feel has now.
    for (const auto id : {juce::PopupMenu::backgroundColourId, juce::PopupMenu::headerTextColourId,
                          juce::PopupMenu::highlightedBackgroundColourId, juce::PopupMenu::textColourId,
                          juce::PopupMenu::highlightedTextColourId})
        menuLookAndFeel.setColour(id, source.findColour(id));

    menuLookAndFeel.menuFont = source.getPopupMenuFont();
    menu.setLookAndFeel(&menuLookAndFeel);
    menuShowing = true;
    menu.showMenuAsync(PopupMenuPlacement::place(juce::PopupMenu::Options()
                                                     .withTargetComponent(this)
                                                     .withMaximumNumColumns(1)
                                                     .withStandardItemHeight(24)),
                       [safe = juce::Component::SafePointer<EditorScaling>(this)](int result)
                       {
                           // The callback can outlive the button.
                           if (safe == nullptr)
                               return;

                           safe->menuShowing = false;
                           safe->selectMenuResult(result);
                       });
}

void EditorScaling::flushSettings()
{
    if (!savePending || !ready)
        return;

    bool written = settings.setValue("ui", "scale", scale);

    if (config.resizableLogicalSize)
    {
        // The write stands before the && so that it is tried even when an earlier one failed.
        // After a failure savePending stays set, and the timer tries again.
        written = settings.setValue("ui", "logicalWidth", (int)currentLogicalWidth) && written;
        written = settings.setValue("ui", "logicalHeight", (int)currentLogicalHeight) && written;
    }

    if (written)
        savePending = false;

    scaleStored = true;
}

// Waits until 250 ms have passed without a change, so a drag is written once at its end and not at
// every step.
void EditorScaling::timerCallback()
{
    if (juce::Time::getMillisecondCounter() - lastChangeMs >= 250)
        flushSettings();
}

void EditorScaling::clicked()
{
    showMenu();
}

void EditorScaling::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton(g, highlighted, down);

    if (showsFocusRing())
    {
        g.setColour(findColour(juce::TextButton::textColourOffId));
        g.drawRect(getLocalBounds().toFloat().reduced(1.0f), 2.0f);
    }
}
} // namespace tavrel

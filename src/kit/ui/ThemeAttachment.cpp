/*
 * Connects one editor to the shared theme and to the settings file that stores the selection. The
 * timer and the pointer entering the editor both lead to syncFromSettings, which passes a
 * differing stored selection to applySelection. A changed variant comes back through themeChanged,
 * which restyles the default look-and-feel first, then runs the callback and refreshes the editor.
 */
#include "kit/ui/ThemeAttachment.h"

#include "kit/Json.h"
#include "kit/PlatformFiles.h"
#include "kit/ui/ThemeSelection.h"

namespace tavrel
{
ThemeAttachment::ThemeAttachment(juce::Component& editorToServe, juce::String settingsFolder,
                                 juce::File baseFolder, DarkModeProvider darkMode)
    : editor(editorToServe),
      store(std::move(settingsFolder), std::move(baseFolder)),
      isDarkMode(darkMode ? std::move(darkMode) : [] { return juce::Desktop::getInstance().isDarkModeActive(); })
{
    theme::applySelection(theme::loadSelection(store), isDarkMode());
    // This object is not listening yet, so its own themeChanged has not run.
    theme::applyToLookAndFeel(juce::LookAndFeel::getDefaultLookAndFeel());

    theme::state().listeners.add(this);
    juce::Desktop::getInstance().addDarkModeSettingListener(this);

    if (!readSettingsText(lastSettingsText))
        lastSettingsText = {};

    // The true also delivers events from nested child components.
    editor.addMouseListener(this, true);
    startTimer(pollIntervalMs);
}

ThemeAttachment::~ThemeAttachment()
{
    // Undoes the registrations while the members they use still exist.
    stopTimer();
    editor.removeMouseListener(this);
    juce::Desktop::getInstance().removeDarkModeSettingListener(this);
    theme::state().listeners.remove(this);
    themeChangedCallback = nullptr;
}

void ThemeAttachment::onThemeChanged(std::function<void()> callback)
{
    themeChangedCallback = std::move(callback);
}

bool ThemeAttachment::readSettingsText(juce::String& text) const
{
    text = {};
    bool missing = false;
    const auto result = readRegularTextFile(store.settingsFile(), SettingsStore::maxFileBytes, text, &missing);
    // A missing file counts as read.
    return result.wasOk() || missing;
}

void ThemeAttachment::syncFromSettings()
{
    if (theme::openPickerCount > 0)
        return;

    // A link, FIFO, oversized or unreadable file is treated like text that is
    // not an object: nothing is applied and the next poll looks again.
    juce::String text;

    if (!readSettingsText(text) || text == lastSettingsText)
        return;

    juce::var root;

    if (json::parse(text, root).failed() || !root.isObject())
        return;

    // Recorded only after parsing succeeds, so a bad file is tried again, and before
    // applySelection, whose themeChanged clears it.
    lastSettingsText = text;

    const auto ui = root.getProperty("ui", {});
    const auto stored = theme::fromSettingsValues(ui.getProperty("theme", {}), ui.getProperty("themeMode", {}));

    if (!(stored == theme::state().selection))
        theme::applySelection(stored, isDarkMode());
}

void ThemeAttachment::themeChanged()
{
    // The next poll compares the file afresh, so a stored selection that
    // differs from the one just applied wins again (unless a picker is open).
    lastSettingsText = {};
    theme::applyToLookAndFeel(juce::LookAndFeel::getDefaultLookAndFeel());

    if (themeChangedCallback)
        themeChangedCallback();

    editor.sendLookAndFeelChange();
    editor.repaint();
}

void ThemeAttachment::darkModeSettingChanged()
{
    // Only mode 2 can resolve to another row here; otherwise applySelection returns early.
    theme::applySelection(theme::state().selection, isDarkMode());
}

void ThemeAttachment::timerCallback()
{
    syncFromSettings();
}

void ThemeAttachment::mouseEnter(const juce::MouseEvent&)
{
    syncFromSettings();
}
} // namespace tavrel

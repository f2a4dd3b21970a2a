#pragma once

#include "kit/SettingsStore.h"
#include "kit/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavrel::theme
{
// How many theme pickers exist in the process right now. Each picker counts
// itself in while it lives; while any does, no attachment polls, so a preview
// is not overwritten by the stored selection.
inline int openPickerCount = 0;
} // namespace tavrel::theme

namespace tavrel
{
// Keeps one editor window in step with the stored theme. Built first in the
// editor's constructor, it applies the stored selection before any widget
// reads a colour, re-themes the default look-and-feel and the editor on every
// theme change, follows the desktop's dark-mode setting for mode "system",
// and picks up a selection that another instance or a sibling plug-in wrote
// into the settings file: it polls the file every 250 ms and whenever the
// pointer enters the editor.
//
// Message thread only.
class ThemeAttachment : public theme::Listener,
                        public juce::DarkModeSettingListener,
                        public juce::Timer,
                        public juce::MouseListener
{
public:
    // Answers whether the desktop is in dark mode right now.
    using DarkModeProvider = std::function<bool()>;

    // settingsFolder is the product's folder below baseFolder (an empty base
    // folder means the user's application-data folder). Without a provider
    // the desktop's own setting is used, which JUCE reads from XSettings on
    // Linux.
    ThemeAttachment(juce::Component& editor, juce::String settingsFolder, juce::File baseFolder,
                    DarkModeProvider darkMode = {});
    ~ThemeAttachment() override;

    // Replaces what runs after each theme change (the editor's re-theme);
    // an empty function clears it.
    void onThemeChanged(std::function<void()> callback);

    // Applies the selection stored in the settings file when the file changed
    // since it was last seen and holds a different selection. Never writes,
    // never blocks on the file, takes no lock: writers replace the file
    // atomically.
    void syncFromSettings();

    void themeChanged() override;
    void darkModeSettingChanged() override;
    void timerCallback() override;
    void mouseEnter(const juce::MouseEvent&) override;

    static constexpr int pollIntervalMs = 250;

private:
    // The settings file's whole text; false when it is there but cannot be
    // read as a regular text file within the store's size cap.
    bool readSettingsText(juce::String& text) const;

    juce::Component& editor;
    SettingsStore store;
    DarkModeProvider isDarkMode;
    juce::String lastSettingsText;
    std::function<void()> themeChangedCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ThemeAttachment)
};
} // namespace tavrel

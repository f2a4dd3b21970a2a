#pragma once

#include "kit/SettingsStore.h"
#include "kit/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// How a theme choice is stored, read back, poured into a look-and-feel and
// shared with the maker's other plug-ins. Message thread only.
//
// The choice lives in the "ui" section of the product's settings file as
// "theme" (a family id) and "themeMode" ("dark", "light" or "system"); the
// other keys of that section are left alone.

namespace tavrel::theme
{
// The family whose id equals the theme value's text exactly (otherwise 0) and
// the mode "light" = 1, "system" = 2, anything else 0. Nothing else is checked.
Selection fromSettingsValues(const juce::var& themeValue, const juce::var& modeValue);

// The stored selection; {0, 0} when nothing usable is stored.
Selection loadSelection(SettingsStore& store);

// Writes the family's id and the mode's text into the "ui" section. True when
// the file was written; false, with nothing written, for a family outside
// 0..9.
bool saveSelection(const SettingsStore& store, Selection selection);

// Sets the look-and-feel's colours from the active palette.
void applyToLookAndFeel(juce::LookAndFeel& lookAndFeel);
} // namespace tavrel::theme

namespace tavrel
{
// A sibling plug-in that has run on this machine and reads the same theme
// keys: its settings folder relative to the settings base folder (for
// example "TAVREL/Canthera") and its name.
struct ThemeSharingTarget
{
    juce::String settingsFolder;
    juce::String displayName;

    bool operator==(const ThemeSharingTarget&) const = default;
};

// The siblings a product with ownSettingsFolder can send its theme to, in the
// maker's fixed order; a sibling counts once its settings folder exists under
// baseFolder (empty: the user's application-data folder). A folder that is
// not one of the maker's shares with nobody. Send and read a target's theme
// with saveSelection and loadSelection on a SettingsStore for its folder and
// the same base folder.
std::vector<ThemeSharingTarget> findThemeSharingTargets(const juce::String& ownSettingsFolder,
                                                        const juce::File& baseFolder);
} // namespace tavrel

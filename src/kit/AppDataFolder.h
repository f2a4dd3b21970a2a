#pragma once

#include <juce_core/juce_core.h>

namespace tavrel
{
// The folder that holds the kit's files inside the user's application-data
// folder (~/.config on Linux, the roaming folder on Windows). The relative
// path may use "/" or "\" as separators; empty pieces are skipped, so stray
// leading, doubled or trailing separators do not matter, and the empty text
// gives the application-data folder itself. The folder is not created.
juce::File getAppDataFolder(const juce::String& relativePath = {});
} // namespace tavrel

#pragma once

#include <juce_core/juce_core.h>

namespace tavrel
{
// The folder that holds the kit's files inside the user's application-data
// folder (~/.config on Linux, the roaming folder on Windows). The relative
// path may use "/" or "\" as separators; empty, "." and ".." pieces are
// skipped, so stray leading, doubled or trailing separators do not matter, no
// path leads outside the application-data folder, and the empty text gives the
// application-data folder itself. The folder is not created.
juce::File getAppDataFolder(const juce::String& relativePath = {});
} // namespace tavrel

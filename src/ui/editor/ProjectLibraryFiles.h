#pragma once

#include "ui/dialogs/ProjectLibraryOverlay.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Dunvane
{
// The project library's folder: "projects" in "TAVREL/Dunvane" under the
// user's application-data folder. It is not created here.
juce::File getProjectsFolder();

// The "*.json" files directly inside folder, in natural, case-insensitive
// order of their names; none when folder is not a directory.
juce::Array<juce::File> getSortedProjectFiles(const juce::File& folder);

// One entry per file (ProjectLibraryEntry::fromFile), in natural,
// case-insensitive order of the names shown.
std::vector<ProjectLibraryEntry> makeProjectEntries(const juce::Array<juce::File>& files);
} // namespace Dunvane

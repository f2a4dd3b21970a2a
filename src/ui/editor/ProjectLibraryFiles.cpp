#include "ui/editor/ProjectLibraryFiles.h"
#include "kit/AppDataFolder.h"
#include "kit/PlatformFiles.h"

#include <algorithm>

namespace Dunvane
{
juce::File getProjectsFolder()
{
    return tavrel::getAppDataFolder("TAVREL/Dunvane/projects");
}

juce::Array<juce::File> getSortedProjectFiles(const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (!folder.isDirectory())
        return files;
    for (const auto& name : tavrel::listFolderEntries(folder, tavrel::FolderEntries::files))
        if (name.endsWith(".json"))
            files.add(folder.getChildFile(name));
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              { return a.getFileNameWithoutExtension().compareNatural(b.getFileNameWithoutExtension()) < 0; });
    return files;
}

std::vector<ProjectLibraryEntry> makeProjectEntries(const juce::Array<juce::File>& files)
{
    std::vector<ProjectLibraryEntry> entries;
    for (const auto& file : files)
        entries.push_back({file, file.getFileNameWithoutExtension()});
    return entries;
}
} // namespace Dunvane

/*
 * Turns a folder of project files into the entries of a library list: it locates the folder,
 * collects and sorts its files, then reads each one for a name and description. Entries are sorted
 * again at the end, since the name inside a file can differ from its file name.
 */
#include "ui/editor/ProjectLibraryFiles.h"
#include "kit/AppDataFolder.h"
#include "kit/PlatformFiles.h"
#include "model/ProjectFile.h"

#include <algorithm>

ProjectLibraryEntry ProjectLibraryEntry::fromFile(const juce::File& file)
{
    Dunvane::ProjectFile header;
    juce::String digest;
    if (Dunvane::readProjectFile(file, header, digest).wasOk())
        return {file, header.name, header.description};
    // A file that can't be read still gets an entry, under its file name and without a
    // description.
    return {file, file.getFileNameWithoutExtension(), {}};
}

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
    entries.reserve((size_t)files.size());
    for (const auto& file : files)
        entries.push_back(ProjectLibraryEntry::fromFile(file));
    // Stable, so entries whose names compare equal keep the order of the input files.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ProjectLibraryEntry& a, const ProjectLibraryEntry& b)
                     { return a.name.compareNatural(b.name) < 0; });
    return entries;
}
} // namespace Dunvane

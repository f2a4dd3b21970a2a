#pragma once

#include "kit/PlatformFiles.h"

#include <juce_core/juce_core.h>

#include <set>
#include <string>

// What tests see of a folder, listed through the platform layer as the
// product lists folders (JUCE's own listing makes text of a name unchecked,
// which writes past a buffer when the name is not UTF-8). Names that are not
// UTF-8 are left out: a test that plants such names looks at them by bytes.

namespace Dunvane::test
{
// Every entry's name, hidden ones included and a link once whatever it points
// to, sorted.
inline juce::StringArray entriesIn(const juce::File& folder)
{
    auto names = tavrel::listFolderEntries(folder, tavrel::FolderEntries::files);
    names.addArray(tavrel::listFolderEntries(folder, tavrel::FolderEntries::folders));
    names.removeDuplicates(false);
    names.sort(false);
    return names;
}

// The entries that are not folders (a link counts as one, whatever it points
// to) whose names match the wildcard, sorted by name.
inline juce::Array<juce::File> filesIn(const juce::File& folder, const juce::String& wildcard = "*")
{
    auto names = tavrel::listFolderEntries(folder, tavrel::FolderEntries::files);
    names.sort(false);
    juce::Array<juce::File> files;

    for (const auto& name : names)
        if (name.matchesWildcard(wildcard, !juce::File::areFileNamesCaseSensitive()))
            files.add(folder.getChildFile(name));

    return files;
}

// Every entry below folder as its path relative to folder, "/" between the
// names; links are listed but never entered.
inline void collectPathsUnder(const juce::File& folder, const juce::String& prefix, std::set<std::string>& paths)
{
    for (const auto& name : entriesIn(folder))
    {
        const auto child = folder.getChildFile(name);
        paths.insert((prefix + name).toStdString());

        if (child.isDirectory() && !child.isSymbolicLink())
            collectPathsUnder(child, prefix + name + "/", paths);
    }
}

inline std::set<std::string> pathsUnder(const juce::File& folder)
{
    std::set<std::string> paths;
    collectPathsUnder(folder, {}, paths);
    return paths;
}
} // namespace Dunvane::test

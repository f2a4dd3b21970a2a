#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

namespace Dunvane::test
{
TemporaryFolder::TemporaryFolder(const juce::String& prefix)
    : folder(juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(prefix + juce::Uuid().toString()))
{
    const auto made = folder.createDirectory();
    EXPECT_TRUE(made.wasOk()) << folder.getFullPathName() << ": " << made.getErrorMessage();
}

TemporaryFolder::~TemporaryFolder()
{
    // A test may have taken away our own access to part of the tree.
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, true, "*", juce::File::findDirectories, juce::File::FollowSymlinks::no))
        if (!entry.getFile().isSymbolicLink())
            ::chmod(entry.getFile().getFullPathName().toRawUTF8(), 0700);

    folder.deleteRecursively();
}

ScopedTemporaryHome::ScopedTemporaryHome()
    : previous(std::getenv("HOME") != nullptr ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt),
      folder("dunvane-home-")
{
    ::setenv("HOME", folder.get().getFullPathName().toRawUTF8(), 1);
}

ScopedTemporaryHome::~ScopedTemporaryHome()
{
    if (previous.has_value())
        ::setenv("HOME", previous->c_str(), 1);
    else
        ::unsetenv("HOME");
}
} // namespace Dunvane::test

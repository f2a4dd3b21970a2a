/*
 * Gives tests a uniquely named folder that is made on construction and removed on destruction, and
 * a HOME variable redirected into such a folder. Both ends report failure through EXPECT, so the
 * running test is marked as failed but carries on.
 */
#include "support/TemporaryFolders.h"

#include "kit/PlatformFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    // Also takes folders a test made unreadable or read-only, and names that
    // are not UTF-8.
    const auto removed = tavrel::removeEntry(folder);
    EXPECT_TRUE(removed.wasOk()) << removed.getErrorMessage();
}

ScopedTemporaryHome::ScopedTemporaryHome()
    : previous(std::getenv("HOME") != nullptr ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt),
      folder("dunvane-home-")
{
    ::setenv("HOME", folder.get().getFullPathName().toRawUTF8(), 1);
}

// HOME is put back in the body, before the folder member is destroyed, so it never names a removed
// folder.
ScopedTemporaryHome::~ScopedTemporaryHome()
{
    if (previous.has_value())
        ::setenv("HOME", previous->c_str(), 1);
    else
        ::unsetenv("HOME");
}
} // namespace Dunvane::test

#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// Temporary places for tests that write files. Each folder is named by a UUID
// (ctest runs test programs in parallel) and removed with everything in it
// when its owner goes, so a test leaves nothing behind.

namespace Dunvane::test
{
// A new empty folder in the temporary directory for the object's lifetime.
// A folder that cannot be made fails the running test.
class TemporaryFolder
{
public:
    explicit TemporaryFolder(const juce::String& prefix = "dunvane-test-");
    ~TemporaryFolder();

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const juce::File& get() const noexcept
    {
        return folder;
    }

private:
    juce::File folder;
};

// Points HOME at a new empty folder for the object's lifetime, then puts the
// old value back (or unsets HOME if it was unset). JUCE finds the user's
// settings and application data folders from HOME on Linux.
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome();
    ~ScopedTemporaryHome();

    ScopedTemporaryHome(const ScopedTemporaryHome&) = delete;
    ScopedTemporaryHome& operator=(const ScopedTemporaryHome&) = delete;

    const juce::File& getFolder() const noexcept
    {
        return folder.get();
    }

private:
    std::optional<std::string> previous;
    TemporaryFolder folder;
};
} // namespace Dunvane::test

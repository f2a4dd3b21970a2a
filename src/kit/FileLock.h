#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// An exclusive advisory lock on a lock file, shared by every process - and
// every copy of this code loaded into one process - that uses the same file.
//
// The lock is a flock() lock on a descriptor of our own. flock locks belong to
// the open file description rather than the process, so two plug-in modules in
// one host, each opening the file for itself, exclude each other just as two
// processes do. The lock goes away when the holder releases it or dies.

namespace tavrel
{
class FileLock
{
public:
    // Opens lockFile (creating it with mode 0600 if missing, never following a
    // symbolic link) and waits at most timeoutMs milliseconds for the exclusive
    // lock. Returns null on time-out or if the file cannot be opened.
    static std::unique_ptr<FileLock> acquire(const juce::File& lockFile, int timeoutMs);

    // Releases the lock.
    ~FileLock();

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    explicit FileLock(int lockedDescriptor) noexcept;

    int descriptor;
};
} // namespace tavrel

#include "kit/FileLock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel
{
namespace
{
int openLockFile(const juce::File& lockFile)
{
    for (;;)
    {
        const int fd = ::open(lockFile.getFullPathName().toRawUTF8(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);

        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

// Something other than a regular file under the lock file's name (a FIFO, a
// device) is not ours to lock.
bool isRegularFile(int fd)
{
    struct stat info
    {
    };
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace

std::unique_ptr<FileLock> FileLock::acquire(const juce::File& lockFile, int timeoutMs)
{
    const int fd = openLockFile(lockFile);

    if (fd < 0)
        return nullptr;

    if (!isRegularFile(fd))
    {
        ::close(fd);
        return nullptr;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(juce::jmax(0, timeoutMs));
    int pauseMs = 1;

    // flock has no timed wait; a blocking call could only be cut short by a
    // signal, so poll without blocking and back off gently instead.
    for (;;)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return std::unique_ptr<FileLock>(new FileLock(fd));

        if (errno != EWOULDBLOCK && errno != EINTR)
            break;

        const auto now = Clock::now();

        if (now >= deadline)
            break;

        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        std::this_thread::sleep_for(
            juce::jmin(std::chrono::milliseconds(pauseMs), remaining + std::chrono::milliseconds(1)));
        pauseMs = juce::jmin(pauseMs * 2, 10);
    }

    ::close(fd);
    return nullptr;
}

FileLock::FileLock(int lockedDescriptor) noexcept : descriptor(lockedDescriptor) {}

FileLock::~FileLock()
{
    // Closing the only descriptor of this open file description releases the
    // lock as well; unlocking first makes the release independent of any
    // descriptor a forked child might still share.
    ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
}
} // namespace tavrel

#include "kit/FileLock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#if JUCE_WINDOWS
#include <io.h>
#include <share.h>
#include <sys/locking.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tavrel
{
namespace
{
int openLockFile(const juce::File& lockFile)
{
#if JUCE_WINDOWS
    // Windows paths are UTF-16. The descriptor is not inherited by child
    // processes, as with O_CLOEXEC.
    int fd = -1;
    _wsopen_s(&fd, lockFile.getFullPathName().toWideCharPointer(), _O_RDWR | _O_CREAT | _O_NOINHERIT | _O_BINARY,
              _SH_DENYNO, _S_IREAD | _S_IWRITE);
    return fd;
#else
    for (;;)
    {
        const int fd = ::open(lockFile.getFullPathName().toRawUTF8(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);

        if (fd >= 0 || errno != EINTR)
            return fd;
    }
#endif
}

#if JUCE_WINDOWS
// _locking locks bytes from the current position: byte 0 is the lock. Like a
// flock lock it belongs to this descriptor's handle, so two modules in one
// process that each open the file exclude each other just as two processes do.
bool tryLock(int fd)
{
    return _lseek(fd, 0, SEEK_SET) == 0 && _locking(fd, _LK_NBLCK, 1) == 0;
}

// Windows' runtime reports a byte locked by another handle as EACCES; Wine's
// leaves errno as it was (cleared before each try), so that counts too.
bool lockIsWorthRetrying(int error)
{
    return error == EACCES || error == EDEADLOCK || error == 0;
}

void closeDescriptor(int fd)
{
    _close(fd);
}

void unlockAndClose(int fd)
{
    if (_lseek(fd, 0, SEEK_SET) == 0)
        _locking(fd, _LK_UNLCK, 1);
    closeDescriptor(fd);
}
#else
bool tryLock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool lockIsWorthRetrying(int error)
{
    return error == EWOULDBLOCK || error == EINTR;
}

void closeDescriptor(int fd)
{
    ::close(fd);
}

void unlockAndClose(int fd)
{
    // Closing the only descriptor of this open file description releases the
    // lock as well; unlocking first makes the release independent of any
    // descriptor a forked child might still share.
    ::flock(fd, LOCK_UN);
    closeDescriptor(fd);
}
#endif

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
        closeDescriptor(fd);
        return nullptr;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(juce::jmax(0, timeoutMs));
    int pauseMs = 1;

    // Neither flock nor _locking has a timed wait; a blocking call could only
    // be cut short by a signal, so poll without blocking and back off gently.
    for (;;)
    {
        errno = 0;

        if (tryLock(fd))
            return std::unique_ptr<FileLock>(new FileLock(fd));

        if (!lockIsWorthRetrying(errno))
            break;

        const auto now = Clock::now();

        if (now >= deadline)
            break;

        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        std::this_thread::sleep_for(
            juce::jmin(std::chrono::milliseconds(pauseMs), remaining + std::chrono::milliseconds(1)));
        pauseMs = juce::jmin(pauseMs * 2, 10);
    }

    closeDescriptor(fd);
    return nullptr;
}

FileLock::FileLock(int lockedDescriptor) noexcept : descriptor(lockedDescriptor) {}

FileLock::~FileLock()
{
    unlockAndClose(descriptor);
}
} // namespace tavrel

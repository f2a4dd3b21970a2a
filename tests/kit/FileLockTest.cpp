/*
 * Exercises tavrel::FileLock as a lock between holders in one process and between processes. Each
 * test gets its own temporary folder, and acquire answers with an owning pointer, or null when the
 * lock can't be had within the given wait; destroying the object frees the lock. The tests cover
 * the file's mode, exclusion, handover to a waiter, release by the death of a forked child, and
 * paths that must be refused.
 */
#include "kit/FileLock.h"
#include "kit/PlatformFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#if !JUCE_WINDOWS
#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
using tavrel::FileLock;

// Short enough to keep the suite quick, long enough that a free lock is
// always taken within it.
constexpr int shortWaitMs = 200;
// An upper bound for acquisitions that should succeed, so a slow machine doesn't fail them; a free
// lock ends the wait early.
constexpr int longWaitMs = 5000;

class FileLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("dunvane-file-lock-" + juce::Uuid().toString());
        ASSERT_TRUE(root.createDirectory());
        // Only names the path; the file appears when a test first acquires the lock.
        lockFile = root.getChildFile("settings.lock");
    }

    void TearDown() override
    {
        tavrel::removeEntry(root);
    }

    juce::File root;
    juce::File lockFile;
};

#if !JUCE_WINDOWS
// Kills and reaps a forked child however the test ends.
class ChildProcess
{
public:
    explicit ChildProcess(pid_t childPid) : pid(childPid) {}

    ~ChildProcess()
    {
        killAndWait();
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Can be called again, as the destructor does after an explicit call: pid is -1 by then. The
    // guard matters because kill with -1 would signal every process the user may signal.
    void killAndWait()
    {
        if (pid <= 0)
            return;

        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }

private:
    pid_t pid;
};
#endif

TEST_F(FileLockTest, CreatesPrivateLockFile)
{
    const auto lock = FileLock::acquire(lockFile, shortWaitMs);

    ASSERT_NE(lock, nullptr);
#if JUCE_WINDOWS
    // The file inherits the folder's access list; there is no mode to check.
    EXPECT_TRUE(lockFile.existsAsFile());
#else
    // lstat doesn't follow links, so a symbolic link here would fail the regular-file check.
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(lockFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask keeps the set-id and sticky bits too, so nothing beyond owner read and write
    // passes.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
#endif
}

TEST_F(FileLockTest, TwoHoldersInOneProcessExcludeEachOther)
{
    // Each acquisition opens the file anew, as a second plug-in module in the
    // same host would.
    auto first = FileLock::acquire(lockFile, shortWaitMs);
    ASSERT_NE(first, nullptr);

    EXPECT_EQ(FileLock::acquire(lockFile, shortWaitMs), nullptr);

    first.reset();
    EXPECT_NE(FileLock::acquire(lockFile, longWaitMs), nullptr);
}

TEST_F(FileLockTest, WaiterTakesTheLockWhenTheHolderLetsGo)
{
    auto first = FileLock::acquire(lockFile, shortWaitMs);
    ASSERT_NE(first, nullptr);

    // The thread resets first through a reference, so the test leaves first alone until the join.
    std::thread release(
        [&first]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            first.reset();
        });

    // The clock starts after the thread does, so part of the 50 ms sleep may already be over; the
    // 40 ms bound below allows for that.
    const auto started = std::chrono::steady_clock::now();
    const auto second = FileLock::acquire(lockFile, longWaitMs);
    const auto waited = std::chrono::steady_clock::now() - started;
    // Joined before the assertion, since returning with a joinable thread would terminate the
    // program.
    release.join();

    ASSERT_NE(second, nullptr) << "the wait gave up before the holder let go";
    EXPECT_GE(waited, std::chrono::milliseconds(40)) << "taken while still held";
}

TEST_F(FileLockTest, LockHeldByAnotherProcessIsFreedWhenItDies)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "forks a child process, which needs a POSIX system";
#else
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);

    // The child never returns into the test framework: it either exits at once or pauses until
    // killed, so its lock is never released by a destructor.
    if (pid == 0)
    {
        ::close(ready[0]);
        const auto lock = FileLock::acquire(lockFile, longWaitMs);
        const char state = lock != nullptr ? 'L' : 'F';

        if (::write(ready[1], &state, 1) != 1)
            ::_exit(1);

        for (;;)
            ::pause();
    }

    // Owns the child from here on, so a failed assertion below still kills and reaps it.
    ChildProcess child(pid);
    ::close(ready[1]);
    char state = 0;
    // With the parent's write end closed, a child that dies before writing makes this read return
    // 0 instead of blocking.
    const auto got = ::read(ready[0], &state, 1);
    ::close(ready[0]);
    ASSERT_EQ(got, 1);
    ASSERT_EQ(state, 'L');

    EXPECT_EQ(FileLock::acquire(lockFile, shortWaitMs), nullptr);

    // A holder that dies without cleaning up must not keep the lock.
    child.killAndWait();
    EXPECT_NE(FileLock::acquire(lockFile, longWaitMs), nullptr);
#endif
}

TEST_F(FileLockTest, RefusesWhatIsNotAPlainLockFile)
{
    const auto folder = root.getChildFile("folder.lock");
    ASSERT_TRUE(folder.createDirectory());
    EXPECT_EQ(FileLock::acquire(folder, shortWaitMs), nullptr);
    // A missing parent folder makes acquire fail.
    EXPECT_EQ(FileLock::acquire(root.getChildFile("missing").getChildFile("x.lock"), shortWaitMs), nullptr);

#if !JUCE_WINDOWS
    const auto pointee = root.getChildFile("elsewhere");
    // The link dangles on purpose: following it while creating the lock file would bring
    // "elsewhere" into being, which the check below would catch.
    ASSERT_EQ(::symlink(pointee.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()), 0);
    const auto fifo = root.getChildFile("fifo.lock");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_EQ(FileLock::acquire(lockFile, shortWaitMs), nullptr);
    EXPECT_FALSE(pointee.exists());
    EXPECT_EQ(FileLock::acquire(fifo, shortWaitMs), nullptr);
#endif
}
} // namespace

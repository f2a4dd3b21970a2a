#include "kit/Launcher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace tavrel
{
namespace
{
constexpr auto reapInterval = std::chrono::milliseconds(50);

// Control characters (C0, DEL, C1) and every Unicode white-space character.
bool isControlOrSpace(juce::juce_wchar c)
{
    return c <= 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028
           || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}
} // namespace

Launcher::Launcher(juce::String program) : openerProgram(std::move(program)) {}

Launcher::~Launcher()
{
    std::thread finished;
    {
        const std::lock_guard<std::mutex> guard(mutex);
        stopping = true;
        finished = std::move(reaper);
    }
    changed.notify_all();

    if (finished.joinable())
        finished.join();
}

Launcher& Launcher::getDefault()
{
    static Launcher launcher;
    return launcher;
}

bool Launcher::isAcceptableUrl(const juce::String& url)
{
    static const juce::String scheme{"https://"};

    if (!url.startsWith(scheme) || url.getNumBytesAsUTF8() > static_cast<size_t>(maxUrlBytes))
        return false;

    for (auto p = url.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (isControlOrSpace(*p))
            return false;
    }

    // User info ("user:password@") makes a link look as if it led somewhere it
    // does not; the authority ends at the first "/", "?" or "#".
    const auto rest = url.substring(scheme.length());
    const auto authorityEnd = rest.indexOfAnyOf("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring(0, authorityEnd);

    return authority.isNotEmpty() && !authority.containsChar('@');
}

bool Launcher::isAcceptableFolder(const juce::String& absolutePath)
{
#if JUCE_WINDOWS
    return juce::File::isAbsolutePath(absolutePath) && juce::File(absolutePath).isDirectory();
#else
    if (!absolutePath.startsWithChar('/'))
        return false;

    struct stat info
    {
    };
    return ::stat(absolutePath.toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

bool Launcher::openUrl(const juce::String& url)
{
    return isAcceptableUrl(url) && start(url);
}

bool Launcher::openFolder(const juce::String& absolutePath)
{
    return isAcceptableFolder(absolutePath) && start(absolutePath);
}

bool Launcher::start(const juce::String& target)
{
#if JUCE_WINDOWS
    // The shell hands the target to its registered handler as one argument,
    // without a command interpreter, and leaves no child process to reap.
    const auto instance = ShellExecuteW(nullptr, L"open", target.toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(instance) > 32;
#else
    std::string program = openerProgram.toStdString();
    std::string argument = target.toStdString();
    char* argv[] = {program.data(), argument.data(), nullptr};

    // The opener starts with a clean signal mask and default dispositions for
    // the signals hosts commonly block or ignore, whatever thread launches it.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;

    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const auto result = posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);

    if (result != 0)
        return false;

    std::unique_lock<std::mutex> lock(mutex);

    children.push_back(static_cast<int>(pid));

    if (!reaperRunning && !stopping)
    {
        // A reaper that has already run out of children has left its loop;
        // join it before starting the next one.
        auto previous = std::move(reaper);
        reaperRunning = true;
        reaper = std::thread([this] { reapLoop(); });
        lock.unlock();

        if (previous.joinable())
            previous.join();
    }

    return true;
#endif
}

void Launcher::reapLoop()
{
    std::unique_lock<std::mutex> lock(mutex);

    for (;;)
    {
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [](int pid)
                                      {
#if JUCE_WINDOWS
                                          // Windows openers are never recorded as children.
                                          juce::ignoreUnused(pid);
                                          return true;
#else
                                          int status = 0;
                                          const auto reaped = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
                                          // ECHILD: someone else (or SIG_IGN on SIGCHLD) reaped it already.
                                          return reaped == static_cast<pid_t>(pid) || (reaped < 0 && errno != EINTR);
#endif
                                      }),
                       children.end());

        if (children.empty() || stopping)
            break;

        changed.notify_all();
        changed.wait_for(lock, reapInterval, [this] { return stopping; });
    }

    reaperRunning = false;
    changed.notify_all();
}

int Launcher::getRunningCount() const
{
    const std::lock_guard<std::mutex> guard(mutex);
    return static_cast<int>(children.size());
}

bool Launcher::waitUntilAllReaped(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return children.empty(); });
}
} // namespace tavrel

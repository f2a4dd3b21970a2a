#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrel
{
// Opens web pages and folders with the desktop's opener program.
//
// JUCE's own launchers hand the target to a shell inside double quotes, so a
// URL holding "$(...)" or a quote runs commands. This one starts the opener
// directly with the target as its single argument and accepts only targets
// it can vouch for: https URLs without user info, white space or control
// characters, and existing absolute folders.
//
// Started openers are reaped by a short-lived background thread, so none is
// left behind as a zombie; the thread stops once every opener has exited and
// is joined when the launcher is destroyed.
class Launcher
{
public:
    static constexpr int maxUrlBytes = 2048;

    // openerProgram is looked up on PATH unless it holds a slash.
    explicit Launcher(juce::String openerProgram = "xdg-open");
    ~Launcher();

    // The launcher the application uses, opening with "xdg-open".
    static Launcher& getDefault();

    // False when the target is refused or the opener cannot be started.
    bool openUrl(const juce::String& url);
    bool openFolder(const juce::String& absolutePath);

    static bool isAcceptableUrl(const juce::String& url);
    static bool isAcceptableFolder(const juce::String& absolutePath);

    // Openers started and not yet reaped.
    int getRunningCount() const;

    // Waits until every started opener has exited and been reaped, at most
    // timeoutMs; true when none is left.
    bool waitUntilAllReaped(int timeoutMs);

private:
    bool start(const juce::String& target);
    void reapLoop();

    const juce::String openerProgram;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> children; // process ids
    bool stopping = false;
    bool reaperRunning = false;
    std::thread reaper;

    JUCE_DECLARE_NON_COPYABLE(Launcher)
};
} // namespace tavrel

#pragma once

#include "kit/HostContext.h"
#include "kit/WebRequest.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace tavrel
{
// Finds out, once per plug-in instance, whether the maker has published a
// newer release, and shares the answer with the other instances through the
// "updates" section of the settings file for 24 hours.
//
// A cached answer naming a newer release is shown at once, even when it is
// stale, so a failed refresh never takes an announced update away again. A
// download link is only ever handed out when it points at the maker's own
// HTTPS site; anything else counts as no link at all.
//
// Threads: construct, destroy, checkForUpdates() and the getters on the
// message thread (the getters are safe from any thread). The request runs on
// the checker's own thread "UpdateChecker"; change messages arrive
// asynchronously on the message thread whenever the state or the strings were
// set.
class UpdateChecker : public juce::ChangeBroadcaster, private juce::Thread
{
public:
    using Config = UpdateCheckerConfig;

    enum class State
    {
        idle = 0,           // nothing known, or the last request failed
        checking = 1,       // a request is under way
        upToDate = 2,       // the service named no newer release with a usable link
        updateAvailable = 3 // a newer release and its download link are known
    };

    // What the production checker takes from its surroundings, replaceable in
    // tests.
    struct Dependencies
    {
        juce::File settingsBaseFolder;   // empty: the user's application-data folder
        std::function<juce::Time()> now; // empty: the system clock
        int connectionTimeoutMs = 10000;
        // Both called on the checker's thread (either may be empty):
        std::function<void()> onRequest;  // just before the request is made
        std::function<void()> onFinished; // after the answer or failure was applied
    };

    explicit UpdateChecker(Config config);
    UpdateChecker(Config config, Dependencies dependencies);

    // Stops a request in flight and waits for the thread, which always ends
    // within the wait because the request is cancelled rather than waited for.
    ~UpdateChecker() override;

    // Starts the one check of this checker; later calls do nothing. Does
    // nothing either when the update URL or the running version is empty.
    void checkForUpdates();

    bool isUpdateAvailable() const;
    juce::String getLatestVersion() const;
    juce::String getDownloadUrl() const; // empty, or an https:// link on the maker's host
    State getState() const;

    // A dotted version ("1.3.9", "v1.4") as its numbers; nothing when the text
    // is empty or a piece is empty or not all digits ("1..2", "1.4-beta"), or
    // a piece has more significant digits than maxVersionPieceDigits.
    static std::optional<std::vector<juce::int64>> parseVersion(const juce::String& text);

    // +1 when a is newer, -1 when b is, 0 when equal once the shorter is filled
    // with zeros, and 0 when either does not parse.
    static int compareVersions(const juce::String& a, const juce::String& b);

    // True when url may be offered as a download link: https:// on makerHost
    // (compared ignoring case), no user info, no white space or control
    // characters, at most maxDownloadUrlBytes bytes of UTF-8.
    static bool isUsableDownloadUrl(const juce::String& url, const juce::String& makerHost);

    static constexpr int maxDownloadUrlBytes = 2048;
    static constexpr int maxVersionPieceDigits = 18;
    static constexpr int stopWaitMs = 5000;

private:
    struct Snapshot
    {
        State state = State::idle;
        juce::String latestVersion;
        juce::String downloadUrl;
        juce::String releaseNotesUrl;
    };

    void run() override;
    void applySnapshot(const Snapshot& snapshot);
    Snapshot snapshot() const;
    bool shouldUseCache() const;
    bool applyCache(); // true when the cache is fresh and no request is needed
    void writeCache(const Snapshot& answer) const;
    juce::Time currentTime() const;

    const Config config;
    const Dependencies dependencies;
    const juce::String makerHost;

    mutable juce::SpinLock stateLock;
    Snapshot current; // guarded by stateLock

    std::atomic<bool> started{false};
    WebRequest request;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpdateChecker)
};
} // namespace tavrel

#pragma once

#include "kit/HostContext.h"
#include "kit/PlatformInfo.h"
#include "kit/WebRequest.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace tavrel
{
// The daily usage heartbeat of one plug-in instance, and the place where the
// user's telemetry consent and the welcome text they have seen are kept.
//
// Nothing is sent without the user's consent under the current consent
// version, nor when the build names no heartbeat URL. A heartbeat goes out at
// most once a calendar day per plug-in format and host: after the host has
// really played the plug-in for five seconds, or right after the user switched
// telemetry on. All state lives in the "telemetry" section of the product's
// settings file, which other instances and processes share; every change to
// it is one read-modify-write under the settings locks, so concurrent clients
// never undo each other's opt-out or invent two install ids.
//
// Threads:
//   - audio thread: processBlock() only (atomics, never blocks or allocates);
//   - message thread (or the host's prepare-to-play thread for prepare()):
//     everything else public. The consent and welcome operations, dawName()
//     and isSending() may also be called from any other non-audio thread;
//   - the "TelemetryClient" worker thread sends the heartbeat and writes the
//     settings file; nothing is handed back to the message thread.
// Destroy the client on the message thread.
class TelemetryClient : private juce::Thread, private juce::Timer
{
public:
    // The stored telemetry state, as read from the settings file.
    struct State
    {
        juce::String installId;
        juce::String firstSeenAtUtc;
        bool telemetryEnabled = false;
        juce::String consentVersion;
        juce::String welcomeVersion;
        juce::String lastPingDate;     // local date "yyyy-mm-dd"
        juce::var lastPingDatesByHost; // normally an object: host key -> local date
    };

    // What the client takes from its surroundings. Production code uses the
    // defaults; tests point them at temporary folders, fixed clocks and other
    // platforms.
    struct Dependencies
    {
        juce::File settingsBaseFolder;   // empty: the user application-data folder
        std::function<juce::Time()> now; // empty: the system clock
        PlatformInfo platformInfo = currentPlatformInfo();
    };

    explicit TelemetryClient(TelemetryConfig config);
    TelemetryClient(TelemetryConfig config, Dependencies dependencies);

    // Stops the timer and the worker. A request in flight is aborted, so this
    // returns promptly even when the server never answers.
    ~TelemetryClient() override;

    // Sets the played-time threshold to five seconds at this sample rate and
    // starts the trigger timer. Called from the processor's prepare-to-play.
    void prepare(double sampleRate);

    // Audio thread: counts played samples towards the threshold.
    void processBlock(int numSamples, bool hostIsPlaying) noexcept;

    // Starts a worker run unless one is already wanted or running. The run
    // waits the configured initial delay first, unless the played-time
    // trigger asked for it.
    void sendHeartbeat();

    // True while a worker run is wanted or running.
    bool isSending() const noexcept;

    bool isTelemetryEnabled() const;
    void setTelemetryEnabled(bool enabled);

    // The sentence shown beside every telemetry switch.
    static juce::String getConsentText();

    // The host application's name, "Unknown" when none is known.
    juce::String dawName() const;

    bool shouldShowWelcome() const;
    void acknowledgeWelcome();

    // The stored state; never fails (a missing file reads as empty).
    State loadState() const;

    const TelemetryConfig& getConfig() const noexcept
    {
        return config;
    }

private:
    void run() override;
    void timerCallback() override;

    bool waitInitialDelay();
    bool consentIsCurrent(const State& state) const;
    juce::String timestamp() const;
    juce::String today() const;
    juce::String hostKey(const juce::String& daw) const;
    juce::String buildPayload(const State& state, const juce::String& daw) const;
    bool post(const juce::String& payload);
    bool updateState(const std::function<void(State&)>& change) const;

    const TelemetryConfig config;
    const Dependencies dependencies;
    WebRequest webRequest;

    std::atomic<bool> sending{false};
    std::atomic<bool> skipDelay{false};
    std::atomic<juce::int64> playedSamples{0};
    std::atomic<juce::int64> thresholdSamples{0};
    std::atomic<bool> thresholdCrossed{false};
    std::atomic<juce::int64> lastTriggerDay{-1};

    JUCE_DECLARE_NON_COPYABLE(TelemetryClient)
};
} // namespace tavrel

/*
 * Counts played samples on the audio thread and turns five seconds of play into a daily heartbeat
 * sent from a worker thread. processBlock() only raises a flag; timerCallback() polls it twice a
 * second, checks the day and the consent, and calls sendHeartbeat(), which starts run(). run()
 * reads the consent again, makes sure an install id is on disk, posts the payload and then records
 * the date for this format and host. The stored state is loaded anew for each decision and changed
 * only through updateState(), so no member holds a copy that could go stale.
 */
#include "kit/TelemetryClient.h"

#include "kit/Json.h"
#include "kit/SettingsStore.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{
namespace
{
const juce::Identifier telemetrySection{"telemetry"};

namespace keys
{
const juce::Identifier schema{"schema"};
const juce::Identifier installId{"install_id"};
const juce::Identifier firstSeenAtUtc{"first_seen_at_utc"};
const juce::Identifier telemetryEnabled{"telemetry_enabled"};
const juce::Identifier consentVersion{"consent_version"};
const juce::Identifier internalBuild{"internal_build"};
const juce::Identifier welcomeVersion{"welcome_version"};
const juce::Identifier lastPingDate{"last_ping_date"};
const juce::Identifier lastPingDatesByHost{"last_ping_dates_by_host"};
} // namespace keys

constexpr int delayStepMs = 100;
constexpr double playedSecondsBeforeTrigger = 5.0;

// Far below where a double-to-int64 conversion stops being defined.
constexpr double maxThresholdSamples = 1.0e18;

// A member of another type reads as empty, the same as a missing one; a numeric install id, for
// instance, counts as no id at all.
juce::String stringMember(const juce::DynamicObject& object, const juce::Identifier& key)
{
    const auto& value = object.getProperty(key);
    return value.isString() ? value.toString() : juce::String();
}

TelemetryClient::State readState(const juce::DynamicObject& object)
{
    TelemetryClient::State state;
    state.installId = stringMember(object, keys::installId);
    state.firstSeenAtUtc = stringMember(object, keys::firstSeenAtUtc);
    // A missing member is a void var, which converts to false, so a settings file without this
    // entry means no consent.
    state.telemetryEnabled = static_cast<bool>(object.getProperty(keys::telemetryEnabled));
    state.consentVersion = stringMember(object, keys::consentVersion);
    state.welcomeVersion = stringMember(object, keys::welcomeVersion);
    state.lastPingDate = stringMember(object, keys::lastPingDate);
    state.lastPingDatesByHost = object.getProperty(keys::lastPingDatesByHost);
    return state;
}

// The section is always written whole, in one fixed key order, so members no
// version of the client knows about do not linger.
void writeState(juce::DynamicObject& object, const TelemetryClient::State& state, bool internalBuild)
{
    // The caller must have read the state before this point, since clearing drops the old members.
    // The dates object survives because the var in the state shares ownership of it.
    object.clear();
    object.setProperty(keys::schema, 1);
    object.setProperty(keys::installId, state.installId);
    object.setProperty(keys::firstSeenAtUtc, state.firstSeenAtUtc);
    object.setProperty(keys::telemetryEnabled, state.telemetryEnabled);
    object.setProperty(keys::consentVersion, state.consentVersion);
    // Taken from the running build's configuration; readState() does not carry the stored value
    // over.
    object.setProperty(keys::internalBuild, internalBuild);
    object.setProperty(keys::welcomeVersion, state.welcomeVersion);
    object.setProperty(keys::lastPingDate, state.lastPingDate);
    object.setProperty(keys::lastPingDatesByHost, state.lastPingDatesByHost);
}

juce::String newInstallId()
{
    return juce::Uuid().toDashedString().toLowerCase();
}

// "2026-12-16" -> 20261216; -1 when the date is not eight digits.
juce::int64 dayNumber(const juce::String& date)
{
    const auto digits = date.removeCharacters("-");
    if (digits.length() != 8 || !digits.containsOnly("0123456789"))
        return -1;
    return digits.getLargeIntValue();
}

// Gives an empty string when the dates are no object, the host has no entry or the entry is not a
// string. That never equals today's date, so the heartbeat counts as due.
juce::String pingedDateFor(const juce::var& datesByHost, const juce::String& hostKey)
{
    if (auto* object = datesByHost.getDynamicObject())
    {
        const auto& value = object->getProperty(juce::Identifier(hostKey));
        if (value.isString())
            return value.toString();
    }
    return {};
}
} // namespace

TelemetryClient::TelemetryClient(TelemetryConfig configToUse) : TelemetryClient(std::move(configToUse), Dependencies{})
{
}

TelemetryClient::TelemetryClient(TelemetryConfig configToUse, Dependencies dependenciesToUse)
    : juce::Thread("TelemetryClient"), config(std::move(configToUse)), dependencies(std::move(dependenciesToUse))
{
}

TelemetryClient::~TelemetryClient()
{
    // The timer stops first, so that timerCallback() cannot start another worker run during the
    // teardown.
    stopTimer();
    // Signal before cancelling: the worker checks the exit flag before it
    // connects, so no new request can start after the cancel.
    signalThreadShouldExit();
    // Wakes a worker sleeping in waitInitialDelay(), which then sees the exit flag and returns.
    notify();
    webRequest.cancel();
    stopThread(5000);
}

void TelemetryClient::prepare(double sampleRate)
{
    // At 48000 Hz the threshold is 240000 samples. A rate that is NaN, infinite, zero or negative
    // gives 0, which switches the counting off in processBlock().
    const auto samples = std::isfinite(sampleRate) && sampleRate > 0.0
                             ? std::min(sampleRate * playedSecondsBeforeTrigger, maxThresholdSamples)
                             : 0.0;
    thresholdSamples.store(static_cast<juce::int64>(samples), std::memory_order_relaxed);
    playedSamples.store(0, std::memory_order_relaxed);
    thresholdCrossed.store(false, std::memory_order_relaxed);

    if (thresholdSamples.load(std::memory_order_relaxed) > 0)
        startTimer(500);
}

void TelemetryClient::processBlock(int numSamples, bool hostIsPlaying) noexcept
{
    if (!hostIsPlaying || numSamples <= 0)
        return;

    const auto threshold = thresholdSamples.load(std::memory_order_relaxed);
    if (threshold <= 0 || thresholdCrossed.load(std::memory_order_relaxed))
        return;

    // fetch_add returns the count before this block, so just the block that steps over the
    // threshold raises the flag. With a threshold of 240000 and blocks of 512, the block starting
    // at 239616 ends at 240128 and is the one.
    const auto before = playedSamples.fetch_add(numSamples, std::memory_order_relaxed);
    if (before < threshold && before + numSamples >= threshold)
        thresholdCrossed.store(true, std::memory_order_relaxed);
}

void TelemetryClient::timerCallback()
{
    // Reading and clearing in one step takes each crossing once. Until the count is reset below,
    // it stays above the threshold, so the audio thread cannot raise the flag again in between.
    if (!thresholdCrossed.exchange(false, std::memory_order_relaxed))
        return;

    playedSamples.store(0, std::memory_order_relaxed);

    // The day is used up even when telemetry is off right now: a user who
    // switches it on later gets their heartbeat through sendHeartbeat().
    const auto day = dayNumber(today());
    // The initial -1 is also what dayNumber() gives for an unreadable date, so such a date
    // compares equal here and triggers nothing.
    auto last = lastTriggerDay.load();
    if (day == last || !lastTriggerDay.compare_exchange_strong(last, day))
        return;

    if (consentIsCurrent(loadState()))
    {
        // Must be set before the worker starts, because run() looks at it first; five seconds of
        // play have already passed, so no further delay is wanted.
        skipDelay.store(true);
        sendHeartbeat();
    }
}

void TelemetryClient::sendHeartbeat()
{
    if (config.productId.isEmpty() || config.version.isEmpty() || config.heartbeatUrl.isEmpty()
        || config.settingsFolder.isEmpty())
        return;

    // The exchange claims the run: of several threads calling at once, one sees false and goes on,
    // the others return.
    if (sending.exchange(true))
        return;

    // A previous run clears the flag just before its thread ends; wait out
    // that last moment, or startThread() would see a live thread and quietly
    // start nothing, leaving the flag set for good.
    if (isThreadRunning())
        waitForThreadToExit(5000);

    // Without a thread there is no run() to clear the flag, so it is released here; otherwise
    // later calls would all be refused.
    if (!startThread())
        sending.store(false);
}

bool TelemetryClient::isSending() const noexcept
{
    return sending.load();
}

void TelemetryClient::run()
{
    // Clears the sending flag on every way out of run(), including the early returns below.
    struct ClearOnExit
    {
        std::atomic<bool>& flag;
        ~ClearOnExit()
        {
            flag.store(false);
        }
    } clearSending{sending};

    if (!skipDelay.exchange(false) && !waitInitialDelay())
        return;

    // Loaded after the delay, so an opt-out made while the worker waited is respected.
    auto state = loadState();
    if (!consentIsCurrent(state))
        return;

    // Fixed once for the whole run: a post that crosses midnight is recorded under the day that
    // was checked, not the next one.
    const auto date = today();
    const auto daw = dawName();
    const auto key = hostKey(daw);
    if (pingedDateFor(state.lastPingDatesByHost, key) == date)
        return;

    if (state.installId.isEmpty() || state.firstSeenAtUtc.isEmpty())
    {
        // Never report an install id that is not on disk: the next run would
        // invent another one and the service would count two installs.
        State written;
        const auto saved = updateState(
            [this, &written](State& stored)
            {
                // The stored state may be newer than the one loaded above. An id another instance
                // has saved meanwhile is kept, and the copy taken below brings it into the
                // payload.
                if (stored.installId.isEmpty())
                {
                    stored.installId = newInstallId();
                    stored.firstSeenAtUtc = timestamp();
                }
                else if (stored.firstSeenAtUtc.isEmpty())
                {
                    stored.firstSeenAtUtc = timestamp();
                }
                written = stored;
            });
        if (!saved)
            return;
        state = written;
    }

    // A failed or stopped post leaves the date unrecorded, so a later run on the same day may try
    // again.
    if (threadShouldExit() || !post(buildPayload(state, daw)))
        return;

    // The settings lock may be held by another process for as long as the
    // destructor waits for this thread: a client being destroyed leaves the
    // record to the next run rather than risk being killed inside the store.
    if (threadShouldExit())
        return;

    updateState(
        [&date, &key](State& stored)
        {
            stored.lastPingDate = date;
            auto* existing = stored.lastPingDatesByHost.getDynamicObject();
            // The stored object is cloned rather than edited in place, and the other hosts' dates
            // are carried along. Anything that is not an object is replaced by a new one.
            juce::DynamicObject::Ptr dates = existing != nullptr ? existing->clone() : new juce::DynamicObject();
            dates->setProperty(juce::Identifier(key), date);
            stored.lastPingDatesByHost = juce::var(dates.get());
        });
}

// Returns false when the thread is asked to exit, true once the delay is over. A delay of 250 ms
// is waited in steps of about 100, 100 and 50 ms; zero or less returns at once.
bool TelemetryClient::waitInitialDelay()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (;;)
    {
        if (threadShouldExit())
            return false;

        const auto remaining = config.initialDelayMs - (juce::Time::getMillisecondCounterHiRes() - started);
        if (remaining <= 0.0)
            return true;

        // Rounding up keeps the wait at 1 ms or more; a remainder of 0.4 ms would otherwise become
        // 0 and make the loop spin.
        wait(static_cast<int>(std::ceil(std::min(remaining, static_cast<double>(delayStepMs)))));
    }
}

bool TelemetryClient::post(const juce::String& payload)
{
    WebRequest::Options options;
    options.url = config.heartbeatUrl;
    options.post = true;
    options.postData = payload;
    options.extraHeaders = "Accept: application/json\r\nContent-Type: application/json\r\n";
    options.connectionTimeoutMs = config.requestTimeoutMs;

    const auto answer = webRequest.perform(options, [this] { return threadShouldExit(); });
    return answer.isSuccess() && !answer.stopped;
}

juce::String TelemetryClient::buildPayload(const State& state, const juce::String& daw) const
{
    auto* payload = new juce::DynamicObject();
    // The var owns the reference-counted object, so the raw pointer stays valid until the function
    // returns.
    juce::var holder(payload);
    payload->setProperty("schema", 1);
    payload->setProperty("product", config.productId);
    payload->setProperty("version", config.version);
    payload->setProperty("install_id", state.installId);
    payload->setProperty("first_seen_at", state.firstSeenAtUtc);
    payload->setProperty("platform", dependencies.platformInfo.platform);
    payload->setProperty("os_major_version", osMajorVersion(dependencies.platformInfo.osName));
    payload->setProperty("arch", dependencies.platformInfo.arch);
    payload->setProperty("format", config.wrapperType);
    payload->setProperty("daw", daw);
    payload->setProperty("consent_version", state.consentVersion);
    payload->setProperty("internal_build", config.internalBuild);
    payload->setProperty("event_type", "daily_heartbeat");
    payload->setProperty("event_at", timestamp());
    return json::toString(holder, false);
}

bool TelemetryClient::isTelemetryEnabled() const
{
    return config.settingsFolder.isNotEmpty() && consentIsCurrent(loadState());
}

// Stores the choice only; the caller starts a heartbeat separately. The consent version is
// recorded for a refusal too, and an existing install id is kept when telemetry is switched on
// again.
void TelemetryClient::setTelemetryEnabled(bool enabled)
{
    if (config.settingsFolder.isEmpty())
        return;

    updateState(
        [this, enabled](State& stored)
        {
            stored.telemetryEnabled = enabled;
            if (config.consentVersion.isNotEmpty())
                stored.consentVersion = config.consentVersion;
            if (enabled && stored.installId.isEmpty())
            {
                stored.installId = newInstallId();
                stored.firstSeenAtUtc = timestamp();
            }
        });
}

juce::String TelemetryClient::getConsentText()
{
    return "Send anonymous system information (OS and major version, CPU, plugin format, DAW name) and one daily "
           "usage event.";
}

// A host name callback takes precedence over the configured default, even when it returns a blank
// name, which then becomes "Unknown".
juce::String TelemetryClient::dawName() const
{
    const auto name = (config.hostName ? config.hostName() : config.defaultDawName).trim();
    return name.isEmpty() ? juce::String("Unknown") : name;
}

// Any difference from the stored version shows the text again, so changing the configured version
// is enough to bring it back.
bool TelemetryClient::shouldShowWelcome() const
{
    return config.settingsFolder.isNotEmpty() && config.welcomeVersion.isNotEmpty()
           && loadState().welcomeVersion != config.welcomeVersion;
}

void TelemetryClient::acknowledgeWelcome()
{
    if (config.settingsFolder.isEmpty() || config.welcomeVersion.isEmpty())
        return;

    updateState([this](State& stored) { stored.welcomeVersion = config.welcomeVersion; });
}

TelemetryClient::State TelemetryClient::loadState() const
{
    const auto section =
        SettingsStore(config.settingsFolder, dependencies.settingsBaseFolder).getSection(telemetrySection);
    if (auto* object = section.getDynamicObject())
        return readState(*object);
    return {};
}

// The change works on a state read from the section handed in, not on an earlier loadState()
// result, so fields it leaves alone keep their present values.
bool TelemetryClient::updateState(const std::function<void(State&)>& change) const
{
    return SettingsStore(config.settingsFolder, dependencies.settingsBaseFolder)
        .update(telemetrySection,
                [this, &change](juce::DynamicObject& section)
                {
                    auto state = readState(section);
                    change(state);
                    writeState(section, state, config.internalBuild);
                });
}

// If the configuration names version "2" and the user agreed to "1", the consent does not count
// until it is given again. An empty configured version accepts consent under any version.
bool TelemetryClient::consentIsCurrent(const State& state) const
{
    return state.telemetryEnabled && (config.consentVersion.isEmpty() || state.consentVersion == config.consentVersion);
}

juce::String TelemetryClient::timestamp() const
{
    const auto now = dependencies.now ? dependencies.now() : juce::Time::getCurrentTime();
    return now.toISO8601(true);
}

// The timestamp is ISO 8601 in local time with its UTC offset, so its first ten characters are the
// local date, as in "2026-12-16".
juce::String TelemetryClient::today() const
{
    return timestamp().substring(0, 10);
}

// A wrapper type "VST3" with an unknown host gives "VST3:Unknown". The colon also keeps the key
// from being empty, which juce::Identifier does not allow.
juce::String TelemetryClient::hostKey(const juce::String& daw) const
{
    return config.wrapperType + ":" + daw;
}
} // namespace tavrel

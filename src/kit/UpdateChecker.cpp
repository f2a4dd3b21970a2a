#include "kit/UpdateChecker.h"

#include "kit/Json.h"
#include "kit/SettingsStore.h"

namespace tavrel
{
namespace
{
const juce::Identifier updatesSection{"updates"};
const juce::Identifier lastCheckedKey{"last_checked_utc"};
const juce::Identifier latestVersionKey{"latest_version"};
const juce::Identifier downloadUrlKey{"download_url"};
const juce::Identifier releaseNotesUrlKey{"release_notes_url"};
const juce::Identifier updateAvailableKey{"update_available"};

constexpr juce::int64 cacheLifetimeHours = 24;

juce::String stringMember(const juce::var& object, const juce::Identifier& key)
{
    const auto& value = object[key];
    return value.isString() ? value.toString() : juce::String();
}

// juce::var counts arrays as objects too.
bool isJsonObject(const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

bool isLocalHost(const juce::String& host)
{
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

// Characters that would let a link look like something else once shown or
// handed to the desktop: ASCII and C1 controls and every Unicode space.
bool isBlankOrControl(juce::juce_wchar c)
{
    if (c <= 0x20 || (c >= 0x7f && c <= 0x9f))
        return true;

    switch (c)
    {
    case 0xa0:
    case 0x1680:
    case 0x180e:
    case 0x2028:
    case 0x2029:
    case 0x202f:
    case 0x205f:
    case 0x3000:
    case 0xfeff: return true;
    default: return c >= 0x2000 && c <= 0x200b;
    }
}
} // namespace

UpdateChecker::UpdateChecker(Config configToUse) : UpdateChecker(std::move(configToUse), Dependencies{}) {}

UpdateChecker::UpdateChecker(Config configToUse, Dependencies dependenciesToUse)
    : juce::Thread("UpdateChecker"), config(std::move(configToUse)), dependencies(std::move(dependenciesToUse)),
      makerHost(WebRequest::hostOf(config.updateUrl))
{
}

UpdateChecker::~UpdateChecker()
{
    // The exit flag goes first so that a request that has not connected yet
    // never starts; cancel() then ends one that is inside curl, which a plain
    // stopThread() could only kill.
    signalThreadShouldExit();
    request.cancel();
    stopThread(stopWaitMs);
}

void UpdateChecker::checkForUpdates()
{
    if (started.exchange(true))
        return;

    if (config.updateUrl.isEmpty() || config.version.isEmpty())
        return;

    if (shouldUseCache() && applyCache())
        return;

    bool announceCheck = false;

    {
        const juce::SpinLock::ScopedLockType lock(stateLock);

        // An update already announced from a stale cache stays on show while
        // the refresh runs.
        if (current.state != State::updateAvailable)
        {
            current.state = State::checking;
            announceCheck = true;
        }
    }

    if (announceCheck)
        sendChangeMessage();

    startThread();
}

bool UpdateChecker::isUpdateAvailable() const
{
    return getState() == State::updateAvailable;
}

juce::String UpdateChecker::getLatestVersion() const
{
    return snapshot().latestVersion;
}

juce::String UpdateChecker::getDownloadUrl() const
{
    return snapshot().downloadUrl;
}

UpdateChecker::State UpdateChecker::getState() const
{
    const juce::SpinLock::ScopedLockType lock(stateLock);
    return current.state;
}

std::optional<std::vector<juce::int64>> UpdateChecker::parseVersion(const juce::String& text)
{
    auto trimmed = text.trim();

    if (trimmed.startsWithChar('v') || trimmed.startsWithChar('V'))
        trimmed = trimmed.substring(1);

    if (trimmed.isEmpty())
        return std::nullopt;

    std::vector<juce::int64> numbers;
    juce::int64 number = 0;
    int digits = 0;
    int significantDigits = 0;

    for (auto p = trimmed.getCharPointer();; ++p)
    {
        const auto c = *p;

        if (c == 0 || c == '.')
        {
            if (digits == 0)
                return std::nullopt;

            numbers.push_back(number);

            if (c == 0)
                break;

            number = 0;
            digits = 0;
            significantDigits = 0;
            continue;
        }

        if (c < '0' || c > '9')
            return std::nullopt;

        ++digits;

        if (significantDigits > 0 || c != '0')
            ++significantDigits;

        // Longer pieces would overflow; no real release number gets near this.
        if (significantDigits > maxVersionPieceDigits)
            return std::nullopt;

        number = number * 10 + (c - '0');
    }

    return numbers;
}

int UpdateChecker::compareVersions(const juce::String& a, const juce::String& b)
{
    const auto left = parseVersion(a);
    const auto right = parseVersion(b);

    if (!left || !right)
        return 0;

    const auto length = std::max(left->size(), right->size());

    for (size_t i = 0; i < length; ++i)
    {
        const auto x = i < left->size() ? (*left)[i] : 0;
        const auto y = i < right->size() ? (*right)[i] : 0;

        if (x != y)
            return x > y ? 1 : -1;
    }

    return 0;
}

bool UpdateChecker::isUsableDownloadUrl(const juce::String& url, const juce::String& host)
{
    static constexpr const char* scheme = "https://";

    if (url.getNumBytesAsUTF8() > (size_t)maxDownloadUrlBytes || !url.startsWithIgnoreCase(scheme))
        return false;

    for (auto p = url.getCharPointer(); !p.isEmpty(); ++p)
        if (isBlankOrControl(*p))
            return false;

    const auto afterScheme = url.substring((int)std::strlen(scheme));
    const auto authorityEnd = afterScheme.indexOfAnyOf("/?#\\");
    const auto authority = authorityEnd < 0 ? afterScheme : afterScheme.substring(0, authorityEnd);

    if (authority.containsChar('@'))
        return false;

    const auto linkHost = WebRequest::hostOf(url);
    return linkHost.isNotEmpty() && linkHost.equalsIgnoreCase(host);
}

void UpdateChecker::run()
{
    auto fallback = snapshot();

    if (fallback.state == State::checking)
        fallback.state = State::idle;

    if (threadShouldExit())
        return;

    if (dependencies.onRequest)
        dependencies.onRequest();

    WebRequest::Options options;
    options.url = config.updateUrl;
    options.extraHeaders = "Accept: application/json\r\n";
    options.connectionTimeoutMs = dependencies.connectionTimeoutMs;

    const auto answer = request.perform(options, [this] { return threadShouldExit(); });

    // Being torn down: nobody is left to tell, and a cut-off answer must not
    // be cached.
    if (answer.stopped || threadShouldExit())
        return;

    juce::var document;

    // Only a whole 2xx answer is trusted: an error page may well carry JSON,
    // and caching it would silence the check for a day.
    const bool usable = answer.isSuccess() && !answer.bodyTooLarge && json::parse(answer.bodyText(), document).wasOk()
                        && isJsonObject(document);

    if (!usable)
    {
        applySnapshot(fallback);
    }
    else
    {
        Snapshot fresh;
        fresh.latestVersion = stringMember(document, latestVersionKey);
        fresh.downloadUrl = stringMember(document, downloadUrlKey);
        fresh.releaseNotesUrl = stringMember(document, releaseNotesUrlKey);

        if (!isUsableDownloadUrl(fresh.downloadUrl, makerHost))
            fresh.downloadUrl = {};

        fresh.state = compareVersions(fresh.latestVersion, config.version) > 0 && fresh.downloadUrl.isNotEmpty()
                          ? State::updateAvailable
                          : State::upToDate;

        applySnapshot(fresh);

        // Waiting for the settings lock could outlast the destructor's wait
        // for this thread; a checker being destroyed leaves the cache alone.
        if (!threadShouldExit())
            writeCache(fresh);
    }

    if (dependencies.onFinished)
        dependencies.onFinished();
}

void UpdateChecker::applySnapshot(const Snapshot& snapshotToApply)
{
    {
        const juce::SpinLock::ScopedLockType lock(stateLock);
        current = snapshotToApply;
    }

    sendChangeMessage();
}

UpdateChecker::Snapshot UpdateChecker::snapshot() const
{
    const juce::SpinLock::ScopedLockType lock(stateLock);
    return current;
}

bool UpdateChecker::shouldUseCache() const
{
    // A checker pointed at this machine talks to a development or test server,
    // which is asked every time rather than answered from a cache that the
    // real service filled.
    return !isLocalHost(makerHost);
}

bool UpdateChecker::applyCache()
{
    const SettingsStore store(config.settingsFolder, dependencies.settingsBaseFolder);
    const auto cache = store.getSection(updatesSection);

    if (!isJsonObject(cache))
        return false;

    Snapshot cached;
    cached.latestVersion = stringMember(cache, latestVersionKey);
    cached.downloadUrl = stringMember(cache, downloadUrlKey);
    cached.releaseNotesUrl = stringMember(cache, releaseNotesUrlKey);

    // The settings file is shared with other programs, so a link read back
    // from it is checked exactly like one from the network.
    if (!isUsableDownloadUrl(cached.downloadUrl, makerHost))
        cached.downloadUrl = {};

    // A known update is shown even from a stale cache, so that a failed
    // refresh falls back to it instead of to "nothing known".
    if (compareVersions(cached.latestVersion, config.version) > 0 && cached.downloadUrl.isNotEmpty())
    {
        cached.state = State::updateAvailable;
        applySnapshot(cached);
    }

    const auto checkedAt = juce::Time::fromISO8601(stringMember(cache, lastCheckedKey));

    if (checkedAt.toMilliseconds() <= 0)
        return false;

    return (currentTime() - checkedAt).inHours() < (double)cacheLifetimeHours;
}

void UpdateChecker::writeCache(const Snapshot& answer) const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty(lastCheckedKey, currentTime().toISO8601(true));
    object->setProperty(latestVersionKey, answer.latestVersion);
    object->setProperty(downloadUrlKey, answer.downloadUrl);
    object->setProperty(releaseNotesUrlKey, answer.releaseNotesUrl);
    object->setProperty(updateAvailableKey, answer.state == State::updateAvailable);

    // A failed write only means the next instance asks again.
    SettingsStore(config.settingsFolder, dependencies.settingsBaseFolder)
        .setSection(updatesSection, juce::var(object.release()));
}

juce::Time UpdateChecker::currentTime() const
{
    return dependencies.now ? dependencies.now() : juce::Time::getCurrentTime();
}
} // namespace tavrel

#include "kit/SettingsStore.h"

#include "kit/AppDataFolder.h"
#include "kit/FileLock.h"
#include "kit/Json.h"
#include "kit/PlatformFiles.h"
#include "kit/Utf8Text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tavrel
{
namespace
{
const char* const settingsFileName = "settings.json";
const char* const lockFileName = "settings.json.lock";

std::atomic<int> lockTimeoutMs{SettingsStore::defaultLockTimeoutMs};

// Serialises every store of the process before any of them touches the file
// lock. A function-local static, so it exists before any static initialiser
// could call a store.
std::timed_mutex& processLock()
{
    static std::timed_mutex mutex;
    return mutex;
}

bool lockProcessBefore(std::chrono::steady_clock::time_point deadline)
{
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
    // A timed wait on the steady clock takes the mutex through
    // pthread_mutex_clocklock, which GCC 12's ThreadSanitizer does not
    // intercept: told nothing, it would see only the unlock, and no ordering
    // between the threads that share the lock.
    auto* mutex = &processLock();
    __tsan_mutex_pre_lock(mutex, __tsan_mutex_try_lock);
    const bool locked = mutex->try_lock_until(deadline);
    __tsan_mutex_post_lock(mutex, __tsan_mutex_try_lock | (locked ? 0u : __tsan_mutex_try_lock_failed), 0);
    return locked;
#else
    return processLock().try_lock_until(deadline);
#endif
}

// Set while this thread holds the process lock: a store call made from inside
// an update() edit must not wait for a lock its own thread holds.
thread_local bool insideStoreCall = false;

// Both locks, always in the same order: the process lock, then the file lock,
// with one deadline for the two together. The folder that holds the lock file
// may need creating in between, so the two are entered separately.
class StoreLocks
{
public:
    StoreLocks() : deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(lockTimeoutMs.load())) {}

    ~StoreLocks()
    {
        fileLock.reset();
#if JUCE_WINDOWS
        namedLock.reset();
#endif

        if (processLocked)
        {
            insideStoreCall = false;
            processLock().unlock();
        }
    }

    StoreLocks(const StoreLocks&) = delete;
    StoreLocks& operator=(const StoreLocks&) = delete;

    bool enterProcessLock()
    {
        if (insideStoreCall || !lockProcessBefore(deadline))
            return false;

        processLocked = true;
        insideStoreCall = true;
        return true;
    }

    bool enterFileLock(const juce::File& lockFile)
    {
#if JUCE_WINDOWS
        if (!enterNamedLock(lockFile.getSiblingFile(settingsFileName)))
            return false;
#endif
        fileLock = FileLock::acquire(lockFile, remainingMs());
        return fileLock != nullptr;
    }

private:
    int remainingMs() const
    {
        using namespace std::chrono;
        const auto remaining = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        return (int)std::max<long long>(0, remaining);
    }

#if JUCE_WINDOWS
    // The maker's other products on Windows guard a settings file with the
    // named lock that lockNameFor gives (a kernel mutex, held per thread);
    // taking it too keeps their writes and ours apart. It comes before the
    // file lock, which still keeps this product's modules apart when one
    // calls another on the same thread.
    bool enterNamedLock(const juce::File& settingsFile)
    {
        namedLock = std::make_unique<juce::InterProcessLock>(SettingsStore::lockNameFor(settingsFile));

        if (namedLock->enter(remainingMs()))
            return true;

        namedLock.reset();
        return false;
    }

    std::unique_ptr<juce::InterProcessLock> namedLock;
#endif

    std::chrono::steady_clock::time_point deadline;
    bool processLocked = false;
    std::unique_ptr<FileLock> fileLock;
};

struct SettingsContents
{
    juce::DynamicObject::Ptr root = new juce::DynamicObject();

    // Something is there that does not read as a settings object; it must
    // be kept before it is replaced.
    bool damaged = false;
};

SettingsContents readSettings(const juce::File& file)
{
    SettingsContents contents;
    juce::String text;
    bool missing = false;

    if (readRegularTextFile(file, SettingsStore::maxFileBytes, text, &missing).failed())
    {
        contents.damaged = !missing;
        return contents;
    }

    // A file that is empty was never written by anyone; there is nothing to keep.
    if (text.isEmpty() && isEmptyRegularFile(file))
        return contents;

    juce::var parsed;

    if (json::parse(text, parsed).wasOk() && parsed.getDynamicObject() != nullptr)
        contents.root = parsed.getDynamicObject();
    else
        contents.damaged = true;

    return contents;
}

// "2026-12-16T11-26-56.123Z": sorts by time as text and is a legal file name
// everywhere.
juce::String utcStampToTheMillisecond()
{
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const auto seconds = (std::time_t)(now / 1000);
    std::tm utc{};
#if JUCE_WINDOWS
    ::gmtime_s(&utc, &seconds);
#else
    ::gmtime_r(&seconds, &utc);
#endif

    char text[96];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d-%02d-%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, (int)(now % 1000));
    return text;
}

void pruneBackups(const juce::File& folder)
{
    const std::string prefix = SettingsStore::corruptBackupPrefix;
    std::vector<std::string> names;

    for (auto& name : entryNamesIn(folder))
    {
        // A name that is not UTF-8 is not one of ours.
        if (name.compare(0, prefix.size(), prefix) == 0 && isValidUtf8(name.data(), name.size()))
            names.push_back(std::move(name));
    }

    if ((int)names.size() <= SettingsStore::corruptBackupsKept)
        return;

    std::sort(names.begin(), names.end());
    names.resize(names.size() - (size_t)SettingsStore::corruptBackupsKept);

    for (const auto& name : names)
        if (const auto text = textFromUtf8(name.c_str()))
            removeEntry(folder.getChildFile(*text));
}

// Keeps a damaged settings file beside it before it is replaced, so a file we
// cannot read (a newer format, a hand edit gone wrong) is never simply lost.
bool keepDamagedFile(const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    const auto baseName = SettingsStore::corruptBackupPrefix + utcStampToTheMillisecond();

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto name = attempt == 0 ? baseName : baseName + "-" + juce::String(attempt);
        const auto kept = giveSecondName(file, folder.getChildFile(name));

        if (kept == SecondName::given)
        {
            pruneBackups(folder);
            return true;
        }

        if (kept != SecondName::nameTaken)
            return false;
    }

    return false;
}

juce::var objectMember(const juce::var& object, const juce::Identifier& name)
{
    if (auto* dynamicObject = object.getDynamicObject())
    {
        const auto member = dynamicObject->getProperty(name);

        if (member.getDynamicObject() != nullptr)
            return member;
    }

    return {};
}

juce::StringArray folderPieces(const juce::String& relativeFolder)
{
    juce::StringArray pieces;
    pieces.addTokens(relativeFolder.replaceCharacter('\\', '/'), "/", "");
    pieces.removeString("");
    pieces.removeString(".");
    pieces.removeString("..");
    return pieces;
}
} // namespace

SettingsStore::SettingsStore(juce::String relativeFolder, juce::File base)
    : pieces(folderPieces(relativeFolder)), baseFolder(std::move(base))
{
}

bool SettingsStore::isDisabled() const noexcept
{
    return pieces.isEmpty();
}

juce::File SettingsStore::settingsFile() const
{
    if (isDisabled())
        return {};

    const auto relative = pieces.joinIntoString("/");
    const auto folder =
        baseFolder.getFullPathName().isEmpty() ? getAppDataFolder(relative) : baseFolder.getChildFile(relative);
    return folder.getChildFile(settingsFileName);
}

juce::var SettingsStore::readRoot() const
{
    if (isDisabled())
        return {};

    const auto file = settingsFile();
    const auto folder = file.getParentDirectory();
    StoreLocks locks;

    // A missing folder holds no settings; reading never creates it.
    if (!locks.enterProcessLock() || !isOwnFolder(folder) || !locks.enterFileLock(folder.getChildFile(lockFileName)))
        return {};

    return juce::var(readSettings(file).root.get());
}

bool SettingsStore::writeWith(const std::function<void(juce::DynamicObject&)>& change) const
{
    if (isDisabled())
        return false;

    const auto file = settingsFile();
    const auto folder = file.getParentDirectory();
    StoreLocks locks;

    if (!locks.enterProcessLock() || createPrivateFolder(folder).failed()
        || !locks.enterFileLock(folder.getChildFile(lockFileName)))
        return false;

    auto contents = readSettings(file);
    change(*contents.root);

    if (contents.damaged && !keepDamagedFile(file))
        return false;

    contents.root->setProperty("schema", 1);
    const auto text = json::toString(juce::var(contents.root.get()), true);

    if (writeFileAtomically(file, text).failed())
        return false;

    for (const auto& name : legacyFileNames())
        folder.getChildFile(name).deleteFile();

    return true;
}

juce::var SettingsStore::getSection(const juce::Identifier& section) const
{
    return objectMember(readRoot(), section);
}

juce::var SettingsStore::getValue(const juce::Identifier& section, const juce::Identifier& key) const
{
    const auto object = getSection(section);
    return object.isObject() ? object.getDynamicObject()->getProperty(key) : juce::var();
}

double SettingsStore::getDouble(const juce::Identifier& section, const juce::Identifier& key, double fallback) const
{
    const auto value = getValue(section, key);
    return value.isInt() || value.isInt64() || value.isDouble() ? (double)value : fallback;
}

bool SettingsStore::setValue(const juce::Identifier& section, const juce::Identifier& key, const juce::var& value) const
{
    return update(section, [&](juce::DynamicObject& object) { object.setProperty(key, value); });
}

bool SettingsStore::setSection(const juce::Identifier& section, const juce::var& value) const
{
    if (value.getDynamicObject() == nullptr)
        return false;

    return writeWith([&](juce::DynamicObject& root) { root.setProperty(section, value); });
}

bool SettingsStore::update(const juce::Identifier& section, std::function<void(juce::DynamicObject&)> edit) const
{
    if (!edit)
        return false;

    return writeWith(
        [&](juce::DynamicObject& root)
        {
            auto member = root.getProperty(section);

            if (member.getDynamicObject() == nullptr)
                member = juce::var(new juce::DynamicObject());

            edit(*member.getDynamicObject());
            root.setProperty(section, member);
        });
}

juce::String SettingsStore::lockNameFor(const juce::File& file)
{
    std::uint64_t hash = 0;

    for (auto p = file.getFullPathName().getCharPointer(); !p.isEmpty();)
        hash = hash * 101 + (std::uint32_t)p.getAndAdvance();

    static constexpr char digits[] = "0123456789abcdef";
    juce::String hex;

    do
    {
        hex = juce::String::charToString((juce::juce_wchar)digits[hash & 15]) + hex;
        hash >>= 4;
    } while (hash != 0);

    return "tavrel-settings-" + hex;
}

void SettingsStore::setLockTimeoutMs(int timeoutMs) noexcept
{
    lockTimeoutMs = std::max(0, timeoutMs);
}

int SettingsStore::getLockTimeoutMs() noexcept
{
    return lockTimeoutMs.load();
}

const juce::StringArray& SettingsStore::legacyFileNames()
{
    static const juce::StringArray names{"telemetry.json", "update-check.json", "ui_scale.json"};
    return names;
}
} // namespace tavrel

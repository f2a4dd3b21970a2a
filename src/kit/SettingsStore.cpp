#include "kit/SettingsStore.h"

#include "kit/AppDataFolder.h"
#include "kit/FileLock.h"
#include "kit/Json.h"
#include "kit/PlatformFiles.h"
#include "kit/Utf8Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavrel
{
namespace
{
// The file holds a few sections of scalar keys; anything this large is not
// ours and is treated as damaged rather than read into memory.
constexpr size_t maxSettingsBytes = 1024 * 1024;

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
        if (insideStoreCall || !processLock().try_lock_until(deadline))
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

#if JUCE_WINDOWS
// A folder under the user's profile is private through the access list it
// inherits; there is no owner to compare.
bool isOwnFolder(const juce::File& folder)
{
    const auto attributes = ::GetFileAttributesW(folder.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
#else
bool isOwnFolder(const juce::File& folder)
{
    struct stat info
    {
    };
    return ::stat(folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::geteuid();
}
#endif

struct SettingsContents
{
    juce::DynamicObject::Ptr root = new juce::DynamicObject();

    // Something is there that does not read as a settings object; it must
    // be kept before it is replaced.
    bool damaged = false;
};

bool isZeroByteFile(const juce::File& file)
{
#if JUCE_WINDOWS
    // Attributes of the entry itself: a link is not followed.
    WIN32_FILE_ATTRIBUTE_DATA info{};
    return ::GetFileAttributesExW(file.getFullPathName().toWideCharPointer(), GetFileExInfoStandard, &info)
           && (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0
           && info.nFileSizeHigh == 0 && info.nFileSizeLow == 0;
#else
    struct stat info
    {
    };
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
#endif
}

SettingsContents readSettings(const juce::File& file)
{
    SettingsContents contents;
    juce::String text;
    bool missing = false;

    if (readRegularTextFile(file, maxSettingsBytes, text, &missing).failed())
    {
        contents.damaged = !missing;
        return contents;
    }

    // A file that is empty was never written by anyone; there is nothing to keep.
    if (text.isEmpty() && isZeroByteFile(file))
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

#if JUCE_WINDOWS
// The helpers below speak errno, as their callers do: EEXIST when the name
// is taken, EIO for any other failure.
int errnoFor(DWORD error)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : EIO;
}

bool isPlainFile(DWORD attributes)
{
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Copies a regular file byte for byte into a new file that must not exist yet.
// Returns 0 or the errno that stopped it; a partial copy is removed.
int copyToNewFile(const juce::String& source, const juce::String& destination)
{
    const auto in =
        ::CreateFileW(source.toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (in == INVALID_HANDLE_VALUE)
        return errnoFor(::GetLastError());

    BY_HANDLE_FILE_INFORMATION info{};

    if (::GetFileType(in) != FILE_TYPE_DISK || !::GetFileInformationByHandle(in, &info)
        || !isPlainFile(info.dwFileAttributes))
    {
        ::CloseHandle(in);
        return EINVAL;
    }

    const auto out = ::CreateFileW(destination.toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);

    if (out == INVALID_HANDLE_VALUE)
    {
        const auto error = ::GetLastError();
        ::CloseHandle(in);
        return errnoFor(error);
    }

    bool copied = true;
    char buffer[65536];

    for (;;)
    {
        DWORD got = 0;

        if (!::ReadFile(in, buffer, sizeof(buffer), &got, nullptr))
        {
            copied = false;
            break;
        }

        if (got == 0)
            break;

        DWORD put = 0;

        if (!::WriteFile(out, buffer, got, &put, nullptr) || put != got)
        {
            copied = false;
            break;
        }
    }

    copied = copied && ::FlushFileBuffers(out);
    ::CloseHandle(in);
    copied = ::CloseHandle(out) && copied;

    if (!copied)
        ::DeleteFileW(destination.toWideCharPointer());

    return copied ? 0 : EIO;
}

// Gives the damaged entry at `source` a second name `destination` that keeps
// its exact content. A regular file is hard-linked (or copied where links are
// not possible), so the original stays until the new file replaces it. A link
// or a folder is moved aside instead: CreateHardLinkW would link the file a
// link points to rather than the link. Returns 0 or the errno; EEXIST means
// the name is taken and another should be tried.
int keepUnderName(const juce::String& source, const juce::String& destination)
{
    const auto attributes = ::GetFileAttributesW(source.toWideCharPointer());

    if (attributes == INVALID_FILE_ATTRIBUTES)
        return errnoFor(::GetLastError());

    if (isPlainFile(attributes))
    {
        if (::CreateHardLinkW(destination.toWideCharPointer(), source.toWideCharPointer(), nullptr))
            return 0;

        const auto error = errnoFor(::GetLastError());

        if (error == EEXIST)
            return EEXIST;

        return copyToNewFile(source, destination);
    }

    // Without MOVEFILE_REPLACE_EXISTING the move never replaces anything.
    return ::MoveFileExW(source.toWideCharPointer(), destination.toWideCharPointer(), 0) ? 0
                                                                                         : errnoFor(::GetLastError());
}

// The shared caller passes UTF-8 paths.
int keepUnderName(const char* source, const char* destination)
{
    const auto from = textFromUtf8(source);
    const auto to = textFromUtf8(destination);

    if (!from.has_value() || !to.has_value())
        return EINVAL;

    return keepUnderName(*from, *to);
}

void removeEntry(const juce::File& entry)
{
    const auto path = entry.getFullPathName();
    const auto attributes = ::GetFileAttributesW(path.toWideCharPointer());

    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;

    // A link to a folder is removed itself, never entered.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        ::RemoveDirectoryW(path.toWideCharPointer());
    else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        entry.deleteRecursively(false);
    else
        ::DeleteFileW(path.toWideCharPointer());
}

void pruneBackups(const juce::File& folder)
{
    const std::string prefix = SettingsStore::corruptBackupPrefix;
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const auto pattern = folder.getChildFile("*").getFullPathName();
    const auto search =
        ::FindFirstFileExW(pattern.toWideCharPointer(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);

    if (search != INVALID_HANDLE_VALUE)
    {
        do
        {
            // UTF-8, so the names sort in the same byte order as on Linux.
            const auto name = juce::String(found.cFileName).toStdString();

            if (name.compare(0, prefix.size(), prefix) == 0)
                names.push_back(name);
        } while (::FindNextFileW(search, &found));

        ::FindClose(search);
    }

    if ((int)names.size() <= SettingsStore::corruptBackupsKept)
        return;

    std::sort(names.begin(), names.end());
    names.resize(names.size() - (size_t)SettingsStore::corruptBackupsKept);

    for (const auto& name : names)
        if (const auto text = textFromUtf8(name.c_str()))
            removeEntry(folder.getChildFile(*text));
}
#else
// Copies a regular file byte for byte into a new file that must not exist yet.
// Returns 0 or the errno that stopped it; a partial copy is removed.
int copyToNewFile(const char* source, const char* destination)
{
    const int in = ::open(source, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (in < 0)
        return errno;

    struct stat info
    {
    };

    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(in);
        return EINVAL;
    }

    const int out = ::open(destination, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (out < 0)
    {
        const int error = errno;
        ::close(in);
        return error;
    }

    int error = 0;
    char buffer[65536];

    for (;;)
    {
        const auto got = ::read(in, buffer, sizeof(buffer));

        if (got == 0)
            break;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }

        for (ssize_t done = 0; done < got && error == 0;)
        {
            const auto put = ::write(out, buffer + done, (size_t)(got - done));

            if (put >= 0)
                done += put;
            else if (errno != EINTR)
                error = errno;
        }

        if (error != 0)
            break;
    }

    if (error == 0 && ::fsync(out) != 0)
        error = errno;

    ::close(in);

    if (::close(out) != 0 && error == 0)
        error = errno;

    if (error != 0)
        ::unlink(destination);

    return error;
}

// Gives the damaged entry at `source` a second name `destination` that keeps
// its exact content. Regular files are hard-linked (or copied where links are
// not possible), so the original stays until the new file replaces it. Other
// entries (a FIFO, a link, a folder) have no bytes to copy; they are linked or,
// failing that, moved aside. Returns 0 or the errno; EEXIST means the name is
// taken and another should be tried.
int keepUnderName(const char* source, const char* destination)
{
    struct stat info
    {
    };

    if (::lstat(source, &info) != 0)
        return errno;

    if (!S_ISDIR(info.st_mode))
    {
        if (::linkat(AT_FDCWD, source, AT_FDCWD, destination, 0) == 0)
            return 0;
        if (errno == EEXIST)
            return EEXIST;
    }

    if (S_ISREG(info.st_mode))
        return copyToNewFile(source, destination);

    return ::renameat2(AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

void removeEntry(const juce::File& entry)
{
    struct stat info
    {
    };
    const auto path = entry.getFullPathName();

    if (::lstat(path.toRawUTF8(), &info) != 0)
        return;

    if (S_ISDIR(info.st_mode))
        entry.deleteRecursively(false);
    else
        ::unlink(path.toRawUTF8());
}

void pruneBackups(const juce::File& folder)
{
    const std::string prefix = SettingsStore::corruptBackupPrefix;
    std::vector<std::string> names;

    if (auto* dir = ::opendir(folder.getFullPathName().toRawUTF8()))
    {
        while (auto* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;

            // A name that is not UTF-8 is not one of ours.
            if (name.compare(0, prefix.size(), prefix) == 0 && isValidUtf8(name.data(), name.size()))
                names.push_back(name);
        }

        ::closedir(dir);
    }

    if ((int)names.size() <= SettingsStore::corruptBackupsKept)
        return;

    std::sort(names.begin(), names.end());
    names.resize(names.size() - (size_t)SettingsStore::corruptBackupsKept);

    for (const auto& name : names)
        if (const auto text = textFromUtf8(name.c_str()))
            removeEntry(folder.getChildFile(*text));
}
#endif

// Keeps a damaged settings file beside it before it is replaced, so a file we
// cannot read (a newer format, a hand edit gone wrong) is never simply lost.
bool keepDamagedFile(const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    const auto baseName = SettingsStore::corruptBackupPrefix + utcStampToTheMillisecond();

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto name = attempt == 0 ? baseName : baseName + "-" + juce::String(attempt);
        const auto error =
            keepUnderName(file.getFullPathName().toRawUTF8(), folder.getChildFile(name).getFullPathName().toRawUTF8());

        if (error == 0)
        {
            pruneBackups(folder);
            return true;
        }

        if (error != EEXIST)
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

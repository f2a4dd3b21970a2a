#include "kit/PlatformFiles.h"

#include "kit/Utf8Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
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
#include <sys/types.h>
#include <unistd.h>
#endif

namespace tavrel
{
namespace
{
// What an entry on disk is, as far as these operations care.
enum class EntryKind
{
    missing,
    regular,
    folder,
    link,  // a symbolic link; on Windows any reparse point (junctions too)
    other, // a FIFO, a device, a socket
    error  // could not be inspected: lastError() says why
};

struct EntryInfo
{
    EntryKind kind = EntryKind::missing;
    juce::int64 size = 0;
    // Always true on Windows (see PlatformFiles.h).
    bool ownedByCurrentUser = true;
};

//==============================================================================
// The per-platform layer: single system calls with the thread's last error
// left intact on failure. Every algorithm below it is written once.
#if JUCE_WINDOWS
using ErrorCode = DWORD;

ErrorCode lastError()
{
    return ::GetLastError();
}

juce::String describeError(ErrorCode error)
{
    wchar_t* text = nullptr;
    const auto length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    const auto message = length > 0 ? juce::String(text, static_cast<size_t>(length)).trim()
                                    : "error " + juce::String(static_cast<juce::uint64>(error));

    if (text != nullptr)
        ::LocalFree(text);
    return message;
}

bool isMissingFile(ErrorCode error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A missing level of a folder path, or a level above it that is missing too.
bool isMissingLevel(ErrorCode error)
{
    return isMissingFile(error);
}

bool isNameTaken(ErrorCode error)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// Opening never follows a link (see openForReading), so no open fails for that.
bool isLinkRefused(ErrorCode)
{
    return false;
}

// Closes a handle on every path out of a function, keeping the thread's last
// error intact so the caller can still report the error that made it give up.
class NativeFile
{
public:
    explicit NativeFile(HANDLE handleToOwn = INVALID_HANDLE_VALUE) noexcept : handle(handleToOwn) {}

    NativeFile(NativeFile&& other) noexcept : handle(std::exchange(other.handle, INVALID_HANDLE_VALUE)) {}

    ~NativeFile()
    {
        close();
    }

    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;
    NativeFile& operator=(NativeFile&&) = delete;

    HANDLE get() const noexcept
    {
        return handle;
    }

    bool isValid() const noexcept
    {
        return handle != INVALID_HANDLE_VALUE;
    }

    // Closes now and reports whether the system accepted it; on some file
    // systems a delayed write error only shows up here.
    bool close() noexcept
    {
        if (!isValid())
            return false;

        const auto savedError = ::GetLastError();
        const bool closed = ::CloseHandle(handle) != 0;
        handle = INVALID_HANDLE_VALUE;

        if (closed)
            ::SetLastError(savedError);
        return closed;
    }

private:
    HANDLE handle;
};

// ReadFile and WriteFile take a 32-bit count.
DWORD chunkOf(size_t numBytes)
{
    return static_cast<DWORD>(juce::jmin(numBytes, static_cast<size_t>(1) << 30));
}

// CREATE_NEW fails on any existing entry, a link included, so the file is a
// new one of ours; nobody else may open it while it is being written. The
// handle is not inherited by child processes. The new file gets the access
// list of its folder.
NativeFile createNewFile(const juce::String& path)
{
    return NativeFile(::CreateFileW(path.toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The access list inherited from the folder already keeps others out.
bool restrictToOwner(NativeFile&)
{
    return true;
}

bool writeSome(NativeFile& file, const char* data, size_t numBytes, size_t& written)
{
    DWORD put = 0;

    if (!::WriteFile(file.get(), data, chunkOf(numBytes), &put, nullptr))
        return false;

    if (put == 0)
    {
        ::SetLastError(ERROR_WRITE_FAULT);
        return false;
    }

    written = put;
    return true;
}

bool readSome(NativeFile& file, char* data, size_t numBytes, size_t& got)
{
    DWORD read = 0;

    if (!::ReadFile(file.get(), data, chunkOf(numBytes), &read, nullptr))
        return false;

    got = read;
    return true;
}

bool flushFile(NativeFile& file)
{
    return ::FlushFileBuffers(file.get()) != 0;
}

bool deleteFile(const juce::String& path)
{
    return ::DeleteFileW(path.toWideCharPointer()) != 0;
}

// Renames the temporary file over the target. Like rename on Linux this
// replaces a link at the target rather than the file it points to, and fails
// without touching anything when the target is a folder. Unlike Linux, the
// replacement fails while another program has the target open (a reader of
// ours, a virus scanner); such opens are short, so a few brief retries ride
// them out. With MOVEFILE_WRITE_THROUGH the rename is on disk when the call
// returns, which is what flushing the folder does on Linux.
bool replaceFile(const juce::String& temporaryPath, const juce::String& targetPath, bool writeThrough)
{
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (writeThrough ? MOVEFILE_WRITE_THROUGH : 0);

    for (int attempt = 0;; ++attempt)
    {
        if (::MoveFileExW(temporaryPath.toWideCharPointer(), targetPath.toWideCharPointer(), flags))
            return true;

        const auto error = ::GetLastError();

        if (attempt >= 5 || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED))
            return false;

        ::Sleep(1u << attempt);
        ::SetLastError(error);
    }
}

// The rename was written through (see replaceFile).
void flushFolder(const juce::File&) {}

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than what it points
// to, so it can be refused after inspection; FILE_FLAG_BACKUP_SEMANTICS lets a
// folder open too, so it gets its own message. Sharing everything keeps a
// writer's replacement from failing for as long as we read.
NativeFile openForReading(const juce::String& path, bool followLinks = false)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return NativeFile(::CreateFileW(path.toWideCharPointer(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    flags, nullptr));
}

// Opening for attributes only never blocks and needs no read access.
std::optional<FileIdentity> identityAt(const juce::String& path)
{
    NativeFile file(::CreateFileW(path.toWideCharPointer(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};

    if (!file.isValid() || !::GetFileInformationByHandle(file.get(), &info))
        return std::nullopt;

    const auto time = (static_cast<juce::uint64>(info.ftLastWriteTime.dwHighDateTime) << 32)
                      | info.ftLastWriteTime.dwLowDateTime;
    const auto size = (static_cast<juce::uint64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const auto index = (static_cast<juce::uint64>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return FileIdentity{static_cast<juce::int64>(time), static_cast<juce::int64>(size), index};
}

EntryKind kindOf(DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return EntryKind::link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EntryKind::folder;
    return EntryKind::regular;
}

EntryInfo inspectOpenFile(NativeFile& file)
{
    // A pipe or a device (CON, NUL, COM1 are names in every folder) never
    // ends or blocks the caller.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return {EntryKind::other};

    BY_HANDLE_FILE_INFORMATION info{};

    if (!::GetFileInformationByHandle(file.get(), &info))
        return {EntryKind::error};

    const auto size = (static_cast<juce::uint64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return {kindOf(info.dwFileAttributes), static_cast<juce::int64>(size)};
}

// The entry a path names, following links.
EntryInfo lookAt(const juce::String& path)
{
    const auto attributes = ::GetFileAttributesW(path.toWideCharPointer());

    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {isMissingLevel(::GetLastError()) ? EntryKind::missing : EntryKind::error};

    return {(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::folder : EntryKind::regular};
}

// The entry at a path itself: a link is not followed.
EntryInfo lookAtEntry(const juce::String& path)
{
    WIN32_FILE_ATTRIBUTE_DATA info{};

    if (!::GetFileAttributesExW(path.toWideCharPointer(), GetFileExInfoStandard, &info))
        return {isMissingFile(::GetLastError()) ? EntryKind::missing : EntryKind::error};

    const auto size = (static_cast<juce::uint64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return {kindOf(info.dwFileAttributes), static_cast<juce::int64>(size)};
}

bool makeFolder(const juce::String& path)
{
    return ::CreateDirectoryW(path.toWideCharPointer(), nullptr) != 0;
}

// The new folder inherits the access list of the one above it, so there is
// no mode to set.
juce::Result finishNewFolder(const juce::String&)
{
    return juce::Result::ok();
}

// CreateHardLinkW would link the file a link points to rather than the link,
// so only plain files get a second name that way.
bool canHardLink(EntryKind kind)
{
    return kind == EntryKind::regular;
}

bool makeHardLink(const juce::String& source, const juce::String& destination)
{
    return ::CreateHardLinkW(destination.toWideCharPointer(), source.toWideCharPointer(), nullptr) != 0;
}

// Without MOVEFILE_REPLACE_EXISTING the move never replaces anything.
bool moveWithoutReplacing(const juce::String& source, const juce::String& destination)
{
    return ::MoveFileExW(source.toWideCharPointer(), destination.toWideCharPointer(), 0) != 0;
}

// UTF-8, so the names sort in the same byte order as on Linux.
std::vector<std::string> namesIn(const juce::File& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const auto pattern = folder.getChildFile("*").getFullPathName();
    const auto search =
        ::FindFirstFileExW(pattern.toWideCharPointer(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);

    if (search == INVALID_HANDLE_VALUE)
        return names;

    do
        names.push_back(juce::String(found.cFileName).toStdString());
    while (::FindNextFileW(search, &found));

    ::FindClose(search);
    return names;
}

//------------------------------------------------------------------------------
// What taking a folder tree apart needs (see TreeRemoval below).
using NativeName = std::wstring;

bool isAccessDenied(ErrorCode error)
{
    return error == ERROR_ACCESS_DENIED;
}

bool isNotEmptyFolder(ErrorCode error)
{
    return error == ERROR_DIR_NOT_EMPTY;
}

// Set by FolderHandle when what it opened is no folder (any more).
bool isNoFolderThere(ErrorCode error)
{
    return error == ERROR_DIRECTORY;
}

// The attributes to set to take read-only away: SetFileAttributesW takes
// neither the folder nor the reparse-point flag, and nothing means "normal".
DWORD withoutReadOnly(DWORD attributes)
{
    const auto kept =
        attributes
        & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

// Paths taken verbatim: Win32 would otherwise drop a name's trailing dots and
// spaces, and so reach another entry, and stop at 260 characters.
std::wstring verbatimPath(const juce::String& path)
{
    const std::wstring wide = path.toWideCharPointer();

    if (wide.rfind(L"\\\\?\\", 0) == 0)
        return wide;
    if (wide.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + wide.substr(2);
    if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\')
        return L"\\\\?\\" + wide;
    return wide;
}

NativeName nativeName(const juce::String& name)
{
    return name.toWideCharPointer();
}

// UTF-16 as UTF-8; a name may hold a lone surrogate, which is written as the
// three bytes it would have as a code point.
std::string reportedName(const NativeName& name)
{
    std::string bytes;

    for (size_t i = 0; i < name.size(); ++i)
    {
        std::uint32_t c = name[i];

        if (c >= 0xd800 && c < 0xdc00 && i + 1 < name.size() && name[i + 1] >= 0xdc00 && name[i + 1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + (static_cast<std::uint32_t>(name[++i]) - 0xdc00);

        appendUtf8(bytes, c);
    }

    return bytes;
}

// A folder held open while its entries are removed. The handle does not share
// deletion, so while it is open nobody can rename the folder or put a junction
// in its place: the paths of its children lead into this folder.
class FolderHandle
{
public:
    // The folder at a path, never a link there. With isHolder, the folder
    // that holds the entry to remove: it lies outside what is removed, so it
    // is taken as it is, through links, and others may still rename it.
    FolderHandle(std::wstring folderPath, bool isHolder) : path(std::move(folderPath))
    {
        const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (isHolder ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
        const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | (isHolder ? FILE_SHARE_DELETE : 0);
        handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, sharing, nullptr, OPEN_EXISTING, flags, nullptr);
        BY_HANDLE_FILE_INFORMATION info{};

        if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info))
        {
            close();
            return;
        }

        const bool isLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !isHolder;

        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || isLink)
        {
            close();
            ::SetLastError(ERROR_DIRECTORY);
            return;
        }

        volume = info.dwVolumeSerialNumber;
        attributes = info.dwFileAttributes;
    }

    static FolderHandle holding(const juce::String& path)
    {
        return FolderHandle(verbatimPath(path), true);
    }

    FolderHandle(FolderHandle&& other) noexcept
        : path(std::move(other.path)), handle(std::exchange(other.handle, INVALID_HANDLE_VALUE)), volume(other.volume),
          attributes(other.attributes)
    {
    }

    FolderHandle& operator=(FolderHandle&& other) noexcept
    {
        close();
        path = std::move(other.path);
        handle = std::exchange(other.handle, INVALID_HANDLE_VALUE);
        volume = other.volume;
        attributes = other.attributes;
        return *this;
    }

    ~FolderHandle()
    {
        close();
    }

    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool isValid() const noexcept
    {
        return handle != INVALID_HANDLE_VALUE;
    }

    // Keeps the last error, so a failed open can still be reported.
    void close() noexcept
    {
        if (handle == INVALID_HANDLE_VALUE)
            return;

        const auto savedError = ::GetLastError();
        ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        ::SetLastError(savedError);
    }

    // The child itself: a junction or another link is a link.
    EntryKind kindOfChild(const NativeName& name) const
    {
        const auto found = ::GetFileAttributesW(childPath(name).c_str());

        if (found == INVALID_FILE_ATTRIBUTES)
            return isMissingFile(::GetLastError()) ? EntryKind::missing : EntryKind::error;
        return kindOf(found);
    }

    FolderHandle openChildFolder(const NativeName& name) const
    {
        return FolderHandle(childPath(name), false);
    }

    // The access list of a folder is not ours to change.
    bool openUpChild(const NativeName&) const
    {
        return false;
    }

    // A read-only folder cannot be removed.
    void openUpForRemoval()
    {
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            ::SetFileAttributesW(path.c_str(), withoutReadOnly(attributes));
    }

    // Mounted volumes are reparse points, and never entered; this catches
    // anything else that would lead onto another volume.
    bool isOnSameMountAs(const FolderHandle& other) const
    {
        return volume == other.volume;
    }

    std::optional<std::vector<NativeName>> names() const
    {
        std::vector<NativeName> found;
        WIN32_FIND_DATAW entry{};
        const auto pattern = path + L"\\*";
        const auto search =
            ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);

        if (search == INVALID_HANDLE_VALUE)
            return isMissingFile(::GetLastError()) ? std::optional(found) : std::nullopt;

        do
        {
            const std::wstring name = entry.cFileName;

            if (name != L"." && name != L"..")
                found.push_back(name);
        } while (::FindNextFileW(search, &entry));

        const auto error = ::GetLastError();
        ::FindClose(search);

        if (error != ERROR_NO_MORE_FILES)
        {
            ::SetLastError(error);
            return std::nullopt;
        }

        return found;
    }

    // A file, or a link itself (one to a folder is removed as a folder entry).
    // A read-only file cannot be removed until that attribute goes.
    bool removeChild(const NativeName& name) const
    {
        const auto childPathName = childPath(name);
        const auto found = ::GetFileAttributesW(childPathName.c_str());

        if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return ::RemoveDirectoryW(childPathName.c_str()) != 0;

        if (::DeleteFileW(childPathName.c_str()))
            return true;

        const auto error = ::GetLastError();
        const auto readOnlyFile = found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_READONLY) != 0
                                  && (found & FILE_ATTRIBUTE_REPARSE_POINT) == 0;

        if (!isAccessDenied(error) || !readOnlyFile
            || !::SetFileAttributesW(childPathName.c_str(), withoutReadOnly(found)))
        {
            ::SetLastError(error);
            return false;
        }

        return ::DeleteFileW(childPathName.c_str()) != 0;
    }

    bool removeChildFolder(const NativeName& name) const
    {
        return ::RemoveDirectoryW(childPath(name).c_str()) != 0;
    }

private:
    std::wstring childPath(const NativeName& name) const
    {
        return path + L"\\" + name;
    }

    std::wstring path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD volume = 0;
    DWORD attributes = 0;
};
#else
using ErrorCode = int;

ErrorCode lastError()
{
    return errno;
}

juce::String describeError(ErrorCode error)
{
    return juce::String(std::strerror(error));
}

bool isMissingFile(ErrorCode error)
{
    return error == ENOENT;
}

// ENOTDIR means some level above is not a folder; walking up finds it.
bool isMissingLevel(ErrorCode error)
{
    return error == ENOENT || error == ENOTDIR;
}

bool isNameTaken(ErrorCode error)
{
    return error == EEXIST;
}

// O_NOFOLLOW refuses a link at the path itself with ELOOP.
bool isLinkRefused(ErrorCode error)
{
    return error == ELOOP;
}

// Closes a descriptor on every path out of a function, keeping errno intact
// so the caller can still report the error that made it give up.
class NativeFile
{
public:
    explicit NativeFile(int fdToOwn = -1) noexcept : fd(fdToOwn) {}

    NativeFile(NativeFile&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

    ~NativeFile()
    {
        if (fd >= 0)
        {
            const int savedErrno = errno;
            ::close(fd);
            errno = savedErrno;
        }
    }

    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;
    NativeFile& operator=(NativeFile&&) = delete;

    int get() const noexcept
    {
        return fd;
    }

    bool isValid() const noexcept
    {
        return fd >= 0;
    }

    // Closes now and reports whether the kernel accepted it; on some file
    // systems a delayed write error only shows up here.
    bool close() noexcept
    {
        if (fd < 0)
            return false;

        const int result = ::close(fd);
        fd = -1;
        return result == 0;
    }

private:
    int fd;
};

// O_EXCL with O_NOFOLLOW makes sure it is a new file of ours and not
// something planted under that name.
NativeFile createNewFile(const juce::String& path)
{
    return NativeFile(::open(path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// The umask may have narrowed the mode given to open; never widened it.
// Setting it again keeps a file that was readable by ourselves readable.
bool restrictToOwner(NativeFile& file)
{
    return ::fchmod(file.get(), 0600) == 0;
}

bool writeSome(NativeFile& file, const char* data, size_t numBytes, size_t& written)
{
    for (;;)
    {
        const ssize_t put = ::write(file.get(), data, numBytes);

        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;

        if (put == 0)
        {
            errno = EIO;
            return false;
        }

        written = static_cast<size_t>(put);
        return true;
    }
}

bool readSome(NativeFile& file, char* data, size_t numBytes, size_t& got)
{
    for (;;)
    {
        const ssize_t read = ::read(file.get(), data, numBytes);

        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return false;

        got = static_cast<size_t>(read);
        return true;
    }
}

bool flushFile(NativeFile& file)
{
    return ::fsync(file.get()) == 0;
}

bool deleteFile(const juce::String& path)
{
    return ::unlink(path.toRawUTF8()) == 0;
}

// rename replaces a symbolic link at the target rather than the file it
// points to, and fails without touching anything when the target is a folder.
bool replaceFile(const juce::String& temporaryPath, const juce::String& targetPath, bool)
{
    return ::rename(temporaryPath.toRawUTF8(), targetPath.toRawUTF8()) == 0;
}

// Flushes a folder so a rename inside it survives a power cut. Best effort:
// the replacement has already happened when this runs, and some file systems
// cannot flush a folder at all.
void flushFolder(const juce::File& folder)
{
    const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return;

    ::fsync(fd);
    ::close(fd);
}

// O_NOFOLLOW refuses a link; O_NONBLOCK keeps a FIFO or device at the path
// (or at the end of a followed link) from stalling the caller before
// inspection has had a chance to refuse it.
NativeFile openForReading(const juce::String& path, bool followLinks = false)
{
    return NativeFile(::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)));
}

// JUCE's modification time has whole seconds only; the nanoseconds tell apart
// two writes within one second.
std::optional<FileIdentity> identityAt(const juce::String& path)
{
    struct stat info
    {
    };

    if (::stat(path.toRawUTF8(), &info) != 0)
        return std::nullopt;

    const auto nanoseconds = static_cast<juce::int64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return FileIdentity{nanoseconds, static_cast<juce::int64>(info.st_size), static_cast<juce::uint64>(info.st_ino)};
}

EntryInfo infoOf(const struct stat& info)
{
    auto kind = EntryKind::other;

    if (S_ISLNK(info.st_mode))
        kind = EntryKind::link;
    else if (S_ISDIR(info.st_mode))
        kind = EntryKind::folder;
    else if (S_ISREG(info.st_mode))
        kind = EntryKind::regular;

    return {kind, static_cast<juce::int64>(info.st_size), info.st_uid == ::geteuid()};
}

EntryInfo inspectOpenFile(NativeFile& file)
{
    struct stat info
    {
    };

    if (::fstat(file.get(), &info) != 0)
        return {EntryKind::error};
    return infoOf(info);
}

// The entry a path names, following links.
EntryInfo lookAt(const juce::String& path)
{
    struct stat info
    {
    };

    if (::stat(path.toRawUTF8(), &info) != 0)
        return {isMissingLevel(errno) ? EntryKind::missing : EntryKind::error};
    return infoOf(info);
}

// The entry at a path itself: a link is not followed.
EntryInfo lookAtEntry(const juce::String& path)
{
    struct stat info
    {
    };

    if (::lstat(path.toRawUTF8(), &info) != 0)
        return {isMissingFile(errno) ? EntryKind::missing : EntryKind::error};
    return infoOf(info);
}

bool makeFolder(const juce::String& path)
{
    return ::mkdir(path.toRawUTF8(), 0700) == 0;
}

// mkdir applies the umask, which may have taken away our own access; set the
// mode on the folder we just made, through a descriptor so a swapped-in link
// is not followed.
juce::Result finishNewFolder(const juce::String& path)
{
    NativeFile folder(::open(path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));

    if (!folder.isValid())
        return juce::Result::fail(path + ": could not open new folder (" + describeError(errno) + ")");
    if (::fchmod(folder.get(), 0700) != 0)
        return juce::Result::fail(path + ": could not set folder permissions (" + describeError(errno) + ")");

    return juce::Result::ok();
}

// linkat without AT_SYMLINK_FOLLOW links a link itself, and a FIFO as well.
bool canHardLink(EntryKind kind)
{
    return kind != EntryKind::folder;
}

bool makeHardLink(const juce::String& source, const juce::String& destination)
{
    return ::linkat(AT_FDCWD, source.toRawUTF8(), AT_FDCWD, destination.toRawUTF8(), 0) == 0;
}

bool moveWithoutReplacing(const juce::String& source, const juce::String& destination)
{
    return ::renameat2(AT_FDCWD, source.toRawUTF8(), AT_FDCWD, destination.toRawUTF8(), RENAME_NOREPLACE) == 0;
}

std::vector<std::string> namesIn(const juce::File& folder)
{
    std::vector<std::string> names;

    if (auto* dir = ::opendir(folder.getFullPathName().toRawUTF8()))
    {
        while (auto* entry = ::readdir(dir))
            names.push_back(entry->d_name);

        ::closedir(dir);
    }

    return names;
}

//------------------------------------------------------------------------------
// What taking a folder tree apart needs (see TreeRemoval below).
using NativeName = std::string;

bool isAccessDenied(ErrorCode error)
{
    return error == EACCES || error == EPERM;
}

bool isNotEmptyFolder(ErrorCode error)
{
    return error == ENOTEMPTY || error == EEXIST;
}

// O_NOFOLLOW refuses a link with ELOOP, O_DIRECTORY anything else with ENOTDIR.
bool isNoFolderThere(ErrorCode error)
{
    return error == ELOOP || error == ENOTDIR;
}

NativeName nativeName(const juce::String& name)
{
    return name.toStdString();
}

std::string reportedName(const NativeName& name)
{
    return name;
}

// A folder held open by a descriptor while its entries are removed: every
// entry is reached through it by its name alone, so whatever happens to the
// paths above meanwhile, a child is always a child of this folder.
class FolderHandle
{
public:
    // The folder that holds the entry to remove. It lies outside what is
    // removed and is taken as it is, through links.
    static FolderHandle holding(const juce::String& path)
    {
        return FolderHandle(::open(path.toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }

    FolderHandle(FolderHandle&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

    FolderHandle& operator=(FolderHandle&& other) noexcept
    {
        close();
        fd = std::exchange(other.fd, -1);
        return *this;
    }

    ~FolderHandle()
    {
        close();
    }

    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool isValid() const noexcept
    {
        return fd >= 0;
    }

    // Keeps errno, so a failed open can still be reported.
    void close() noexcept
    {
        if (fd < 0)
            return;

        const int savedErrno = errno;
        ::close(fd);
        fd = -1;
        errno = savedErrno;
    }

    // The child itself: a link is a link.
    EntryKind kindOfChild(const NativeName& name) const
    {
        struct stat info
        {
        };

        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return isMissingFile(errno) ? EntryKind::missing : EntryKind::error;
        return infoOf(info).kind;
    }

    // Never through a link, and never a FIFO or device swapped in since the
    // child was inspected: those fail as "no folder there".
    FolderHandle openChildFolder(const NativeName& name) const
    {
        return FolderHandle(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    }

    // Gives us back our own access to a child folder of ours that cannot be
    // opened. Only ever a folder (a link is refused by the call itself).
    bool openUpChild(const NativeName& name) const
    {
        struct stat info
        {
        };

        return ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)
               && info.st_uid == ::geteuid()
               && ::fchmodat(fd, name.c_str(), (info.st_mode | S_IRWXU) & 07777, AT_SYMLINK_NOFOLLOW) == 0;
    }

    // Entries of a folder we cannot write to, or search, cannot be removed.
    void openUpForRemoval()
    {
        struct stat info
        {
        };

        if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & S_IRWXU) != S_IRWXU)
            ::fchmod(fd, (info.st_mode | S_IRWXU) & 07777);
    }

    // A bind mount of a folder of the same file system has the same device,
    // so mounts are told apart by their id where the system gives one.
    bool isOnSameMountAs(const FolderHandle& other) const
    {
        const auto mine = mountOf(fd);
        const auto theirs = mountOf(other.fd);
        return mine.has_value() && theirs.has_value() && *mine == *theirs;
    }

    std::optional<std::vector<NativeName>> names() const
    {
        // The listing gets a descriptor of its own, which closedir closes.
        const int listed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        auto* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;

        if (dir == nullptr)
        {
            if (listed >= 0)
                ::close(listed);
            return std::nullopt;
        }

        ::rewinddir(dir);
        std::vector<NativeName> found;

        for (;;)
        {
            errno = 0;
            const auto* entry = ::readdir(dir);

            if (entry == nullptr)
                break;

            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                found.emplace_back(entry->d_name);
        }

        const int error = errno;
        ::closedir(dir);

        if (error != 0)
        {
            errno = error;
            return std::nullopt;
        }

        return found;
    }

    // A file, a FIFO, a device or a link itself.
    bool removeChild(const NativeName& name) const
    {
        return ::unlinkat(fd, name.c_str(), 0) == 0;
    }

    bool removeChildFolder(const NativeName& name) const
    {
        return ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0;
    }

private:
    explicit FolderHandle(int descriptor) noexcept : fd(descriptor) {}

    // The mount id, or the device where the system has no mount ids (before
    // Linux 5.8); the two kinds never compare equal.
    static std::optional<std::pair<bool, std::uint64_t>> mountOf(int descriptor)
    {
        struct statx info
        {
        };

        if (::statx(descriptor, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) == 0 && (info.stx_mask & STATX_MNT_ID) != 0)
            return std::pair{true, static_cast<std::uint64_t>(info.stx_mnt_id)};

        struct stat status
        {
        };

        if (::fstat(descriptor, &status) != 0)
            return std::nullopt;
        return std::pair{false, static_cast<std::uint64_t>(status.st_dev)};
    }

    int fd = -1;
};
#endif

//==============================================================================
// The algorithms, one for every platform.
juce::Result fail(const juce::String& path, const juce::String& what)
{
    return juce::Result::fail(path + ": " + what);
}

juce::String sizeLimitText(size_t maxBytes)
{
    return juce::String(static_cast<juce::uint64>(maxBytes)) + " bytes";
}

// A name no other writer picks: several processes, or two plug-in modules in
// one process, may replace the same file at the same moment.
juce::String temporaryNameFor(const juce::File& target)
{
    return "." + target.getFileName() + ".tmp-"
           + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64());
}

// Records why a read gave up and hands back its result.
juce::Result readFailed(ReadFailure& why, ReadFailure reason, const juce::String& path, const juce::String& what)
{
    why = reason;
    return fail(path, what);
}

bool writeAll(NativeFile& file, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        size_t written = 0;

        if (!writeSome(file, data, numBytes, written))
            return false;

        data += written;
        numBytes -= written;
    }

    return true;
}

NativeFile createTemporaryFile(const juce::File& target, juce::String& temporaryPath)
{
    const auto folder = target.getParentDirectory();

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        temporaryPath = folder.getChildFile(temporaryNameFor(target)).getFullPathName();
        NativeFile file = createNewFile(temporaryPath);

        if (file.isValid() || !isNameTaken(lastError()))
            return file;
    }

    // Still holds the error of the last taken name.
    return NativeFile();
}

// One level to create, recorded from the deepest missing level upwards.
juce::Result createLevel(const juce::String& path)
{
    if (makeFolder(path))
        return finishNewFolder(path);

    const auto error = lastError();
    const auto entry = lookAtEntry(path);

    if (isNameTaken(error) && entry.kind != EntryKind::missing && entry.kind != EntryKind::error)
    {
        if (entry.kind == EntryKind::link)
            return fail(path, "is a symbolic link");
        if (entry.kind != EntryKind::folder)
            return fail(path, "is not a folder");

        // Another process made it between our look and ours; it is only ours
        // to use if it also belongs to us.
        if (!entry.ownedByCurrentUser)
            return fail(path, "is owned by another user");
        return juce::Result::ok();
    }

    return fail(path, "could not create folder (" + describeError(error) + ")");
}

juce::Result readCapped(const juce::String& path, size_t maxBytes, const ReadOptions& options, juce::MemoryBlock& out,
                        ReadFailure& why)
{
    NativeFile file = openForReading(path, options.followLinks);

    if (!file.isValid())
    {
        const auto error = lastError();

        if (isMissingFile(error))
            return readFailed(why, ReadFailure::missing, path, "does not exist");

        if (isLinkRefused(error))
            return readFailed(why, ReadFailure::unusable, path, "is a symbolic link");

        return readFailed(why, ReadFailure::unusable, path, "could not open file (" + describeError(error) + ")");
    }

    const auto info = inspectOpenFile(file);

    if (info.kind == EntryKind::error)
        return readFailed(why, ReadFailure::unusable, path,
                          "could not inspect file (" + describeError(lastError()) + ")");
    if (info.kind == EntryKind::link)
        return readFailed(why, ReadFailure::unusable, path, "is a symbolic link");
    if (info.kind == EntryKind::folder)
        return readFailed(why, ReadFailure::unusable, path, "is a folder");
    if (info.kind != EntryKind::regular)
        return readFailed(why, ReadFailure::unusable, path, "is not a regular file");
    if (options.mustBeOwnedByCurrentUser && !info.ownedByCurrentUser)
        return readFailed(why, ReadFailure::unusable, path, "is owned by another user");
    if (info.size < 0 || static_cast<juce::uint64>(info.size) > maxBytes)
        return readFailed(why, ReadFailure::tooLarge, path, "is larger than " + sizeLimitText(maxBytes));

    // Read one byte more than allowed, so a file that has grown past the limit
    // since it was inspected is caught instead of silently cut short.
    const size_t limit = maxBytes < static_cast<size_t>(-1) ? maxBytes + 1 : maxBytes;
    juce::MemoryBlock buffer(static_cast<size_t>(info.size) + (limit > maxBytes ? 1 : 0), false);
    size_t total = 0;

    while (total < limit)
    {
        if (total == buffer.getSize())
            buffer.setSize(juce::jmin(limit, juce::jmax<size_t>(total * 2, 4096)), false);

        size_t got = 0;

        if (!readSome(file, static_cast<char*>(buffer.getData()) + total, buffer.getSize() - total, got))
            return readFailed(why, ReadFailure::unusable, path,
                              "could not read file (" + describeError(lastError()) + ")");

        if (got == 0)
            break;

        total += got;
    }

    if (total > maxBytes)
        return readFailed(why, ReadFailure::tooLarge, path,
                          "grew larger than " + sizeLimitText(maxBytes) + " while being read");

    buffer.setSize(total, false);
    out.swapWith(buffer);
    return juce::Result::ok();
}

// Copies a regular file byte for byte into a new file; a partial copy is
// removed.
SecondName copyToNewFile(const juce::String& source, const juce::String& destination)
{
    NativeFile in = openForReading(source);

    if (!in.isValid())
        return SecondName::failed;
    if (inspectOpenFile(in).kind != EntryKind::regular)
        return SecondName::failed;

    NativeFile out = createNewFile(destination);

    if (!out.isValid())
        return isNameTaken(lastError()) ? SecondName::nameTaken : SecondName::failed;

    bool copied = true;
    std::vector<char> buffer(65536);

    for (;;)
    {
        size_t got = 0;

        if (!readSome(in, buffer.data(), buffer.size(), got) || (got > 0 && !writeAll(out, buffer.data(), got)))
        {
            copied = false;
            break;
        }

        if (got == 0)
            break;
    }

    copied = flushFile(out) && copied;
    in.close();
    copied = out.close() && copied;

    if (!copied)
        deleteFile(destination);

    return copied ? SecondName::given : SecondName::failed;
}

// A path for a message: its text when it is UTF-8, otherwise its bytes with
// everything outside printable ASCII written as \xNN.
juce::String displayedPath(const std::string& bytes)
{
    if (auto text = textFromUtf8(bytes.data(), bytes.size()))
        return *text;

    juce::String shown;

    for (const char c : bytes)
    {
        const auto byte = static_cast<unsigned char>(c);

        if (byte >= 0x20 && byte < 0x7f)
            shown << juce::String::charToString(static_cast<juce::juce_wchar>(byte));
        else
            shown << "\\x" << juce::String::toHexString(static_cast<int>(byte)).paddedLeft('0', 2);
    }

    return shown;
}

// Takes an entry apart as removeEntry describes, counting what it must leave.
class TreeRemoval
{
public:
    explicit TreeRemoval(std::vector<std::string>* leftBehindToFill) : leftBehind(leftBehindToFill) {}

    // Removes the child name of parent; path is where it lies relative to the
    // entry being removed, and depth how many folders lie between.
    void removeChild(const FolderHandle& parent, const NativeName& name, const std::string& path, int depth)
    {
        const auto kind = parent.kindOfChild(name);

        if (kind == EntryKind::missing)
            return;

        if (kind == EntryKind::error)
            leave(path, "could not inspect it (" + describeError(lastError()) + ")");
        else if (kind == EntryKind::folder)
            removeFolder(parent, name, path, depth);
        else
            removeItself(parent, name, path);
    }

    juce::Result result(const juce::String& entryPath) const
    {
        if (count == 0)
            return juce::Result::ok();

        const auto what = firstPath.empty() ? juce::String("it") : displayedPath(firstPath);
        const auto more = count > 1 ? " and " + juce::String(count - 1) + " more entries" : juce::String();
        return fail(entryPath, "could not remove " + what + " (" + firstReason + ")" + more);
    }

private:
    void removeItself(const FolderHandle& parent, const NativeName& name, const std::string& path)
    {
        if (!parent.removeChild(name) && !isMissingFile(lastError()))
            leave(path, describeError(lastError()));
    }

    void removeFolder(const FolderHandle& parent, const NativeName& name, const std::string& path, int depth)
    {
        // Entries another process adds while the folder is emptied are taken
        // in a further round or two; one that keeps on adding wins.
        for (int round = 0; round < 3; ++round)
        {
            auto folder = parent.openChildFolder(name);

            if (!folder.isValid() && isAccessDenied(lastError()) && parent.openUpChild(name))
                folder = parent.openChildFolder(name);

            if (!folder.isValid())
            {
                const auto error = lastError();

                if (isMissingFile(error))
                    return;

                // Replaced by a link or a file since it was inspected.
                if (isNoFolderThere(error))
                    return removeItself(parent, name, path);

                return leave(path, "could not open the folder (" + describeError(error) + ")");
            }

            // The entry given may itself be mounted; below it nothing is entered
            // that leads elsewhere.
            if (depth > 0 && !folder.isOnSameMountAs(parent))
                return leave(path, "a folder mounted from elsewhere");

            if (depth >= maxRemovalDepth)
                return leave(path, "more than " + juce::String(maxRemovalDepth) + " folders deep");

            folder.openUpForRemoval();
            const auto names = folder.names();

            if (!names.has_value())
                return leave(path, "could not list the folder (" + describeError(lastError()) + ")");

            const auto leftBefore = count;

            for (const auto& child : *names)
                removeChild(folder, child, (path.empty() ? path : path + "/") + reportedName(child), depth + 1);

            // What had to stay keeps its folders.
            if (count > leftBefore)
                return;

            folder.close();

            if (parent.removeChildFolder(name))
                return;

            const auto error = lastError();

            if (isMissingFile(error))
                return;

            if (!isNotEmptyFolder(error) || round == 2)
                return leave(path, "could not remove the folder (" + describeError(error) + ")");
        }
    }

    void leave(const std::string& path, const juce::String& reason)
    {
        if (count++ == 0)
        {
            firstPath = path;
            firstReason = reason;
        }

        if (leftBehind != nullptr)
            leftBehind->push_back(path);
    }

    std::vector<std::string>* leftBehind;
    int count = 0;
    std::string firstPath;
    juce::String firstReason;
};
} // namespace

juce::Result writeFileAtomically(const juce::File& target, const void* data, size_t numBytes, Durability durability)
{
    const bool flush = durability == Durability::survivesPowerLoss;
    const auto targetPath = target.getFullPathName();

    if (data == nullptr && numBytes > 0)
        return fail(targetPath, "no data to write");

    juce::String temporaryPath;
    NativeFile file = createTemporaryFile(target, temporaryPath);

    if (!file.isValid())
        return fail(targetPath, "could not create temporary file (" + describeError(lastError()) + ")");

    // A file that is still open cannot be deleted on Windows: close it first.
    const auto discard = [&file, &temporaryPath](const juce::String& what)
    {
        const auto message = what + " (" + describeError(lastError()) + ")";
        file.close();
        deleteFile(temporaryPath);
        return message;
    };

    if (!restrictToOwner(file))
        return fail(targetPath, discard("could not set permissions of temporary file"));
    if (!writeAll(file, static_cast<const char*>(data), numBytes))
        return fail(targetPath, discard("could not write temporary file"));
    if (flush && !flushFile(file))
        return fail(targetPath, discard("could not flush temporary file"));
    if (!file.close())
        return fail(targetPath, discard("could not close temporary file"));
    if (!replaceFile(temporaryPath, targetPath, flush))
        return fail(targetPath, discard("could not replace file"));

    if (flush)
        flushFolder(target.getParentDirectory());
    return juce::Result::ok();
}

juce::Result createPrivateFolder(const juce::File& folder)
{
    // Walk up to the deepest level that exists. Existing levels above the
    // folder are taken as they are, links included (a home folder is often
    // reached through one); only levels we create must not be links.
    std::vector<juce::String> missingLevels;
    auto level = folder;

    for (;;)
    {
        const auto path = level.getFullPathName();
        const auto entry = lookAt(path);

        if (entry.kind == EntryKind::error)
            return fail(path, "could not inspect folder (" + describeError(lastError()) + ")");

        if (entry.kind != EntryKind::missing)
        {
            if (entry.kind != EntryKind::folder)
                return fail(path, "is not a folder");
            if (missingLevels.empty() && !entry.ownedByCurrentUser)
                return fail(path, "is owned by another user");
            break;
        }

        // A level above may not be a folder; keep walking up so the message
        // names that level.
        missingLevels.push_back(path);
        const auto parent = level.getParentDirectory();

        if (parent == level)
            return fail(path, "could not inspect folder (no existing parent folder)");
        level = parent;
    }

    for (auto it = missingLevels.rbegin(); it != missingLevels.rend(); ++it)
    {
        const auto result = createLevel(*it);

        if (result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::Result createNewPrivateFolder(const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (makeFolder(path))
        return finishNewFolder(path);

    const auto error = lastError();

    if (isNameTaken(error))
        return fail(path, "already exists");
    return fail(path, "could not create folder (" + describeError(error) + ")");
}

bool isPrivateFolder(const juce::File& folder, bool followLink)
{
    const auto path = folder.getFullPathName();
#if JUCE_WINDOWS
    const auto entry = followLink ? lookAt(path) : lookAtEntry(path);
    return entry.kind == EntryKind::folder;
#else
    struct stat info
    {
    };

    const auto status = followLink ? ::stat(path.toRawUTF8(), &info) : ::lstat(path.toRawUTF8(), &info);

    return status == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
#endif
}

bool isOwnFolder(const juce::File& folder)
{
    const auto entry = lookAt(folder.getFullPathName());
    return entry.kind == EntryKind::folder && entry.ownedByCurrentUser;
}

bool isEmptyRegularFile(const juce::File& file)
{
    const auto entry = lookAtEntry(file.getFullPathName());
    return entry.kind == EntryKind::regular && entry.size == 0;
}

SecondName giveSecondName(const juce::File& entryToKeep, const juce::File& secondName)
{
    const auto source = entryToKeep.getFullPathName();
    const auto destination = secondName.getFullPathName();
    const auto entry = lookAtEntry(source);

    if (entry.kind == EntryKind::missing || entry.kind == EntryKind::error)
        return SecondName::failed;

    if (canHardLink(entry.kind))
    {
        if (makeHardLink(source, destination))
            return SecondName::given;
        if (isNameTaken(lastError()))
            return SecondName::nameTaken;
    }

    if (entry.kind == EntryKind::regular)
        return copyToNewFile(source, destination);

    if (moveWithoutReplacing(source, destination))
        return SecondName::given;
    return isNameTaken(lastError()) ? SecondName::nameTaken : SecondName::failed;
}

SecondName copyFileToNewName(const juce::File& source, const juce::File& destination)
{
    return copyToNewFile(source.getFullPathName(), destination.getFullPathName());
}

juce::Result removeEntry(const juce::File& entry, std::vector<std::string>* leftBehind)
{
    const auto path = entry.getFullPathName();
    const auto holder = entry.getParentDirectory();
    const auto name = entry.getFileName();

    // A path that ends in "." or ".." names a folder above the one meant.
    if (holder == entry || name.isEmpty() || name == "." || name == "..")
        return fail(path, "is not an entry that can be removed");

    const auto folder = FolderHandle::holding(holder.getFullPathName());

    if (!folder.isValid())
    {
        const auto error = lastError();

        if (isMissingLevel(error))
            return juce::Result::ok();
        return fail(path, "could not open the folder holding it (" + describeError(error) + ")");
    }

    TreeRemoval removal(leftBehind);
    removal.removeChild(folder, nativeName(name), {}, 0);
    return removal.result(path);
}

std::vector<std::string> entryNamesIn(const juce::File& folder)
{
    return namesIn(folder);
}

juce::Result writeFileAtomically(const juce::File& target, const juce::String& text, Durability durability)
{
    return writeFileAtomically(target, text.toRawUTF8(), text.getNumBytesAsUTF8(), durability);
}

juce::Result readRegularFile(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out,
                             const ReadOptions& options, ReadFailure* failure)
{
    out.reset();
    auto why = ReadFailure::none;
    const auto result = readCapped(file.getFullPathName(), maxBytes, options, out, why);

    if (failure != nullptr)
        *failure = result.wasOk() ? ReadFailure::none : why;
    return result;
}

juce::Result readRegularFile(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out, bool* missing)
{
    auto failure = ReadFailure::none;
    const auto result = readRegularFile(file, maxBytes, out, ReadOptions{}, &failure);

    if (missing != nullptr)
        *missing = failure == ReadFailure::missing;
    return result;
}

juce::Result readRegularTextFile(const juce::File& file, size_t maxBytes, juce::String& out, bool* missing)
{
    auto failure = ReadFailure::none;
    const auto result = readRegularTextFile(file, maxBytes, out, ReadOptions{}, &failure);

    if (missing != nullptr)
        *missing = failure == ReadFailure::missing;
    return result;
}

std::optional<FileIdentity> fileIdentity(const juce::File& file)
{
    return identityAt(file.getFullPathName());
}

juce::Result textFromFileBytes(const juce::File& file, const juce::MemoryBlock& bytes, juce::String& out)
{
    out.clear();
    auto* text = static_cast<const char*>(bytes.getData());
    size_t size = bytes.getSize();

    if (size >= 3 && std::memcmp(text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }

    // JUCE strings end at the first zero byte, so a zero byte would silently
    // cut the text short; it is named on its own because it is a common mistake.
    const auto path = file.getFullPathName();

    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return fail(path, "is too large for text");
    if (size > 0 && std::memchr(text, 0, size) != nullptr)
        return fail(path, "is not UTF-8 text (contains a zero byte)");
    auto decoded = textFromUtf8(text, size);

    if (!decoded.has_value())
        return fail(path, "is not UTF-8 text");

    out = std::move(*decoded);
    return juce::Result::ok();
}

juce::Result readRegularTextFile(const juce::File& file, size_t maxBytes, juce::String& out,
                                 const ReadOptions& options, ReadFailure* failure)
{
    out.clear();
    juce::MemoryBlock bytes;
    auto why = ReadFailure::none;
    auto result = readRegularFile(file, maxBytes, bytes, options, &why);

    if (result.wasOk())
        result = textFromFileBytes(file, bytes, out);

    if (failure != nullptr)
        *failure = result.wasOk() ? ReadFailure::none : (why == ReadFailure::none ? ReadFailure::unusable : why);
    return result;
}

#if JUCE_WINDOWS
// Windows lists names as UTF-16, which JUCE converts by code point.
juce::StringArray listFolderEntries(const juce::File& folder, FolderEntries kind)
{
    juce::StringArray names;
    const auto folders = kind == FolderEntries::folders;
    const auto what = folders ? juce::File::findDirectories : juce::File::findFiles;
    const auto links = folders ? juce::File::FollowSymlinks::yes : juce::File::FollowSymlinks::no;

    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", what, links))
        names.add(entry.getFile().getFileName());

    return names;
}
#else
juce::StringArray listFolderEntries(const juce::File& folder, FolderEntries kind)
{
    juce::StringArray names;
    auto* dir = ::opendir(folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return names;

    while (const auto* entry = ::readdir(dir))
    {
        const auto* name = entry->d_name;

        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;

        const auto text = textFromUtf8(name);

        if (!text.has_value())
            continue;

        // Folders are found through links, files never: a link is a file here.
        struct stat info
        {
        };
        const auto flags = kind == FolderEntries::folders ? 0 : AT_SYMLINK_NOFOLLOW;

        if (::fstatat(::dirfd(dir), name, &info, flags) != 0)
            continue;

        if (S_ISDIR(info.st_mode) == (kind == FolderEntries::folders))
            names.add(*text);
    }

    ::closedir(dir);
    return names;
}
#endif
} // namespace tavrel

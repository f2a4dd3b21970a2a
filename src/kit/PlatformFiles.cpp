#include "kit/PlatformFiles.h"

#include "kit/Utf8Text.h"

#include <cerrno>
#include <cstring>
#include <limits>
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
} // namespace

#if JUCE_WINDOWS
namespace
{
juce::String describeError(DWORD error)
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

// Closes a handle on every path out of a function, keeping the thread's last
// error intact so the caller can still report the error that made it give up.
class Handle
{
public:
    explicit Handle(HANDLE handleToOwn) noexcept : handle(handleToOwn) {}

    ~Handle()
    {
        close();
    }

    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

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

bool writeAll(HANDLE file, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        DWORD written = 0;

        if (!::WriteFile(file, data, chunkOf(numBytes), &written, nullptr))
            return false;

        if (written == 0)
        {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }

        data += written;
        numBytes -= written;
    }

    return true;
}

// Creates the temporary file beside the target. CREATE_NEW fails on any
// existing entry, a link included, so the file is a new one of ours; nobody
// else may open it while it is being written. The handle is not inherited by
// child processes.
HANDLE createTemporaryFile(const juce::File& target, juce::String& temporaryPath)
{
    const auto folder = target.getParentDirectory();

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        temporaryPath = folder.getChildFile(temporaryNameFor(target)).getFullPathName();
        const auto file = ::CreateFileW(temporaryPath.toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);

        if (file != INVALID_HANDLE_VALUE)
            return file;

        const auto error = ::GetLastError();

        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }

    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// Renames the temporary file over the target. Like rename on Linux this
// replaces a link at the target rather than the file it points to, and fails
// without touching anything when the target is a folder. Unlike Linux, the
// replacement fails while another program has the target open (a reader of
// ours, a virus scanner); such opens are short, so a few brief retries ride
// them out.
bool moveIntoPlace(const juce::String& temporaryPath, const juce::String& targetPath, bool writeThrough)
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

bool isMissingError(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// One level to create, recorded from the deepest missing level upwards. The
// new folder inherits the access list of the one above it, so there is no
// mode to set.
juce::Result createLevel(const juce::String& path)
{
    if (::CreateDirectoryW(path.toWideCharPointer(), nullptr))
        return juce::Result::ok();

    const auto error = ::GetLastError();
    const auto attributes = ::GetFileAttributesW(path.toWideCharPointer());

    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES)
    {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return fail(path, "is a symbolic link");
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return fail(path, "is not a folder");

        // Another process made it between our look and ours; as private as
        // one we made, since it inherited the same access list.
        return juce::Result::ok();
    }

    return fail(path, "could not create folder (" + describeError(error) + ")");
}

juce::Result readCapped(const juce::String& path, size_t maxBytes, const ReadOptions& options, juce::MemoryBlock& out,
                        ReadFailure& why)
{
    // Folders under the user's profile are private through their access list:
    // a file in them is the user's, so there is no owner to compare.
    juce::ignoreUnused(options);

    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than what it
    // points to, so it can be refused below; FILE_FLAG_BACKUP_SEMANTICS lets a
    // folder open too, so it gets its own message. Sharing everything keeps a
    // writer's replacement from failing for as long as we read.
    Handle file(::CreateFileW(path.toWideCharPointer(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));

    if (!file.isValid())
    {
        const auto error = ::GetLastError();

        if (isMissingError(error))
            return readFailed(why, ReadFailure::missing, path, "does not exist");

        return readFailed(why, ReadFailure::unusable, path, "could not open file (" + describeError(error) + ")");
    }

    // A pipe or a device (CON, NUL, COM1 are names in every folder) never
    // ends or blocks the caller.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return readFailed(why, ReadFailure::unusable, path, "is not a regular file");

    BY_HANDLE_FILE_INFORMATION info{};

    if (!::GetFileInformationByHandle(file.get(), &info))
        return readFailed(why, ReadFailure::unusable, path,
                          "could not inspect file (" + describeError(::GetLastError()) + ")");
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return readFailed(why, ReadFailure::unusable, path, "is a symbolic link");
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return readFailed(why, ReadFailure::unusable, path, "is a folder");

    const auto size = (static_cast<juce::uint64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;

    if (size > maxBytes)
        return readFailed(why, ReadFailure::tooLarge, path, "is larger than " + sizeLimitText(maxBytes));

    // Read one byte more than allowed, so a file that has grown past the limit
    // since it was inspected is caught instead of silently cut short.
    const size_t limit = maxBytes < static_cast<size_t>(-1) ? maxBytes + 1 : maxBytes;
    juce::MemoryBlock buffer(static_cast<size_t>(size) + (limit > maxBytes ? 1 : 0), false);
    size_t total = 0;

    while (total < limit)
    {
        if (total == buffer.getSize())
            buffer.setSize(juce::jmin(limit, juce::jmax<size_t>(total * 2, 4096)), false);

        DWORD got = 0;

        if (!::ReadFile(file.get(), static_cast<char*>(buffer.getData()) + total, chunkOf(buffer.getSize() - total),
                        &got, nullptr))
            return readFailed(why, ReadFailure::unusable, path,
                              "could not read file (" + describeError(::GetLastError()) + ")");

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
} // namespace

juce::Result writeFileAtomically(const juce::File& target, const void* data, size_t numBytes, Durability durability)
{
    const bool flush = durability == Durability::survivesPowerLoss;
    const auto targetPath = target.getFullPathName();

    if (data == nullptr && numBytes > 0)
        return fail(targetPath, "no data to write");

    // The new file gets the access list of its folder, as the target had.
    juce::String temporaryPath;
    Handle file(createTemporaryFile(target, temporaryPath));

    if (!file.isValid())
        return fail(targetPath, "could not create temporary file (" + describeError(::GetLastError()) + ")");

    // A file that is still open cannot be deleted: close it first.
    const auto discard = [&file, &temporaryPath](const juce::String& what)
    {
        const auto message = what + " (" + describeError(::GetLastError()) + ")";
        file.close();
        ::DeleteFileW(temporaryPath.toWideCharPointer());
        return message;
    };

    if (!writeAll(file.get(), static_cast<const char*>(data), numBytes))
        return fail(targetPath, discard("could not write temporary file"));
    if (flush && !::FlushFileBuffers(file.get()))
        return fail(targetPath, discard("could not flush temporary file"));
    if (!file.close())
        return fail(targetPath, discard("could not close temporary file"));

    // With MOVEFILE_WRITE_THROUGH the rename is on disk when the call returns,
    // which is what flushing the folder does on Linux.
    if (!moveIntoPlace(temporaryPath, targetPath, flush))
        return fail(targetPath, discard("could not replace file"));

    return juce::Result::ok();
}

juce::Result createPrivateFolder(const juce::File& folder)
{
    // Walk up to the deepest level that exists. Existing levels are taken as
    // they are, links included; only levels we create must not be links. An
    // existing folder is not checked for its owner: under the user's profile
    // it is private already through the access list it inherits.
    std::vector<juce::String> missingLevels;
    auto level = folder;

    for (;;)
    {
        const auto path = level.getFullPathName();
        const auto attributes = ::GetFileAttributesW(path.toWideCharPointer());

        if (attributes != INVALID_FILE_ATTRIBUTES)
        {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return fail(path, "is not a folder");
            break;
        }

        // ERROR_PATH_NOT_FOUND also means some level above is not a folder;
        // keep walking up so the message names that level.
        const auto error = ::GetLastError();

        if (!isMissingError(error))
            return fail(path, "could not inspect folder (" + describeError(error) + ")");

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
#else
namespace
{
juce::String describeError(int error)
{
    return juce::String(std::strerror(error));
}

// Closes a descriptor on every path out of a function, keeping errno intact
// so the caller can still report the error that made it give up.
class Descriptor
{
public:
    explicit Descriptor(int fdToOwn) noexcept : fd(fdToOwn) {}

    ~Descriptor()
    {
        if (fd >= 0)
        {
            const int savedErrno = errno;
            ::close(fd);
            errno = savedErrno;
        }
    }

    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const noexcept
    {
        return fd;
    }

    // Closes now and reports whether the kernel accepted it; on some file
    // systems a delayed write error only shows up here.
    bool close() noexcept
    {
        const int result = ::close(fd);
        fd = -1;
        return result == 0;
    }

private:
    int fd;
};

bool writeAll(int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const ssize_t written = ::write(fd, data, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }

        if (written == 0)
        {
            errno = EIO;
            return false;
        }

        data += written;
        numBytes -= static_cast<size_t>(written);
    }

    return true;
}

// Creates the temporary file beside the target; O_EXCL with O_NOFOLLOW makes
// sure it is a new file of ours and not something planted under that name.
int createTemporaryFile(const juce::File& target, juce::String& temporaryPath)
{
    const auto folder = target.getParentDirectory();

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        temporaryPath = folder.getChildFile(temporaryNameFor(target)).getFullPathName();
        const int fd = ::open(temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd >= 0 || errno != EEXIST)
            return fd;
    }

    errno = EEXIST;
    return -1;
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

// One level to create, recorded from the deepest missing level upwards.
juce::Result createLevel(const juce::String& path)
{
    if (::mkdir(path.toRawUTF8(), 0700) != 0)
    {
        const int error = errno;
        struct stat info
        {
        };

        if (error == EEXIST && ::lstat(path.toRawUTF8(), &info) == 0)
        {
            if (S_ISLNK(info.st_mode))
                return fail(path, "is a symbolic link");
            if (!S_ISDIR(info.st_mode))
                return fail(path, "is not a folder");

            // Another process made it between our look and our mkdir; it is
            // only ours to use if it also belongs to us.
            if (info.st_uid != ::geteuid())
                return fail(path, "is owned by another user");
            return juce::Result::ok();
        }

        return fail(path, "could not create folder (" + describeError(error) + ")");
    }

    // mkdir applies the umask, which may have taken away our own access; set
    // the mode on the folder we just made, through a descriptor so a swapped-in
    // link is not followed.
    Descriptor fd(::open(path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));

    if (fd.get() < 0)
        return fail(path, "could not open new folder (" + describeError(errno) + ")");
    if (::fchmod(fd.get(), 0700) != 0)
        return fail(path, "could not set folder permissions (" + describeError(errno) + ")");

    return juce::Result::ok();
}

juce::Result readCapped(const juce::String& path, size_t maxBytes, const ReadOptions& options, juce::MemoryBlock& out,
                        ReadFailure& why)
{
    // O_NONBLOCK keeps a FIFO or device at the path from stalling the caller
    // before fstat below has had a chance to refuse it.
    Descriptor fd(::open(path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));

    if (fd.get() < 0)
    {
        const int error = errno;

        if (error == ENOENT)
            return readFailed(why, ReadFailure::missing, path, "does not exist");

        if (error == ELOOP)
            return readFailed(why, ReadFailure::unusable, path, "is a symbolic link");

        return readFailed(why, ReadFailure::unusable, path, "could not open file (" + describeError(error) + ")");
    }

    struct stat info
    {
    };

    if (::fstat(fd.get(), &info) != 0)
        return readFailed(why, ReadFailure::unusable, path, "could not inspect file (" + describeError(errno) + ")");
    if (S_ISDIR(info.st_mode))
        return readFailed(why, ReadFailure::unusable, path, "is a folder");
    if (!S_ISREG(info.st_mode))
        return readFailed(why, ReadFailure::unusable, path, "is not a regular file");
    if (options.mustBeOwnedByCurrentUser && info.st_uid != ::geteuid())
        return readFailed(why, ReadFailure::unusable, path, "is owned by another user");
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes)
        return readFailed(why, ReadFailure::tooLarge, path, "is larger than " + sizeLimitText(maxBytes));

    // Read one byte more than allowed, so a file that has grown past the limit
    // since fstat is caught instead of silently cut short.
    const size_t limit = maxBytes < static_cast<size_t>(-1) ? maxBytes + 1 : maxBytes;
    juce::MemoryBlock buffer(static_cast<size_t>(info.st_size) + (limit > maxBytes ? 1 : 0), false);
    size_t total = 0;

    while (total < limit)
    {
        if (total == buffer.getSize())
            buffer.setSize(juce::jmin(limit, juce::jmax<size_t>(total * 2, 4096)), false);

        const ssize_t got = ::read(fd.get(), static_cast<char*>(buffer.getData()) + total, buffer.getSize() - total);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return readFailed(why, ReadFailure::unusable, path, "could not read file (" + describeError(errno) + ")");
        }

        if (got == 0)
            break;

        total += static_cast<size_t>(got);
    }

    if (total > maxBytes)
        return readFailed(why, ReadFailure::tooLarge, path,
                          "grew larger than " + sizeLimitText(maxBytes) + " while being read");

    buffer.setSize(total, false);
    out.swapWith(buffer);
    return juce::Result::ok();
}
} // namespace

juce::Result writeFileAtomically(const juce::File& target, const void* data, size_t numBytes, Durability durability)
{
    const bool flush = durability == Durability::survivesPowerLoss;
    const auto targetPath = target.getFullPathName();

    if (data == nullptr && numBytes > 0)
        return fail(targetPath, "no data to write");

    juce::String temporaryPath;
    Descriptor fd(createTemporaryFile(target, temporaryPath));

    if (fd.get() < 0)
        return fail(targetPath, "could not create temporary file (" + describeError(errno) + ")");

    const auto discard = [&temporaryPath](const juce::String& what)
    {
        const auto message = what + " (" + describeError(errno) + ")";
        ::unlink(temporaryPath.toRawUTF8());
        return message;
    };

    // The umask may have narrowed the mode given to open; never widened it.
    // Setting it again keeps a file that was readable by ourselves readable.
    if (::fchmod(fd.get(), 0600) != 0)
        return fail(targetPath, discard("could not set permissions of temporary file"));
    if (!writeAll(fd.get(), static_cast<const char*>(data), numBytes))
        return fail(targetPath, discard("could not write temporary file"));
    if (flush && ::fsync(fd.get()) != 0)
        return fail(targetPath, discard("could not flush temporary file"));
    if (!fd.close())
        return fail(targetPath, discard("could not close temporary file"));

    // rename replaces a symbolic link at the target rather than the file it
    // points to, and fails without touching anything when the target is a
    // folder.
    if (::rename(temporaryPath.toRawUTF8(), targetPath.toRawUTF8()) != 0)
        return fail(targetPath, discard("could not replace file"));

    if (flush)
        flushFolder(target.getParentDirectory());
    return juce::Result::ok();
}

juce::Result createPrivateFolder(const juce::File& folder)
{
    const auto folderPath = folder.getFullPathName();

    // Walk up to the deepest level that exists. Existing levels above the
    // folder are taken as they are, links included (a home folder is often
    // reached through one); only levels we create must not be links.
    std::vector<juce::String> missingLevels;
    auto level = folder;

    for (;;)
    {
        const auto path = level.getFullPathName();
        struct stat info
        {
        };

        if (::stat(path.toRawUTF8(), &info) == 0)
        {
            if (!S_ISDIR(info.st_mode))
                return fail(path, "is not a folder");
            if (missingLevels.empty() && info.st_uid != ::geteuid())
                return fail(path, "is owned by another user");
            break;
        }

        // ENOTDIR means some level above is not a folder; keep walking up so
        // the message names that level.
        if (errno != ENOENT && errno != ENOTDIR)
            return fail(path, "could not inspect folder (" + describeError(errno) + ")");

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
#endif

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
    out.clear();
    juce::MemoryBlock bytes;
    const auto result = readRegularFile(file, maxBytes, bytes, missing);

    if (result.failed())
        return result;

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

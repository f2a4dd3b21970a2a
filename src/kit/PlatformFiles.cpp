#include "kit/PlatformFiles.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace tavrel
{
namespace
{
juce::String describeError(int error)
{
    return juce::String(std::strerror(error));
}

juce::Result fail(const juce::String& path, const juce::String& what)
{
    return juce::Result::fail(path + ": " + what);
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

// A name no other writer picks: several processes, or two plug-in modules in
// one process, may replace the same file at the same moment.
juce::String temporaryNameFor(const juce::File& target)
{
    return "." + target.getFileName() + ".tmp-"
           + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64());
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

juce::Result writeFileAtomically(const juce::File& target, const juce::String& text, Durability durability)
{
    return writeFileAtomically(target, text.toRawUTF8(), text.getNumBytesAsUTF8(), durability);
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

juce::Result readRegularFile(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out, bool* missing)
{
    out.reset();

    if (missing != nullptr)
        *missing = false;

    const auto path = file.getFullPathName();

    // O_NONBLOCK keeps a FIFO or device at the path from stalling the caller
    // before fstat below has had a chance to refuse it.
    Descriptor fd(::open(path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));

    if (fd.get() < 0)
    {
        const int error = errno;

        if (error == ENOENT)
        {
            if (missing != nullptr)
                *missing = true;
            return fail(path, "does not exist");
        }

        if (error == ELOOP)
            return fail(path, "is a symbolic link");

        return fail(path, "could not open file (" + describeError(error) + ")");
    }

    struct stat info
    {
    };

    if (::fstat(fd.get(), &info) != 0)
        return fail(path, "could not inspect file (" + describeError(errno) + ")");
    if (S_ISDIR(info.st_mode))
        return fail(path, "is a folder");
    if (!S_ISREG(info.st_mode))
        return fail(path, "is not a regular file");
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes)
        return fail(path, "is larger than " + juce::String(static_cast<juce::uint64>(maxBytes)) + " bytes");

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
            return fail(path, "could not read file (" + describeError(errno) + ")");
        }

        if (got == 0)
            break;

        total += static_cast<size_t>(got);
    }

    if (total > maxBytes)
        return fail(path, "grew larger than " + juce::String(static_cast<juce::uint64>(maxBytes))
                              + " bytes while being read");

    buffer.setSize(total, false);
    out.swapWith(buffer);
    return juce::Result::ok();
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

    // JUCE strings end at the first zero byte and its UTF-8 check stops there
    // too, so a zero byte would silently cut the text short.
    const auto path = file.getFullPathName();

    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return fail(path, "is too large for text");
    if (size > 0 && std::memchr(text, 0, size) != nullptr)
        return fail(path, "is not UTF-8 text (contains a zero byte)");
    if (!juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size)))
        return fail(path, "is not UTF-8 text");

    out = juce::String::fromUTF8(text, static_cast<int>(size));
    return juce::Result::ok();
}
} // namespace tavrel

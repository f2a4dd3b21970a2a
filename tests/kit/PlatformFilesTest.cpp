/*
 * Exercises the file helpers against real entries on disk: atomic writing, private folders, capped
 * reading, file identity, backup names, listing and removal. Each test builds its entries in a
 * fresh root, calls one helper, then checks the returned result and also what is left in the
 * folder, so a stray temporary file or a half-finished change shows up. Output arguments usually
 * start with a wrong value, which proves that the helper set them. Tests that need links, modes,
 * owners or mounts are skipped or left out on Windows.
 */
#include "kit/PlatformFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include "support/HostileFolders.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
using tavrel::createPrivateFolder;
using tavrel::readRegularFile;
using tavrel::readRegularTextFile;
using tavrel::writeFileAtomically;

// Returns every entry, hidden ones included, so comparing with an exact set also finds forgotten
// temporary files. The iterator throws if the folder cannot be opened.
std::set<std::string> namesIn(const juce::File& folder)
{
    std::set<std::string> names;

    for (const auto& entry : std::filesystem::directory_iterator(folder.getFullPathName().toStdString()))
        names.insert(entry.path().filename().string());

    return names;
}

std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE(file.loadFileAsData(block)) << file.getFullPathName();
    // The size is passed along so that zero bytes in the file do not end the string early.
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// Not File::replaceWithData, which deletes the file when given no bytes.
void writeBytes(const juce::File& file, const std::string& bytes)
{
    // Binary mode stops Windows from changing line ends. Truncating rewrites an existing file in
    // place, so it keeps its file index, which the identity test relies on.
    std::ofstream stream(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A fatal failure here returns from this helper only; the calling test carries on.
    ASSERT_TRUE(stream.good()) << file.getFullPathName();
}

#if !JUCE_WINDOWS
// Looks at the entry itself and not at a link's target, so a test can tell a regular file from a
// link to one.
struct stat lstatOf(const juce::File& file)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
    return info;
}

// The target need not exist, which is how the tests make dangling links.
void makeSymlink(const juce::File& pointee, const juce::File& link)
{
    ASSERT_EQ(::symlink(pointee.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}

// Sets the process umask for one test and puts the old one back.
class ScopedUmask
{
public:
    // umask sets the new mask and returns the old one in the same call. The mask belongs to the
    // whole process, so it must be put back before other tests run.
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}

    ~ScopedUmask()
    {
        ::umask(previous);
    }

private:
    mode_t previous;
};
#endif

// Every test works in a fresh folder of its own under the temporary folder.
class PlatformFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The UUID keeps test runs that share the temporary folder apart.
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("dunvane-platform-files-" + juce::Uuid().toString());
        ASSERT_TRUE(root.createDirectory());
    }

    void TearDown() override
    {
        // Uses the project's own removal because some tests leave names that are not UTF-8 or
        // folders without access. It runs after the test's local objects are gone, so a
        // ScopedUmask no longer applies.
        tavrel::removeEntry(root);
    }

    // Created in SetUp, before a test can change the umask, so its own mode is not affected by
    // one.
    juce::File root;
};

// --- writeFileAtomically -------------------------------------------------

TEST_F(PlatformFilesTest, AtomicWriteLeavesExactlyTheNewBytes)
{
    struct Case
    {
        const char* name;
        bool hasOldFile;
        std::string oldBytes;
        std::string newBytes;
    };

    // The last row gives the length 4 explicitly; built from the bare literal, the string would
    // end at the first zero and hold only "a".
    const std::vector<Case> cases{
        {"new file", false, {}, "fresh"},
        {"longer old file", true, "a much longer previous content", "short"},
        {"shorter old file", true, "x", "longer than before"},
        {"empty new content", true, "old", {}},
        {"zero bytes inside", false, {}, std::string("a\0b\0", 4)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto folder = root.getChildFile(c.name);
        ASSERT_TRUE(folder.createDirectory());
        const auto target = folder.getChildFile("settings.json");

        if (c.hasOldFile)
            writeBytes(target, c.oldBytes);

        const auto result = writeFileAtomically(target, c.newBytes.data(), c.newBytes.size());

        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(bytesOf(target), c.newBytes);
#if !JUCE_WINDOWS
        const auto info = lstatOf(target);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // The mode must be 0600 after a replacement too, whatever mode the old file had.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
#endif
        // The target has to be the only entry, so the temporary file must be gone after a
        // successful write.
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"settings.json"});
    }
}

TEST_F(PlatformFilesTest, AtomicWriteModeIgnoresUmask)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "file modes need a POSIX system";
#else
    // A umask that removes the owner's own read access must not leave a file
    // we cannot read back.
    const ScopedUmask mask(0277);
    const auto target = root.getChildFile("settings.json");

    ASSERT_TRUE(writeFileAtomically(target, juce::String("{}")).wasOk());

    // Creating the file with 0600 under this mask would give only 0400, so the mode has to be set
    // apart from creation.
    EXPECT_EQ(lstatOf(target).st_mode & 07777, 0600u);
#endif
}

TEST_F(PlatformFilesTest, AtomicWriteOfTextIsUtf8WithoutByteOrderMark)
{
    const auto target = root.getChildFile("text.txt");

    // The literal is split before "e" because a hex escape takes every hex digit that follows, and
    // "\x9fe" would be read as one number.
    ASSERT_TRUE(writeFileAtomically(target, juce::String(juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f"
                                                                                "e")))
                    .wasOk());

    EXPECT_EQ(bytesOf(target), "Gr\xc3\xbc\xc3\x9f"
                               "e");
}

TEST_F(PlatformFilesTest, AtomicWriteFailureChangesNothing)
{
    // The target folder is missing: nothing may be created anywhere.
    {
        SCOPED_TRACE("target folder missing");
        const auto target = root.getChildFile("missing").getChildFile("settings.json");

        const auto result = writeFileAtomically(target, juce::String("new"));

        EXPECT_TRUE(result.failed());
        // The message must name the full target path, so that the user can see which file was not
        // written.
        EXPECT_TRUE(result.getErrorMessage().contains(target.getFullPathName()));
        // The write must not create the missing parent folder by itself.
        EXPECT_TRUE(namesIn(root).empty());
    }

    // A folder at the target: the temporary file is written and the rename
    // fails, so the temporary file must be cleaned up again.
    {
        SCOPED_TRACE("target is a folder");
        const auto target = root.getChildFile("settings.json");
        ASSERT_TRUE(target.createDirectory());
        // The content makes it visible if the failing write emptied or replaced the folder.
        writeBytes(target.getChildFile("inside"), "kept");

        const auto result = writeFileAtomically(target, juce::String("new"));

        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(target.isDirectory());
        EXPECT_EQ(bytesOf(target.getChildFile("inside")), "kept");
        EXPECT_EQ(namesIn(root), std::set<std::string>{"settings.json"});
        EXPECT_EQ(namesIn(target), std::set<std::string>{"inside"});
    }
}

TEST_F(PlatformFilesTest, AtomicWriteReplacesSymbolicLinkInsteadOfWritingThroughIt)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "symbolic links need a POSIX system; a junction has its own test";
#else
    struct Case
    {
        const char* name;
        bool pointeeExists;
    };

    const std::vector<Case> cases{{"link to existing file", true}, {"dangling link", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto folder = root.getChildFile(c.name);
        ASSERT_TRUE(folder.createDirectory());
        const auto pointee = folder.getChildFile("elsewhere");
        const auto target = folder.getChildFile("settings.json");

        if (c.pointeeExists)
            writeBytes(pointee, "not yours");
        // The link is in place before the write. Opening the target for writing would follow it
        // and change, or for the dangling link create, the file elsewhere.
        makeSymlink(pointee, target);

        ASSERT_TRUE(writeFileAtomically(target, juce::String("new")).wasOk());

        // lstatOf does not follow links, so this holds only if a regular file has taken the place
        // of the link.
        EXPECT_TRUE(S_ISREG(lstatOf(target).st_mode));
        EXPECT_EQ(bytesOf(target), "new");

        if (c.pointeeExists)
            EXPECT_EQ(bytesOf(pointee), "not yours");
        else
            EXPECT_FALSE(pointee.exists());
    }
#endif
}

// --- createPrivateFolder -------------------------------------------------

TEST_F(PlatformFilesTest, PrivateFolderCreatesEveryMissingLevelPrivate)
{
#if !JUCE_WINDOWS
    // mkdir applies the umask; the levels must still end up 0700.
    const ScopedUmask mask(0277);
#endif
    const auto top = root.getChildFile("a");
    const auto folder = top.getChildFile("b").getChildFile("c");

    // Under the mask above, mkdir with 0700 gives 0500. Without its write bit an ordinary user
    // could not create "b" inside "a", so each level needs its mode set before the next one is
    // made.
    const auto result = createPrivateFolder(folder);

    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();

    for (const auto& level : {top, top.getChildFile("b"), folder})
    {
        SCOPED_TRACE(level.getFullPathName().toStdString());
#if JUCE_WINDOWS
        EXPECT_TRUE(level.isDirectory());
#else
        const auto info = lstatOf(level);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
#endif
    }
}

TEST_F(PlatformFilesTest, PrivateFolderAcceptsExistingFolderAsItIs)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "file modes need a POSIX system";
#else
    const auto folder = root.getChildFile("existing");
    ASSERT_TRUE(folder.createDirectory());
    // 0755 differs from the 0700 given to new levels, so any change made to the existing folder
    // would show.
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);
    writeBytes(folder.getChildFile("kept"), "kept");

    ASSERT_TRUE(createPrivateFolder(folder).wasOk());

    EXPECT_EQ(lstatOf(folder).st_mode & 07777, 0755u);
    EXPECT_EQ(bytesOf(folder.getChildFile("kept")), "kept");
#endif
}

TEST_F(PlatformFilesTest, PrivateFolderFollowsLinksAlreadyAboveIt)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "symbolic links need a POSIX system";
#else
    // A home folder is often reached through a link; only the levels being
    // created must not be links.
    const auto real = root.getChildFile("real");
    ASSERT_TRUE(real.createDirectory());
    const auto link = root.getChildFile("link");
    makeSymlink(real, link);

    ASSERT_TRUE(createPrivateFolder(link.getChildFile("app")).wasOk());

    // Checked through the real path: the new folder must be inside the link's target, with the
    // link still only a way to reach it.
    EXPECT_TRUE(S_ISDIR(lstatOf(real.getChildFile("app")).st_mode));
#endif
}

TEST_F(PlatformFilesTest, PrivateFolderRefusesWhatIsInTheWay)
{
    struct Case
    {
        const char* name;
        const char* folder;
        const char* expectedMessage;
    };

    // Each case gets a file "file" and a dangling link "dangling" to work with.
    const std::vector<Case> cases
    {
        {"file at the folder", "file", "is not a folder"}, {"file above the folder", "file/below", "is not a folder"},
#if !JUCE_WINDOWS
            {"dangling link at a level to create", "dangling/below", "is a symbolic link"},
#endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto base = root.getChildFile(c.name);
        ASSERT_TRUE(base.createDirectory());
        writeBytes(base.getChildFile("file"), "data");
#if JUCE_WINDOWS
        const std::set<std::string> entries{"file"};
#else
        makeSymlink(base.getChildFile("nowhere"), base.getChildFile("dangling"));
        // "nowhere" is not in the set, so the test fails if a folder is created through the
        // dangling link.
        const std::set<std::string> entries{"file", "dangling"};
#endif

        const auto result = createPrivateFolder(base.getChildFile(c.folder));

        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains(c.expectedMessage)) << result.getErrorMessage();
        // A refusal must leave the folder as it was, with no level created and no obstacle
        // removed.
        EXPECT_EQ(namesIn(base), entries);
        EXPECT_EQ(bytesOf(base.getChildFile("file")), "data");
    }
}

TEST_F(PlatformFilesTest, PrivateFolderRefusesFolderOwnedByAnotherUser)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "owners need a POSIX system";
#else
    // Only root may give a folder away, so an ordinary user cannot set up this case.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";

    const auto folder = root.getChildFile("foreign");
    ASSERT_TRUE(folder.createDirectory());
    // Any id other than 0 would do, since the test runs as root at this point.
    ASSERT_EQ(::chown(folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    const auto result = createPrivateFolder(folder);

    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("is owned by another user")) << result.getErrorMessage();
#endif
}

// --- readRegularFile -----------------------------------------------------

TEST_F(PlatformFilesTest, CappedReadHonoursTheLimitExactly)
{
    // The expected message below spells out "16 bytes", so the two must change together.
    constexpr size_t maxBytes = 16;

    struct Case
    {
        const char* name;
        size_t size;
        bool accepted;
    };

    // The limit is inclusive: 16 bytes are read and 17 are refused.
    const std::vector<Case> cases{
        {"empty", 0, true},
        {"below the limit", 5, true},
        {"exactly the limit", maxBytes, true},
        {"one byte over", maxBytes + 1, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = root.getChildFile(c.name);
        std::string bytes;

        // Neighbouring bytes differ, so lost or shifted bytes are noticed and not only a wrong
        // length.
        for (size_t i = 0; i < c.size; ++i)
            bytes.push_back(static_cast<char>('a' + i % 26));

        writeBytes(file, bytes);
        // Old content in out shows that a successful read replaces it and a refused one clears it,
        // so a caller never takes stale bytes for the file's.
        juce::MemoryBlock out("stale", 5);
        // Starts as true so that the check for false proves the call wrote it. A file that is too
        // large still exists and must not be reported as missing.
        bool missing = true;

        const auto result = readRegularFile(file, maxBytes, out, &missing);

        EXPECT_EQ(result.wasOk(), c.accepted) << result.getErrorMessage();
        EXPECT_FALSE(missing);

        if (c.accepted)
            EXPECT_EQ(std::string(static_cast<const char*>(out.getData()), out.getSize()), bytes);
        else
        {
            EXPECT_EQ(out.getSize(), 0u);
            EXPECT_TRUE(result.getErrorMessage().contains("larger than 16 bytes")) << result.getErrorMessage();
        }
    }
}

TEST_F(PlatformFilesTest, CappedReadRefusesAnythingButARegularFile)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "FIFOs, devices and symbolic links need a POSIX system; a junction has its own test";
#else
    const auto regular = root.getChildFile("regular");
    writeBytes(regular, "data");

    const auto fifo = root.getChildFile("fifo");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto folder = root.getChildFile("folder");
    ASSERT_TRUE(folder.createDirectory());

    const auto link = root.getChildFile("link");
    makeSymlink(regular, link);

    struct Case
    {
        const char* name;
        juce::File file;
        const char* expectedMessage;
    };

    // Opening the FIFO for reading would wait for a writer forever if the
    // reader blocked; no writer ever comes here.
    const std::vector<Case> cases{
        {"FIFO", fifo, "is not a regular file"},
        {"device", juce::File("/dev/null"), "is not a regular file"},
        {"folder", folder, "is a folder"},
        {"symbolic link to a regular file", link, "is a symbolic link"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::MemoryBlock out;
        bool missing = true;

        const auto result = readRegularFile(c.file, 1024, out, &missing);

        EXPECT_TRUE(result.failed());
        // An entry of the wrong kind is still present, so a caller must not treat it like a first
        // start without a file.
        EXPECT_FALSE(missing);
        EXPECT_EQ(out.getSize(), 0u);
        EXPECT_TRUE(result.getErrorMessage().contains(c.expectedMessage)) << result.getErrorMessage();
    }
#endif
}

TEST_F(PlatformFilesTest, CappedReadReportsMissingFileAsMissing)
{
    // A missing parent folder counts as missing in the same way as a missing file.
    for (const auto& file : {root.getChildFile("absent"), root.getChildFile("absent-folder").getChildFile("file")})
    {
        SCOPED_TRACE(file.getFullPathName().toStdString());
        juce::MemoryBlock bytes;
        juce::String text;
        // Both flags start as false, so the checks below prove that each reader sets its own.
        bool missing = false;
        bool textMissing = false;

        EXPECT_TRUE(readRegularFile(file, 1024, bytes, &missing).failed());
        EXPECT_TRUE(readRegularTextFile(file, 1024, text, &textMissing).failed());

        EXPECT_TRUE(missing);
        EXPECT_TRUE(textMissing);
    }
}

TEST_F(PlatformFilesTest, RegularTextFileReadTakesOnlyUtf8)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool accepted;
        juce::String expected;
    };

    // The byte-order mark is not part of the text. A zero byte is refused because text that ends
    // at a zero would silently become "cut"; the explicit length 8 keeps the part after it in the
    // test data.
    const std::vector<Case> cases{
        {"plain", "{\"a\": 1}", true, "{\"a\": 1}"},
        {"non-ASCII",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         true,
         juce::String(juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f"
                                             "e"))},
        {"byte-order mark dropped", "\xef\xbb\xbfok", true, "ok"},
        {"invalid UTF-8", "bad \xff byte", false, {}},
        {"zero byte inside", std::string("cut\0here", 8), false, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = root.getChildFile(c.name);
        writeBytes(file, c.bytes);
        // Old text in out would show up in the comparison if a refused read left it there.
        juce::String out("stale");

        const auto result = readRegularTextFile(file, 1024, out);

        EXPECT_EQ(result.wasOk(), c.accepted) << result.getErrorMessage();
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(PlatformFilesTest, LinkFollowingReadChecksTheFileLinkedTo)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "FIFOs, devices and symbolic links need a POSIX system";
#else
    const auto regular = root.getChildFile("regular");
    writeBytes(regular, "linked text");
    const auto big = root.getChildFile("big");
    // 2000 bytes are over the limit of 1024 used below, so the size of the target has to be
    // checked and not that of the link.
    writeBytes(big, std::string(2000, 'x'));
    const auto fifo = root.getChildFile("fifo");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto toRegular = root.getChildFile("to-regular");
    const auto toBig = root.getChildFile("to-big");
    const auto toFifo = root.getChildFile("to-fifo");
    const auto toDevice = root.getChildFile("to-device");
    const auto dangling = root.getChildFile("dangling");
    makeSymlink(regular, toRegular);
    makeSymlink(big, toBig);
    makeSymlink(fifo, toFifo);
    makeSymlink(juce::File("/dev/zero"), toDevice);
    // Nothing is ever created under this name, so following the link ends at a missing file.
    makeSymlink(root.getChildFile("nothing"), dangling);

    tavrel::ReadOptions follow;
    // This permits links only; the size limit and the demand for a regular file still apply to
    // what the link leads to.
    follow.followLinks = true;

    struct Case
    {
        const char* name;
        juce::File file;
        tavrel::ReadFailure failure;
    };

    // The FIFO and the endless device would hang a read that did not check
    // the file it actually opened.
    const std::vector<Case> cases{
        {"link to a regular file", toRegular, tavrel::ReadFailure::none},
        {"link to a file over the limit", toBig, tavrel::ReadFailure::tooLarge},
        {"link to a FIFO", toFifo, tavrel::ReadFailure::unusable},
        {"link to a device", toDevice, tavrel::ReadFailure::unusable},
        {"dangling link", dangling, tavrel::ReadFailure::missing},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::String text("stale");
        // Starts as unusable, so the results none, tooLarge and missing can only have been set by
        // the call.
        auto failure = tavrel::ReadFailure::unusable;

        const auto result = readRegularTextFile(c.file, 1024, text, follow, &failure);

        EXPECT_EQ(failure, c.failure) << result.getErrorMessage();
        EXPECT_EQ(text, c.failure == tavrel::ReadFailure::none ? juce::String("linked text") : juce::String());
    }

    // Without the option a link is still refused.
    juce::String text;
    // Starts as none here, so that the expected unusable must come from the call.
    auto failure = tavrel::ReadFailure::none;
    EXPECT_TRUE(readRegularTextFile(toRegular, 1024, text, tavrel::ReadOptions{}, &failure).failed());
    EXPECT_EQ(failure, tavrel::ReadFailure::unusable);
#endif
}

TEST_F(PlatformFilesTest, TextReadWithOptionsRefusesBytesThatAreNotUtf8)
{
    const auto file = root.getChildFile("binary");
    writeBytes(file, "bad \xff byte");
    juce::String text("stale");
    auto failure = tavrel::ReadFailure::none;

    EXPECT_TRUE(readRegularTextFile(file, 1024, text, tavrel::ReadOptions{}, &failure).failed());
    // Bad encoding is reported as unusable although the file itself could be read; the old text
    // must be cleared as well.
    EXPECT_EQ(failure, tavrel::ReadFailure::unusable);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(PlatformFilesTest, FileIdentityTellsApartRewritesWithinOneSecond)
{
    const auto file = root.getChildFile("watched");
    writeBytes(file, "C");

    // Write times 100 and 200 ns into the same second (Windows counts time
    // in steps of 100 ns).
    const auto setTime = [&file](long nanoseconds)
    {
#if JUCE_WINDOWS
        // Only the right to write attributes is requested, which is enough for SetFileTime and
        // does not open the content for writing.
        const auto handle = ::CreateFileW(file.getFullPathName().toWideCharPointer(), FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        ULARGE_INTEGER ticks{};
        // One tick is 100 ns, so the arguments 100 and 200 add 1 and 2 ticks to the same base
        // time.
        ticks.QuadPart = 133000000000000000ULL + static_cast<ULONGLONG>(nanoseconds / 100);
        const FILETIME time{ticks.LowPart, ticks.HighPart};
        // The result is kept until the handle is closed, because a failing ASSERT returns at once
        // and would leave the handle open.
        const auto set = ::SetFileTime(handle, nullptr, nullptr, &time);
        ::CloseHandle(handle);
        ASSERT_TRUE(set);
#else
        // The first entry is the access time and the second the write time; only the write time
        // differs between calls.
        const timespec times[2] = {{1700000000, 0}, {1700000000, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
#endif
    };

    setTime(100);
    const auto first = tavrel::fileIdentity(file);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size, 1);

    // "D" has the same length as "C" and the file is rewritten in place, so neither size nor file
    // index tells the two states apart. A time in whole seconds would not either.
    writeBytes(file, "D");
    setTime(200);
    const auto rewritten = tavrel::fileIdentity(file);
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_NE(*rewritten, *first);
    EXPECT_EQ(rewritten->fileIndex, first->fileIndex);

    // A replacement by rename is a new file even with the same time and size.
    const auto replacement = root.getChildFile("replacement");
    writeBytes(replacement, "E");
#if JUCE_WINDOWS
    ASSERT_TRUE(::MoveFileExW(replacement.getFullPathName().toWideCharPointer(),
                              file.getFullPathName().toWideCharPointer(), MOVEFILE_REPLACE_EXISTING));
#else
    ASSERT_EQ(::rename(replacement.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
#endif
    // Gives the new file the write time of the old one, and its size is also one byte, so the file
    // index has to make the difference.
    setTime(200);
    const auto replaced = tavrel::fileIdentity(file);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(replaced->fileIndex, rewritten->fileIndex);
    EXPECT_FALSE(tavrel::fileIdentity(root.getChildFile("absent")).has_value()) << "nothing at the path gives nothing";

#if !JUCE_WINDOWS
    // Links are followed.
    const auto link = root.getChildFile("link");
    makeSymlink(file, link);
    // The identity through the link equals that of the file it leads to, so a watcher sees changes
    // to a linked file.
    EXPECT_EQ(tavrel::fileIdentity(link), replaced);
#endif
}

// --- second names of damaged files ----------------------------------------

TEST_F(PlatformFilesTest, CopyToANewNameKeepsEveryByteAndReplacesNothing)
{
    // The 15 bytes are 13 characters, the written zero and the literal's own terminator. With the
    // 200000 bytes added next the file has 200015, so a copy that stops at a zero or after a small
    // buffer comes out short.
    std::string bytes("{\"ui\": broken\0", 15);
    bytes.append(200000, 'x');
    const auto source = root.getChildFile("settings.json");
    writeBytes(source, bytes);

    const auto copy = root.getChildFile("backup");
    ASSERT_EQ(tavrel::copyFileToNewName(source, copy), tavrel::SecondName::given);
    EXPECT_EQ(bytesOf(copy), bytes);
    EXPECT_EQ(bytesOf(source), bytes);

    // A taken name is reported as such and left alone.
    const auto taken = root.getChildFile("taken");
    writeBytes(taken, "older backup");
    // A taken name has its own result, apart from failed, so a caller can tell that another name
    // is worth trying.
    EXPECT_EQ(tavrel::copyFileToNewName(source, taken), tavrel::SecondName::nameTaken);
    EXPECT_EQ(bytesOf(taken), "older backup");

    // Only regular files have bytes to copy; nothing is left behind.
    const auto folder = root.getChildFile("folder");
    ASSERT_TRUE(folder.createDirectory());
    EXPECT_EQ(tavrel::copyFileToNewName(folder, root.getChildFile("from-folder")), tavrel::SecondName::failed);
    EXPECT_EQ(tavrel::copyFileToNewName(root.getChildFile("absent"), root.getChildFile("from-absent")),
              tavrel::SecondName::failed);
    // Neither "from-folder" nor "from-absent" is in the set: a failed copy must not leave an empty
    // file under the new name.
    EXPECT_EQ(namesIn(root), (std::set<std::string>{"settings.json", "backup", "taken", "folder"}));
}

TEST_F(PlatformFilesTest, SecondNameKeepsTheOriginalInPlace)
{
    const auto source = root.getChildFile("settings.json");
    writeBytes(source, "damaged");
    const auto backup = root.getChildFile("settings.json.corrupt-1");

    ASSERT_EQ(tavrel::giveSecondName(source, backup), tavrel::SecondName::given);
    EXPECT_EQ(bytesOf(backup), "damaged");
    EXPECT_EQ(bytesOf(source), "damaged");
    // The first call made the backup, so repeating it with the same name must report that and not
    // replace it.
    EXPECT_EQ(tavrel::giveSecondName(source, backup), tavrel::SecondName::nameTaken);

    // A folder has no bytes: it is moved aside.
    const auto folder = root.getChildFile("folder.json");
    ASSERT_TRUE(folder.createDirectory());
    writeBytes(folder.getChildFile("inside"), "kept");
    const auto movedFolder = root.getChildFile("folder.json.corrupt-1");
    ASSERT_EQ(tavrel::giveSecondName(folder, movedFolder), tavrel::SecondName::given);
    // Unlike a file, the folder no longer exists under its old name; a caller can put a fresh file
    // there.
    EXPECT_FALSE(folder.exists());
    EXPECT_EQ(bytesOf(movedFolder.getChildFile("inside")), "kept");
}
} // namespace

// --- listFolderEntries ---------------------------------------------------

#if !JUCE_WINDOWS
// A name that is not UTF-8 made JUCE's own listing write past a buffer; it is
// skipped, and everything else is listed by kind.
TEST_F(PlatformFilesTest, FolderListingSkipsNamesThatAreNotUtf8)
{
    ASSERT_TRUE(root.getChildFile("a.json").replaceWithText("{}"));
    ASSERT_TRUE(root.getChildFile("sub").createDirectory());
    // The target is a relative name, which the system resolves from the folder that holds the
    // link.
    ASSERT_EQ(::symlink("a.json", root.getChildFile("link-to-file").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink("sub", root.getChildFile("link-to-folder").getFullPathName().toRawUTF8()), 0);

    // The first name is valid UTF-8. The second has a lead byte without the bytes that should
    // follow, and the third encodes a surrogate, which UTF-8 forbids. The second is joined from
    // two parts because "ABCDEF" would otherwise be read as more hex digits.
    const std::vector<std::string> names{"caf\xc3\xa9.json", std::string("\xf0") + "ABCDEFGHIJKL.json",
                                         "\xed\xa0\x80.json"};

    for (const auto& name : names)
    {
        // The path is built from raw bytes and opened directly, so the invalid names reach the
        // disk unchanged and do not pass through juce::String.
        const auto path = root.getFullPathName().toStdString() + "/" + name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    auto files = tavrel::listFolderEntries(root, tavrel::FolderEntries::files);
    // Folder order depends on the file system, so the names are sorted before they are compared as
    // one string.
    files.sort(false);
    const auto cafe = "caf" + juce::String::charToString(0xe9) + ".json";
    // A link to a folder appears here and also among the folders below: the file listing leaves
    // out only real folders, and the folder listing follows links.
    EXPECT_EQ(files.joinIntoString("|"), "a.json|" + cafe + "|link-to-file|link-to-folder");

    auto folders = tavrel::listFolderEntries(root, tavrel::FolderEntries::folders);
    folders.sort(false);
    EXPECT_EQ(folders.joinIntoString("|"), "link-to-folder|sub");

    EXPECT_TRUE(tavrel::listFolderEntries(root.getChildFile("missing"), tavrel::FolderEntries::files).isEmpty());
}

// --- removeEntry -----------------------------------------------------------

using Dunvane::test::bytePath;
using Dunvane::test::entryExistsAt;
using Dunvane::test::loneLeadByteName;

// JUCE's own removal listed these names with a listing that wrote past a
// buffer, and followed nothing but paths.
TEST_F(PlatformFilesTest, RemovalTakesEveryEntryAHostileWriterCanPlantAndNothingOutside)
{
    const auto outside = root.getChildFile("outside");
    const auto tree = root.getChildFile("tree");
    // The helpers use fatal assertions, which end only the helper. This wrapper stops the test as
    // well, so removal never runs on a half-built tree.
    ASSERT_NO_FATAL_FAILURE(Dunvane::test::makeOutsideFolder(outside));
    ASSERT_TRUE(tree.createDirectory().wasOk());
    ASSERT_NO_FATAL_FAILURE(Dunvane::test::plantHostileEntries(tree, outside));

    std::vector<std::string> leftBehind;
    const auto removed = tavrel::removeEntry(tree, &leftBehind);

    EXPECT_TRUE(removed.wasOk()) << removed.getErrorMessage();
    EXPECT_TRUE(leftBehind.empty());
    // Asks for the raw path of the tree itself, since the folder has to go along with its
    // contents.
    EXPECT_FALSE(entryExistsAt(bytePath(tree, "")));
    EXPECT_TRUE(Dunvane::test::outsideFolderIsUntouched(outside));
    // A second call finds nothing and still succeeds, so callers need not check for existence
    // first.
    EXPECT_TRUE(tavrel::removeEntry(tree).wasOk()) << "nothing there is nothing to do";
}

TEST_F(PlatformFilesTest, RemovalOfALinkOrAFileRemovesOnlyThatEntry)
{
    const auto outside = root.getChildFile("outside");
    ASSERT_NO_FATAL_FAILURE(Dunvane::test::makeOutsideFolder(outside));
    const auto link = root.getChildFile("link");
    // If removal followed this link, it would empty the outside folder, which the last check would
    // notice.
    makeSymlink(outside, link);
    const auto file = root.getChildFile("file");
    writeBytes(file, "bytes");

    EXPECT_TRUE(tavrel::removeEntry(link).wasOk());
    EXPECT_TRUE(tavrel::removeEntry(file).wasOk());

    EXPECT_EQ(namesIn(root), (std::set<std::string>{"outside"}));
    EXPECT_TRUE(Dunvane::test::outsideFolderIsUntouched(outside));
}

// JUCE tidies "/../" inside a path but not at its end, so a File may name
// ".." itself; removing it would empty the folder above.
TEST_F(PlatformFilesTest, RemovalRefusesAPathThatEndsInDots)
{
    const auto inner = root.getChildFile("inner");
    ASSERT_TRUE(inner.createDirectory().wasOk());
    writeBytes(root.getChildFile("kept"), "kept");

    for (const auto* last : {"/..", "/."})
    {
        // For "/.." the path means root, which holds "kept"; for "/." it means inner itself. Both
        // must be refused before anything is removed.
        const juce::File dotted(inner.getFullPathName() + last);
        SCOPED_TRACE(dotted.getFullPathName());
        const auto removed = tavrel::removeEntry(dotted);
        EXPECT_TRUE(removed.failed());
        EXPECT_TRUE(removed.getErrorMessage().contains("is not an entry that can be removed"))
            << removed.getErrorMessage();
    }

    EXPECT_EQ(namesIn(root), (std::set<std::string>{"inner", "kept"}));
}

TEST_F(PlatformFilesTest, RemovalGoesDeepButStopsAtItsDepthLimitAndSaysWhere)
{
    const auto deep = root.getChildFile("deep");
    ASSERT_TRUE(deep.createDirectory().wasOk());
    std::string level;
    std::string deepest;

    // Builds two levels more than the limit of 128, so depth 130 is reached. Each level also holds
    // a file whose name is not valid UTF-8.
    for (int depth = 1; depth <= tavrel::maxRemovalDepth + 2; ++depth)
    {
        level.append(level.empty() ? "d" : "/d");
        ASSERT_NO_FATAL_FAILURE(Dunvane::test::makeFolderAt(bytePath(deep, level)));
        ASSERT_NO_FATAL_FAILURE(Dunvane::test::makeFileAt(bytePath(deep, level + "/" + loneLeadByteName)));

        // Remembers the path of 128 nested folders named "d", the point where removal is expected
        // to stop.
        if (depth == tavrel::maxRemovalDepth)
            deepest = level;
    }

    std::vector<std::string> leftBehind;
    const auto removed = tavrel::removeEntry(deep, &leftBehind);

    EXPECT_TRUE(removed.failed());
    EXPECT_TRUE(removed.getErrorMessage().contains("more than 128 folders deep")) << removed.getErrorMessage();
    // Only the folder at the limit is reported. Its parents also remain, because they are not
    // empty, but listing them would hide the cause.
    EXPECT_EQ(leftBehind, std::vector<std::string>{deepest});
    EXPECT_TRUE(entryExistsAt(bytePath(deep, deepest + "/d")));
    EXPECT_FALSE(entryExistsAt(bytePath(deep, "d/" + loneLeadByteName))) << "everything above the limit goes";
}

// Permissions: root would remove everything anyway, so this runs as an
// ordinary user (tests/CMakeLists.txt).
TEST_F(PlatformFilesTest, RemovalOpensUpFoldersOfOursThatDenyUsAccess)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores permissions";

    const auto tree = root.getChildFile("tree");
    ASSERT_TRUE(tree.createDirectory().wasOk());

    // Each mode blocks a different step: 0555 deleting entries, 0300 listing them, 0600 reaching
    // them by name, and 0 all of these.
    for (const auto& [name, mode] : std::vector<std::pair<std::string, mode_t>>{
             {"read-only", 0555}, {"unreadable", 0300}, {"unsearchable", 0600}, {"closed", 0}})
    {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(Dunvane::test::makeFolderAt(bytePath(tree, name)));
        ASSERT_NO_FATAL_FAILURE(Dunvane::test::makeFileAt(bytePath(tree, name + "/" + loneLeadByteName)));
        ASSERT_NO_FATAL_FAILURE(Dunvane::test::makeFolderAt(bytePath(tree, name + "/inner")));
        // The inner folder must be changed first. Once the outer one has lost its search
        // permission, the path to inner can no longer be reached.
        ASSERT_EQ(::chmod(bytePath(tree, name + "/inner").c_str(), mode), 0);
        ASSERT_EQ(::chmod(bytePath(tree, name).c_str(), mode), 0);
    }

    const auto removed = tavrel::removeEntry(tree);

    EXPECT_TRUE(removed.wasOk()) << removed.getErrorMessage();
    // The whole tree must be gone, so removal has to grant itself access at both levels of each
    // folder.
    EXPECT_FALSE(entryExistsAt(bytePath(tree, "")));
}

namespace
{
// Runs body in a child process with a mount namespace of its own, so a bind
// mount made there never shows outside it; its exit code comes back, 77 when
// such a namespace cannot be made here.
int inPrivateMountNamespace(const std::function<int()>& body)
{
    // The child gets a copy of the test's memory, so its results come back only through the exit
    // code.
    const auto child = ::fork();

    if (child == 0)
    {
        // The new namespace alone is not enough: mounts may still be passed on to the parent if
        // "/" is shared, so every mount is made private first. _exit ends the child without
        // running the exit handlers or flushing the output buffers copied from the test program.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        ::_exit(body());
    }

    int status = 0;

    // Covers a failed fork, a failed wait and a child ended by a signal. An exit code lies between
    // 0 and 255, so -1 cannot be mistaken for one.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace

// Another folder bound into the tree (a bind mount of the same file system
// has the same device) is not entered: its contents are not the tree's.
TEST_F(PlatformFilesTest, RemovalLeavesAFolderMountedInsideAndReportsIt)
{
    const auto outside = root.getChildFile("outside");
    const auto tree = root.getChildFile("tree");
    ASSERT_NO_FATAL_FAILURE(Dunvane::test::makeOutsideFolder(outside));
    ASSERT_TRUE(tree.getChildFile("bound").createDirectory().wasOk());
    writeBytes(tree.getChildFile("removable"), "x");

    // 1: the bind mount failed; 2: the result; 3: what was left; 4: the tree.
    const auto exitCode = inPrivateMountNamespace(
        [&]
        {
            if (::mount(outside.getFullPathName().toRawUTF8(), tree.getChildFile("bound").getFullPathName().toRawUTF8(),
                        nullptr, MS_BIND, nullptr)
                != 0)
                return 1;

            std::vector<std::string> leftBehind;
            // Runs in the child while the bind mount is in place; the parent's namespace never
            // sees the mount.
            const auto removed = tavrel::removeEntry(tree, &leftBehind);

            if (!removed.failed()
                || !removed.getErrorMessage().contains("could not remove bound (a folder mounted from elsewhere)"))
                return 2;
            if (leftBehind != std::vector<std::string>{"bound"})
                return 3;
            // "removable" must be gone: a mounted folder that has to stay does not stop the
            // removal of the rest.
            if (namesIn(tree) != std::set<std::string>{"bound"})
                return 4;
            return 0;
        });

    if (exitCode == 77)
        GTEST_SKIP() << "no mount namespace of our own here";

    EXPECT_EQ(exitCode, 0);
    // Checked in the parent, where "bound" is again an ordinary empty folder that TearDown can
    // remove.
    EXPECT_TRUE(Dunvane::test::outsideFolderIsUntouched(outside));
}
#endif

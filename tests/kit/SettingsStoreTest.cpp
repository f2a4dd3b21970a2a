/*
 * Runs the settings store against real files in a throwaway folder and checks what is left on
 * disk. Most tests plant a file as raw text, call the store through a freshly built object, then
 * read the file and its backups without the store's help. The fixture moves HOME and restores it
 * afterwards, together with the lock timeout, which is shared by the whole process. The later
 * tests fork child processes and start threads to show that the lock keeps writers apart, and that
 * waiting for it ends. Cases that need POSIX modes, owners, links or FIFOs are skipped on Windows.
 */
#include "kit/SettingsStore.h"

#include "kit/Json.h"
#include "kit/PlatformFiles.h"
#include "support/FolderEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if JUCE_WINDOWS
#include <stdlib.h>
#else
#include "support/HostileFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
using tavrel::SettingsStore;

const juce::Identifier uiSection{"ui"};

#if !JUCE_WINDOWS
// Root bypasses permission bits, so tests that take rights away with chmod would prove nothing and
// skip themselves. The ownership test is the reverse and needs root for chown.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}
#endif

// A parse error is recorded as a test failure but does not stop the caller, which then gets
// whatever the parser left in the value. The message shows at most 80 characters of the text.
juce::var parseText(const juce::String& text)
{
    juce::var value;
    EXPECT_TRUE(tavrel::json::parse(text, value).wasOk()) << text.substring(0, 80);
    return value;
}

// The load result is ignored, so a missing or unreadable file gives an empty block instead of a
// failure.
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

#if !JUCE_WINDOWS
// Uses lstat, so a symbolic link is reported as a link and not as its target. An entry that cannot
// be examined gives 0, which equals none of the types the tests compare with.
mode_t entryType(const juce::File& entry)
{
    struct stat info
    {
    };
    return ::lstat(entry.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// The mask keeps the set-id and sticky bits as well as the nine rwx bits, so a comparison with
// 0700 also shows that none of those extra bits is set.
mode_t permissionsOf(const juce::File& entry)
{
    struct stat info
    {
    };
    return ::lstat(entry.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}
#endif

// Every damaged-file backup beside the settings file, oldest first; listed
// with readdir so FIFOs and links show up too.
std::vector<juce::File> backupsIn(const juce::File& folder)
{
    std::vector<std::string> names;

#if JUCE_WINDOWS
    for (const auto& name : Dunvane::test::entriesIn(folder))
        if (name.startsWith(SettingsStore::corruptBackupPrefix))
            names.push_back(name.toStdString());
#else
    // A folder that cannot be opened, such as one not made yet, gives an empty list and no
    // failure.
    if (auto* dir = ::opendir(folder.getFullPathName().toRawUTF8()))
    {
        // Compared as bytes: a name need not be UTF-8.
        while (auto* entry = ::readdir(dir))
            if (std::string_view(entry->d_name).starts_with(SettingsStore::corruptBackupPrefix))
                names.emplace_back(entry->d_name);

        ::closedir(dir);
    }
#endif

    // The timestamp in a name runs from year down to milliseconds with fixed widths, so sorting by
    // bytes is sorting by age. Tests rely on front() being the oldest backup and back() the
    // newest.
    std::sort(names.begin(), names.end());
    std::vector<juce::File> files;

    for (const auto& name : names)
        files.push_back(folder.getChildFile(name));

    return files;
}

#if !JUCE_WINDOWS
// Gives the child's own exit code, or -1 when waiting fails or a signal ended the child. A crashed
// child therefore can't pass for one that returned 0.
int waitForExitCode(pid_t child)
{
    int status = 0;

    if (::waitpid(child, &status, 0) != child)
        return -1;

    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// Null removes the variable. On Windows an empty value does the same, because _putenv_s deletes a
// variable set to nothing.
void setHome(const char* value)
{
#if JUCE_WINDOWS
    ::_putenv_s("HOME", value != nullptr ? value : "");
#else
    if (value != nullptr)
        ::setenv("HOME", value, 1);
    else
        ::unsetenv("HOME");
#endif
}

// Every test gets its own base folder and HOME, so nothing touches the real
// home folder and runs do not see each other's files.
class SettingsStoreTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs without its folders.
    // The random name in the path keeps test runs that overlap in time apart.
    void SetUp() override
    {
        scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                      .getChildFile("dunvane-settings-test-" + juce::Uuid().toString());
        base = scratch.getChildFile("base");
        home = scratch.getChildFile("home");
        ASSERT_TRUE(base.createDirectory());
        ASSERT_TRUE(home.createDirectory());

        // Copied into a string before HOME is changed, since the pointer from getenv may no longer
        // be valid after the variable is set again.
        if (const char* previous = std::getenv("HOME"))
            previousHome = previous;

        setHome(home.getFullPathName().toRawUTF8());
    }

    // Runs after failed tests as well, so a test that returns early from an ASSERT needs no
    // cleanup of its own for HOME, the timeout or folder modes.
    void TearDown() override
    {
        setHome(previousHome ? previousHome->c_str() : nullptr);

        // The timeout is static: without this reset, a value of 300 ms or two minutes set by one
        // test would apply to the tests after it.
        SettingsStore::setLockTimeoutMs(SettingsStore::defaultLockTimeoutMs);

#if !JUCE_WINDOWS
        // A test may leave a folder read-only; make it removable again.
        if (folder().isDirectory())
            ::chmod(folder().getFullPathName().toRawUTF8(), 0700);
#endif

        tavrel::removeEntry(scratch);
    }

    // Builds a new object on each call, so a read that follows a write does not share a store
    // object with it.
    SettingsStore store() const
    {
        return SettingsStore("TAVREL/Dunvane", base);
    }

    // Asks the store for its path instead of repeating the rule here. The path depends on base and
    // not on HOME, so TearDown can still use it after HOME is restored.
    juce::File file() const
    {
        return store().settingsFile();
    }

    juce::File folder() const
    {
        return file().getParentDirectory();
    }

    // Puts exactly these bytes at the settings path without going through the store. ASSERT needs
    // a void function and returns only from this helper, so the calling test goes on after a
    // failure here.
    void writeRaw(const juce::String& text) const
    {
        ASSERT_TRUE(folder().createDirectory());

        // JUCE deletes a file it is asked to fill with nothing.
        if (text.isEmpty())
            ASSERT_TRUE(file().deleteFile() && file().create());
        else
            ASSERT_TRUE(file().replaceWithData(text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    // A backup kept on day 1 to 9 of January 2000, older than any new one.
    juce::File oldBackup(int day) const
    {
        // The zero before the day is part of the text, so a two-digit day would break the fixed
        // width that sorting by name depends on.
        return folder().getChildFile(SettingsStore::corruptBackupPrefix + juce::String("2000-01-0") + juce::String(day)
                                     + "T00-00-00.000Z");
    }

    // Reads the file through the parser alone, so a check on written content does not depend on
    // the store's own reading code.
    juce::var fileContent() const
    {
        return parseText(file().loadFileAsString());
    }

    // An empty optional means HOME was not set at all, which TearDown restores by removing it. An
    // empty string would mean it was set to nothing.
    juce::File scratch, base, home;
    std::optional<std::string> previousHome;
};

TEST_F(SettingsStoreTest, SettingsFileJoinsTheCleanedRelativeFolder)
{
    struct Case
    {
        const char* relative;
        bool withBase;
        const char* expectedBelow;
    };

    // Empty, "." and ".." pieces are dropped and a backslash separates like a slash.
    // "../../TAVREL/Dunvane/.." therefore gives TAVREL/Dunvane: ".." neither climbs above the base
    // nor cancels the piece before it.
    const std::vector<Case> cases{
        {"TAVREL/Dunvane", true, "TAVREL/Dunvane/settings.json"},
        {"TAVREL/Dunvane", false, "TAVREL/Dunvane/settings.json"},
        {"TAVREL//Dunvane\\", false, "TAVREL/Dunvane/settings.json"},
        {"/TAVREL/./Dunvane/", true, "TAVREL/Dunvane/settings.json"},
        {"../../TAVREL/Dunvane/..", true, "TAVREL/Dunvane/settings.json"},
    };

    // Without a base: ~/.config below HOME on Linux, the roaming folder on Windows.
#if JUCE_WINDOWS
    const auto appData = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
#else
    const auto appData = home.getChildFile(".config");
#endif

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.relative) + (c.withBase ? " with base" : " without base"));
        const SettingsStore settings(c.relative, c.withBase ? base : juce::File());
        const auto expected = (c.withBase ? base : appData).getChildFile(c.expectedBelow);
        EXPECT_EQ(settings.settingsFile().getFullPathName(), expected.getFullPathName());
    }

    EXPECT_EQ(Dunvane::test::entriesIn(base).size(), 0) << "paths are computed, not made";
    EXPECT_EQ(Dunvane::test::entriesIn(home).size(), 0);
}

TEST(SettingsStoreLockName, IsTheUnsignedHexOfJuceHashWithoutLeadingZeros)
{
#if JUCE_WINDOWS
    // The hash is of the full path as Windows writes it.
    EXPECT_EQ(SettingsStore::lockNameFor(juce::File("C:\\Users\\u\\AppData\\Roaming\\TAVREL\\Dunvane\\settings.json")),
              "tavrel-settings-de002d1145112864");
    // With character codes 67, 58, 92 and 97, ((67 * 101 + 58) * 101 + 92) * 101 + 97 = 69631214 =
    // 0x4267cee, seven digits with no padding.
    EXPECT_EQ(SettingsStore::lockNameFor(juce::File("C:\\a")), "tavrel-settings-4267cee");
#else
    // A hash with the top bit set gives all 16 digits.
    EXPECT_EQ(SettingsStore::lockNameFor(juce::File("/home/u/.config/TAVREL/Dunvane/settings.json")),
              "tavrel-settings-dd92e22c9179cef0");
    // '/' * 101 + 'a' = 4844 = 0x12ec.
    EXPECT_EQ(SettingsStore::lockNameFor(juce::File("/a")), "tavrel-settings-12ec");
#endif

    // Code points beyond ASCII count as whole characters, as in JUCE's own hash.
    const juce::File wide(juce::CharPointer_UTF8("/tmp/\xc3\xa9t\xc3\xa9/\xf0\x9f\x8e\xb5/settings.json"));
    // The expected text comes from JUCE's hash at run time, so this shows agreement with JUCE,
    // while the literals above pin the actual values.
    EXPECT_EQ(SettingsStore::lockNameFor(wide),
              "tavrel-settings-" + juce::String::toHexString(wide.getFullPathName().hashCode64()));
}

// Both inputs leave no folder name once cleaned: "//./..\\" holds only separators and dot pieces.
// Such a store has an empty path, reads give void or the caller's default, and writes return
// false. Otherwise the settings file would land directly in the base folder.
TEST_F(SettingsStoreTest, StoreWithoutFolderPiecesIsDisabledAndTouchesNothing)
{
    for (const auto* relative : {"", "//./..\\"})
    {
        SCOPED_TRACE(relative);
        const SettingsStore settings(relative, base);
        EXPECT_EQ(settings.settingsFile(), juce::File());
        EXPECT_TRUE(settings.getSection(uiSection).isVoid());
        EXPECT_EQ(settings.getDouble(uiSection, "scale", 7.0), 7.0);
        EXPECT_FALSE(settings.setValue(uiSection, "openGL", true));
        EXPECT_FALSE(settings.setSection(uiSection, juce::var(new juce::DynamicObject())));
        EXPECT_FALSE(settings.update(uiSection, [](juce::DynamicObject&) {}));
    }

    EXPECT_EQ(Dunvane::test::entriesIn(base).size(), 0);
}

// Reading before anything was saved gives void or the default, and must not leave an empty folder
// behind. Making folders is left to the first write.
TEST_F(SettingsStoreTest, ReadsNeverCreateTheFolder)
{
    EXPECT_TRUE(store().getSection(uiSection).isVoid());
    EXPECT_TRUE(store().getValue(uiSection, "theme").isVoid());
    EXPECT_EQ(store().getDouble(uiSection, "scale", 7.0), 7.0);
    EXPECT_EQ(Dunvane::test::entriesIn(base).size(), 0);
}

TEST_F(SettingsStoreTest, FirstWriteCreatesPrivateFoldersAndSingleLineFile)
{
#if JUCE_WINDOWS
    // Without a base folder the store would write into the user's real
    // roaming folder, which HOME does not move.
    const std::vector<SettingsStore> stores{store()};
#else
    // The second store has no base and resolves below HOME. That is acceptable here because SetUp
    // pointed HOME into the scratch folder.
    const std::vector<SettingsStore> stores{store(), SettingsStore("TAVREL//Dunvane\\")};
#endif

    for (const auto& settings : stores)
    {
        const auto target = settings.settingsFile();
        SCOPED_TRACE(target.getFullPathName());
        ASSERT_TRUE(settings.setValue(uiSection, "openGL", true));
        // The whole text is compared, which also fixes the member order, the spacing and the
        // absence of a final newline. "schema" comes last because it is added after the section
        // being written.
        EXPECT_EQ(target.loadFileAsString(), "{\"ui\": {\"openGL\": true}, \"schema\": 1}");
#if !JUCE_WINDOWS
        // Both TAVREL and Dunvane must be open to the owner alone, not just the innermost folder.
        EXPECT_EQ(permissionsOf(target.getParentDirectory()), 0700u);
        EXPECT_EQ(permissionsOf(target.getParentDirectory().getParentDirectory()), 0700u);
#endif
        EXPECT_TRUE(backupsIn(target.getParentDirectory()).empty());
    }
}

TEST_F(SettingsStoreTest, GetDoubleAcceptsOnlyNumbers)
{
    struct Case
    {
        const char* stored; // null: key missing
        double expected;
    };

    // juce::var would turn true into 1 and "2" into 2, so getting 7 back shows that the type is
    // checked before any conversion. -3000000000 does not fit in 32 bits and must still arrive
    // whole.
    const std::vector<Case> cases{
        {"true", 7.0},  {"\"2\"", 7.0},        {"2", 2.0},    {"1.25", 1.25}, {"[1]", 7.0}, {"{}", 7.0},
        {nullptr, 7.0}, {"-3000000000", -3e9}, {"null", 7.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored == nullptr ? "missing" : c.stored);
        writeRaw(c.stored == nullptr ? juce::String("{\"ui\": {}}")
                                     : "{\"ui\": {\"scale\": " + juce::String(c.stored) + "}}");
        EXPECT_EQ(store().getDouble(uiSection, "scale", 7.0), c.expected);
    }
}

TEST_F(SettingsStoreTest, DamagedFileIsKeptOnceThenReplaced)
{
    // Valid JSON counts as damaged too when its root is not an object, as with [1,2], "str" and
    // 42. The fifth text has an object at its root but nests arrays 200 deep, and is refused as
    // well.
    const std::vector<juce::String> damaged{
        "[1,2]",
        "{broken",
        "\"str\"",
        "42",
        "{\"ui\": " + juce::String::repeatedString("[", 200) + juce::String::repeatedString("]", 200) + "}",
        juce::String(juce::CharPointer_UTF8("\xef\xbb\xbf")), // a byte-order mark and nothing else
    };

    for (const auto& text : damaged)
    {
        SCOPED_TRACE(text.substring(0, 20));
        // Clears the file and backup of the previous case, so the count of one backup below
        // belongs to this text alone.
        tavrel::removeEntry(folder());
        writeRaw(text);
        // Taken before the write, since afterwards the settings path holds the new file and these
        // bytes should exist only in the backup.
        const auto oldBytes = bytesOf(file());

        EXPECT_TRUE(store().getSection(uiSection).isVoid());
        ASSERT_TRUE(store().setValue(uiSection, "scale", 1.5));

        const auto root = fileContent();
        ASSERT_NE(root.getDynamicObject(), nullptr);
        // The two members are "schema" and "ui": nothing from the damaged text is carried over.
        EXPECT_EQ(root.getDynamicObject()->getProperties().size(), 2);
        EXPECT_EQ(root["schema"], juce::var(1));
        EXPECT_EQ(root["ui"]["scale"], juce::var(1.5));

        const auto backups = backupsIn(folder());
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(bytesOf(backups.front()), oldBytes);

        ASSERT_TRUE(store().setValue(uiSection, "theme", "t3"));
        EXPECT_EQ(backupsIn(folder()).size(), 1u) << "a sound file needs no backup";
    }
}

TEST_F(SettingsStoreTest, UnreadableFileIsKeptThenReplaced)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "file modes need a POSIX system";
#else
    if (runningAsRoot())
        GTEST_SKIP() << "root reads every file";

    const juce::String text = "{\"ui\": {\"theme\": \"t3\"}}";
    writeRaw(text);
    // Mode 0 stops the owner from reading the file, yet it can still be renamed, because a rename
    // needs rights on the folder and not on the file.
    ASSERT_EQ(::chmod(file().getFullPathName().toRawUTF8(), 0), 0);

    EXPECT_TRUE(store().getSection(uiSection).isVoid());
    ASSERT_TRUE(store().setValue(uiSection, "openGL", true));

    const auto backups = backupsIn(folder());
    ASSERT_EQ(backups.size(), 1u);
    // The backup may still carry mode 0, so the owner gets read access back before its text is
    // compared.
    ASSERT_EQ(::chmod(backups.front().getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(backups.front().loadFileAsString(), text);
#endif
}

TEST_F(SettingsStoreTest, EmptyFileIsReplacedWithoutBackup)
{
    // Leaves a file of zero bytes at the path. It holds nothing worth keeping, so unlike other
    // content that does not parse it must not produce a backup.
    writeRaw({});
    ASSERT_TRUE(store().setValue(uiSection, "openGL", false));
    EXPECT_EQ(fileContent()["ui"]["openGL"], juce::var(false));
    EXPECT_TRUE(backupsIn(folder()).empty());
}

TEST_F(SettingsStoreTest, OnlyTheNewestFiveBackupsAreKept)
{
    writeRaw("{broken");

    // Seven old backups plus the one made by the write below are eight. Keeping five drops days 1
    // to 3, so "old 4" is the oldest left and the broken text the newest.
    for (int day = 1; day <= 7; ++day)
        oldBackup(day).replaceWithText("old " + juce::String(day));

    ASSERT_TRUE(store().setValue(uiSection, "scale", 2.0));

    const auto backups = backupsIn(folder());
    ASSERT_EQ(backups.size(), 5u);
    EXPECT_EQ(backups.front().loadFileAsString(), "old 4");
    EXPECT_EQ(backups.back().loadFileAsString(), "{broken");
}

// A settings "file" that was a folder is moved aside as a backup like any
// other; when pruning removes it, it may hold anything by then.
TEST_F(SettingsStoreTest, PrunedBackupFolderGoesWithAllItHoldsAndNothingOutside)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "names that are not UTF-8 need a POSIX system";
#else
    // The broken text matters: it makes the write add a backup, and with that the count goes over
    // the limit and pruning starts.
    writeRaw("{broken");
    const auto outside = scratch.getChildFile("outside");
    // A fatal failure inside a helper ends only that helper, so this wrapper is what stops the
    // test when the setup did not work.
    ASSERT_NO_FATAL_FAILURE(Dunvane::test::makeOutsideFolder(outside));
    // Day 1 sorts first, so this folder is among the three entries pruned when eight backups are
    // cut to five.
    const auto oldest = oldBackup(1);
    ASSERT_TRUE(oldest.createDirectory().wasOk());
    ASSERT_NO_FATAL_FAILURE(Dunvane::test::plantHostileEntries(oldest, outside));

    for (int day = 2; day <= 7; ++day)
        oldBackup(day).replaceWithText("old " + juce::String(day));

    ASSERT_TRUE(store().setValue(uiSection, "scale", 2.0));

    EXPECT_FALSE(Dunvane::test::entryExistsAt(oldest.getFullPathName().toStdString()));
    EXPECT_EQ(backupsIn(folder()).size(), 5u);
    // Deleting the backup must stay within it: the outside folder, whose path was handed to the
    // planting helper, has to keep its content.
    EXPECT_TRUE(Dunvane::test::outsideFolderIsUntouched(outside));
#endif
}

TEST_F(SettingsStoreTest, WritesKeepMembersTheyDoNotChange)
{
    // "updates" holds a number here, not an object. The update below gets an empty object in its
    // place, and since the file as a whole is sound this makes no backup.
    writeRaw("{\"foo\": {\"x\": 1}, \"ui\": {\"theme\": \"t3\"}, \"updates\": 5}");

    ASSERT_TRUE(store().setValue(uiSection, "scale", 1.5));
    ASSERT_TRUE(store().update("updates", [](juce::DynamicObject& o) { o.setProperty("latest_version", "2.0"); }));

    auto telemetry = juce::var(new juce::DynamicObject());
    telemetry.getDynamicObject()->setProperty("install_id", "abc");
    ASSERT_TRUE(store().setSection("telemetry", telemetry));

    // Existing members keep their places and new ones go to the end. "schema" stands before
    // "telemetry" because the first of the three writes added it, while "telemetry" came with the
    // last.
    EXPECT_EQ(file().loadFileAsString(),
              "{\"foo\": {\"x\": 1}, \"ui\": {\"theme\": \"t3\", \"scale\": 1.5}, \"updates\": {\"latest_version\": "
              "\"2.0\"}, \"schema\": 1, \"telemetry\": {\"install_id\": \"abc\"}}");
    EXPECT_EQ(store().getValue("telemetry", "install_id"), juce::var("abc"));
    EXPECT_TRUE(store().getSection("foo").isObject());
    EXPECT_TRUE(backupsIn(folder()).empty());
}

// A section must be an object, so a string and an array are refused, and so is an empty edit
// function. The planted text has no "schema", which a write adds, so the byte comparison would
// notice even a write that left the section unchanged.
TEST_F(SettingsStoreTest, RefusedArgumentsLeaveTheFileAlone)
{
    writeRaw("{\"ui\": {\"theme\": \"t3\"}}");
    const auto before = bytesOf(file());

    EXPECT_FALSE(store().setSection(uiSection, "str"));
    EXPECT_FALSE(store().setSection(uiSection, juce::var(juce::Array<juce::var>{1, 2})));
    EXPECT_FALSE(store().update(uiSection, nullptr));
    EXPECT_EQ(bytesOf(file()), before);
}

TEST_F(SettingsStoreTest, SuccessfulWriteRemovesOlderLayoutFiles)
{
    writeRaw("{}");

    for (const auto& name : SettingsStore::legacyFileNames())
        ASSERT_TRUE(folder().getChildFile(name).replaceWithText("{}"));

    // The older files go as part of a successful write. The next test covers the other half: when
    // the write fails they must stay.
    ASSERT_TRUE(store().setValue(uiSection, "openGL", true));

    for (const auto& name : SettingsStore::legacyFileNames())
        EXPECT_FALSE(folder().getChildFile(name).exists()) << name;
}

TEST_F(SettingsStoreTest, FailedWriteLeavesEveryFileAsItWas)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "file modes need a POSIX system";
#else
    if (runningAsRoot())
        GTEST_SKIP() << "root writes into read-only folders";

    writeRaw("{\"ui\": {\"theme\": \"t3\"}}");

    // Each file holds its own name as content, so the check at the end notices a file that was
    // emptied or swapped as well as one that was removed.
    for (const auto& name : SettingsStore::legacyFileNames())
        ASSERT_TRUE(folder().getChildFile(name).replaceWithText(name));

    // Mode 0555 still allows listing and reading, but no entry can be created, renamed or removed
    // in the folder. The write must fail although the mode of the settings file itself is
    // unchanged.
    ASSERT_EQ(::chmod(folder().getFullPathName().toRawUTF8(), 0555), 0);
    EXPECT_FALSE(store().setValue(uiSection, "openGL", true));
    ::chmod(folder().getFullPathName().toRawUTF8(), 0700);

    EXPECT_EQ(file().loadFileAsString(), "{\"ui\": {\"theme\": \"t3\"}}");

    for (const auto& name : SettingsStore::legacyFileNames())
        EXPECT_EQ(folder().getChildFile(name).loadFileAsString(), name);
#endif
}

TEST_F(SettingsStoreTest, FolderOfAnotherUserIsRefused)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "owners need a POSIX system";
#else
    if (!runningAsRoot())
        GTEST_SKIP() << "only root can hand a folder to another user";

    writeRaw("{\"ui\": {\"theme\": \"t3\"}}");
    // Root could still read and write here, so the refusals below must come from the store's own
    // look at the owner and not from the system.
    ASSERT_EQ(::chown(folder().getFullPathName().toRawUTF8(), 65534, 65534), 0);

    EXPECT_TRUE(store().getSection(uiSection).isVoid());
    EXPECT_FALSE(store().setValue(uiSection, "openGL", true));
    EXPECT_EQ(file().loadFileAsString(), "{\"ui\": {\"theme\": \"t3\"}}");
#endif
}

TEST_F(SettingsStoreTest, StoreCallsInsideAnEditReturnAtOnce)
{
    // Both start with the opposite of what is expected, so the checks fail if the edit function is
    // never called or the nested calls leave them alone.
    juce::var nestedRead{"untouched"};
    bool nestedWrite = true;

    ASSERT_TRUE(store().update(uiSection,
                               [&](juce::DynamicObject& ui)
                               {
                                   // The outer update is still in progress here, so a nested call
                                   // that waited for it would wait on its own thread. It gives up
                                   // instead: the read is void and the write returns false. Each
                                   // store() is a new object, so the nesting has to be noticed
                                   // across objects.
                                   nestedRead = store().getSection(uiSection);
                                   nestedWrite = store().setValue(uiSection, "nested", true);
                                   ui.setProperty("outer", true);
                               }));

    EXPECT_TRUE(nestedRead.isVoid());
    EXPECT_FALSE(nestedWrite);
    EXPECT_EQ(store().getValue(uiSection, "outer"), juce::var(true));
    EXPECT_TRUE(store().getValue(uiSection, "nested").isVoid());
}

// Twelve writers share one file, each with its own key. A write reads the file, changes one key
// and writes all of it back, so two overlapping writes would drop or roll back another writer's
// key.
TEST_F(SettingsStoreTest, ProcessesAndThreadsNeverLoseEachOthersKeys)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "forks child processes, which needs a POSIX system";
#else
    // The bound guards against a stuck holder, not against a queue of busy writers.
    SettingsStore::setLockTimeoutMs(120000);
    constexpr int processes = 4, threads = 8, rounds = 200;
    const auto settings = store();
    // Processes take the numbers 0 to 3 and threads 4 to 11, so no two writers share a key.
    const auto keyFor = [](int writer) { return juce::Identifier("k" + juce::String(writer)); };

    // Fork before any thread exists; a child uses only the store.
    std::vector<pid_t> children;

    // A forked child has only the thread that called fork. Had another thread held a mutex at that
    // moment, it would stay locked in the child for good.
    for (int p = 0; p < processes; ++p)
    {
        const auto child = ::fork();
        ASSERT_GE(child, 0);

        // The child must leave through _exit: returning would run the rest of the test a second
        // time, and a normal exit would run the parent's exit handlers. Its only report is the
        // exit code.
        if (child == 0)
        {
            bool allWritten = true;

            // setValue stands left of &&, so the remaining rounds still run after a failed one.
            // The other way round, the first failure would end this child's writes.
            for (int round = 0; round < rounds; ++round)
                allWritten = settings.setValue(uiSection, keyFor(p), round) && allWritten;

            ::_exit(allWritten ? 0 : 1);
        }

        children.push_back(child);
    }

    std::vector<std::thread> workers;
    // Counted across threads and checked once after the join, when no worker can change it any
    // more.
    std::atomic<int> failedWrites{0};

    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t]
            {
                for (int round = 0; round < rounds; ++round)
                    if (!settings.setValue(uiSection, keyFor(processes + t), round))
                        ++failedWrites;
            });

    for (auto& worker : workers)
        worker.join();

    for (const auto child : children)
        EXPECT_EQ(waitForExitCode(child), 0);

    EXPECT_EQ(failedWrites.load(), 0);
    const auto ui = settings.getSection(uiSection);
    ASSERT_TRUE(ui.isObject());

    // Each writer counts from 0 to 199, so its key must end at 199. A lower number means that a
    // later write was overwritten with older content.
    for (int writer = 0; writer < processes + threads; ++writer)
        EXPECT_EQ(ui[keyFor(writer)], juce::var(rounds - 1)) << "writer " << writer;
#endif
}

// All four children change the same number, so the read and the write of an update must happen
// under one hold of the lock. If two children both read 5, both would write 6 and one step would
// be lost.
TEST_F(SettingsStoreTest, UpdatesFromSeveralProcessesAllCount)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "forks child processes, which needs a POSIX system";
#else
    SettingsStore::setLockTimeoutMs(120000);
    constexpr int processes = 4, increments = 100;
    const auto settings = store();
    std::vector<pid_t> children;

    for (int p = 0; p < processes; ++p)
    {
        const auto child = ::fork();
        ASSERT_GE(child, 0);

        if (child == 0)
        {
            bool allWritten = true;

            // On the first update "n" is missing and converts to 0, so counting starts at 1. Four
            // children with 100 steps each must end at exactly 400.
            for (int i = 0; i < increments; ++i)
                allWritten = settings.update("counter", [](juce::DynamicObject& counter)
                                             { counter.setProperty("n", (int)counter.getProperty("n") + 1); })
                             && allWritten;

            ::_exit(allWritten ? 0 : 1);
        }

        children.push_back(child);
    }

    for (const auto child : children)
        EXPECT_EQ(waitForExitCode(child), 0);

    EXPECT_EQ(settings.getValue("counter", "n"), juce::var(processes * increments));
#endif
}

TEST_F(SettingsStoreTest, WaitForAnotherHolderIsBoundedAndEndsWithTheHolder)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "forks a child process, which needs a POSIX system";
#else
    writeRaw("{\"ui\": {\"theme\": \"t3\"}}");
    const auto lockPath = folder().getChildFile("settings.json.lock").getFullPathName().toStdString();

    // The pipe tells the parent when the child has the lock. Without it the parent could write
    // before the lock is taken, and the expected timeout would not happen.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const auto holder = ::fork();
    ASSERT_GE(holder, 0);

    if (holder == 0)
    {
        // Another product's process: it speaks only the flock protocol.
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);

        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);

        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(ready[1], &byte, 1);

        // The lock lasts as long as the descriptor is open, so the child stays alive without
        // closing it until the parent kills it.
        for (;;)
            ::pause();
    }

    ::close(ready[1]);
    // The parent has closed its own write end by now. If the child fails to lock and exits, the
    // read returns 0 and the test fails at once instead of waiting forever.
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    // Both the write and the read give up after this short wait. The read returns void even though
    // the file is sound, so a void section does not always mean that nothing is stored.
    SettingsStore::setLockTimeoutMs(300);
    EXPECT_FALSE(store().setValue(uiSection, "openGL", true));
    EXPECT_TRUE(store().getSection(uiSection).isVoid());

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    // The system closes a killed process's descriptors and so frees its flock, and the waitpid
    // above makes sure that this has happened. The lock file left on disk does not block the
    // write.
    EXPECT_TRUE(store().setValue(uiSection, "openGL", true));
    // The theme planted at the start is still there, so the void read above came from the wait and
    // not from lost data.
    EXPECT_EQ(store().getValue(uiSection, "theme"), juce::var("t3"));
#endif
}

TEST_F(SettingsStoreTest, FifoAtTheFileIsNotReadAndIsMovedAsideByAWrite)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "FIFOs need a POSIX system";
#else
    ASSERT_TRUE(folder().createDirectory());
    // Opening a FIFO for reading normally blocks until a writer appears, so a store that simply
    // opened the path would hang this test.
    ASSERT_EQ(::mkfifo(file().getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE(store().getSection(uiSection).isVoid());
    ASSERT_TRUE(store().setValue(uiSection, "openGL", true));

    EXPECT_EQ(entryType(file()), (mode_t)S_IFREG);
    EXPECT_EQ(fileContent()["ui"]["openGL"], juce::var(true));
    const auto backups = backupsIn(folder());
    ASSERT_EQ(backups.size(), 1u);
    // The backup is the FIFO itself, so it was moved and not copied as data.
    EXPECT_EQ(entryType(backups.front()), (mode_t)S_IFIFO);
#endif
}

TEST_F(SettingsStoreTest, OversizedFileIsNotReadAndIsKeptWhole)
{
    // The text is valid JSON of a little over 2 MiB, so its size is the only reason to refuse it.
    const auto huge = "{\"ui\": {\"theme\": \"" + juce::String::repeatedString("a", 2 * 1024 * 1024) + "\"}}";
    writeRaw(huge);

    EXPECT_TRUE(store().getSection(uiSection).isVoid());
    ASSERT_TRUE(store().setValue(uiSection, "openGL", true));

    // The new file starts empty and takes nothing from the large one, whose full text survives
    // only in the backup.
    EXPECT_EQ(fileContent()["ui"]["theme"], juce::var());
    const auto backups = backupsIn(folder());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups.front().loadFileAsString(), huge);
}

TEST_F(SettingsStoreTest, LinkAtTheFileIsNotFollowed)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "symbolic links need a POSIX system";
#else
    const auto elsewhere = scratch.getChildFile("elsewhere.json");
    ASSERT_TRUE(elsewhere.replaceWithText("{\"ui\": {\"theme\": \"t3\"}}"));
    ASSERT_TRUE(folder().createDirectory());
    ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(), file().getFullPathName().toRawUTF8()), 0);

    // The target holds valid settings, so a void section shows that the link was not followed.
    EXPECT_TRUE(store().getSection(uiSection).isVoid());
    ASSERT_TRUE(store().setValue(uiSection, "openGL", true));

    EXPECT_EQ(entryType(file()), (mode_t)S_IFREG);
    // The write replaces the entry at the settings path and leaves the target's text unchanged.
    // The backup is the link itself, not a copy of what it points to.
    EXPECT_EQ(elsewhere.loadFileAsString(), "{\"ui\": {\"theme\": \"t3\"}}");
    const auto backups = backupsIn(folder());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(entryType(backups.front()), (mode_t)S_IFLNK);
#endif
}
} // namespace

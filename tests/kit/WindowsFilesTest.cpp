// The Windows branches of the kit's file code: replacing a file another
// program holds open, refusing junctions, sizes past 4 GiB and keeping a
// damaged settings file. Built only into the Windows test program, which CI
// runs under Wine.
#include "kit/Launcher.h"
#include "kit/PlatformFiles.h"
#include "kit/SettingsStore.h"
#include "support/FolderEntries.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
using tavrel::readRegularFile;
using tavrel::writeFileAtomically;

bool runsUnderWine()
{
    const auto ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE(file.loadFileAsData(block)) << file.getFullPathName();
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// A handle as another program holds it: reading, sharing reads and writes but
// not deletion, so the file cannot be renamed over while it is open. (Wine
// refuses to rename over any open file, whatever it shares, with "Access
// denied", as Windows without its newer rename rules does; the writer's
// retries are what ride such opens out.)
HANDLE holdOpen(const juce::File& file)
{
    return ::CreateFileW(file.getFullPathName().toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The layout of a mount-point reparse point (a junction), which the SDK keeps
// in the driver headers.
struct MountPointReparseData
{
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteNameOffset;
    WORD substituteNameLength;
    WORD printNameOffset;
    WORD printNameLength;
    WCHAR paths[1024];
};

// Makes link an empty folder and turns it into a junction to target.
bool makeJunction(const juce::File& link, const juce::File& target)
{
    if (!link.createDirectory())
        return false;

    const std::wstring printName = target.getFullPathName().toWideCharPointer();
    const std::wstring substituteName = L"\\??\\" + printName;
    MountPointReparseData data{};
    const auto substituteBytes = static_cast<WORD>(substituteName.size() * sizeof(WCHAR));
    const auto printBytes = static_cast<WORD>(printName.size() * sizeof(WCHAR));

    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    data.substituteNameLength = substituteBytes;
    data.printNameOffset = static_cast<WORD>(substituteBytes + sizeof(WCHAR));
    data.printNameLength = printBytes;
    std::copy(substituteName.begin(), substituteName.end(), data.paths);
    std::copy(printName.begin(), printName.end(), data.paths + substituteName.size() + 1);
    data.dataLength = static_cast<WORD>(4 * sizeof(WORD) + substituteBytes + printBytes + 2 * sizeof(WCHAR));

    const auto handle =
        ::CreateFileW(link.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    DWORD returned = 0;
    const auto made =
        ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &data,
                          static_cast<DWORD>(offsetof(MountPointReparseData, substituteNameOffset)) + data.dataLength,
                          nullptr, 0, &returned, nullptr);
    ::CloseHandle(handle);
    return made != 0;
}

class WindowsFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("dunvane-windows-files-" + juce::Uuid().toString());
        ASSERT_TRUE(root.createDirectory());
    }

    void TearDown() override
    {
        tavrel::removeEntry(root);
    }

    juce::File root;
};

TEST_F(WindowsFilesTest, StagedWriteWaitsOutABriefHolderOfTheTarget)
{
    const auto target = root.getChildFile("settings.json");
    ASSERT_TRUE(writeFileAtomically(target, juce::String("old")).wasOk());

    const auto holder = holdOpen(target);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    // The holder lets go well within the writer's retries.
    std::thread release(
        [holder]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            ::CloseHandle(holder);
        });

    const auto written = writeFileAtomically(target, juce::String("new"));
    release.join();

    EXPECT_TRUE(written.wasOk()) << written.getErrorMessage();
    EXPECT_EQ(bytesOf(target), "new");
    EXPECT_EQ(Dunvane::test::entriesIn(root).size(), 1) << "no temporary file is left";
}

TEST_F(WindowsFilesTest, StagedWriteOverAFileHeldOpenForGoodFailsAndChangesNothing)
{
    const auto target = root.getChildFile("settings.json");
    ASSERT_TRUE(writeFileAtomically(target, juce::String("old")).wasOk());

    const auto holder = holdOpen(target);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const auto written = writeFileAtomically(target, juce::String("new"));
    ::CloseHandle(holder);

    EXPECT_TRUE(written.failed());
    EXPECT_TRUE(written.getErrorMessage().contains("could not replace file")) << written.getErrorMessage();
    EXPECT_EQ(bytesOf(target), "old");
    EXPECT_EQ(Dunvane::test::entriesIn(root).size(), 1) << "no temporary file is left";
}

TEST_F(WindowsFilesTest, CappedReadRefusesAJunction)
{
    const auto pointee = root.getChildFile("real");
    ASSERT_TRUE(pointee.createDirectory());
    ASSERT_TRUE(pointee.getChildFile("inside.txt").replaceWithText("kept"));
    const auto junction = root.getChildFile("junction");

    if (!makeJunction(junction, pointee))
    {
        const auto error = ::GetLastError();

        if (runsUnderWine())
            GTEST_SKIP() << "Wine cannot create junctions (FSCTL_SET_REPARSE_POINT fails with error " << error << ")";

        FAIL() << "could not create a junction: error " << error;
    }

    juce::MemoryBlock out;
    const auto read = readRegularFile(junction, 1024, out);
    EXPECT_TRUE(read.failed());
    EXPECT_TRUE(read.getErrorMessage().contains("is a symbolic link")) << read.getErrorMessage();

    tavrel::removeEntry(junction);
    EXPECT_FALSE(junction.exists());
    EXPECT_EQ(bytesOf(pointee.getChildFile("inside.txt")), "kept") << "only the junction itself goes";
}

// The size comes in two 32-bit halves; a file past 4 GiB whose low half is
// small must still count as too large.
TEST_F(WindowsFilesTest, CappedReadRefusesAFilePastFourGigabytes)
{
    const auto file = root.getChildFile("huge.bin");
    const auto handle = ::CreateFileW(file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    ::DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER size{};
    size.QuadPart = (1LL << 32) + 10;
    const auto sized = ::SetFilePointerEx(handle, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
    ::CloseHandle(handle);
    ASSERT_TRUE(sized);

    juce::MemoryBlock out;
    const auto read = readRegularFile(file, 100, out);
    EXPECT_TRUE(read.failed());
    EXPECT_TRUE(read.getErrorMessage().contains("is larger than")) << read.getErrorMessage();
    EXPECT_EQ(out.getSize(), 0u);
}

TEST_F(WindowsFilesTest, DamagedSettingsFileIsKeptWithItsBytesBeforeItIsReplaced)
{
    const tavrel::SettingsStore store("TAVREL/Dunvane", root);
    const auto file = store.settingsFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText("{broken"));

    ASSERT_TRUE(store.setValue("ui", "scale", 1.5));

    const auto backups = Dunvane::test::filesIn(file.getParentDirectory(),
                                                juce::String(tavrel::SettingsStore::corruptBackupPrefix) + "*");
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(bytesOf(backups.getFirst()), "{broken");
    EXPECT_EQ(store.getValue("ui", "scale"), juce::var(1.5));
    EXPECT_EQ(bytesOf(backups.getFirst()), "{broken") << "the kept file is no alias of the new one";
}

// Where a second name cannot be a hard link (another volume, a file system
// without them), the backup is a byte-for-byte copy.
TEST_F(WindowsFilesTest, CopyToANewNameKeepsBytesAndRefusesToReplace)
{
    const auto source = root.getChildFile("settings.json");
    std::string bytes(70000, '\0');

    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);

    ASSERT_TRUE(source.replaceWithData(bytes.data(), bytes.size()));
    const auto copy = root.getChildFile("settings.json.corrupt-copy");

    EXPECT_EQ(tavrel::copyFileToNewName(source, copy), tavrel::SecondName::given);
    EXPECT_EQ(bytesOf(copy), bytes);

    ASSERT_TRUE(source.replaceWithText("changed"));
    EXPECT_EQ(bytesOf(copy), bytes) << "a copy, not a second name of the same file";
    EXPECT_EQ(tavrel::copyFileToNewName(source, copy), tavrel::SecondName::nameTaken);
    EXPECT_EQ(bytesOf(copy), bytes);
}

// What a writer into a folder of ours can leave there on Windows: names that
// are not text (a lone surrogate has no UTF-8 form), read-only files and
// folders, a junction out of the folder, deep nesting. All of it goes, and
// nothing outside.
TEST_F(WindowsFilesTest, RemovalTakesWhatAWriterCanPlantAndNothingOutside)
{
    const auto outside = root.getChildFile("outside");
    ASSERT_TRUE(outside.createDirectory());
    ASSERT_TRUE(outside.getChildFile("kept.txt").replaceWithText("kept"));
    const auto tree = root.getChildFile("tree");
    ASSERT_TRUE(tree.createDirectory());
    const std::wstring treePath = tree.getFullPathName().toWideCharPointer();

    const auto makeFile = [](const std::wstring& path, DWORD attributes)
    {
        const auto handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return false;

        ::CloseHandle(handle);
        return true;
    };

    int oddNamesMade = 0;

    for (const auto& name : {std::wstring(1, L'\xd800') + L"ABCDEFGHIJ", std::wstring(L"odd") + L'\xdc00'})
        oddNamesMade += makeFile(treePath + L"\\" + name, FILE_ATTRIBUTE_NORMAL) ? 1 : 0;

    if (oddNamesMade == 0 && !runsUnderWine())
        ADD_FAILURE() << "Windows refused a name with a lone surrogate";

    ASSERT_TRUE(makeFile(treePath + L"\\read-only.txt", FILE_ATTRIBUTE_READONLY));
    const auto readOnlyFolder = tree.getChildFile("read-only");
    ASSERT_TRUE(readOnlyFolder.createDirectory());
    ASSERT_TRUE(readOnlyFolder.getChildFile("inside.txt").replaceWithText("x"));
    ASSERT_TRUE(::SetFileAttributesW(readOnlyFolder.getFullPathName().toWideCharPointer(), FILE_ATTRIBUTE_READONLY));

    const bool madeJunction = makeJunction(tree.getChildFile("junction"), outside);

    if (!madeJunction && !runsUnderWine())
        ADD_FAILURE() << "could not create a junction: error " << ::GetLastError();

    auto level = tree;

    for (int depth = 0; depth < 64; ++depth)
    {
        level = level.getChildFile("n");
        ASSERT_TRUE(level.createDirectory());
        ASSERT_TRUE(level.getChildFile("file.txt").replaceWithText("x"));
    }

    std::vector<std::string> leftBehind;
    const auto removed = tavrel::removeEntry(tree, &leftBehind);

    EXPECT_TRUE(removed.wasOk()) << removed.getErrorMessage();
    EXPECT_TRUE(leftBehind.empty());
    EXPECT_FALSE(tree.exists());
    EXPECT_EQ(bytesOf(outside.getChildFile("kept.txt")), "kept");
    RecordProperty("oddNamesMade", oddNamesMade);
    RecordProperty("junctionMade", madeJunction ? 1 : 0);
}

// The launcher hands the shell only folders named by a full Windows path that
// exist as folders.
TEST_F(WindowsFilesTest, LauncherOpensOnlyExistingFoldersNamedByAFullPath)
{
    const auto folder = root.getChildFile("folder");
    ASSERT_TRUE(folder.createDirectory());
    const auto file = root.getChildFile("file.txt");
    ASSERT_TRUE(file.replaceWithText("x"));

    EXPECT_TRUE(tavrel::Launcher::isAcceptableFolder(folder.getFullPathName()));

    for (const auto& refused : {file.getFullPathName(), root.getChildFile("missing").getFullPathName(),
                                juce::String("folder"), juce::String("..\\folder"), juce::String()})
    {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(tavrel::Launcher::isAcceptableFolder(refused));
    }
}
} // namespace

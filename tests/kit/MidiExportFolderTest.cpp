/*
 * Checks where exported MIDI files land and what they are called, then the two forms in which a
 * path is passed on: a file drop block and a file URI. The folder tests work below a temporary
 * root whose base folder is named but not created, so makeMidiExportFile has to produce the
 * missing levels itself. Checks of modes, links and environment variables run only where the POSIX
 * calls exist. The name tests are tables of input and expected name, covering fallbacks, length
 * limits and the Windows and POSIX rules.
 */
#include "kit/FileDropData.h"
#include "kit/FileNames.h"
#include "kit/MidiExportFolder.h"
#include "support/FolderEntries.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace
{
using tavrel::FileNameRules;

juce::String repeated(const juce::String& text, int times)
{
    juce::String result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Saves an environment variable and puts it back afterwards.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(const char* nameToKeep) : name(nameToKeep)
    {
        // The value is copied because the pointer from getenv may go stale once setenv changes the
        // variable. If the variable was not set, saved stays empty, and the destructor then unsets
        // it instead of leaving an empty value behind.
        if (const char* value = std::getenv(name))
            saved = value;
    }

    ~ScopedEnvironment()
    {
#if !JUCE_WINDOWS
        if (saved)
            ::setenv(name, saved->c_str(), 1);
        else
            ::unsetenv(name);
#endif
    }

    // A copy would restore the variable a second time, possibly after later code had changed it
    // again.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the text must outlive this object; the tests pass string
    // literals.
    const char* name;
    std::optional<std::string> saved;
};

class MidiExportFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is only named here, not created. The first test depends on that, because it
        // checks the mode that base itself gets when it is made.
        base = root.getChildFile("base");
    }

    // Must stay declared before root, because members are initialised in declaration order and
    // root reads its path.
    Dunvane::test::TemporaryFolder temporary{"midi-export-"};
    const juce::File root = temporary.get();
    juce::File base;
};

#if !JUCE_WINDOWS
// Uses lstat, so a link reports its own mode and not that of its target. The result of -1 on
// failure cannot equal a masked mode, so a missing level fails the comparison.
int modeOf(const juce::File& file)
{
    struct stat info
    {
    };
    if (::lstat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}
#endif

TEST_F(MidiExportFolderTest, EveryExportGetsANewPrivateFolderOfItsOwn)
{
    const auto first = tavrel::makeMidiExportFile("Dunvane", base);
    const auto second = tavrel::makeMidiExportFile("Dunvane", base);

    ASSERT_NE(first, juce::File());
    ASSERT_NE(second, juce::File());
    EXPECT_NE(first, second);

    for (const auto& folder : {first, second})
    {
        EXPECT_TRUE(folder.isDirectory());
        EXPECT_EQ(folder.getParentDirectory(), base.getChildFile("Tavrel MIDI Exports").getChildFile("Dunvane"));
        // The length check is needed beside containsOnly, which would also accept a shorter name
        // made of the same characters.
        EXPECT_EQ(folder.getFileName().length(), 32);
        EXPECT_TRUE(folder.getFileName().containsOnly("0123456789abcdef")) << folder.getFileName();
#if !JUCE_WINDOWS
        // Climbs from the new folder through the product and exports folders up to base, and stops
        // before root, which the fixture made.
        for (auto level = folder; level != root; level = level.getParentDirectory())
            EXPECT_EQ(modeOf(level), 0700) << level.getFullPathName();
#endif
    }
}

TEST_F(MidiExportFolderTest, TheProductNameCannotLeaveTheExportsFolder)
{
    // Only the slashes are dropped and the dots stay: "../../Dun/vane" becomes the single name
    // "....Dunvane", one level below the exports folder.
    const auto folder = tavrel::makeMidiExportFile("../../Dun/vane", base);

    ASSERT_NE(folder, juce::File());
    EXPECT_EQ(folder.getParentDirectory().getParentDirectory(), base.getChildFile("Tavrel MIDI Exports"));
    EXPECT_EQ(folder.getParentDirectory().getFileName(), "....Dunvane");

    // Nothing usable is left of "///", and ".." would name the parent folder. Both give an empty
    // File, since there is no fallback name here.
    EXPECT_EQ(tavrel::makeMidiExportFile("///", base), juce::File());
    EXPECT_EQ(tavrel::makeMidiExportFile("..", base), juce::File());
}

#if !JUCE_WINDOWS
TEST_F(MidiExportFolderTest, RefusesLevelsThatAreLinksOrOpenToOthers)
{
    const auto elsewhere = root.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory().wasOk());
    // With mode 0700 the link's target would pass a mode check, so a refusal has to come from the
    // link itself.
    ASSERT_EQ(::chmod(elsewhere.getFullPathName().toRawUTF8(), 0700), 0);
    ASSERT_TRUE(base.createDirectory().wasOk());

    const auto exports = base.getChildFile("Tavrel MIDI Exports");
    // The object called is the target and the argument is where the link is created, so exports
    // now points at elsewhere.
    ASSERT_TRUE(elsewhere.createSymbolicLink(exports, true));
    EXPECT_EQ(tavrel::makeMidiExportFile("Dunvane", base), juce::File());
    EXPECT_TRUE(Dunvane::test::entriesIn(elsewhere).isEmpty()) << "nothing was created through the link";

    // Removes the link so that a real folder can take its name; the next refusal then depends on
    // the mode 0777.
    ASSERT_TRUE(exports.deleteFile());
    ASSERT_TRUE(exports.createDirectory().wasOk());
    ASSERT_EQ(::chmod(exports.getFullPathName().toRawUTF8(), 0777), 0);
    EXPECT_EQ(tavrel::makeMidiExportFile("Dunvane", base), juce::File());

    // Makes the exports level acceptable again, which leaves the link at the product level as the
    // obstacle under test.
    ASSERT_EQ(::chmod(exports.getFullPathName().toRawUTF8(), 0700), 0);
    const auto product = exports.getChildFile("Dunvane");
    ASSERT_TRUE(elsewhere.createSymbolicLink(product, true));
    EXPECT_EQ(tavrel::makeMidiExportFile("Dunvane", base), juce::File());
}

TEST_F(MidiExportFolderTest, TheBaseIsTheRuntimeFolderOnlyWhenItIsPrivate)
{
    // Both variables are saved before the first setenv, and are restored even when an ASSERT
    // leaves the test early.
    const ScopedEnvironment keepHome("HOME");
    const ScopedEnvironment keepRuntime("XDG_RUNTIME_DIR");

    const auto home = root.getChildFile("home");
    const auto runtime = root.getChildFile("runtime");
    ASSERT_TRUE(home.createDirectory().wasOk());
    ASSERT_TRUE(runtime.createDirectory().wasOk());
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto cache = home.getChildFile(".cache");

    ASSERT_EQ(::chmod(runtime.getFullPathName().toRawUTF8(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ(tavrel::midiExportBaseFolder(), runtime);

    const auto folder = tavrel::makeMidiExportFile("Dunvane");
    EXPECT_TRUE(folder.isAChildOf(runtime.getChildFile("Tavrel MIDI Exports"))) << folder.getFullPathName();

    // The same folder was accepted with 0700 a moment ago, so the mode alone moves the base to
    // .cache below HOME. The variable is evidently read again on each call.
    ASSERT_EQ(::chmod(runtime.getFullPathName().toRawUTF8(), 0777), 0);
    EXPECT_EQ(tavrel::midiExportBaseFolder(), cache);

    ::setenv("XDG_RUNTIME_DIR", "relative/runtime", 1);
    EXPECT_EQ(tavrel::midiExportBaseFolder(), cache);

    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(tavrel::midiExportBaseFolder(), cache);

    // The cache folder did not exist until this call, so the 0700 checked below is the mode it was
    // created with.
    const auto cached = tavrel::makeMidiExportFile("Dunvane");
    EXPECT_TRUE(cached.isAChildOf(cache.getChildFile("Tavrel MIDI Exports"))) << cached.getFullPathName();
    EXPECT_EQ(modeOf(cache), 0700);
}
#endif

TEST(SectionMidiExportFileTest, SectionNamesBecomeDirectChildrenOfTheExportFolder)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("exports-id");

    struct Case
    {
        juce::String sectionName;
        int number;
        juce::String expected;
    };

    // Separators and control characters are dropped, while "%" stays literal, so "50%41 mix" is
    // not decoded. A name with nothing usable left becomes "Section" plus the number: "///" with 3
    // gives "Section 3.mid".
    const std::vector<Case> cases{
        {"Verse", 1, "Verse.mid"},
        {"../../x", 1, "....x.mid"},
        {"a/b\\c", 1, "abc.mid"},
        {"50%41 mix", 1, "50%41 mix.mid"},
        {"..", 2, "Section 2.mid"},
        {"///", 3, "Section 3.mid"},
        {"", 3, "Section 3.mid"},
        {juce::String("tab\tnew\nline") + juce::String::charToString(0x7f), 1, "tabnewline.mid"},
#if !JUCE_WINDOWS
        {"CON", 1, "CON.mid"},
#else
        {"CON", 4, "Section 4.mid"},
#endif
    };

    for (const auto& c : cases)
    {
        const auto file = tavrel::sectionMidiExportFile(folder, c.sectionName, c.number);
        EXPECT_EQ(file.getFileName(), c.expected) << c.sectionName;
        EXPECT_EQ(file.getParentDirectory(), folder) << c.sectionName;
    }
}

TEST(FileNamesTest, LongNamesAreCutAtACharacterBoundaryWithin255Bytes)
{
    const auto name = tavrel::legalFileName(repeated(juce::String::fromUTF8("\xc3\xa9"), 200), ".mid", "Section 1");

    // Each character takes two bytes. Beside the 4 bytes of ".mid" there is room for 251, so 125
    // characters (250 bytes) fit and the total is 254; filling the last byte would split a
    // character.
    EXPECT_EQ(name, repeated(juce::String::fromUTF8("\xc3\xa9"), 125) + ".mid");
    EXPECT_EQ(name.getNumBytesAsUTF8(), 254u);

    // Three-byte characters: 128 survive JUCE's cut, 83 fit beside ".mid".
    const auto wide = tavrel::legalFileName(repeated(juce::String::fromUTF8("\xe2\x82\xac"), 300), ".mid", {});
    // 83 characters of three bytes make 249, plus 4 for ".mid" gives 253; one more character would
    // make 256.
    EXPECT_EQ(wide.getNumBytesAsUTF8(), 253u);
    EXPECT_TRUE(wide.endsWith(".mid"));
}

TEST(FileNamesTest, WindowsRulesDropDeviceNamesAndTrailingDotsAndSpaces)
{
    struct Case
    {
        const char* name;
        const char* windows;
        const char* posix;
    };

    // A device name counts in either case and also before a dot, so "LPT9.txt" falls back, while
    // "COM0" and "CONSOLE" pass. POSIX rules keep trailing dots and spaces, so "..." plus ".mid"
    // becomes "....mid".
    const std::vector<Case> cases{
        {"CON", "Export.mid", "CON.mid"},
        {"nul", "Export.mid", "nul.mid"},
        {"com7", "Export.mid", "com7.mid"},
        {"LPT9.txt", "Export.mid", "LPT9.txt.mid"},
        {"COM0", "COM0.mid", "COM0.mid"},
        {"CONSOLE", "CONSOLE.mid", "CONSOLE.mid"},
        {"song. . ", "song.mid", "song. . .mid"},
        {"...", "Export.mid", "....mid"},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(tavrel::legalFileName(c.name, ".mid", "Export", FileNameRules::windows), c.windows) << c.name;
        EXPECT_EQ(tavrel::legalFileName(c.name, ".mid", "Export", FileNameRules::posix), c.posix) << c.name;
    }
}

TEST(FileNamesTest, DirectChildFileRefusesNamesThatLeaveTheFolder)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("exports-id");

    EXPECT_EQ(tavrel::directChildFile(folder, "a.mid"), folder.getChildFile("a.mid"));

    // The backslash is refused on every platform, including those where it is an ordinary
    // character in a file name.
    for (const auto* name : {"", "..", ".", "../a.mid", "a/b.mid", "a\\b.mid", "/etc/passwd"})
        EXPECT_EQ(tavrel::directChildFile(folder, name), juce::File()) << name;
}

TEST(FileDropDataTest, TheFileDropBlockHoldsTheHeaderAndTheWidePath)
{
    const auto path = juce::String::fromUTF8("C:\\Exports\\Caf\xc3\xa9 \xf0\x9d\x84\x9e.mid");
    const auto block = tavrel::makeFileDropBlock(path);
    const auto* bytes = static_cast<const juce::uint8*>(block.getData());

    // 22 code units (one character needs a surrogate pair) and a terminator, then the list's end.
    const size_t units = 23;
    ASSERT_EQ(block.getSize(), 20 + units * 2 + 2);

    // This is the Windows DROPFILES layout in little-endian order: the offset of the path list
    // (20, right after the header), a point and a flag left at zero, then 1 to mark wide
    // characters.
    const juce::uint8 header[20] = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(bytes[i], header[i]) << "header byte " << i;

    std::vector<juce::uint16> wide;
    // Joins two bytes, low byte first, into each code unit, so the check does not depend on the
    // byte order or alignment of the host.
    for (size_t i = 20; i + 1 < block.getSize(); i += 2)
        wide.push_back(static_cast<juce::uint16>(bytes[i] | (bytes[i + 1] << 8)));

    ASSERT_EQ(wide.size(), units + 1);
    EXPECT_EQ(wide[units - 1], 0);
    EXPECT_EQ(wide[units], 0);
    // Reading stops at the first terminator, so this compares the path without the zero that ends
    // the list.
    EXPECT_EQ(juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(
                  wide.data()))),
              path);
}

TEST(FileDropDataTest, FileUrisEscapeEverythingButUnreservedCharactersAndSlashes)
{
    // The percent sign must be escaped too: "%41" becomes "%2541", which decodes back to "%41" and
    // not to "A".
    EXPECT_EQ(tavrel::fileUri("/tmp/a b/50%41 #1.mid"), "file:///tmp/a%20b/50%2541%20%231.mid");
    EXPECT_EQ(tavrel::fileUri(juce::String::fromUTF8("/x/Caf\xc3\xa9~_-.mid")), "file:///x/Caf%C3%A9~_-.mid");

    const auto path = juce::String::fromUTF8("/home/u/.cache/Tavrel MIDI Exports/Dunvane/id/50%41 caf\xc3\xa9.mid");
    EXPECT_EQ(juce::URL::removeEscapeChars(tavrel::fileUri(path).fromFirstOccurrenceOf("file://", false, false)),
              path);
}
} // namespace

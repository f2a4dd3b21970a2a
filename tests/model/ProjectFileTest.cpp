/*
 * Tests the project file as it is built, checked, written, read back and hashed: a JSON object
 * whose header fields surround a song. Many cases start from the object that validFileObject
 * builds around songJson, then change one member of it or put awkward bytes on disk through the
 * fixture. Refusals are judged by their message text or by a failed result, and outputs are often
 * preset to "untouched" to show that a refused call leaves them alone. Links, pipes and permission
 * bits are covered on Linux and macOS only.
 */
#include "model/ProjectFile.h"

#include "kit/Json.h"
#include "model/ProjectJson.h"
#include "support/FolderEntries.h"
#include "support/JsonKeys.h"
#include "support/SongBuilders.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aPattern;
using Dunvane::test::aProject;
using Dunvane::test::aSection;
using Dunvane::test::fixedNote;
using Dunvane::test::keysOf;

namespace
{
// Written in lower case so that toUpperCase gives a different text. Both spellings are accepted,
// and the one that was given is the one kept.
constexpr const char* someId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

juce::var songJson()
{
    // The song is built anew for each call, so a test may change the returned tree in place, as
    // the bad-song case does, without touching what another call gets.
    Project song = aProject()
                       .named("Night Drive")
                       .sections({aSection("Verse").patterns(
                           {aPattern("Groove").category("Melody").length(4.0).notes({fixedNote("n1", 0.0)})})});
    return projectToJson(song);
}

juce::var validFileObject()
{
    juce::var object;
    // The time stamp is fixed because a blank one is filled with the current time, which would
    // make the written bytes and their digest differ between runs. EXPECT is used since gtest's
    // ASSERT macros need a function that returns void.
    EXPECT_TRUE(buildProjectFile(someId, "Demo", "A song", songJson(), object, "2024-05-01T10:00:00.000+02:00"));
    return object;
}

juce::String messageOf(const juce::Result& result)
{
    // Turns success into the text "ok", so that one column of a test table can hold either an
    // expected message or an expected success.
    return result.wasOk() ? juce::String("ok") : result.getErrorMessage();
}

bool isLowerHexDigest(const juce::String& text)
{
    // SHA-256 gives 32 bytes, hence 64 hex digits. Upper-case digits do not count, because digests
    // are compared as plain strings.
    return text.length() == 64 && text.containsOnly("0123456789abcdef");
}

class ProjectFileTest : public ::testing::Test
{
protected:
    juce::File fileWith(const juce::String& name, const juce::String& text)
    {
        const auto file = folder.get().getChildFile(name);
        // The flags ask for UTF-8 without a byte-order mark, and the null line feed leaves line
        // ends as they are. The file then holds exactly the bytes of the text, which the size and
        // digest tests rely on.
        EXPECT_TRUE(file.replaceWithText(text, false, false, nullptr));
        return file;
    }

    juce::File savedFile(const juce::String& name = "Demo.json")
    {
        const auto file = folder.get().getChildFile(name);
        juce::String digest;
        // The digest is dropped here; a test that needs it asks hashProjectFile for the saved
        // file.
        EXPECT_TRUE(writeProjectFileObject(file, validFileObject(), digest));
        return file;
    }

    juce::String readMessage(const juce::File& file)
    {
        ProjectFile header;
        // A refused read must leave the caller's digest as it was. Checking that here covers every
        // test that reads through this helper.
        juce::String digest = "untouched";
        const auto result = readProjectFile(file, header, digest);
        if (result.failed())
        {
            EXPECT_EQ(digest, "untouched");
        }
        return messageOf(result);
    }

    // gtest makes a new fixture object for each test, so the folder is a member to keep the files
    // of one test out of the entry count of another.
    Dunvane::test::TemporaryFolder folder;
};
} // namespace

// --- Writing and reading back ------------------------------------------------

TEST_F(ProjectFileTest, SavedFileReadsBackWithItsHeaderAndDigest)
{
    juce::var object;
    // Every text argument except the song carries blanks at its ends. The header read back below
    // shows that they are trimmed, while the upper case of the ID is kept.
    ASSERT_TRUE(buildProjectFile("  " + juce::String(someId).toUpperCase() + " ", "  Demo ", " A song\n", songJson(),
                                 object, " 2024-05-01T10:00:00.000+02:00 "));
    // StringArray compares element by element, so this fixes the order of the keys as well as
    // their presence.
    EXPECT_EQ(keysOf(object), juce::StringArray({"format", "version", "plugin", "projectId", "name", "description",
                                                 "savedAt", "project"}));

    const auto file = folder.get().getChildFile("Demo.json");
    juce::String written;
    ASSERT_TRUE(writeProjectFileObject(file, object, written));

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const std::string raw(static_cast<const char*>(bytes.getData()), bytes.getSize());
    EXPECT_EQ(raw.find('\n'), std::string::npos) << "one line";
    // Searching backwards from position 0 can only match at the very start, so the result 0 means
    // that the file begins with this text.
    EXPECT_EQ(raw.rfind("{\"format\": \"tavrel-plugin-project\", \"version\": 2, \"plugin\": \"Dunvane\", ", 0), 0u)
        << "no byte-order mark, keys in order";

    ProjectFile header;
    juce::String digest;
    ASSERT_TRUE(readProjectFile(file, header, digest));
    EXPECT_EQ(header.projectId, juce::String(someId).toUpperCase());
    EXPECT_EQ(header.name, "Demo");
    EXPECT_EQ(header.description, "A song");
    EXPECT_EQ(header.savedAt, "2024-05-01T10:00:00.000+02:00");

    Project song;
    ASSERT_TRUE(parseProject(header.project, song));
    EXPECT_EQ(song.name, "Night Drive");

    EXPECT_TRUE(isLowerHexDigest(digest));
    // Writer, reader and separate hash must agree on the digest, otherwise a digest remembered
    // from a save could not be compared with the file later.
    EXPECT_EQ(digest, written);
    EXPECT_EQ(digest, hashProjectFile(file));

#if JUCE_LINUX || JUCE_MAC
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(file.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may read and write,
    // and nobody else has access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
}

TEST_F(ProjectFileTest, BlankSavedAtStandsForNow)
{
    for (const auto* savedAt : {"", "   "})
    {
        SCOPED_TRACE(savedAt);
        // One second of slack on either side keeps the comparison from failing on rounding between
        // the clock and the time stamp's text.
        const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds(1.0);
        juce::var object;
        ASSERT_TRUE(buildProjectFile(someId, "Demo", "", songJson(), object, savedAt));
        const auto stamp = object["savedAt"].toString();
        const auto when = juce::Time::fromISO8601(stamp);
        // Parsing the stamp and printing it again must give the same text, which pins down its
        // exact form and not just that it can be read.
        EXPECT_EQ(when.toISO8601(true), stamp) << "ISO 8601 with dividers";
        EXPECT_GE(when, before);
        EXPECT_LE(when, juce::Time::getCurrentTime() + juce::RelativeTime::seconds(1.0));
    }
}

TEST_F(ProjectFileTest, BuildingChecksTheSongTheIdAndTheNameInThatOrder)
{
    auto badSong = songJson();
    badSong.getDynamicObject()->setProperty("midiChannel", 99);

    struct Case
    {
        juce::String id, name;
        juce::var project;
        juce::String expected;
    };
    // Each of the first three rows also breaks the checks that come after its own, so the message
    // shows which check ran first. The first row has a bad song, no ID and no name, yet must
    // report a path starting with "$.".
    const std::vector<Case> cases{
        {"", "", badSong, "$."},
        {"not-an-id", "", songJson(), "Project ID is missing or invalid"},
        {someId, "   ", songJson(), "Project name is missing"},
        {someId, "Demo", juce::var(juce::Array<juce::var>{}), "$"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected.toStdString());
        juce::var out = "untouched";
        const auto message = messageOf(buildProjectFile(c.id, c.name, "", c.project, out, ""));
        EXPECT_TRUE(message.startsWith(c.expected)) << message;
        EXPECT_EQ(out, juce::var("untouched"));
    }
}

// --- Checking ----------------------------------------------------------------

TEST_F(ProjectFileTest, EachHeaderRuleHasItsMessage)
{
    struct Case
    {
        const char* what;
        std::function<void(juce::DynamicObject&)> change;
        juce::String expected;
    };
    // Both helpers return a function that holds copies of the key and value, so it can run later
    // from the table, after the helper itself has returned.
    const auto set = [](const char* key, juce::var value)
    { return [=](juce::DynamicObject& o) { o.setProperty(key, value); }; };
    const auto drop = [](const char* key) { return [=](juce::DynamicObject& o) { o.removeProperty(key); }; };

    // Types count as much as values: a version of 2.0 is refused although it equals 2. Each row
    // changes one member only, so its message can have no other cause. Unknown keys are accepted,
    // and an empty description is fine while a missing one is not.
    const std::vector<Case> cases{
        {"format missing", drop("format"), "Not an TAVREL project"},
        {"format of another maker", set("format", "other-plugin-project"), "Not an TAVREL project"},
        {"version 2.0", set("version", 2.0), "Unsupported project version"},
        {"version \"2\"", set("version", "2"), "Unsupported project version"},
        {"version 3", set("version", 3), "Unsupported project version"},
        {"plugin in other case", set("plugin", "dunvane"), "Project belongs to another plugin"},
        {"plugin missing", drop("plugin"), "Project belongs to another plugin"},
        {"id in upper case", set("projectId", juce::String(someId).toUpperCase()), "ok"},
        {"id without dashes", set("projectId", "3f2504e04f8911d39a0c0305e82c3301"), "Project ID is missing or invalid"},
        {"id with a space inside", set("projectId", "3f2504e0-4f89-11d3-9a0c 0305e82c3301"),
         "Project ID is missing or invalid"},
        {"id as a number", set("projectId", 7), "Project ID is missing or invalid"},
        {"name of spaces", set("name", "   "), "Project name is missing"},
        {"description missing", drop("description"), "Project description is invalid"},
        {"description empty", set("description", ""), "ok"},
        {"description a number", set("description", 1), "Project description is invalid"},
        {"saved-at of spaces", set("savedAt", "  "), "Project timestamp is missing"},
        {"project missing", drop("project"), "Project data is missing"},
        {"project an array", set("project", juce::Array<juce::var>{}), "Project data is missing"},
        {"unknown key", set("comment", "kept by nobody"), "ok"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh object per case: the file's own value, read back from text.
        juce::var object;
        ASSERT_TRUE(tavrel::json::parse(tavrel::json::toString(validFileObject(), true), object));
        c.change(*object.getDynamicObject());

        ProjectFile header;
        header.name = "untouched";
        EXPECT_EQ(messageOf(validateProjectFile(object, header)), c.expected);
        if (c.expected != "ok")
        {
            EXPECT_EQ(header.name, "untouched");
        }
    }
}

TEST_F(ProjectFileTest, AnInvalidSongIsRefusedWithItsPath)
{
    juce::var object;
    ASSERT_TRUE(tavrel::json::parse(tavrel::json::toString(validFileObject(), true), object));
    // The change goes through the shared object pointer and so reaches the song inside the file
    // object. The path expected below starts at the song, so it has no "project" step in it.
    object["project"].getDynamicObject()->setProperty("midiChannel", 99);
    ProjectFile header;
    const auto message = messageOf(validateProjectFile(object, header));
    EXPECT_TRUE(message.startsWith("$.midiChannel")) << message;
}

TEST_F(ProjectFileTest, IdentifiersAreDashedUuids)
{
    // The braced, shifted-dash, double-dash and "g" rows all have 36 characters like a good ID, so
    // a length check alone would let them through. Blanks around an ID are allowed, and the form
    // without dashes is not.
    const std::vector<std::pair<juce::String, bool>> cases{
        {someId, true},
        {juce::String(someId).toUpperCase(), true},
        {" " + juce::String(someId) + "\t", true},
        {juce::Uuid().toDashedString(), true},
        {"3f2504e04f8911d39a0c0305e82c3301", false},
        {"{3f2504e0-4f89-11d3-9a0c-0305e82c33}", false},
        {"3f2504e0-4f89-11d3-9a0c-0305e82c330g", false},
        {"3f2504e0--f89-11d3-9a0c-0305e82c3301", false},
        {"3f2504e04-f89-11d3-9a0c-0305e82c3301", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(isValidProjectId(text), valid) << text;
}

// --- Reading outside files ---------------------------------------------------

TEST_F(ProjectFileTest, FilesThatCannotBeReadAreRefusedWithoutBlocking)
{
    const auto saved = savedFile();
    std::vector<juce::File> files{folder.get().getChildFile("missing.json"), fileWith("empty.json", ""),
                                  folder.get().getChildFile("folder.json")};
    ASSERT_TRUE(files.back().createDirectory());

    juce::MemoryBlock notText;
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue one, so these bytes are not
    // valid UTF-8 text.
    notText.append("{\"a\":\"\xc3\x28\"}", 9);
    files.push_back(folder.get().getChildFile("latin1.json"));
    ASSERT_TRUE(files.back().replaceWithData(notText.getData(), notText.getSize()));

    // One byte over the cap, though its first line is a good file.
    auto oversized = tavrel::json::toString(validFileObject(), true);
    // The padding is the cap plus one minus the bytes already there. The count is in UTF-8 bytes,
    // since the cap applies to the file size and not to characters.
    oversized += juce::String::repeatedString(" ", static_cast<int>(projectFileByteLimit) + 1
                                                       - static_cast<int>(oversized.getNumBytesAsUTF8()));
    files.push_back(fileWith("oversized.json", oversized));
    ASSERT_EQ(files.back().getSize(), static_cast<juce::int64>(projectFileByteLimit) + 1);

#if JUCE_LINUX || JUCE_MAC
    files.push_back(folder.get().getChildFile("fifo.json"));
    // Opening a pipe that has no writer normally blocks a reader. If the reader opened it in the
    // plain way, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(files.back().getFullPathName().toRawUTF8(), 0600), 0);
    files.push_back(folder.get().getChildFile("link.json"));
    ASSERT_EQ(::symlink(saved.getFullPathName().toRawUTF8(), files.back().getFullPathName().toRawUTF8()), 0);
#endif

    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        EXPECT_EQ(readMessage(file), "Could not read project file");
        EXPECT_EQ(getProjectFileId(file), "");
    }
    // The link above points to this file, so reading it directly shows that the link was refused
    // for being a link and not for its content.
    EXPECT_EQ(readMessage(saved), "ok");
}

TEST_F(ProjectFileTest, AFileAtTheCapIsRead)
{
    auto text = tavrel::json::toString(validFileObject(), true);
    // Fills the file to exactly the cap, which is still allowed. Blanks after the closing brace
    // are legal JSON, so only the size is put to the test.
    text += juce::String::repeatedString(" ", static_cast<int>(projectFileByteLimit)
                                                  - static_cast<int>(text.getNumBytesAsUTF8()));
    const auto file = fileWith("padded.json", text);
    ASSERT_EQ(file.getSize(), static_cast<juce::int64>(projectFileByteLimit));
    EXPECT_EQ(readMessage(file), "ok");
    EXPECT_EQ(getProjectFileId(file), someId);
}

TEST_F(ProjectFileTest, TextThatIsNotJsonGivesTheReadersMessage)
{
    // Broken JSON must keep the parser's own message, whose wording is left open here. The array
    // below is good JSON but no object, so it gets a message of its own.
    const auto message = readMessage(fileWith("broken.json", "{\"format\": "));
    EXPECT_NE(message, "ok");
    EXPECT_NE(message, "Could not read project file");
    EXPECT_EQ(readMessage(fileWith("array.json", "[1, 2]")), "Invalid project file");
}

// --- Digests -----------------------------------------------------------------

TEST_F(ProjectFileTest, DigestIsTheSha256OfTheBytes)
{
    const auto a = fileWith("a.json", "abc");
    const auto b = fileWith("b.json", "abc");
    // This is the well-known SHA-256 test value for "abc". It holds only if the bytes are hashed
    // as they are on disk, with nothing added.
    EXPECT_EQ(hashProjectFile(a), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hashProjectFile(a), hashProjectFile(b));
    EXPECT_NE(hashProjectFile(fileWith("c.json", "abd")), hashProjectFile(a));
    // An empty hash stands for a file that is not there. The next test keeps that apart from a
    // file that is there but cannot be read.
    EXPECT_EQ(hashProjectFile(folder.get().getChildFile("missing.json")), "");
}

TEST_F(ProjectFileTest, AFileThatIsThereButUnreadableMatchesNoDigest)
{
    const auto saved = savedFile();
    const auto digest = hashProjectFile(saved);
    std::vector<juce::File> files;

    auto oversized = juce::String::repeatedString(" ", static_cast<int>(projectFileByteLimit) + 1);
    files.push_back(fileWith("oversized.json", oversized));
#if JUCE_LINUX || JUCE_MAC
    files.push_back(folder.get().getChildFile("link.json"));
    ASSERT_EQ(::symlink(saved.getFullPathName().toRawUTF8(), files.back().getFullPathName().toRawUTF8()), 0);
    files.push_back(folder.get().getChildFile("dangling.json"));
    // The link's target does not exist, yet the link itself takes up the name, so the path must
    // not be reported as free.
    ASSERT_EQ(::symlink("nowhere.json", files.back().getFullPathName().toRawUTF8()), 0);
    files.push_back(folder.get().getChildFile("fifo.json"));
    ASSERT_EQ(::mkfifo(files.back().getFullPathName().toRawUTF8(), 0600), 0);
#endif
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        const auto hash = hashProjectFile(file);
        // Together these checks separate three answers: empty for absent, 64 hex digits for
        // readable, and some other text for present but unreadable. A caller comparing digests
        // then cannot take the last kind for an unchanged or a missing file.
        EXPECT_NE(hash, "") << "it is there";
        EXPECT_FALSE(isLowerHexDigest(hash)) << "no file's digest";
        EXPECT_NE(hash, digest);
    }
}

// --- Writing -----------------------------------------------------------------

TEST_F(ProjectFileTest, WritingReplacesALinkAndLeavesWhatItPointsTo)
{
#if JUCE_LINUX || JUCE_MAC
    const auto elsewhere = fileWith("elsewhere.txt", "keep me");
    const auto target = folder.get().getChildFile("Demo.json");
    ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()), 0);

    juce::String digest;
    ASSERT_TRUE(writeProjectFileObject(target, validFileObject(), digest));
    // The link itself gives way to a regular file. Writing through it would have changed the other
    // file, which is checked next.
    EXPECT_FALSE(target.isSymbolicLink());
    EXPECT_EQ(elsewhere.loadFileAsString(), "keep me");
    EXPECT_EQ(hashProjectFile(target), digest);
#else
    GTEST_SKIP() << "symbolic links are a POSIX matter here";
#endif
}

TEST_F(ProjectFileTest, AFileTooLargeToReadBackIsNotWritten)
{
    const auto target = savedFile();
    const auto before = hashProjectFile(target);

    auto object = validFileObject();
    // The description alone fills the cap, so the header and song around it push the whole text
    // past the limit.
    object.getDynamicObject()->setProperty("description",
                                           juce::String::repeatedString("x", static_cast<int>(projectFileByteLimit)));
    juce::String digest = "untouched";
    EXPECT_FALSE(writeProjectFileObject(target, object, digest));
    EXPECT_EQ(digest, "untouched");
    EXPECT_EQ(hashProjectFile(target), before);
    // The one entry is the earlier Demo.json, so a refused write leaves neither a changed target
    // nor an extra file beside it.
    EXPECT_EQ(test::entriesIn(folder.get()).size(), 1) << "no staged file left";
}

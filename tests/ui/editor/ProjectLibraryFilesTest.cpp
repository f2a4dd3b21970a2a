/*
 * Builds folders with project files and strays on disk and checks what the library's listing makes
 * of them. The songs go through buildProjectFile and writeProjectFileObject, so the name stored in
 * a file can differ from the file's own name. The files found by getSortedProjectFiles are passed
 * on to makeProjectEntries, and both results are checked because the two steps sort by different
 * names.
 */
#include "ui/editor/ProjectLibraryFiles.h"

#include "model/ProjectFile.h"
#include "model/ProjectJson.h"
#include "support/SongBuilders.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// The library's listing: which files count, their order, and the entries read
// from them, unreadable files included.

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// The ASSERT macros return from this helper alone: after a failed write the calling test still
// runs on.
void saveSong(const juce::File& file, const juce::String& name, const juce::String& description)
{
    Project song = aProject().named(name).sections(
        {aSection("Verse").patterns({aPattern("Groove").category("Melody").length(4.0)})});
    juce::var object;
    ASSERT_TRUE(buildProjectFile(juce::Uuid().toDashedString(), name, description, projectToJson(song), object, {}));
    juce::String digest;
    ASSERT_TRUE(writeProjectFileObject(file, object, digest));
}

juce::StringArray namesOf(const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add(file.getFileName());
    return names;
}
} // namespace

TEST(ProjectLibraryFiles, TheFolderLivesUnderTheApplicationDataFolder)
{
    ScopedTemporaryHome home;
    EXPECT_EQ(getProjectsFolder(), home.getFolder().getChildFile(".config/TAVREL/Dunvane/projects"));
}

TEST(ProjectLibraryFiles, ListsEveryJsonFileByItsProjectNameInNaturalOrder)
{
    TemporaryFolder folder;
    const auto& dir = folder.get();
    saveSong(dir.getChildFile("a.json"), "Song 10", "ten");
    saveSong(dir.getChildFile("b.json"), "song 9", "nine");
    ASSERT_TRUE(dir.getChildFile("broken.json").replaceWithText("{ not json"));
    ASSERT_TRUE(dir.getChildFile("notes.txt").replaceWithText("not a project"));
    // A folder named like a project, with a .json file inside: neither may be listed.
    ASSERT_TRUE(dir.getChildFile("inner.json").createDirectory());
    ASSERT_TRUE(dir.getChildFile("inner.json").getChildFile("deep.json").replaceWithText("{}"));
#if JUCE_LINUX || JUCE_MAC
    // Would block a plain read until a writer came.
    ASSERT_EQ(::mkfifo(dir.getChildFile("Fifo.json").getFullPathName().toRawUTF8(), 0600), 0);
#endif

    const auto files = getSortedProjectFiles(dir);
#if JUCE_LINUX || JUCE_MAC
    // Case is ignored: in plain byte order the capital F would come first.
    EXPECT_EQ(namesOf(files), juce::StringArray({"a.json", "b.json", "broken.json", "Fifo.json"}));
#else
    EXPECT_EQ(namesOf(files), juce::StringArray({"a.json", "b.json", "broken.json"}));
#endif

    const auto entries = makeProjectEntries(files);
    juce::StringArray shown;
    for (const auto& entry : entries)
        shown.add(entry.name + "|" + entry.description + "|" + entry.file.getFileName());
#if JUCE_LINUX || JUCE_MAC
    // Files without a readable project show their file name without extension and no description.
    // Digits compare as numbers, so 9 comes before 10.
    EXPECT_EQ(shown, juce::StringArray(
                         {"broken||broken.json", "Fifo||Fifo.json", "song 9|nine|b.json", "Song 10|ten|a.json"}));
#else
    EXPECT_EQ(shown, juce::StringArray({"broken||broken.json", "song 9|nine|b.json", "Song 10|ten|a.json"}));
#endif

    EXPECT_TRUE(getSortedProjectFiles(dir.getChildFile("missing")).isEmpty());
    EXPECT_TRUE(getSortedProjectFiles(dir.getChildFile("notes.txt")).isEmpty());
}

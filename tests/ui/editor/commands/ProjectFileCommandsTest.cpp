/*
 * Drives the editor's library and unsaved-changes overlays by calling the callbacks of their
 * buttons and fields directly, so no window or keyboard focus is needed and the checks can follow
 * at once. Results are read back from the files in the projects folder, from the processor's
 * record of the loaded file, and from the messages shown. That record lives in the processor,
 * which outlives the editor, so some tests close the editor and open another on the same
 * processor. A save can stop at an overwrite question and a load at the unsaved-changes question;
 * the test then has to answer it. Songs are told apart by their number of Sections.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/SupportSnapshot.h"
#include "kit/Json.h"
#include "kit/ui/SupportDialog.h"
#include "kit/ui/WelcomeDialog.h"
#include "model/ProjectFile.h"
#include "model/ProjectJson.h"
#include "ui/dialogs/ProjectDirtyOverlay.h"
#include "ui/dialogs/ProjectLibraryOverlay.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/editor/ProjectLibraryFiles.h"

#include <sys/stat.h>

// The project file commands as the user meets them through the library: save,
// overwrite, the checks against outside changes, load, the unsaved-changes
// question, delete, the clean state across editors, and the support snapshot.

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Gives only the permission bits: the mask drops the file type, so a regular file with mode
// 0100600 yields 0600. lstat looks at the path itself, so a symbolic link would report its own
// mode and not its target's.
mode_t modeOf(const juce::File& file)
{
    // The empty braces zero the struct. A failed lstat is reported by the expectation but does not
    // stop the function, which then returns 0 instead of leftover memory.
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(file.getFullPathName().toRawUTF8(), &info), 0);
    return info.st_mode & 0777;
}

class ProjectFileCommandsTest : public EditorTest
{
protected:
    ProjectFileCommandsTest()
    {
        // The song has to be in place before the editor opens, because the first editor takes the
        // song it finds as saved. In the other order the tests would not start from a clean
        // two-Section song.
        startWith(songWithSections(2));
        editor = openEditor();
        editor->welcomeDialog->setVisible(false); // shown on the first open
        editor->setSize(1360, 820);
    }

    ProjectLibraryOverlay& library()
    {
        return *editor->projectLibrary;
    }

    ProjectDirtyOverlay& dirty()
    {
        return *editor->projectDirtyOverlay;
    }

    // Builds the path only and touches no disk. The name is used as given, without the cleaning a
    // typed name goes through, so tests pass the name they expect after cleaning.
    juce::File libraryFile(const juce::String& name)
    {
        return getProjectsFolder().getChildFile(name + ".json");
    }

    // Opens the library and saves the song under the typed name, as the form does.
    void saveAs(const juce::String& name, const juce::String& description = {})
    {
        // Several saves in a row may find the library still open, so the button is pressed only
        // when it is hidden. The helper does not answer an overwrite question: when the name
        // matches an existing project, nothing is written until the caller presses confirmButton.
        if (!library().isVisible())
            editor->projectsButton.onClick();
        library().nameEditor.setText(name);
        library().descriptionEditor.setText(description);
        library().nameEditor.onReturnKey();
    }

    // An undoable edit of the song: one more Section.
    void edit(int sections = 3)
    {
        // The count is absolute, not an increment: edit(5) gives a song of five Sections whatever
        // was there before. A failed assertion here leaves only this helper, not the test that
        // called it.
        ASSERT_TRUE(processor->replaceProject(songWithSections(sections), true, true));
    }

    // Chooses the file's row and presses Load.
    void load(const juce::String& name)
    {
        editor->projectsButton.onClick();
        const auto& entries = library().getEntries();
        // Row i belongs to entry i. If no entry has this file, no row is clicked and Load acts on
        // whatever was already selected, so the file must exist before the library opens.
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].file == libraryFile(name))
                library().rows[i]->onClick();
        library().loadButton.onClick();
    }

    // Declared in the derived fixture, so it is destroyed before the members of EditorTest. Tests
    // also reset it to close the view while the processor keeps running.
    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};
} // namespace

// --- Saving ------------------------------------------------------------------

TEST_F(ProjectFileCommandsTest, SavingWritesOnePrivateLineAndMarksTheSongSaved)
{
    EXPECT_FALSE(editor->hasUnsavedChanges()) << "the first editor takes the song as saved";
    edit();
    EXPECT_TRUE(editor->hasUnsavedChanges());

    // The spaces around both texts are there to be trimmed: the file becomes Demo.json, and the
    // header holds \"Demo\" and \"First take\".
    saveAs("  Demo ", " First take ");
    const auto file = libraryFile("Demo");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(getProjectsFolder()), 0700u);
    EXPECT_FALSE(file.loadFileAsString().containsChar('\n'));

    ProjectFile header;
    juce::String digest;
    ASSERT_TRUE(readProjectFile(file, header, digest));
    EXPECT_EQ(header.name, "Demo");
    EXPECT_EQ(header.description, "First take");
    EXPECT_TRUE(isValidProjectId(header.projectId));
    Project saved;
    ASSERT_TRUE(parseProject(header.project, saved));
    EXPECT_TRUE(sameProject(saved, *processor->getProjectSnapshot(), false));

    EXPECT_EQ(editor->statusText, "Project saved: Demo");
    EXPECT_EQ(library().statusLabel.getText(), "Saved: Demo");
    EXPECT_FALSE(library().isStatusError());
    EXPECT_EQ(processor->currentProjectFile, file);
    // The digest comes from reading the file back, so this ties the processor's remembered hash to
    // what is really on disk, not just to what the save meant to write.
    EXPECT_EQ(processor->loadedHash, digest);
    EXPECT_EQ(processor->currentProjectName, "Demo");
    EXPECT_EQ(processor->loadedDescription, "First take");
    EXPECT_FALSE(editor->hasUnsavedChanges());
    EXPECT_FALSE(processor->hasUnwrittenEdits()) << "the saved song is the edit baseline";
    EXPECT_TRUE(processor->undoManager.canUndo()) << "saving keeps the undo history";

    ASSERT_EQ(library().getEntries().size(), 1u);
    EXPECT_EQ(library().getSelectedEntry(), 0);
    // The three escaped bytes are a bullet in UTF-8. They need fromUTF8, since the plain
    // juce::String constructor expects ASCII.
    EXPECT_EQ(library().rows[0]->getButtonText(), juce::String::fromUTF8("Current \xe2\x80\xa2 Demo"));
}

TEST_F(ProjectFileCommandsTest, NamesThatMakeNoFileAreRefusedInBothPlaces)
{
    // Blank text is turned down with the form's own wording. The next name is not blank but has no
    // character left that a file name may use, so it fails later and the editor's status line
    // reports it too.
    saveAs("   ");
    EXPECT_EQ(library().statusLabel.getText(), "Name cannot be empty.");

    saveAs("/:*?");
    EXPECT_EQ(editor->statusText, "ERROR - Project name required");
    EXPECT_EQ(library().statusLabel.getText(), "Project name required");
    EXPECT_TRUE(library().isStatusError());

    // A name that only looks like a path stays a file of the library.
    saveAs("../Outside");
    // Only the slash is dropped, so ../Outside becomes ..Outside.json inside the folder. Had the
    // slash survived, the file would have landed beside the projects folder, which is where the
    // next check looks.
    EXPECT_TRUE(libraryFile("..Outside").existsAsFile());
    EXPECT_FALSE(getProjectsFolder().getSiblingFile("Outside.json").exists());
}

TEST_F(ProjectFileCommandsTest, TheLoadedNameInAnotherCaseOverwritesTheLoadedFileAfterAsking)
{
    saveAs("My Song");
    const auto file = libraryFile("My Song");
    // The id and the hash are taken before the edit, so the test can tell a rewritten file (new
    // hash) from a newly created project (new id).
    const auto id = getProjectFileId(file);
    const auto before = hashProjectFile(file);
    edit();

    saveAs("my song");
    ASSERT_TRUE(library().isConfirmationPending());
    EXPECT_EQ(library().confirmationLabel.getText(), "Overwrite this project?");
    EXPECT_EQ(library().confirmationNameLabel.getText(), "My Song.json") << "the file that will be replaced";
    EXPECT_EQ(hashProjectFile(file), before) << "nothing written before the answer";

    library().confirmButton.onClick();
    EXPECT_NE(hashProjectFile(file), before);
    EXPECT_EQ(getProjectFileId(file), id) << "an overwritten file keeps its id";
    // On a disk that ignores case, \"my song.json\" exists because it is \"My Song.json\". The
    // second condition allows for that where juce::File also compares paths without case, as on
    // macOS; elsewhere the lower-case file must not exist.
    EXPECT_FALSE(libraryFile("my song").exists() && libraryFile("my song") != file);
    EXPECT_EQ(editor->statusText, "Project overwritten: my song");
    EXPECT_EQ(library().statusLabel.getText(), "Overwritten: my song");
    EXPECT_EQ(getSortedProjectFiles(getProjectsFolder()).size(), 1);
}

TEST_F(ProjectFileCommandsTest, AStrayFileOfTheSameProjectNameIsTheOneOverwritten)
{
    saveAs("Demo");
    ASSERT_TRUE(libraryFile("Demo").moveFileTo(libraryFile("renamed by hand")));
    // With no loaded file on record, the match can only come from the name stored inside the file,
    // which is still Demo after the move. Closing the library makes saveAs open it again after the
    // rename.
    processor->currentProjectFile = juce::File();
    library().close();

    saveAs("DEMO");
    EXPECT_EQ(library().confirmationNameLabel.getText(), "renamed by hand.json");
    library().cancelButton.onClick();
    EXPECT_FALSE(libraryFile("DEMO").exists());
}

TEST_F(ProjectFileCommandsTest, ChangesMadeOutsideStopTheSaveAndLeaveTheFile)
{
    saveAs("Demo");
    const auto file = libraryFile("Demo");
    edit();

    // Another program rewrote it.
    const auto outside = file.loadFileAsString().replace("\"description\": \"\"", "\"description\": \"theirs\"");
    // The replacement relies on the exact text of an empty description, which saveAs writes by
    // default. Without a match the file would go back unchanged and there would be no outside
    // change to detect.
    ASSERT_TRUE(file.replaceWithText(outside));
    saveAs("Demo");
    // A changed file still gets the overwrite question and is refused only after the answer. A
    // deleted file, below, is refused at once with no question pending.
    library().confirmButton.onClick();
    EXPECT_EQ(editor->statusText, "ERROR - Project changed outside Dunvane. Reload it before saving.");
    EXPECT_EQ(library().statusLabel.getText(), "Project changed outside Dunvane. Reload it before saving.");
    EXPECT_EQ(file.loadFileAsString(), outside);

    // Another program deleted it.
    ASSERT_TRUE(file.deleteFile());
    saveAs("Demo");
    EXPECT_FALSE(library().isConfirmationPending());
    EXPECT_EQ(library().statusLabel.getText(), "Project was deleted outside Dunvane. Save with a new name.");
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(editor->hasUnsavedChanges());
}

TEST_F(ProjectFileCommandsTest, RefusedWritesLeaveTheLibraryAsItWas)
{
    saveAs("Demo");
    saveAs("Other");
    const auto demoBefore = hashProjectFile(libraryFile("Demo"));
    const auto otherBefore = hashProjectFile(libraryFile("Other"));

    // A file too large to be read back is never written.
    editor->saveProjectToLibrary("Huge", juce::String::repeatedString("x", (int)projectFileByteLimit));
    // The description alone has as many one-byte characters as the limit allows, so the JSON
    // around it pushes the file over.
    EXPECT_EQ(library().statusLabel.getText(), "Could not save project.");
    EXPECT_FALSE(libraryFile("Huge").exists());

    // A copy never replaces a file, not even the loaded one.
    edit(5);
    // Other was saved last and is the loaded file; Demo is merely present. Cancelling keeps the
    // five-Section edit unsaved, so the second round meets the same question.
    for (const auto* taken : {"Other", "Demo"})
    {
        SCOPED_TRACE(taken);
        load("Demo");
        ASSERT_TRUE(dirty().isVisible());
        dirty().saveCopyButton.onClick();
        dirty().nameEditor.setText(taken);
        dirty().saveCopyAndLoadButton.onClick();
        EXPECT_TRUE(dirty().isVisible());
        EXPECT_EQ(dirty().statusLabel.getText(), "Project already exists.");
        dirty().cancelButton.onClick();
    }
    EXPECT_EQ(hashProjectFile(libraryFile("Demo")), demoBefore);
    EXPECT_EQ(hashProjectFile(libraryFile("Other")), otherBefore);
    EXPECT_EQ(processor->getProject().sections.size(), 5u);
}

// --- Loading -----------------------------------------------------------------

TEST_F(ProjectFileCommandsTest, LoadingACleanSongReplacesItAndEmptiesTheUndoHistory)
{
    saveAs("Two");
    edit(4);
    saveAs("Four");
    ASSERT_TRUE(processor->undoManager.canUndo());

    // Four was just saved, so the song is clean although it can still be undone: the question
    // depends on unsaved changes, not on the undo history.
    load("Two");
    EXPECT_FALSE(dirty().isVisible()) << "nothing unsaved: no question";
    EXPECT_FALSE(library().isVisible());
    EXPECT_EQ(processor->getProject().sections.size(), 2u);
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_EQ(editor->statusText, "Project loaded: Two");
    EXPECT_EQ(processor->currentProjectFile, libraryFile("Two"));
    EXPECT_EQ(processor->loadedHash, hashProjectFile(libraryFile("Two")));
    EXPECT_FALSE(editor->hasUnsavedChanges());

    // A file that cannot be loaded changes nothing and says why.
    ASSERT_TRUE(libraryFile("Broken").replaceWithText("{\"format\": \"tavrel-plugin-project\", \"version\": 3}"));
    // This is well-formed JSON, so the refusal comes from the version check and not from the
    // parser.
    load("Broken");
    EXPECT_EQ(library().statusLabel.getText(), "Unsupported project version");
    EXPECT_EQ(editor->statusText, "ERROR - Unsupported project version");
    EXPECT_EQ(processor->currentProjectFile, libraryFile("Two"));
    EXPECT_TRUE(library().isVisible());
}

TEST_F(ProjectFileCommandsTest, UnsavedChangesAreAskedAboutBeforeALoad)
{
    // The names give the Section counts at first: Two holds 2 and Four holds 4. Later edits use 5
    // to 8, so a count shows which song is in the processor at each step.
    saveAs("Two");
    edit(4);
    saveAs("Four");
    load("Two");
    edit(5);

    // Load without saving.
    load("Four");
    ASSERT_TRUE(dirty().isVisible());
    EXPECT_EQ(dirty().projectNameLabel.getText(), "Two");
    EXPECT_TRUE(dirty().saveAndLoadButton.isVisible());
    EXPECT_EQ(processor->getProject().sections.size(), 5u);
    dirty().loadWithoutSavingButton.onClick();
    EXPECT_EQ(processor->getProject().sections.size(), 4u);
    EXPECT_EQ(editor->statusText, "Project loaded: Four");

    // Save & load writes the loaded file first.
    edit(6);
    // Four is loaded with six unsaved Sections. The save must go to Four before Two replaces the
    // song, so the test reads Four from disk and expects six.
    load("Two");
    dirty().saveAndLoadButton.onClick();
    EXPECT_FALSE(dirty().isVisible());
    EXPECT_EQ(processor->currentProjectFile, libraryFile("Two"));
    ProjectFile header;
    juce::String digest;
    ASSERT_TRUE(readProjectFile(libraryFile("Four"), header, digest));
    Project four;
    ASSERT_TRUE(parseProject(header.project, four));
    EXPECT_EQ(four.sections.size(), 6u);

    // Save a copy and load.
    edit(7);
    load("Four");
    dirty().saveCopyButton.onClick();
    EXPECT_EQ(dirty().nameEditor.getText(), "Two Copy");
    dirty().nameEditor.setText("Seven");
    dirty().saveCopyAndLoadButton.onClick();
    EXPECT_FALSE(dirty().isVisible());
    EXPECT_TRUE(libraryFile("Seven").existsAsFile());
    // The copy is written on the way but does not become the loaded file; the project that was
    // asked for does.
    EXPECT_EQ(processor->currentProjectFile, libraryFile("Four"));

    // Cancel loads nothing.
    edit(8);
    load("Two");
    dirty().cancelButton.onClick();
    EXPECT_EQ(processor->getProject().sections.size(), 8u);
    EXPECT_EQ(processor->currentProjectFile, libraryFile("Four"));
}

// --- Deleting ----------------------------------------------------------------

TEST_F(ProjectFileCommandsTest, DeletingTheLoadedFileLeavesTheSongUnsaved)
{
    saveAs("Demo");
    edit(4);
    saveAs("Other");
    load("Demo");
    edit(5);

    editor->projectsButton.onClick();
    library().rows[0]->onClick(); // Demo
    library().deleteButton.onClick();
    EXPECT_EQ(library().confirmationLabel.getText(), "Delete from the local library?");
    EXPECT_TRUE(libraryFile("Demo").exists()) << "not before the answer";
    library().confirmButton.onClick();
    EXPECT_FALSE(libraryFile("Demo").exists());
    EXPECT_EQ(editor->statusText, "Project deleted: Demo");
    EXPECT_EQ(library().statusLabel.getText(), "Deleted: Demo");
    EXPECT_EQ(library().getEntries().size(), 1u);
    // Deleting clears the file, name and hash together but leaves the five-Section song in the
    // processor. Without a file on record, the later question cannot offer to save in place.
    EXPECT_EQ(processor->currentProjectFile, juce::File());
    EXPECT_TRUE(processor->currentProjectName.isEmpty());
    EXPECT_TRUE(processor->loadedHash.isEmpty());
    EXPECT_TRUE(editor->hasUnsavedChanges()) << "the edits are saved nowhere";

    load("Other");
    ASSERT_TRUE(dirty().isVisible()) << "the next load asks first";
    EXPECT_FALSE(dirty().saveAndLoadButton.isVisible()) << "nothing to save in place";
    EXPECT_EQ(processor->getProject().sections.size(), 5u);
}

// --- The clean state across editors ------------------------------------------

TEST_F(ProjectFileCommandsTest, AReopenedEditorStillKnowsTheEditsAreUnsaved)
{
    saveAs("Demo");
    edit(4);
    saveAs("Other");
    load("Demo");
    edit(5);

    editor.reset();
    // A first editor takes its song as saved; this second one must not, or the five-Section edit
    // would be lost without a question on the next load.
    editor = openEditor();
    editor->welcomeDialog->setVisible(false);
    EXPECT_TRUE(editor->hasUnsavedChanges());

    editor->projectsButton.onClick();
    EXPECT_EQ(library().getSelectedEntry(), 0);
    EXPECT_EQ(library().rows[0]->getButtonText(), juce::String::fromUTF8("Modified \xe2\x80\xa2 Demo"));
    load("Other");
    EXPECT_TRUE(dirty().isVisible());
    EXPECT_TRUE(dirty().saveAndLoadButton.isVisible());
}

TEST_F(ProjectFileCommandsTest, ARestoredSongWithTheViewClosedIsUnsaved)
{
    saveAs("Demo");
    editor.reset();

    juce::MemoryBlock state;
    // The second processor only supplies a state with six Sections. It is restored while no editor
    // exists, so the next editor has to learn from the processor that this song is not the saved
    // Demo.
    auto other = makeProcessor();
    ASSERT_TRUE(other->replaceProject(songWithSections(6), false, true));
    other->getStateInformation(state);
    processor->setStateInformation(state.getData(), (int)state.getSize());

    editor = openEditor();
    editor->welcomeDialog->setVisible(false);
    load("Demo");
    EXPECT_TRUE(dirty().isVisible());
}

// --- Support -----------------------------------------------------------------

TEST_F(ProjectFileCommandsTest, TheSupportFormCarriesTheWholeState)
{
    juce::var snapshot;
    ASSERT_TRUE(tavrel::json::parse(editor->supportDialog->getProjectJson(), snapshot));
    EXPECT_EQ(snapshot["name"], juce::var("Dunvane Support Snapshot"));
    juce::MemoryBlock sent, state;
    // This is the text form of juce::MemoryBlock, which starts with the size and is not standard
    // Base64, so it has to be decoded by the same class.
    ASSERT_TRUE(sent.fromBase64Encoding(snapshot["stateBase64"].toString()));
    processor->getStateInformation(state);
    // Nothing changes the song between the two reads, so the bytes must match exactly. This also
    // needs the processor to write the same state twice in the same way.
    EXPECT_EQ(sent, state);
}

/*
 * Exports the active Section to MIDI files and reads them back to check notes, names and status
 * lines. openOn() builds an editor whose save dialogs are the fixture's ScriptedSaveDialogs; a
 * save parks its callback there, and the test looks at the proposal before answering with a file
 * or, to cancel, an empty one. Exports without a dialog land under temporary runtime or home
 * folders. Menu choices arrive through the message loop, so those tests pump messages before they
 * look at results.
 */
#include "engine/DunvaneAudioProcessor.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/PlatformFiles.h"
#include "kit/ui/MidiFileSaveController.h"
#include "kit/ui/WelcomeDialog.h"
#include "midi/MidiFiles.h"
#include "support/FolderEntries.h"
#include "support/TemporaryFolders.h"
#include "support/UiTestSupport.h"
#include "ui/editor/EditorTestSupport.h"

#include <sys/stat.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

// MIDI export of the active Section: the file's name and folder, the status
// line in each pitch mode, and Save to Disk through dialogs the test answers.

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Verse and "/" share a pattern of 16 beats, or 4 bars, with two notes, while Intro is empty, so
// exporting the wrong Section can show in the notes or the name. The third Section is active; its
// name leaves nothing usable for a file, which forces the fallback "Section 3".
Project exportSong(PitchSource source)
{
    auto pattern = makePattern("Main", "Melody", 16.0);
    pattern.notes.push_back(fixedNote("n1", 0.0, 1.0, 60));
    pattern.notes.push_back(fixedNote("n2", 1.0, 1.0, 64));
    return aProject()
        .pitchSource(source)
        .sections({aSection("Intro").patterns({makePattern("Main", "Melody", 4.0)}),
                   aSection("Verse").patterns({pattern}), aSection("/").patterns({pattern})})
        .activeSection(2);
}

// The Save to Disk dialogs, played by the test: what the save dialog
// proposed, and its answer, given later as a person would.
struct ScriptedSaveDialogs
{
    // The callbacks hold a pointer to this object, so it must outlive every editor that got them.
    // The fixture owns it and the tests own their editors, which are therefore destroyed first.
    tavrel::MidiFileSaveController::Backend backend()
    {
        tavrel::MidiFileSaveController::Backend dialogs;
        // Returns at once without answering, just as a dialog that is still open would, and keeps
        // the callback for the test to call.
        dialogs.chooseFileTitled = [this](juce::Component&, const juce::File& proposedFile, const juce::String& title,
                                          tavrel::MidiFileSaveController::FileCallback answerWith)
        {
            proposed = proposedFile;
            shownTitle = title;
            answer = std::move(answerWith);
        };
        // Replacing is always declined, so a test that saves must choose a name that does not
        // exist yet.
        dialogs.confirmReplace = [](juce::Component&, const juce::File&, std::function<void(bool)> replace)
        { replace(false); };
        dialogs.dismiss = [] {};
        return dialogs;
    }

    juce::File proposed;
    juce::String shownTitle;
    // Empty until a save dialog is asked for, so testing it tells whether one was opened.
    tavrel::MidiFileSaveController::FileCallback answer;
};

// The written notes of a MIDI file as (start, length, pitch), in file order.
std::vector<std::array<double, 3>> notesOfFile(const juce::File& file)
{
    std::vector<NoteEvent> notes;
    double length = 0.0;
    // EXPECT is used because a googletest ASSERT returns without a value and cannot stand in a
    // function that returns one. A failed read is recorded, and the function still returns the
    // notes it has.
    EXPECT_TRUE(readAllMidiNotes(file, notes, length).wasOk()) << file.getFullPathName();
    std::vector<std::array<double, 3>> found;
    for (const auto& note : notes)
        found.push_back({note.startBeat, note.durationBeats, (double)note.target.fixedMidiNote});
    return found;
}

class MidiExportCommandsTest : public EditorTest
{
protected:
    // The caller owns the editor, so a test can destroy it midway. The scripted dialogs go into
    // the seams first, because the editor takes them in its constructor.
    std::unique_ptr<DunvaneAudioProcessorEditor> openOn(const Project& song)
    {
        startWith(song);
        auto seams = editorSeams();
        seams.saveDialogs = saveDialogs.backend();
        auto editor = std::make_unique<DunvaneAudioProcessorEditor>(*processor, seams);
        editor->welcomeDialog->setVisible(false);
        return editor;
    }

    // Opens the Section MIDI button's menu and picks an item (1 "Copy", 2
    // "Save to Disk") with the keys.
    static void chooseFromTheMenu(DunvaneAudioProcessorEditor& editor, int item)
    {
        editor.showMidiExportMenu();
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE(menu, nullptr);
        // The first press of Down highlights the first item, so the number of presses equals the
        // item number: two for "Save to Disk".
        for (int step = 0; step < item; ++step)
            menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    }

    // The Section MIDI files written anywhere under the runtime or home folder.
    int exportedFiles() const
    {
        // Both folders are searched because an export can fall back from the runtime folder to the
        // one under home. Files in the saved folder are not counted.
        int count = 0;
        for (const auto& folder : {runtime.get(), home.getFolder()})
            for (const auto& path : pathsUnder(folder))
                count += juce::String(path).endsWith(".mid") ? 1 : 0;
        return count;
    }

    // The order matters: members are built as declared, so runtime must exist before runtimeDir
    // reads its path, and runtimeDir is destroyed before the folder it names.
    TemporaryFolder runtime, saved;
    ScopedEnvironment runtimeDir{"XDG_RUNTIME_DIR", runtime.get().getFullPathName().toRawUTF8()};
    ScriptedSaveDialogs saveDialogs;
};

TEST_F(MidiExportCommandsTest, EachExportWritesTheActiveSectionIntoANewFolderAndSaysWhatItWrote)
{
    struct Case
    {
        const char* what;
        PitchSource source;
        int active;
        juce::String fileName, status;
    };
    // The pair also covers the key: scale mode adds "on C Major" to the status, while written
    // notes leave it out.
    const Case cases[] = {
        // A name that leaves nothing legal for a file name.
        {"third, named without a legal file name, scale mode", PitchSource::scale, 2, "Section 3.mid",
         "Exported section '/' (4 bars) on C Major to Section 3.mid"},
        {"written notes name no key", PitchSource::written, 1, "Verse.mid",
         "Exported section 'Verse' (4 bars) to Verse.mid"},
    };
    for (const auto& c : cases)
    {
        auto song = exportSong(c.source);
        song.activeSectionIndex = c.active;
        auto editor = openOn(song);
        // Two exports in a row carry the same file name, so they need different folders, or the
        // second would overwrite a file that may still be in use.
        const auto first = editor->createSectionMidiFile();
        const auto second = editor->createSectionMidiFile();
        ASSERT_TRUE(first.existsAsFile()) << c.what << ": " << editor->statusText;
        EXPECT_EQ(first.getFileName(), c.fileName) << c.what;
        EXPECT_NE(first.getParentDirectory(), second.getParentDirectory()) << c.what;
        EXPECT_EQ(editor->statusText, c.status) << c.what;
        EXPECT_FALSE(editor->statusIsError) << c.what;

        std::vector<NoteEvent> notes;
        double length = 0.0;
        ASSERT_TRUE(readAllMidiNotes(first, notes, length).wasOk()) << c.what;
        EXPECT_EQ(notes.size(), 2u) << c.what;
        EXPECT_TRUE(sameProject(processor->getProject(), song, false)) << c.what;
    }
}

TEST_F(MidiExportCommandsTest, AFolderThatCannotBeMadeIsReported)
{
    auto editor = openOn(exportSong(PitchSource::written));
    // A runtime folder open to others is refused, and so is ~/.cache as a file.
    runtime.get().setExecutePermission(true);
    ASSERT_EQ(::chmod(runtime.get().getFullPathName().toRawUTF8(), 0777), 0);
    const auto cache = home.getFolder().getChildFile(".cache");
    // A folder of that name would stop the file from being written, so it goes first. With a plain
    // file there, no folder can be made beneath it.
    tavrel::removeEntry(cache); // it may not be there
    ASSERT_TRUE(cache.replaceWithText("not a folder"));

    // With both places blocked, the result is an empty File, which callers can tell from a written
    // one.
    EXPECT_EQ(editor->createSectionMidiFile(), juce::File());
    EXPECT_EQ(editor->statusText, "ERROR - Could not create temporary MIDI directory");
    EXPECT_TRUE(editor->statusIsError);
}

TEST_F(MidiExportCommandsTest, TheDragButtonIsEnabledAndPreparesTheActiveSection)
{
    auto editor = openOn(exportSong(PitchSource::written));
    EXPECT_TRUE(editor->sectionDragButton.isEnabled());
    ASSERT_TRUE(editor->sectionDragButton.prepareFile);
    // The dragged file has the bare Section name; Save to Disk proposes the same name with
    // "Dunvane-" in front.
    EXPECT_EQ(editor->sectionDragButton.prepareFile().getFileName(), "Section 3.mid");
}

TEST_F(MidiExportCommandsTest, TheMenuDoesNothingWhenNothingIsChosenOrTheEditorIsGone)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY(); // the menu opens a window
    auto editor = openOn(exportSong(PitchSource::written));
    const auto status = editor->statusText;

    // Dismissed with nothing chosen.
    editor->showMidiExportMenu();
    ASSERT_NE(juce::Component::getCurrentlyModalComponent(), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    // The menu reports its result through a posted message, so without pumping, the checks below
    // would run before anything could go wrong.
    pumpUntilPostedMessagesRan();
    EXPECT_EQ(editor->statusText, status);
    EXPECT_EQ(exportedFiles(), 0);

    // "Copy" chosen, but the editor closes before the choice arrives.
    editor->showMidiExportMenu();
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(menu, nullptr);
    menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // Destroyed between the key press and the delivery of the choice, so the pending callback must
    // cope with an editor that is gone.
    editor.reset();
    pumpUntilPostedMessagesRan();
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ(exportedFiles(), 0);
}

TEST_F(MidiExportCommandsTest, ChoosingCopyFromTheMenuExportsTheActiveSection)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY(); // the menu opens a window
    auto editor = openOn(exportSong(PitchSource::written));
    ASSERT_NO_FATAL_FAILURE(chooseFromTheMenu(*editor, 1));
    // Nothing is written during the key press itself; the file appears only once the message loop
    // has delivered the choice.
    EXPECT_EQ(exportedFiles(), 0);
    EXPECT_TRUE(pumpUntil([&] { return exportedFiles() == 1; }, 2000)) << editor->statusText;
    EXPECT_TRUE(pumpUntil([&] { return editor->statusText == "Section MIDI file copied to clipboard."; }, 2000))
        << editor->statusText;
}

TEST_F(MidiExportCommandsTest, SaveToDiskWritesTheActiveSectionWhereTheUserChoseAndCancellingWritesNothing)
{
    const std::vector<std::array<double, 3>> verseNotes{{0.0, 1.0, 60}, {1.0, 1.0, 64}};
    struct Case
    {
        const char* what;
        const char* chosen; // null: the user cancels
    };
    const Case cases[] = {{"saved", "Verse take.mid"}, {"saved without an extension", "Verse take 2"}, {"cancelled", nullptr}};
    for (const auto& c : cases)
    {
        auto song = exportSong(PitchSource::written);
        song.activeSectionIndex = 1;
        auto editor = openOn(song);
        // A marker text: if it is still there later, neither opening the dialog nor cancelling has
        // touched the status line.
        editor->showStatus("Earlier news");
        editor->chooseMidiExportFile();

        // The dialog proposes the Section's file and names what is saved;
        // nothing is said before a file is written where the user chose.
        ASSERT_TRUE(saveDialogs.answer) << c.what << ": " << editor->statusText;
        EXPECT_EQ(saveDialogs.proposed.getFileName(), "Dunvane-Verse.mid") << c.what;
        EXPECT_EQ(saveDialogs.shownTitle, "Dunvane / Verse / Active section") << c.what;
        EXPECT_EQ(editor->statusText, "Earlier news") << c.what;

        const auto choice = c.chosen != nullptr ? saved.get().getChildFile(c.chosen) : juce::File();
        // The callback is taken out before it is called, so the next case cannot pass its check on
        // an old answer. The save finishes within this call, which is why the results are read
        // without pumping.
        std::exchange(saveDialogs.answer, nullptr)(choice);

        const auto written = pathsUnder(saved.get());
        if (c.chosen == nullptr)
        {
            EXPECT_TRUE(written.empty()) << c.what;
            EXPECT_EQ(editor->statusText, "Earlier news") << c.what;
            EXPECT_FALSE(editor->statusIsError) << c.what;
            continue;
        }
        // Adds the extension if it is missing and otherwise changes nothing: "Verse take 2"
        // becomes "Verse take 2.mid", while "Verse take.mid" stays.
        const auto destination = choice.withFileExtension(".mid");
        ASSERT_EQ(written.size(), 1u) << c.what;
        ASSERT_TRUE(destination.existsAsFile()) << c.what;
        EXPECT_EQ(notesOfFile(destination), verseNotes) << c.what;
        EXPECT_EQ(editor->statusText, "Section MIDI saved to " + destination.getFullPathName()) << c.what;
        EXPECT_FALSE(editor->statusIsError) << c.what;
        EXPECT_TRUE(sameProject(processor->getProject(), song, false)) << c.what;
        // The cases share the saved folder, so each file is removed to let the next case count
        // from zero; the cancelled one expects no files at all.
        ASSERT_TRUE(destination.deleteFile());
    }
}

TEST_F(MidiExportCommandsTest, ChoosingSaveToDiskFromTheMenuSavesWhereTheUserChose)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY(); // the menu opens a window
    auto editor = openOn(exportSong(PitchSource::written));
    ASSERT_NO_FATAL_FAILURE(chooseFromTheMenu(*editor, 2));
    // The dialog is asked for only after the menu's choice has been delivered, so the test waits
    // for the callback before it answers.
    ASSERT_TRUE(pumpUntil([&] { return saveDialogs.answer != nullptr; }, 2000)) << editor->statusText;
    EXPECT_EQ(saveDialogs.proposed.getFileName(), "Dunvane-Section 3.mid");

    const auto destination = saved.get().getChildFile("third.mid");
    std::exchange(saveDialogs.answer, nullptr)(destination);
    // The extra parentheses keep the commas of the template and the braces from being read as
    // separate macro arguments.
    EXPECT_EQ(notesOfFile(destination), (std::vector<std::array<double, 3>>{{0.0, 1.0, 60}, {1.0, 1.0, 64}}));
    EXPECT_EQ(editor->statusText, "Section MIDI saved to " + destination.getFullPathName());
}
} // namespace

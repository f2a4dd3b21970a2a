/*
 * Runs the MIDI save sequence from proposed name to written file, with the dialogs replaced by
 * stored callbacks that a test answers when it likes. The controller asks for a file, fixes the
 * extension, asks again before replacing, writes, and hands one result to the completion. Answers
 * can therefore come late, twice or after the parent has gone, and the tests check that such
 * answers change nothing. Files are really written, into a temporary folder that each test gets
 * for itself.
 */
#include "support/UiTestSupport.h"

#include "kit/PlatformFiles.h"
#include "kit/ui/MidiFileSaveController.h"
#include "kit/ui/Theme.h"
#include "support/FolderEntries.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using tavrel::MidiFileSaveController;
using SaveResult = MidiFileSaveController::Result;

namespace
{
// The dialogs, played by the test: each request is kept until answered.
struct FakeDialogs
{
    // The callbacks capture this object, so it must stay in place and outlive every controller
    // built on them. reportProblem and onSaved are left unset, so failures go straight to the
    // completion unless a test adds them. Without a default folder the controller has to find one
    // itself.
    MidiFileSaveController::Backend backend(bool withDefaultFolder = true)
    {
        MidiFileSaveController::Backend result;
        result.chooseFile = [this](juce::Component&, const juce::File& proposedFile, const juce::String& title,
                                   MidiFileSaveController::FileCallback answer) {
            ++chooserCalls;
            proposed = proposedFile;
            chooserTitle = title;
            // A new request overwrites the previous answer. A test that wants to answer an older
            // request must copy its callback first.
            chooseAnswer = std::move(answer);
        };
        result.confirmReplace = [this](juce::Component&, const juce::File& existing,
                                       std::function<void(bool)> answer) {
            ++confirmCalls;
            replacePrompt = existing;
            confirmAnswer = std::move(answer);
        };
        result.dismiss = [this] { ++dismissCalls; };
        // The folder is read when the controller asks, not when the backend is built.
        if (withDefaultFolder)
            result.defaultFolder = [this] { return folder; };
        return result;
    }

    juce::File folder;
    int chooserCalls = 0;
    int confirmCalls = 0;
    int dismissCalls = 0;
    juce::File proposed;
    juce::String chooserTitle;
    juce::File replacePrompt;
    MidiFileSaveController::FileCallback chooseAnswer;
    std::function<void(bool)> confirmAnswer;
};

// Controllers are local to each test and so go before the dialogs, parent and results they refer
// to.
class MidiFileSaveControllerTest : public Dunvane::test::GuiTest
{
protected:
    MidiFileSaveControllerTest()
    {
        // A random name keeps tests that run side by side out of each other's files.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("save-" + juce::Uuid().toString());
        // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(folder.createDirectory().wasOk());
        dialogs.folder = folder;
        // Eight characters without the terminating zero. They are no complete MIDI file; the tests
        // only compare them with what ends up on disk.
        bytes.append("MThd-new", 8);
    }

    ~MidiFileSaveControllerTest() override
    {
        tavrel::removeEntry(folder);
    }

    // Appends to results when the save completes, so the size of that list shows whether a save
    // has ended, and how often.
    void startSave(MidiFileSaveController& controller, const juce::String& suggested = "Dunvane-Verse.mid")
    {
        controller.save(parent, bytes, suggested, "Section", {}, [this](const SaveResult& result) {
            results.push_back(result);
        });
    }

    juce::StringArray namesInFolder() const
    {
        return Dunvane::test::entriesIn(folder);
    }

    juce::File folder;
    FakeDialogs dialogs;
    juce::Component parent;
    juce::MemoryBlock bytes;
    std::vector<SaveResult> results;
};

TEST_F(MidiFileSaveControllerTest, CancellingTheChooserEndsQuietly)
{
    MidiFileSaveController controller(dialogs.backend());
    startSave(controller);

    EXPECT_EQ(dialogs.proposed, folder.getChildFile("Dunvane-Verse.mid"));
    EXPECT_EQ(dialogs.chooserTitle, "Save Section MIDI");
    // An empty file is how the chooser reports that the user cancelled.
    dialogs.chooseAnswer({});

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, SaveResult::cancelled);
    EXPECT_EQ(MidiFileSaveController::statusText(results[0], "Section"), "");
}

TEST_F(MidiFileSaveControllerTest, SavesWithTheMidiExtensionAndAsksBeforeReplacing)
{
    MidiFileSaveController controller(dialogs.backend());
    const auto existing = folder.getChildFile("song.mid");

    startSave(controller);
    // The chosen extension is replaced, not extended: song.txt becomes song.mid. Nothing of that
    // name exists yet, so no question is asked.
    dialogs.chooseAnswer(folder.getChildFile("song.txt"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, SaveResult::saved);
    EXPECT_EQ(results[0].file, existing);
    EXPECT_EQ(existing.loadFileAsString(), "MThd-new");
    EXPECT_EQ(MidiFileSaveController::statusText(results[0], "Section"),
              "Section MIDI saved to " + existing.getFullPathName());
    EXPECT_EQ(dialogs.confirmCalls, 0);

    // Different content makes it visible whether the file was touched. The question must name
    // song.mid, the file that would be lost, and not the song.txt that was picked.
    ASSERT_TRUE(existing.replaceWithText("old"));
    startSave(controller);
    dialogs.chooseAnswer(folder.getChildFile("song.txt"));
    EXPECT_EQ(dialogs.replacePrompt, existing);
    dialogs.confirmAnswer(false);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].status, SaveResult::cancelled);
    EXPECT_EQ(existing.loadFileAsString(), "old");

    startSave(controller);
    // A name without an extension leads to the same file, and this time the replacement is
    // accepted.
    dialogs.chooseAnswer(folder.getChildFile("song"));
    dialogs.confirmAnswer(true);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2].status, SaveResult::saved);
    EXPECT_EQ(existing.loadFileAsString(), "MThd-new");
    EXPECT_EQ(namesInFolder(), juce::StringArray("song.mid")) << "no staged file is left behind";
}

TEST_F(MidiFileSaveControllerTest, AFolderAsDestinationFailsAndIsNamed)
{
    MidiFileSaveController controller(dialogs.backend());
    const auto chosen = folder.getChildFile("Exports");
    ASSERT_TRUE(chosen.createDirectory().wasOk());
    ASSERT_TRUE(folder.getChildFile("Takes.mid").createDirectory().wasOk());

    // The first choice is itself a directory. The second, "Takes", does not exist, but becomes
    // Takes.mid once the extension is added, and that is a directory. So the check has to hold for
    // the name as chosen and for the final one.
    for (const auto& choice : {chosen, folder.getChildFile("Takes")})
    {
        results.clear();
        startSave(controller);
        dialogs.chooseAnswer(choice);

        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].status, SaveResult::failed);
        EXPECT_EQ(results[0].message, "The destination is a directory.");
        EXPECT_TRUE(MidiFileSaveController::statusText(results[0], "Section")
                        .startsWith("Could not save Section MIDI to " + results[0].file.getFullPathName() + ". "))
            << MidiFileSaveController::statusText(results[0], "Section");
    }
}

TEST_F(MidiFileSaveControllerTest, EmptyBytesFailBeforeAnyDialog)
{
    MidiFileSaveController controller(dialogs.backend());
    bytes.reset();
    startSave(controller);

    EXPECT_EQ(dialogs.chooserCalls, 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, SaveResult::failed);
    // No destination was chosen, so the result carries no file and the status text leaves out the
    // "to <path>" part.
    EXPECT_EQ(results[0].file, juce::File());
    EXPECT_EQ(MidiFileSaveController::statusText(results[0], "Section"),
              "Could not save Section MIDI. The prepared MIDI file is empty.");
}

TEST_F(MidiFileSaveControllerTest, AnUnwritableFolderFailsAndLeavesTheOldFile)
{
    MidiFileSaveController controller(dialogs.backend());
    // The parent folder "missing" is never created, so the write has to fail. The controller must
    // report that with the full destination and not create the folder on its own.
    const auto destination = folder.getChildFile("missing").getChildFile("song.mid");

    startSave(controller);
    dialogs.chooseAnswer(destination);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, SaveResult::failed);
    EXPECT_EQ(results[0].file, destination);
    EXPECT_FALSE(results[0].message.isEmpty());
    EXPECT_FALSE(destination.exists());
}

TEST_F(MidiFileSaveControllerTest, LateAnswersOfAnAbandonedSaveAreIgnored)
{
    MidiFileSaveController controller(dialogs.backend());

    startSave(controller);
    // Copied now, because the second save replaces the stored callback.
    auto firstAnswer = dialogs.chooseAnswer;
    startSave(controller);
    firstAnswer(folder.getChildFile("first.mid"));
    // The abandoned save does not even report itself as cancelled; its completion is never called.
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(folder.getChildFile("first.mid").exists());

    dialogs.chooseAnswer(folder.getChildFile("second.mid"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].file, folder.getChildFile("second.mid"));

    // The parent goes away while the dialog is open.
    auto transientParent = std::make_unique<juce::Component>();
    controller.save(*transientParent, bytes, "x", "Section", {}, [this](const SaveResult& r) { results.push_back(r); });
    // Counted after save() has returned, so a dismissal made while starting cannot pass for the
    // one that the parent's end must cause.
    const auto dismissedBefore = dialogs.dismissCalls;
    transientParent.reset();
    EXPECT_GT(dialogs.dismissCalls, dismissedBefore);
    // Neither a file nor a cancellation may reach the completion now: results stays at the one
    // entry from second.mid.
    dialogs.chooseAnswer(folder.getChildFile("third.mid"));
    dialogs.chooseAnswer({});
    EXPECT_EQ(results.size(), 1u);
    EXPECT_FALSE(folder.getChildFile("third.mid").exists());

    // cancel() drops the completion unheard.
    startSave(controller);
    controller.cancel();
    dialogs.chooseAnswer(folder.getChildFile("fourth.mid"));
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(MidiFileSaveControllerTest, ProposedNamesAreLegalWithAFallbackInTheHomeFolder)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const bool hasDocuments = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).isDirectory();

    // The home folder is the fallback only where no documents folder exists, so this part runs
    // only on such machines.
    if (!hasDocuments)
    {
        MidiFileSaveController controller(dialogs.backend(false));
        startSave(controller, "");
        EXPECT_EQ(dialogs.proposed, home.getChildFile("Export.mid"));
        controller.cancel();
    }

    MidiFileSaveController controller(dialogs.backend());

    struct Case
    {
        const char* suggested;
        const char* proposed;
    };

    // Separators are dropped first, then everything from the last dot is replaced.
    // "../../etc/passwd" shrinks to "....etcpasswd", whose last dot is the fourth character, which
    // leaves "...." plus "mid". "a/b\c.txt" becomes "abc.txt" and then "abc.mid". If nothing is
    // left, as with "///", the name is Export.
    for (const auto& c : std::vector<Case>{{"", "Export.mid"},
                                           {"///", "Export.mid"},
                                           {"../../etc/passwd", "....mid"},
                                           {"a/b\\c.txt", "abc.mid"},
                                           {"Dunvane-Verse.txt", "Dunvane-Verse.mid"}})
    {
        // The chooser is left unanswered each time; the next save simply takes over.
        startSave(controller, c.suggested);
        EXPECT_EQ(dialogs.proposed.getFullPathName(), folder.getChildFile(c.proposed).getFullPathName())
            << c.suggested;
    }
}

TEST_F(MidiFileSaveControllerTest, ReportProblemLetsTheUserChooseAgain)
{
    auto backend = dialogs.backend();
    std::vector<SaveResult> problems;
    MidiFileSaveController::FileCallback retry;
    // With this callback set, a failure is first offered to the user and its answer is treated
    // like a new choice from the chooser.
    backend.reportProblem = [&](const SaveResult& problem, MidiFileSaveController::FileCallback answer) {
        problems.push_back(problem);
        retry = std::move(answer);
    };
    std::vector<juce::File> savedFiles;
    backend.onSaved = [&](const juce::File& file) { savedFiles.push_back(file); };

    MidiFileSaveController controller(backend);
    ASSERT_TRUE(folder.getChildFile("dir").createDirectory().wasOk());
    startSave(controller);
    dialogs.chooseAnswer(folder.getChildFile("dir"));

    ASSERT_EQ(problems.size(), 1u);
    // The save is still open while the problem is shown, so the completion must wait for the
    // retry.
    EXPECT_TRUE(results.empty());
    retry(folder.getChildFile("ok.mid"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, SaveResult::saved);
    EXPECT_EQ(savedFiles, std::vector<juce::File>{folder.getChildFile("ok.mid")});
}

TEST_F(MidiFileSaveControllerTest, TheDefaultReplacePromptWearsTheThemesColours)
{
    // An alert window puts itself on the desktop as soon as it exists.
    DUNVANE_SKIP_WITHOUT_DISPLAY();

    const auto backend = MidiFileSaveController::defaultBackend();
    const auto existing = folder.getChildFile("song.mid");
    ASSERT_TRUE(existing.replaceWithText("old"));
    parent.setSize(400, 300);

    backend.confirmReplace(parent, existing, [](bool) {});

    juce::AlertWindow* alert = nullptr;
    // The backend returns no handle to its window, so it is looked up among the desktop's
    // components.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::AlertWindow*>(juce::Desktop::getInstance().getComponent(i)))
            alert = window;

    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Replace MIDI file?");
    EXPECT_EQ(alert->getNumButtons(), 2);
    const auto& colours = tavrel::theme::state().colours;
    const auto base = colours[static_cast<size_t>(tavrel::theme::index(tavrel::theme::Role::base))];
    const auto text = colours[static_cast<size_t>(tavrel::theme::index(tavrel::theme::Role::text))];
    EXPECT_EQ(alert->findColour(juce::AlertWindow::backgroundColourId), base);
    EXPECT_EQ(alert->findColour(juce::AlertWindow::textColourId), text);
    // If the theme's base equalled JUCE's own default, the colour checks above would pass even for
    // an unthemed window.
    EXPECT_NE(base, juce::LookAndFeel_V4().findColour(juce::AlertWindow::backgroundColourId));

    const auto image = Dunvane::test::render(*alert);
    Dunvane::test::saveRendering(image, "kit", "replace-midi-file-prompt");
    // Looks at a patch of 10 by 4 pixels at the top centre, to show that the colour is really
    // painted and not just registered.
    EXPECT_GT(Dunvane::test::countPixelsNear(image, {image.getWidth() / 2 - 5, 2, 10, 4}, base, 2), 0);

    // The window must be gone before the fixture and its parent are, so messages posted by the
    // dismissal are run here.
    backend.dismiss();
    Dunvane::test::pumpUntilPostedMessagesRan();
}
} // namespace

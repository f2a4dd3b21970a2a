/*
 * Drives the editor's import cue and its import dialog from a publication file in a temporary
 * folder and a clock that the tests move by hand. Most tests publish a leader's JSON and force a
 * refresh, then check the cue, the pending import and the publisher ids and content keys kept on
 * the processor. Tests of the dialog go on to open it, act on it directly and check both the song
 * and those ids. The two summary tests need no editor: they build plans and reports by hand and
 * compare the texts made from them.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/DunvaneAudioProcessor.h"
#include "kit/ui/WelcomeDialog.h"
#include "midi/CantheraFixtures.h"
#include "support/TemporaryFolders.h"
#include "ui/dialogs/CantheraImportDialog.h"
#include "ui/dialogs/MidiImportDialog.h"
#include "ui/editor/EditorTestSupport.h"

// The sibling import command: the header cue that follows Canthera's
// published song (polling, light, tooltip, one-time message) and the import
// that brings the chosen Sections in as one undo step.

using namespace Dunvane;
using namespace Dunvane::test;
namespace canthera = Dunvane::CantheraImport;
namespace fixtures = Dunvane::CantheraImport::test;

namespace
{
// A live leader publication of these Section objects.
juce::String liveLeaderText(const std::vector<juce::String>& sections, const juce::String& leader = "leader-1")
{
    // The Sections are joined in as they stand, so each string must already be a complete JSON
    // object. The lease end lies far above any value the tests give the clock, so moving the clock
    // on does not bring it near.
    return "{\"schemaVersion\": 1, \"leaderId\": " + leader.quoted()
           + ", \"leaseUntilMs\": 99999999999999, \"payload\": {\"sections\": ["
           + juce::StringArray(sections.data(), (int)sections.size()).joinIntoString(", ") + "]}}";
}

// The last argument adds bass notes to the Verse; the Chorus below has chords alone.
const juce::String cantheraVerse = fixtures::sectionJson("Verse", "C:1 F:1", "\"bass\": [[36, 0, 4, 90]]");
const juce::String cantheraChorus = fixtures::sectionJson("Chorus", "Am:1 F:1");

// Starts each test with a song of one Section, "Intro", and an editor whose watch reads a file
// that does not exist until publish() writes it.
class CantheraImportCommandsTest : public EditorTest
{
protected:
    CantheraImportCommandsTest()
    {
        startWith(aProject().sections({fixtures::plainSection("Intro")}));
        // Set before the editor opens, so the editor finds the test's clock from the start. The
        // lambda reads the member at each call, so a new clockMs counts at once.
        processor->clock = [this] { return clockMs; };
        editor = openEditor();
        editor->setSize(1360, 820);
        editor->welcomeDialog->setVisible(false);
        leaderFile = folder.get().getChildFile("leader-sync.json");
        // Replaces the watch the editor was opened with, so that only what a test publishes is
        // read.
        editor->leaderWatch = std::make_unique<canthera::LeaderWatch>(leaderFile);
    }

    ~CantheraImportCommandsTest() override
    {
        // A test may end with the dialog still modal. It leaves the modal state first, while the
        // editor that owns it still exists.
        if (auto* dialog = siblingDialog(); dialog != nullptr && dialog->isCurrentlyModal())
            dialog->exitModalState(0);
        editor.reset();
    }

    // Overwrites the whole file, so a second call replaces the first publication. A failed write
    // ends only this helper: the test is marked as failed but runs on.
    void publish(const std::vector<juce::String>& sections, const juce::String& leader = "leader-1")
    {
        ASSERT_TRUE(leaderFile.replaceWithText(liveLeaderText(sections, leader)));
    }

    // A forced refresh after moving the clock on.
    void refreshNow()
    {
        clockMs += 1000.0;
        editor->refreshCantheraImportButton(true);
    }

    // Null while the slot is empty, so tests check the result before they use it.
    CantheraImportDialog* siblingDialog()
    {
        return dynamic_cast<CantheraImportDialog*>(editor->cantheraImportDialog.get());
    }

    TemporaryFolder folder;
    juce::File leaderFile;
    // Milliseconds; nothing but the tests moves it on.
    double clockMs = 0.0;
    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

// Traces the half-second limit by the clock of the last poll. After the poll at 0, 499 is too
// early and 500 is just enough. 600 comes only 100 ms later but is forced. 300 lies before the
// last poll, and a clock that went back must not hold polling up.
TEST_F(CantheraImportCommandsTest, PollsAtMostEveryHalfSecondUnlessForced)
{
    // Makes the editor count as never polled, so the first step polls although its clock is 0.
    editor->cantheraPolled = false;
    // Each step: clock, forced, whether the cue shows afterwards (the file
    // appears after the first poll, so only a later poll sees it).
    publish({cantheraVerse});
    struct Step
    {
        double clock;
        bool force;
        bool polls;
    };
    const Step steps[] = {{0.0, false, true}, {499.0, false, false}, {500.0, false, true},
                          {600.0, true, true}, {300.0, false, true}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.clock);
        editor->cantheraCue.setVisible(false);
        // Cleared before each step, so a value found afterwards can only come from this step's
        // refresh.
        editor->pendingCantheraImport.reset();
        clockMs = step.clock;
        editor->refreshCantheraImportButton(step.force);
        EXPECT_EQ(editor->pendingCantheraImport.has_value(), step.polls);
        EXPECT_EQ(editor->lastCantheraPollMs, step.polls ? (std::int64_t)step.clock : editor->lastCantheraPollMs);
    }
}

TEST_F(CantheraImportCommandsTest, ANewPublicationCuesInOnceAndASeenOneShowsQuietly)
{
    publish({cantheraVerse, cantheraChorus});
    refreshNow();
    auto& cue = editor->cantheraCue;
    EXPECT_TRUE(cue.isVisible());
    EXPECT_TRUE(cue.isAnimating());
    EXPECT_EQ(editor->statusText, "Canthera is here: its Sections can be imported.");
    EXPECT_EQ(processor->cuedPublisherId, "leader-1");
    EXPECT_TRUE(cue.importable);
    // Verse takes the song's only Section's place.
    EXPECT_EQ(cue.getTooltip(), "Canthera: 1 new Section, 1 changed progression");
    // One key stands for the whole publication, not one for each of its two Sections.
    ASSERT_EQ(processor->seenContentKeys.size(), 1u);

    // Hidden and seen again: shown without animation or message.
    cue.cancelAnimation();
    // The animation was cancelled just before, so if the cue animates after the next refresh, that
    // refresh started it.
    cue.setVisible(false);
    editor->statusText = {};
    refreshNow();
    EXPECT_TRUE(cue.isVisible());
    EXPECT_FALSE(cue.isAnimating());
    EXPECT_EQ(editor->statusText, "");
    EXPECT_EQ(processor->seenContentKeys.size(), 1u);

    // The publication goes: the cue hides once the offer's grace time is over.
    ASSERT_TRUE(leaderFile.deleteFile());
    refreshNow();
    // The refreshes so far ran at 1000, 2000 and 3000 ms, the last without the file. The next runs
    // at 14000, 12 seconds after the last one that found it.
    clockMs += 10000.0;
    refreshNow();
    EXPECT_FALSE(cue.isVisible());
    EXPECT_FALSE(editor->pendingCantheraImport.has_value());
}

TEST_F(CantheraImportCommandsTest, APublicationWhileADialogShowsIsCuedOnlyAfterItCloses)
{
    auto dialog = std::make_unique<MidiImportDialog>();
    // Added before the move below, which leaves the local pointer empty.
    editor->contentWrapper.addAndMakeVisible(*dialog);
    editor->midiImportDialog = std::move(dialog);
    publish({cantheraVerse});
    refreshNow();
    EXPECT_FALSE(editor->cantheraCue.isVisible());
    // The id stays empty while the dialog shows, so the publication still counts as new afterwards
    // and gets its animation then.
    EXPECT_EQ(processor->cuedPublisherId, "");

    // Hiding is enough: the dialog object stays in its slot.
    editor->midiImportDialog->setVisible(false);
    refreshNow();
    EXPECT_TRUE(editor->cantheraCue.isVisible());
    EXPECT_TRUE(editor->cantheraCue.isAnimating());
    EXPECT_EQ(processor->cuedPublisherId, "leader-1");
}

TEST_F(CantheraImportCommandsTest, SeenContentKeysKeepTheLatest)
{
    processor->seenContentKeys.clear();
    for (int i = 0; i < 300; ++i)
        processor->seenContentKeys.push_back("key-" + juce::String(i));
    // Resizing works at the back, so key-0 stays in front. The refresh then appends one key to a
    // full list and drops key-0, which leaves key-1 first.
    processor->seenContentKeys.resize(DunvaneAudioProcessor::maxSeenContentKeys);
    publish({cantheraVerse});
    refreshNow();
    ASSERT_EQ(processor->seenContentKeys.size(), DunvaneAudioProcessor::maxSeenContentKeys);
    EXPECT_EQ(processor->seenContentKeys.back(), editor->leaderWatch->snapshot().contentKey);
    EXPECT_EQ(processor->seenContentKeys.front(), "key-1");
}

// Covers how the parts of a plan share one line: counts and key are joined, a key can stand alone,
// and a blocking message takes the place of the counts.
TEST(CantheraImportSummary, TheTooltipCountsEntriesByStatus)
{
    const auto entry = [](canthera::EntryStatus status, const juce::String& reason = {})
    {
        canthera::ImportPlan::SectionEntry e;
        e.status = status;
        e.reason = reason;
        return e;
    };
    canthera::ImportPlan twoNewOneChanged;
    twoNewOneChanged.sections = {entry(canthera::EntryStatus::newSection), entry(canthera::EntryStatus::newSection),
                                 entry(canthera::EntryStatus::changed)};
    canthera::ImportPlan newWithKey;
    newWithKey.sections = {entry(canthera::EntryStatus::newSection)};
    // The root counts semitones up from C, so 9 reads as A and 0 as C.
    newWithKey.scaleChange = ScaleSpec{9, "Minor"};
    canthera::ImportPlan unchanged;
    unchanged.sections = {entry(canthera::EntryStatus::unchanged), entry(canthera::EntryStatus::unchanged)};
    canthera::ImportPlan blocking;
    blocking.sections = {entry(canthera::EntryStatus::newSection)};
    blocking.blockingMessage = "Convert to Written Notes to import";
    canthera::ImportPlan blocked;
    // Two entries that bring nothing in, yet the text counts 1: the one without chords is left
    // out, and the reason "repeats" is not shown.
    blocked.sections = {entry(canthera::EntryStatus::blocked, "repeats"), entry(canthera::EntryStatus::noChords)};
    canthera::ImportPlan keyAlone;
    keyAlone.sections = {entry(canthera::EntryStatus::unchanged)};
    // "Natural Minor" is shortened to "Minor" in the text.
    keyAlone.scaleChange = ScaleSpec{0, "Natural Minor"};

    const std::pair<const canthera::ImportPlan*, const char*> cases[] = {
        {&twoNewOneChanged, "Canthera: 2 new Sections, 1 changed progression"},
        {&newWithKey, "Canthera: 1 new Section and key A Minor"},
        {&unchanged, "Canthera: the song already has its Sections"},
        {&blocking, "Canthera: Convert to Written Notes to import"},
        {&blocked, "Canthera: 1 Section cannot be imported"},
        {&keyAlone, "Canthera: key C Minor"},
    };
    for (const auto& [plan, expected] : cases)
        EXPECT_EQ(DunvaneAudioProcessorEditor::importSummaryText(*plan), expected);
}

// Added and updated Sections are summed, so 2 and 1 give "3 Sections". The last word is "it" for a
// single thing and "them" for more, and one Section plus a key is already more. The scale is named
// only when the report says it changed.
TEST(CantheraImportSummary, TheStatusNamesWhatWasImported)
{
    const auto report = [](int added, int updated, bool key, ScaleSpec scale)
    {
        canthera::ImportReport r;
        r.addedCount = added;
        r.updatedCount = updated;
        r.scaleChanged = key;
        r.scale = scale;
        return r;
    };
    const std::pair<canthera::ImportReport, const char*> cases[] = {
        {report(1, 0, true, {0, "Major"}), "Imported 1 Section and the key C Major from Canthera. Undo restores them."},
        {report(0, 0, true, {9, "Minor"}), "Imported the key A Minor from Canthera. Undo restores it."},
        {report(0, 1, false, {0, "Major"}), "Imported 1 Section from Canthera. Undo restores it."},
        {report(2, 1, false, {0, "Major"}), "Imported 3 Sections from Canthera. Undo restores them."},
    };
    for (const auto& [r, expected] : cases)
        EXPECT_EQ(DunvaneAudioProcessorEditor::cantheraImportStatus(r), expected);
}

TEST_F(CantheraImportCommandsTest, ImportIsOneUndoStepAndTurnsTheLightOff)
{
    publish({cantheraVerse, cantheraChorus});
    refreshNow();
    ASSERT_TRUE(editor->cantheraCue.importable);
    // A copy of the song before the import, compared with the song after the undo.
    const auto before = processor->getProject();

    editor->showCantheraImport();
    auto* dialog = siblingDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isCurrentlyModal());
    EXPECT_EQ(dialog->getParentComponent(), &editor->contentWrapper);
    EXPECT_EQ(dialog->chosenSections(), (std::vector<int>{0, 1}));

    dialog->applyImport();
    const auto after = processor->getProject();
    ASSERT_EQ(after.sections.size(), 2u);
    // The Verse went into the Intro's place and the Chorus was appended: one update and one
    // addition make the "2 Sections" of the status.
    EXPECT_TRUE(after.sections[0].hasProgression);
    EXPECT_EQ(after.sections[1].name, "Chorus");
    EXPECT_TRUE(editor->statusText.startsWith("Imported 2 Sections"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(processor->handledPublisherId, "leader-1");
    EXPECT_FALSE(editor->cantheraCue.importable);
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Edit Dunvane project");

    // A single undo must take back both the changed and the added Section.
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_TRUE(sameProject(processor->getProject(), before, true));

    // A new publisher lights it again.
    publish({cantheraVerse, cantheraChorus}, "leader-2");
    // The Sections are the same as before and the undo has brought the old song back, so what
    // differs from the handled offer is the leader id.
    refreshNow();
    EXPECT_TRUE(editor->cantheraCue.importable);
}

TEST_F(CantheraImportCommandsTest, ASongChangedWhileOpenImportsNothing)
{
    publish({cantheraVerse});
    refreshNow();
    editor->showCantheraImport();
    auto* dialog = siblingDialog();
    ASSERT_NE(dialog, nullptr);

    auto changed = processor->getProject();
    // A new name is enough to make the open dialog out of date, though no Section changed.
    changed.name = "Changed";
    ASSERT_TRUE(processor->replaceProject(changed, true, false).wasOk());
    dialog->refreshStatus();
    EXPECT_EQ(dialog->errorText, "The song changed. Close and open Canthera import again.");
    EXPECT_EQ(dialog->noteLabel.getText(), "The song changed. Close and open Canthera import again.");
    EXPECT_FALSE(dialog->importButton.isEnabled());

    // Called directly, past the disabled button: the import makes the same check itself and
    // returns the message as its failure.
    const auto result = dialog->import(dialog->chosenSections(), dialog->currentOptions());
    EXPECT_EQ(fixtures::messageOf(result), "The song changed. Close and open Canthera import again.");
    EXPECT_EQ(processor->getProject().sections.size(), 1u);

    // Not now with a failing check leaves the light on.
    dialog->dismiss();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(processor->handledPublisherId, "");
}

// Declining counts as an answer too: the publisher is stored as handled, just as after an import,
// but the song is not touched.
TEST_F(CantheraImportCommandsTest, NotNowWithACleanCheckTurnsTheLightOff)
{
    publish({cantheraVerse});
    refreshNow();
    editor->showCantheraImport();
    auto* dialog = siblingDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->dismiss();
    EXPECT_EQ(processor->handledPublisherId, "leader-1");
    EXPECT_FALSE(editor->cantheraCue.importable);
    EXPECT_FALSE(processor->getAuditionProjectSnapshot() != nullptr);
}
} // namespace

namespace
{
TEST_F(CantheraImportCommandsTest, PlayUsesThePreviewPlayerAndNeverAuditions)
{
    publish({cantheraVerse});
    refreshNow();
    editor->showCantheraImport();
    auto* dialog = siblingDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->sectionPreview.imported);
    EXPECT_TRUE(dialog->playButton.isEnabled());

    // Calls the handler without a mouse click, which would not notice a disabled button; hence the
    // check above.
    dialog->playButton.onClick();
    EXPECT_TRUE(editor->cantheraPreviewPlaying);
    EXPECT_TRUE(dialog->isPreviewPlaying());
    EXPECT_EQ(dialog->playButton.getButtonText(), "Stop preview");
    // No audio block runs in this test, so the waiting request is the sign that the player was
    // started.
    EXPECT_NE(processor->preview.request.read(), nullptr);
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);

    // A new choice stops it; closing leaves nothing playing.
    dialog->focusSection(0);
    // No timer tick runs here either, so the changed choice itself has to clear the editor's flag
    // and restore the button's text.
    dialog->toggleSection(0);
    EXPECT_FALSE(editor->cantheraPreviewPlaying);
    EXPECT_EQ(dialog->playButton.getButtonText(), "Play preview");
    dialog->dismiss();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
}
} // namespace

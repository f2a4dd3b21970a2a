/*
 * Exercises the editor's header row, Section strip, project library and keyboard shortcuts by
 * firing the callbacks and key presses a user would cause, with no real mouse or host. Where a
 * test needs a particular song, it loads it into the processor before open() builds the editor, so
 * the views start from that song. Each action is then checked at several ends: the processor's
 * project and undo history, the shared auto-advance file, the visible controls and the status
 * line, which is mostly read after one hand-made timer tick. The shortcut tests compare snapshots
 * of the canvas taken before and after a key. The last part renders the header in every theme
 * variant and samples pixels.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/editor/ProjectLibraryFiles.h"
#include "ui/timeline/TimelineCanvas.h"

#include "kit/PlatformFiles.h"
#include "kit/ui/SupportDialog.h"
#include "kit/ui/WelcomeDialog.h"
#include "support/WrittenVerse.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/dialogs/ProjectDirtyOverlay.h"
#include "ui/dialogs/ProjectLibraryOverlay.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/editor/HelpOverlay.h"

#include <sys/stat.h>

#include <algorithm>

using namespace Dunvane;
using namespace Dunvane::test;
namespace theme = tavrel::theme;
using R = juce::Rectangle<int>;

namespace
{
// Holds what the editor's seams report back to a test. The seam callbacks capture this fixture, so
// an editor made by open() must not outlive it; the tests keep editors as locals, which are gone
// before the fixture is destroyed.
class HeaderTest : public EditorTest
{
protected:
    // Builds an editor on the fixture's processor with folder opening replaced by a recorder. The
    // welcome dialog has to be hidden here, because a visible one counts as an overlay in front
    // and the shortcut tests would find their keys blocked.
    std::unique_ptr<DunvaneAudioProcessorEditor> open()
    {
        auto seams = editorSeams();
        seams.openFolder = [this](const juce::File& folder)
        {
            openedFolders.push_back(folder);
            return openerAnswer;
        };
        // The choice to install this seam is made once, when the editor is opened, but the id is
        // read at each call. A test must therefore set mcpId before open() and leave it set for as
        // long as that editor can ask for it.
        if (mcpId)
            seams.mcpInstanceId = [this] { return *mcpId; };
        auto editor = std::make_unique<DunvaneAudioProcessorEditor>(*processor, seams);
        editor->welcomeDialog->setVisible(false); // shown on the first open
        return editor;
    }

    // The status line's text after the next tick.
    static juce::String statusAfterTick(DunvaneAudioProcessorEditor& editor)
    {
        // Calls the timer by hand, so the result does not depend on a running message loop. Each
        // call also uses up one tick of the message's display time, which matters to tests that
        // check statusTicks.
        editor.timerCallback();
        return editor.helpDock.getText();
    }

    // Returns the raw text and not parsed values, so a test can also tell whether a key was
    // written at all. A file that does not exist reads as an empty string.
    juce::String sharedText() const
    {
        return processor->sharedAutoAdvance.getSharedFile().loadFileAsString();
    }

    // Gets one entry for each call to the opener, including refused ones, so its size tells
    // whether the opener was reached.
    std::vector<juce::File> openedFolders;
    // Read at each call, so a test can change the opener's answer after the editor has been built.
    bool openerAnswer = true;
    // No value leaves the processor's own id in use; a value that is an empty string still
    // installs the seam and stands for an instance without an id.
    std::optional<juce::String> mcpId;
};

//==============================================================================
// Header set-up and layout

TEST_F(HeaderTest, HeaderControlsAreSetUpAndOnlyTheirReadyCommandsAreEnabled)
{
    auto editor = open();
    EXPECT_EQ(editor->songRootBox.getNumItems(), 12);
    EXPECT_EQ(editor->songRootBox.getItemText(0), "C");
    EXPECT_EQ(editor->songRootBox.getItemText(1), "C#");
    // Item ids run one above the pitch class, since a combo box keeps id 0 for no selection: C is
    // id 1 and B, pitch class 11, is id 12. The key tests below rely on this offset.
    EXPECT_EQ(editor->songRootBox.getItemId(11), 12);
    EXPECT_EQ(editor->songRootBox.getItemText(11), "B");
    EXPECT_FALSE(editor->pitchSourceStatus.isVisible());
    EXPECT_EQ(editor->pitchSourceStatus.getName(), "Pitch source status");
    EXPECT_FALSE(editor->instanceNameEditor.isReadOnly()) << "the instance can be renamed";
    EXPECT_FALSE(editor->cantheraCue.isVisible());
    EXPECT_TRUE(editor->liveButton.isConnectedOnRight() && !editor->liveButton.isConnectedOnLeft());
    EXPECT_TRUE(editor->writtenButton.isConnectedOnLeft() && !editor->writtenButton.isConnectedOnRight());
    EXPECT_TRUE((bool)editor->panicButton.getProperties()["dangerQuiet"]);
    EXPECT_EQ(editor->helpButton.getName(), "Dunvane Help");
    EXPECT_EQ(editor->sectionsLabel.getText(), "SECTIONS");
    // The strip scrolls by its scroll bar only: dragging a tile reorders.
    EXPECT_TRUE(editor->stripViewport.isHorizontalScrollBarShown());
    EXPECT_FALSE(editor->stripViewport.isVerticalScrollBarShown());
    EXPECT_EQ(editor->stripViewport.getScrollBarThickness(), 6);
    EXPECT_EQ(editor->stripViewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);

    for (juce::Component* ready : std::initializer_list<juce::Component*>{
             &editor->panicButton, &editor->helpButton, &editor->autoAdvanceButton, &editor->songRootBox,
             &editor->projectsButton, &editor->liveButton, &editor->writtenButton, &editor->songScaleBox})
        EXPECT_TRUE(ready->isEnabled()) << ready->getName();
    // Write and Revert wait for an edit to keep or undo.
    for (auto* buffer : {&editor->writeButton, &editor->revertButton})
    {
        EXPECT_FALSE(buffer->isEnabled()) << buffer->getName();
        // The alpha needs a tolerance because JUCE stores it in eight bits: 0.45 becomes 115 of
        // 255 and reads back as about 0.451.
        EXPECT_NEAR(buffer->getAlpha(), 0.45f, 0.01f);
    }

    // The scale box is rebuilt each time it opens: the catalogue's 20 scales
    // for a song that is not Written.
    editor->songScaleBox.clear(juce::dontSendNotification);
    // The box was emptied just before, so the 20 items counted next can only come from this call
    // and not from the editor's set-up.
    editor->songScaleBox.beforePopup();
    EXPECT_EQ(editor->songScaleBox.getNumItems(), 20);
    EXPECT_TRUE(editor->trace().commandCalls.isEmpty());
}

// Pins exact pixels for a 1360 pixel window. The header spans x 10 to 1350, and the right-hand
// buttons are packed from that edge: Help ends at 1322 + 28 = 1350, Panic at 1318 leaves a gap of
// 4, and Projects at 1254 leaves a gap of 8. Controls 26 high are centred in the 30 pixel row,
// hence y = 10 + 2 = 12.
TEST_F(HeaderTest, LaysOutTheHeaderAtTheDefaultSize)
{
    auto song = songWithSections(1);
    song.pitchSource = PitchSource::scale; // Live, Written, key and scale all shown
    startWith(song);
    auto editor = open();
    ASSERT_TRUE(editor->liveButton.isVisible() && editor->songRootBox.isVisible());
    ASSERT_EQ(editor->contentWrapper.getWidth(), 1360);

    EXPECT_EQ(editor->helpButton.getBounds(), R(1322, 12, 28, 26));
    EXPECT_EQ(editor->panicButton.getBounds(), R(1262, 12, 56, 26));
    EXPECT_EQ(editor->projectsButton.getBounds(), R(1174, 12, 80, 26));
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&editor->liveButton, &editor->writtenButton, &editor->songRootBox,
                                                 &editor->songScaleBox, &editor->instanceNameEditor})
    {
        EXPECT_EQ(c->getY(), 12) << c->getName();
        EXPECT_EQ(c->getHeight(), 26) << c->getName();
    }
    EXPECT_EQ(editor->liveButton.getWidth(), 56);
    EXPECT_EQ(editor->writtenButton.getWidth(), 76);
    EXPECT_EQ(editor->writtenButton.getX(), editor->liveButton.getRight());
    EXPECT_EQ(editor->songRootBox.getX(), editor->writtenButton.getRight() + 4);
    EXPECT_EQ(editor->songRootBox.getWidth(), 64);
    EXPECT_EQ(editor->songScaleBox.getWidth(), 116);
    EXPECT_EQ(editor->instanceNameEditor.getX(), editor->songScaleBox.getRight() + 8);
    // The name field takes what room is left within these limits, so only a range is checked; its
    // exact width depends on the space the title and the other controls leave.
    EXPECT_GE(editor->instanceNameEditor.getWidth(), 120);
    EXPECT_LE(editor->instanceNameEditor.getWidth(), 240);

    const auto fonts = tavrel::BrandTitle::fontsFor(30.0f);
    const auto p = fonts.product.getHeight();
    // Rebuilds the title's width from its parts: three texts in their own fonts, with gaps of 0.04
    // and 0.36 of the product font's height between them. The sum is rounded first and then gets 2
    // pixels more. The result is capped at a third of the header, 1340 / 3 = 446 in whole pixels.
    const auto mark = juce::roundToInt(fonts.maker.getStringWidthFloat("TAVREL") + 0.04f * p
                                       + fonts.separator.getStringWidthFloat("//") + 0.36f * p
                                       + fonts.product.getStringWidthFloat("Dunvane"))
                      + 2;
    EXPECT_EQ(editor->brandTitle.getBounds(), R(10, 10, juce::jmin(mark, 1340 / 3), 30));
}

TEST_F(HeaderTest, TheGroupStaysCentredAtEveryWidthAndFollowsTheShownControls)
{
    auto editor = open();
    for (const int width : {1160, 1360, 1900})
    {
        editor->setSize(width, 820);
        const auto header = editor->headerArea();
        ASSERT_EQ(header, R(10, 10, width - 20, 30));
        EXPECT_EQ(editor->helpButton.getRight(), header.getRight()) << width;
        // The title's slot is at least 170 wide even when the title is narrower, so the free space
        // starts no further left than x = 180.
        const auto leftEnd = 10 + juce::jmax(170, editor->brandTitle.getWidth());
        // The 24 keeps 12 pixels clear on each side of the group. With Projects at 1174 and the
        // title's slot ending at 180, the free width is 1174 - 180 - 24 = 970 and the centre lies
        // at 180 + 12 + 485 = 677. Whole-pixel positions can miss that by up to one.
        const auto freeWidth = editor->projectsButton.getX() - leftEnd - 24;
        const auto groupLeft = editor->liveButton.getX();
        const auto groupRight = editor->instanceNameEditor.getRight();
        EXPECT_NEAR((groupLeft + groupRight) / 2.0, leftEnd + 12 + freeWidth / 2.0, 1.0) << width;
    }

    // Written mode hides the mode buttons: the group starts with the key box.
    editor->setSize(1360, 820);
    editor->liveButton.setVisible(false);
    editor->writtenButton.setVisible(false);
    // The layout reads which controls are visible when it runs, so it is run again after each
    // change of visibility.
    editor->layoutHeader(editor->headerArea());
    EXPECT_EQ(editor->liveButton.getWidth(), 0);
    // Hidden mode buttons shrink to no width but are still placed, so the Live button's x marks
    // where the group begins. The usual gap of 4 before the key box stays.
    EXPECT_EQ(editor->songRootBox.getX(), editor->liveButton.getX() + 4);
    // Without key and scale boxes either there is no gap before the name.
    editor->songRootBox.setVisible(false);
    editor->songScaleBox.setVisible(false);
    editor->layoutHeader(editor->headerArea());
    EXPECT_EQ(editor->instanceNameEditor.getX(), editor->liveButton.getX());
    // The 8 pixels that otherwise separate the name from the scale box have no use here and go to
    // the name: its usual limit of 240 plus 8.
    EXPECT_EQ(editor->instanceNameEditor.getWidth(), 248);
}

TEST_F(HeaderTest, ALongScaleNameWidensItsBoxAndTheNameKeepsItsMinimum)
{
    auto editor = open();
    const juce::String longName = "Hungarian Minor Pentatonic With Extras";
    editor->songScaleBox.addItem(longName, 99);
    // Selected without a notification, so only the text in the box changes and the song is not
    // asked to take a scale it does not know.
    editor->songScaleBox.setSelectedId(99, juce::dontSendNotification);
    editor->layoutHeader(R(10, 10, 800, 30));
    // The box fits its text, rounded up to whole pixels, plus 52 for what surrounds it. The
    // assertion after this makes sure the name really exceeds the normal 116, as a shorter one
    // would pass without testing the widening.
    const auto expected = (int)std::ceil(juce::Font(13.0f).getStringWidthFloat(longName)) + 52;
    ASSERT_GT(expected, 116);
    EXPECT_EQ(editor->songScaleBox.getWidth(), expected);
    EXPECT_EQ(editor->songScaleBox.getX(), editor->songRootBox.getRight() + 4);
    EXPECT_EQ(editor->instanceNameEditor.getWidth(), 120);
}

// Calls the layout with areas far below any real window, where subtracting fixed widths would go
// negative. Every child of the content area is checked, not only the header's own controls.
TEST_F(HeaderTest, ANarrowHeaderGivesNoControlANegativeSize)
{
    auto editor = open();
    for (const int width : {0, 40, 150, 300})
    {
        editor->layoutHeader(R(10, 10, width, 30));
        EXPECT_LE(editor->brandTitle.getWidth(), width / 3 + 1);
        for (auto* child : editor->contentWrapper.getChildren())
            EXPECT_GE(child->getWidth(), 0) << width << " " << child->getName();
        // The right-hand buttons may overrun a very small header, but only as far as the title
        // slot's minimum of 170. For a width of 40 Help may end at 180, for 300 it must end by
        // 310.
        EXPECT_LE(editor->helpButton.getRight(), 10 + juce::jmax(width, 170));
    }
}

TEST_F(HeaderTest, TheCantheraCueTakesItsSlotBeforeProjects)
{
    auto editor = open();
    editor->cantheraCue.setVisible(true);
    editor->cantheraCue.onLayoutChange(); // lays the header out again
    const auto& cue = editor->cantheraCue;
    EXPECT_EQ(cue.getRight(), editor->projectsButton.getX() - 8);
    // The ideal width is asked for with the gap of 8 included, so the cue itself is 8 narrower and
    // the gap lies between it and Projects. With Projects at 1174 the cue ends at 1166.
    EXPECT_EQ(cue.getWidth(), cue.idealWidth(8) - 8);
    EXPECT_EQ(cue.getBounds().getY(), 12);
    // The centred group has to give way to the cue as it does to Projects, with the same margin of
    // 12.
    EXPECT_LE(editor->instanceNameEditor.getRight(), cue.getX() - 12);
}

//==============================================================================
// Header handlers

TEST_F(HeaderTest, ChoosingAKeyTransposesWrittenNotesAsOneUndoStep)
{
    startWith(songWithSections(2));
    auto editor = open();
    auto renamed = processor->getProject();
    renamed.name = "Renamed";
    // Opens a separate undo step for the rename. If the key handler did not begin a step of its
    // own, its change would join this one and the single undo below would take the rename back
    // too.
    processor->undoManager.beginNewTransaction("Rename");
    ASSERT_TRUE(processor->replaceProject(renamed, true, true).wasOk());
    const auto before = writtenPitches(processor->getProject());

    editor->songRootBox.setSelectedId(3, juce::sendNotificationSync);
    const auto after = processor->getProject();
    // Id 3 stands for root 2, which is D.
    EXPECT_EQ(after.scale.root, 2);
    EXPECT_EQ(writtenPitches(after)[0], 62); // C and E of C major move to D and F# of D major
    EXPECT_EQ(writtenPitches(after)[1], 66);

    // The key change is its own undo step: the rename before it stays.
    ASSERT_TRUE(processor->undoManager.undo());
    const auto undone = processor->getProject();
    EXPECT_EQ(undone.scale.root, 0);
    EXPECT_EQ(writtenPitches(undone), before);
    EXPECT_EQ(undone.name, "Renamed");

    // C to B moves the notes down a semitone, not up eleven.
    editor->songRootBox.setSelectedId(12, juce::sendNotificationSync);
    const auto lower = processor->getProject();
    EXPECT_EQ(lower.scale.root, 11);
    // From C, a semitone down gives 60 - 1 = 59 and 64 - 1 = 63. Moving up to the same key would
    // have given 71 and 75.
    EXPECT_EQ(writtenPitches(lower)[0], 59);
    EXPECT_EQ(writtenPitches(lower)[1], 63);
}

// Covers the two ways a selection in the key box must not become an edit: the processor refuses
// the key, or the box changes while the editor itself is refreshing its views.
TEST_F(HeaderTest, AFailedKeyChangeReportsAndResyncsAndASyncStartsNoEdit)
{
    startWith(songWithSections(1));
    auto editor = open();
    const auto syncs = editor->getSyncCount();

    // A key the song cannot take.
    editor->songRootBox.addItem("?", 13);
    // Id 13 asks for root 12, one past the last pitch class.
    editor->songRootBox.setSelectedId(13, juce::sendNotificationSync);
    EXPECT_EQ(processor->getProject().scale.root, 0);
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_EQ(editor->getSyncCount(), syncs + 1); // the refresh puts the box back
    const auto status = statusAfterTick(*editor);
    EXPECT_TRUE(status.startsWith("ERROR - ")) << status;
    // The prefix alone is 8 characters long, so this shows that a reason follows it.
    EXPECT_GT(status.length(), 8);
    EXPECT_TRUE(editor->statusIsError);

    // Sets the flag as a refresh does. Without this guard, a refresh that writes the project's key
    // into the box would come back as a new edit and fill the undo history.
    editor->syncInProgress = true;
    editor->songRootBox.setSelectedId(5, juce::sendNotificationSync);
    editor->syncInProgress = false;
    // Id 5 would have set root 4; the root stays 0 because the handler returned before editing.
    EXPECT_EQ(processor->getProject().scale.root, 0);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(HeaderTest, PanicAsksTheAudioThreadToReleaseEverything)
{
    auto editor = open();
    // Cleared first, so that a true value below can only come from the click. The button only
    // raises this atomic flag; the test runs no audio and so sees the request itself, not the
    // notes ending.
    processor->stopAllRequested.store(false);
    editor->panicButton.onClick();
    EXPECT_TRUE(processor->stopAllRequested.load());
    EXPECT_EQ(statusAfterTick(*editor), "All generated notes released");
    EXPECT_FALSE(editor->statusIsError);
    // One tick has passed through statusAfterTick, so this pins how long the message stays as well
    // as that it was shown.
    EXPECT_EQ(editor->statusTicks, 79);
}

TEST_F(HeaderTest, HelpShowsTheInstanceIdOverTheContentArea)
{
    // The empty id is a case of its own: Help still opens and shows an empty label, but there is
    // nothing to copy, so the button is off.
    for (const juce::String id : {"1b2c3d4e-0000-4000-8000-00000000abcd", ""})
    {
        mcpId = id;
        auto editor = open();
        auto& help = *editor->helpOverlay;
        // Emptied so that the size checked below must have been set by the click and cannot be
        // left over from an earlier layout.
        help.setBounds({});
        editor->helpButton.onClick();
        auto& content = help.getContent();
        EXPECT_EQ(content.instanceId, id);
        EXPECT_EQ(content.instanceIdLabel.getText(), id);
        EXPECT_EQ(content.copyIdButton.isEnabled(), id.isNotEmpty());
        EXPECT_TRUE(help.isVisible());
        EXPECT_EQ(help.getBounds(), editor->contentWrapper.getLocalBounds());
        // Children with a higher index are drawn in front of and hit before those with a lower
        // one, so the index tells whether Help really covers its neighbours.
        const auto index = [&](juce::Component& c) { return editor->contentWrapper.getIndexOfChildComponent(&c); };
        EXPECT_GT(index(help), index(*editor->supportDialog));
        EXPECT_GT(index(help), index(editor->timelineViewport));
    }
    // The processor's own id is used without a seam.
    mcpId.reset();
    // A new editor is needed, because the seam is chosen in open() and one opened earlier would
    // keep asking for the id that was just removed.
    auto editor = open();
    editor->helpButton.onClick();
    EXPECT_EQ(editor->helpOverlay->getContent().instanceId, processor->getMcpInstanceId());
}

TEST_F(HeaderTest, WithoutAServiceHostHelpOffersNoDeadLinkAndSupportSaysItIsNotAvailable)
{
    // The expectations hold only for a build with neither address configured, so any other build
    // skips the test and does not fail it.
    if (juce::String(Dunvane::BuildInfo::webServiceHost).isNotEmpty()
        || juce::String(Dunvane::BuildInfo::chatInviteUrl).isNotEmpty())
        GTEST_SKIP() << "this build names a web-service host or a chat server";
    auto editor = open();
    editor->helpButton.onClick();
    auto& help = *editor->helpOverlay;
    ASSERT_TRUE(help.isVisible());

    // Only Email stays: it leads to the window's own support form.
    for (const int icon : {0, 1, 3})
        EXPECT_FALSE(help.getIcon(icon).isVisible()) << icon;
    auto& content = help.getContent();
    for (auto* link : {&content.termsLink, &content.noticesLink, &content.mcpSetupLink})
        EXPECT_FALSE(link->isVisible()) << link->getButtonText();
    ASSERT_TRUE(help.getIcon(2).isVisible());

    // JUCE delivers triggerClick as a posted message, so the dialog is not open when this returns
    // and the test has to run the message loop until it is.
    help.getIcon(2).triggerClick();
    auto& support = *editor->supportDialog;
    ASSERT_TRUE(pumpUntil([&] { return support.isVisible(); }));
    EXPECT_EQ(support.getStatusText(), "Support requests are not available in this build.");
    EXPECT_FALSE(support.getSendButton().isEnabled());
    EXPECT_EQ(support.getCancelButton().getButtonText(), "Close");
}

TEST_F(HeaderTest, EscapeInTheNameFieldRestoresTheSongsName)
{
    auto editor = open();
    const auto name = processor->getProject().name;
    editor->instanceNameEditor.setText("Typed", false);
    editor->instanceNameEditor.onEscapeKey();
    EXPECT_EQ(editor->instanceNameEditor.getText(), name);

    // Commits a new name and then escapes again. This shows that Escape goes back to the project's
    // name at that moment, not to the one the field had when the editor opened.
    editor->instanceNameEditor.setText("Committed", false);
    editor->instanceNameEditor.onReturnKey();
    EXPECT_EQ(processor->getProject().name, "Committed");
    editor->instanceNameEditor.setText("Typed", false);
    editor->instanceNameEditor.onEscapeKey();
    EXPECT_EQ(editor->instanceNameEditor.getText(), "Committed");
}

TEST_F(HeaderTest, ProjectsOpensTheLibraryWithTheSortedProjectsAndTheCurrentOne)
{
    auto editor = open();
    const auto folder = getProjectsFolder();
    ASSERT_TRUE(folder.createDirectory().wasOk());
    // Each file holds only an empty object, so the names listed must come from the file names. The
    // mix tests the order too: case is ignored and numbers compare by value, which puts Song 2
    // before song 10, where plain text order would put 10 before 2. The text file must not be
    // listed.
    for (const auto* name : {"song 10.json", "Song 2.json", "alpha.json", "notes.txt"})
        ASSERT_TRUE(folder.getChildFile(name).replaceWithText("{}"));

    processor->cleanBaseline = processor->getProjectSnapshot(); // as loading or saving a project leaves it
    EXPECT_TRUE(editor->projectsButton.isEnabled());
    editor->projectsButton.onClick();
    auto& library = *editor->projectLibrary;
    ASSERT_TRUE(library.isVisible());
    const auto& entries = library.getEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "alpha");
    EXPECT_EQ(entries[1].name, "Song 2");
    EXPECT_EQ(entries[2].name, "song 10");
    EXPECT_EQ(library.getSelectedEntry(), -1);
    EXPECT_FALSE(library.isCurrentProjectModified());

    // Until here no file was current, hence the selection of -1. With a current file and an edit
    // that leaves the clean baseline, opening the library again must select that file's row and
    // mark the project as modified.
    processor->currentProjectFile = folder.getChildFile("alpha.json");
    auto edited = processor->getProject();
    edited.name = "Edited";
    ASSERT_TRUE(processor->replaceProject(edited, true, true).wasOk());
    editor->projectsButton.onClick();
    EXPECT_TRUE(library.isCurrentProjectModified());
    EXPECT_EQ(library.getSelectedEntry(), 0);
    EXPECT_EQ(library.getCurrentProjectKey(), folder.getChildFile("alpha.json").getFullPathName());
}

//==============================================================================
// Section row and project library

TEST_F(HeaderTest, WriteKeepsTheEditsAndRevertRestoresThem)
{
    startWith(songWithSections(2));
    auto editor = open();
    // The two buttons must always agree, both in whether they can be clicked and in how faded they
    // look.
    const auto expectBufferButtons = [&](bool enabled)
    {
        for (auto* button : {&editor->writeButton, &editor->revertButton})
        {
            EXPECT_EQ(button->isEnabled(), enabled) << button->getName();
            EXPECT_NEAR(button->getAlpha(), enabled ? 1.0f : 0.45f, 0.01f) << button->getName();
        }
    };

    editor->writeButton.onClick();
    EXPECT_EQ(processor->getWrittenProjectSnapshot(), processor->getProjectSnapshot());
    expectBufferButtons(false); // nothing left to keep or undo
    EXPECT_EQ(statusAfterTick(*editor), "Project changes written");

    const auto written = processor->getProject();
    auto edited = written;
    edited.sections[1].name = "Chorus";
    ASSERT_TRUE(processor->replaceProject(edited, true, true).wasOk());
    // The edit went straight to the processor, past the editor's own handlers, so the test runs
    // the refresh that updates the buttons.
    editor->syncFromProject();
    expectBufferButtons(true);

    const auto syncs = editor->getSyncCount();
    editor->revertButton.onClick();
    EXPECT_TRUE(sameProject(processor->getProject(), written, false));
    EXPECT_GT(editor->getSyncCount(), syncs);
    EXPECT_TRUE(sameProject(*editor->shownProject, written, false)); // the views show the baseline
    expectBufferButtons(false);
    EXPECT_EQ(statusAfterTick(*editor), "Project changes reverted");
}

// Checks a switch that has two effects, playback in this instance and the shared file that other
// instances read, and that neither happens during a refresh.
TEST_F(HeaderTest, AutoAdvanceSwitchesPlaybackAndTellsTheOtherInstances)
{
    startWith(songWithSections(3));
    auto editor = open();
    auto& button = editor->autoAdvanceButton;

    button.setToggleState(true, juce::dontSendNotification); // as a click leaves it
    button.onClick();
    EXPECT_TRUE(processor->isAutoAdvanceSelected());
    auto shared = tavrel::parseAutoAdvanceState(sharedText());
    EXPECT_TRUE(shared.valid);
    EXPECT_TRUE(shared.autoAdvance);
    // The parser gives -1 when the file names no Section. The raw text is checked as well, so that
    // a -1 written out would not pass: switching auto-advance must not point other instances at a
    // Section.
    EXPECT_EQ(shared.section, -1);
    EXPECT_FALSE(sharedText().contains("\"section\""));
    EXPECT_EQ(statusAfterTick(*editor), "Following the DAW playhead through Sections");

    // A click while the views refresh changes nothing.
    editor->syncInProgress = true;
    button.setToggleState(false, juce::dontSendNotification);
    button.onClick();
    editor->syncInProgress = false;
    EXPECT_TRUE(processor->isAutoAdvanceSelected());

    // The same click as before, with the button still off, now works. Only the refresh flag had
    // held it back.
    button.onClick();
    EXPECT_FALSE(processor->isAutoAdvanceSelected());
    EXPECT_FALSE(tavrel::parseAutoAdvanceState(sharedText()).autoAdvance);
    EXPECT_EQ(statusAfterTick(*editor), "This section will repeat");
}

TEST_F(HeaderTest, ATileClickActivatesAndSharesTheSection)
{
    startWith(songWithSections(3));
    auto editor = open();
    // The strip counts from 0, so tile 2 is the one named Section 3.
    editor->sequenceStrip.onSelect(2);
    EXPECT_EQ(processor->getProject().currentSectionIndex(), 2);
    EXPECT_EQ(editor->sectionHeading.getText(), "Section 3"); // the views show it
    EXPECT_EQ(statusAfterTick(*editor), "Active section: Section 3");
    const auto shared = tavrel::parseAutoAdvanceState(sharedText());
    EXPECT_EQ(shared.section, 2);
    EXPECT_FALSE(shared.autoAdvance);

    // A Section that did not become the current one is not shared.
    const auto text = sharedText();
    // The song has three Sections, so index 7 cannot become current. The shared file must keep its
    // exact text, or other instances would be sent to a Section that does not exist.
    editor->sequenceStrip.onSelect(7);
    EXPECT_EQ(sharedText(), text);
}

TEST_F(HeaderTest, RepeatCountIsAnUndoableEditWithoutStatus)
{
    startWith(songWithSections(2));
    auto editor = open();
    const auto syncs = editor->getSyncCount();
    editor->sequenceStrip.onRepeatsChanged(1, 3);
    EXPECT_EQ(processor->getProject().sections[1].repeatCount, 3);
    EXPECT_TRUE(processor->undoManager.canUndo());
    EXPECT_GT(editor->getSyncCount(), syncs);
    // No ticks means no message was started, so a repeat change does not push aside whatever the
    // status line is showing.
    EXPECT_EQ(editor->statusTicks, 0);

    const auto snapshot = processor->getProjectSnapshot();
    // The song has Sections 0 and 1, so these try one past the end and one before the start. Both
    // must leave the project as it was.
    editor->sequenceStrip.onRepeatsChanged(2, 4);
    editor->sequenceStrip.onRepeatsChanged(-1, 4);
    EXPECT_EQ(processor->getProjectSnapshot(), snapshot);
}

TEST_F(HeaderTest, SectionScaleChangesAreUndoableAndEmptyFollowsTheSong)
{
    startWith(songWithSections(2));
    auto editor = open();
    // An unrelated edit that comes first. Two undos after the two scale changes must stop before
    // it, which the repeat count of 2 at the end confirms.
    editor->sequenceStrip.onRepeatsChanged(0, 2);
    editor->sectionScalePopover.onApply(1, ScaleSpec{7, "Minor"});
    ASSERT_TRUE(processor->getProject().sections[1].scale.has_value());
    EXPECT_EQ(processor->getProject().sections[1].scale->root, 7);

    // No value means the Section has no scale of its own and uses the song's, which is different
    // from storing a copy of the song's scale.
    editor->sectionScalePopover.onApply(1, std::nullopt);
    EXPECT_FALSE(processor->getProject().sections[1].scale.has_value());
    // Each change is its own undo step.
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_TRUE(processor->getProject().sections[1].scale.has_value());
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_FALSE(processor->getProject().sections[1].scale.has_value());
    EXPECT_EQ(processor->getProject().sections[0].repeatCount, 2);

    const auto snapshot = processor->getProjectSnapshot();
    editor->sectionScalePopover.onApply(5, ScaleSpec{});
    EXPECT_EQ(processor->getProjectSnapshot(), snapshot);
}

TEST_F(HeaderTest, StripCallbacksReachTheirCommands)
{
    startWith(songWithSections(2));
    auto editor = open();
    editor->trace().commandCalls.clear();
    // The second number is a gap between tiles, not a tile: gap 2 lies after the last of two, so
    // the first Section ends up second and the order becomes Section 2, Section 1.
    editor->sequenceStrip.onReorder(0, 2);
    EXPECT_EQ(editor->statusText, "Moved Section to position 2");
    editor->sequenceStrip.onRename(1);
    // The rename field opens over the second tile with that Section's name.
    EXPECT_EQ(editor->renamingSectionIndex, 1);
    EXPECT_TRUE(editor->sectionNameEditor.isVisible());
    EXPECT_FALSE(editor->sectionNameEditor.isReadOnly());
    EXPECT_EQ(editor->sectionNameEditor.getText(), "Section 1");
    // Adds a Section while the rename field is still open. The field must stay tied to tile 1, so
    // that Return below renames that one and not the new Section.
    editor->sequenceStrip.onAdd();
    EXPECT_EQ(editor->statusText, "Added Section 3");
    editor->sectionNameEditor.setText("Chorus", false);
    editor->sectionNameEditor.onReturnKey();
    EXPECT_EQ(editor->statusText, "Section renamed to Chorus");
    EXPECT_FALSE(editor->sectionNameEditor.isVisible());
    const auto song = processor->getProject();
    ASSERT_EQ(song.sections.size(), 3u);
    EXPECT_EQ(song.sections[0].name, "Section 2");
    EXPECT_EQ(song.sections[1].name, "Chorus");
    EXPECT_EQ(song.sections[2].name, "Section 3");
    EXPECT_TRUE(editor->trace().commandCalls.isEmpty());
}

TEST_F(HeaderTest, ASharedChangeShowsTheFirstPatternAgain)
{
    auto editor = open();
    // The shared change may bring up another Section, so a pattern index kept from before could
    // point past its patterns; the test sets one by hand to see it go back to 0.
    editor->shownPatternIndex = 3;
    const auto syncs = editor->getSyncCount();
    processor->onSharedSectionChange();
    EXPECT_EQ(editor->shownPatternIndex, 0);
    EXPECT_EQ(editor->getSyncCount(), syncs + 1);
}

TEST_F(HeaderTest, OpenFolderCreatesAMissingFolderAndReportsOneItCannotMake)
{
    auto editor = open();
    const auto folder = getProjectsFolder();
    ASSERT_FALSE(folder.exists());
    editor->projectLibrary->onOpenFolder();
    ASSERT_EQ(openedFolders.size(), 1u);
    EXPECT_EQ(openedFolders[0], folder);
    EXPECT_TRUE(folder.isDirectory());
    // The keyword is needed because the C library has both a type and a function named stat, and
    // the plain name would mean the function.
    struct stat info
    {
    };
    ASSERT_EQ(stat(folder.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the new folder must be open to
    // its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(editor->projectLibrary->statusLabel.getText().isEmpty());

    // The opener refused it.
    openerAnswer = false;
    editor->projectLibrary->onOpenFolder();
    EXPECT_EQ(editor->projectLibrary->statusLabel.getText(), "Could not open project folder.");

    // A file where the folder should be.
    openerAnswer = true;
    // The failure to come uses the same words as the one before, so the old text is cleared first;
    // otherwise it would satisfy the check without a new report.
    editor->projectLibrary->setStatus({}, false);
    ASSERT_TRUE(tavrel::removeEntry(folder).wasOk());
    ASSERT_TRUE(folder.replaceWithText("not a folder"));
    editor->projectLibrary->onOpenFolder();
    // Still two calls: when the folder cannot be made, the opener is not asked at all.
    EXPECT_EQ(openedFolders.size(), 2u);
    EXPECT_EQ(editor->projectLibrary->statusLabel.getText(), "Could not open project folder.");
    EXPECT_TRUE(editor->projectLibrary->isStatusError());
}

//==============================================================================
// Keyboard shortcuts

juce::KeyPress key(int code, int mods = 0, juce::juce_wchar text = 0)
{
    // The code identifies the key and the text is the character it types. Most rows of the
    // shortcut table pass both, since letters and digits carry text while keys such as the arrows
    // do not.
    return juce::KeyPress(code, juce::ModifierKeys(mods), text);
}

// JUCE maps this to Cmd on macOS and to Ctrl elsewhere, so the tests follow the platform's own
// shortcut key.
constexpr int ctrl = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// What a key did to the canvas: notes added or removed, a pitch moved, the
// selection, the clipboard, the length and velocity choices.
struct CanvasState
{
    size_t notes = 0, selected = 0, copied = 0;
    int firstPitch = 0, firstVelocity = 0, lengthChoice = 0, velocityLevel = 0;

    // Reads the first note only, as each test that compares states selects that one; an empty
    // canvas gives 0 for its pitch and velocity.
    static CanvasState of(const TimelineCanvas& canvas)
    {
        const auto& notes = canvas.shownNotes();
        return {notes.size(),
                canvas.getSelectedNoteIds().size(),
                canvas.clipboard.size(),
                notes.empty() ? 0 : notes[0].target.fixedMidiNote,
                notes.empty() ? 0 : notes[0].velocity,
                canvas.lengthChoice,
                canvas.velocityLevel};
    }

    // Describes only what differs, in the fixed order of the checks below, and gives an empty
    // string when nothing does. Notes are reported as a difference, the rest as the new value.
    // Deleting the selected C from C and E gives "removed 1, pitch 64, selected 0", since E is
    // then the first note. Expected texts must keep this order and wording.
    juce::String changesTo(const CanvasState& after) const
    {
        juce::StringArray changes;
        if (after.notes != notes)
            changes.add((after.notes > notes ? "added " : "removed ")
                        + juce::String((int)std::max(after.notes, notes) - (int)std::min(after.notes, notes)));
        if (after.firstPitch != firstPitch)
            changes.add("pitch " + juce::String(after.firstPitch));
        if (after.selected != selected)
            changes.add("selected " + juce::String((int)after.selected));
        if (after.copied != copied)
            changes.add("copied " + juce::String((int)after.copied));
        if (after.lengthChoice != lengthChoice)
            changes.add("length " + juce::String(after.lengthChoice));
        if (after.firstVelocity != firstVelocity)
            changes.add("velocity " + juce::String(after.firstVelocity));
        if (after.velocityLevel != velocityLevel)
            changes.add("level " + juce::String(after.velocityLevel));
        return changes.joinIntoString(", ");
    }
};

TEST_F(HeaderTest, ShortcutsReachTheCanvasAndTheUndoHistory)
{
    struct Case
    {
        const char* what;
        juce::KeyPress press;
        // The value keyPressed must return: true means the editor used the key, false leaves it
        // for others, such as a host that starts playback on the space bar.
        bool handled;
        const char* change; // what the canvas shows afterwards
        // Whether the first note is selected beforehand. Velocity keys then change that note; with
        // nothing selected they set the level for the next drawn notes.
        bool withNote = true;
    };
    // Each row starts with two notes, one selected, two on the clipboard, length choice 1 and
    // level 100. That explains the less obvious results: keypad 2 and the French 2 are handled but
    // choose the length already set, Ctrl+C brings the clipboard from 2 down to 1, Ctrl+V adds 2
    // and selects them, and Shift+Up moves 60 by an octave to 72. The French rows use the
    // characters that keyboard's digit row types without Shift.
    const Case cases[] = {
        {"space", key(juce::KeyPress::spaceKey, 0, ' '), false, ""},
        {"ctrl space", key(juce::KeyPress::spaceKey, ctrl, ' '), false, ""},
        {"shift alt space", key(juce::KeyPress::spaceKey, shift | alt, ' '), false, ""},
        {"escape", key(juce::KeyPress::escapeKey), false, ""},
        {"ctrl shift d", key('d', ctrl | shift), false, ""},
        {"shift z", key('Z', shift, 'Z'), false, ""},
        {"alt ctrl c", key('c', ctrl | alt), false, ""},
        {"z", key('z', 0, 'z'), true, "velocity 70"},
        {"Z", key('Z', 0, 'Z'), true, "velocity 70"},
        {"w", key('w', 0, 'w'), true, "velocity 70"},
        {"y", key('y', 0, 'y'), true, "velocity 70"},
        {"x", key('x', 0, 'x'), true, "velocity 100"},
        {"c", key('c', 0, 'c'), true, "velocity 127"},
        {"c without a note", key('c', 0, 'c'), true, "level 127", false},
        {"1", key('1', 0, '1'), true, "length 0"},
        {"5", key('5', 0, '5'), true, "length 4"},
        {"shift 3", key('3', shift, '3'), true, "length 2"},
        {"keypad 2", key(juce::KeyPress::numberPad2), true, ""},
        {"keypad 5", key(juce::KeyPress::numberPad5), true, "length 4"},
        {"french 1", key('&', 0, '&'), true, "length 0"},
        {"french 2", key(0xe9, 0, 0xe9), true, ""},
        {"french 5", key('(', 0, '('), true, "length 4"},
        {"6", key('6', 0, '6'), false, ""},
        {"ctrl 1", key('1', ctrl, '1'), false, ""},
        {"ctrl d", key('d', ctrl), true, "added 1"},
        {"ctrl v", key('v', ctrl), true, "added 2, selected 2"},
        {"ctrl c", key('c', ctrl), true, "copied 1"},
        {"ctrl a", key('a', ctrl), true, "selected 2"},
        {"ctrl shift a", key('a', ctrl | shift), true, "selected 2"},
        {"shift up", key(juce::KeyPress::upKey, shift), true, "pitch 72"},
        {"delete", key(juce::KeyPress::deleteKey), true, "removed 1, pitch 64, selected 0"},
        {"delete without a note", key(juce::KeyPress::deleteKey), true, "", false},
        {"backspace without a note", key(juce::KeyPress::backspaceKey), true, "", false},
        {"arrow without a note", key(juce::KeyPress::leftKey), false, "", false},
    };

    startWith(songWithSections(1));
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();
    // A copy, not a reference: the keys below change the canvas, and each row has to start again
    // from these same notes.
    const auto shown = canvas.shown;
    ASSERT_EQ(shown.notes.size(), 2u);

    // The song itself stays as it is: only the routing counts here.
    canvas.canEdit = nullptr;
    canvas.onEditBegin = nullptr;
    canvas.onNotesEdited = nullptr;
    for (const auto& c : cases)
    {
        // Both notes copied (the clipboard holds two), the first one selected.
        auto longer = shown;
        longer.lengthBeats = 16.0; // room for a paste
        canvas.setPerformance(longer, true);
        // Copying takes the selection, so both notes are selected for the copy and the selection
        // is narrowed only afterwards.
        canvas.setSelectedNoteIds({shown.notes[0].id, shown.notes[1].id});
        canvas.copySelectedNotes();
        canvas.setSelectedNoteIds(c.withNote ? std::vector<juce::String>{shown.notes[0].id}
                                             : std::vector<juce::String>{});
        // Reset for each row, because an earlier key may have changed both and the expected texts
        // are differences from these values.
        canvas.lengthChoice = 1;
        canvas.velocityLevel = 100;

        const auto before = CanvasState::of(canvas);
        EXPECT_EQ(editor->keyPressed(c.press), c.handled) << c.what;
        EXPECT_EQ(before.changesTo(CanvasState::of(canvas)), c.change) << c.what;
    }
}

TEST_F(HeaderTest, UndoAndRedoSettleKnobEditsFirst)
{
    startWith(songWithSections(2));
    auto editor = open();
    editor->songRootBox.setSelectedId(5, juce::sendNotificationSync);
    ASSERT_EQ(processor->getProject().scale.root, 4);

    // A Feel drag still in progress is written before the undo and before
    // the redo.
    // (A drag begun on no Section writes nothing, so the key change is
    // what Undo and Redo step.)
    const auto pendFeelDrag = [&]
    {
        // Puts the editor in the state of an unfinished drag by hand. The pending flag must be
        // down after the key, which shows that the drag was settled on the way to the undo or
        // redo.
        editor->feelDragActive = true;
        editor->humanizePending = true;
        editor->feelSectionIndex = -1;
    };
    pendFeelDrag();
    EXPECT_TRUE(editor->keyPressed(key('z', ctrl)));
    EXPECT_EQ(processor->getProject().scale.root, 0);
    EXPECT_FALSE(editor->humanizePending);
    // The undo has already settled the first drag, so a second one is set up to show that redo
    // does the same.
    pendFeelDrag();
    EXPECT_TRUE(editor->keyPressed(key('Z', ctrl | shift)));
    EXPECT_EQ(processor->getProject().scale.root, 4);
    EXPECT_FALSE(editor->humanizePending);
}

TEST_F(HeaderTest, ShortcutStatusesTellWhetherSelectedNotesChanged)
{
    startWith(songWithSections(1));
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();
    const auto first = canvas.shownNotes()[0].id;

    canvas.setSelectedNoteIds({first});
    editor->keyPressed(key('z', 0, 'z'));
    EXPECT_EQ(statusAfterTick(*editor), "Selected notes set to ghost (70).");
    editor->keyPressed(key('x', 0, 'x'));
    EXPECT_EQ(statusAfterTick(*editor), "Selected notes set to normal (100).");
    editor->keyPressed(key('2', 0, '2'));
    EXPECT_EQ(statusAfterTick(*editor), "Note length 1/8: the selected notes and the next drawn notes.");
    // Length keys must not touch velocity: the value is still the 100 set by the x key, and it has
    // reached the project, not only the canvas.
    EXPECT_EQ(processor->getProject().sections[0].sequence[0].notes[0].velocity, 100);

    canvas.setSelectedNoteIds({});
    editor->keyPressed(key('c', 0, 'c'));
    EXPECT_EQ(statusAfterTick(*editor), "Velocity accent (127): the next drawn notes take it.");
    // A third of a beat is the grid of eighth-note triplets, so the same key 2 now stands for a
    // triplet eighth and the message has to say so.
    canvas.ownSnapBeats = 1.0 / 3.0;
    editor->keyPressed(key('2', 0, '2'));
    EXPECT_EQ(statusAfterTick(*editor), "Note length 1/8T: the next drawn notes take it.");

    // Copy reports only what it copied.
    editor->showStatus("before");
    editor->keyPressed(key('c', ctrl));
    EXPECT_EQ(statusAfterTick(*editor), "before");
    canvas.setSelectedNoteIds({first});
    editor->keyPressed(key('c', ctrl));
    EXPECT_EQ(statusAfterTick(*editor), "Notes copied. Cmd/Ctrl+V pastes them after the copied notes.");
}

// A cut must be refused as a whole. If the clipboard were filled on a canvas that cannot be
// edited, the user would lose what was copied earlier with nothing removed in exchange.
TEST_F(HeaderTest, CutMovesThePastePositionBackAndDoesNothingOnAReadOnlyCanvas)
{
    startWith(songWithSections(1));
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();
    const auto second = canvas.shownNotes()[1].id; // beats 2 to 3
    const auto editable = canvas.canEdit;

    canvas.setSelectedNoteIds({second});
    // There are two separate locks, a flag on the canvas and a callback, and each is tested while
    // the other allows editing. In both cases the key still counts as handled, so it is not passed
    // on.
    canvas.editable = false;
    canvas.canEdit = [] { return true; };
    EXPECT_TRUE(editor->keyPressed(key('x', ctrl)));
    canvas.editable = true;
    canvas.canEdit = [] { return false; };
    EXPECT_TRUE(editor->keyPressed(key('x', ctrl)));
    EXPECT_EQ(canvas.shownNotes().size(), 2u);
    EXPECT_TRUE(canvas.clipboard.empty());

    // A focused note alone is neither copied nor cut.
    canvas.canEdit = editable;
    canvas.setSelectedNoteIds({});
    // Keyboard focus marks a note without selecting it, so this leaves the selection empty while
    // one note is still in focus.
    canvas.focusedNoteIndex = 1;
    EXPECT_TRUE(editor->keyPressed(key('x', ctrl)));
    EXPECT_EQ(canvas.shownNotes().size(), 2u);
    EXPECT_TRUE(canvas.clipboard.empty());

    canvas.setSelectedNoteIds({second});
    EXPECT_TRUE(editor->keyPressed(key('x', ctrl)));
    EXPECT_EQ(processor->getProject().sections[0].sequence[0].notes.size(), 1u);
    EXPECT_DOUBLE_EQ(canvas.copiedLengthBeats, 1.0);
    // The cut note ran from beat 2 to 3. A copy pastes after the copied notes, but a cut leaves a
    // gap there, so the paste position goes back to the note's start.
    EXPECT_DOUBLE_EQ(canvas.pasteBeat, 2.0) << "a paste puts the note back";
    EXPECT_TRUE(editor->keyPressed(key('v', ctrl)));
    const auto song = processor->getProject();
    const auto& notes = song.sections[0].sequence[0].notes;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const NoteEvent& n) { return n.startBeat == 2.0; }), 1);
}

TEST_F(HeaderTest, NothingEditsTheSongWhileAnOverlayOrPanelIsInFront)
{
    startWith(songWithSections(2));
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();
    canvas.setSelectedNoteIds({canvas.shownNotes()[0].id});
    const auto untouched = CanvasState::of(canvas);
    // Gives the undo history a step. Without it Ctrl+Z would have nothing to undo and the checks
    // that root 2 stays would prove nothing.
    editor->songRootBox.setSelectedId(3, juce::sendNotificationSync);

    // Checks two kinds of blocked key. Those that would edit the song or undo are swallowed, while
    // plain digits, letters and Ctrl+C are passed on so that the overlay in front can use them.
    // Neither kind may change the canvas or the key.
    const auto expectBusy = [&](const char* what)
    {
        EXPECT_TRUE(editor->keyPressed(key('d', ctrl))) << what;
        EXPECT_TRUE(editor->keyPressed(key('z', ctrl))) << what;
        EXPECT_TRUE(editor->keyPressed(key(juce::KeyPress::deleteKey))) << what;
        EXPECT_FALSE(editor->keyPressed(key('1', 0, '1'))) << what;
        EXPECT_FALSE(editor->keyPressed(key('c', ctrl))) << what;
        EXPECT_FALSE(editor->keyPressed(key('z', 0, 'z'))) << what;
        EXPECT_EQ(untouched.changesTo(CanvasState::of(canvas)), "") << what;
        EXPECT_EQ(processor->getProject().scale.root, 2) << what;
    };
    // The overlays are shown one at a time, so each must block the keys by itself. The open rename
    // field counts as one of them.
    for (juce::Component* overlay : std::initializer_list<juce::Component*>{
             editor->helpOverlay.get(), editor->projectLibrary.get(), editor->projectDirtyOverlay.get(),
             editor->welcomeDialog.get(), &editor->sectionNameEditor})
    {
        overlay->setVisible(true);
        expectBusy(overlay->getName().toRawUTF8());
        overlay->setVisible(false);
    }

    // The ideas panel takes digits and letters, but Ctrl+Z still undoes.
    editor->ideasPanel = std::make_unique<DictionaryIdeasPanel>();
    editor->contentWrapper.addAndMakeVisible(*editor->ideasPanel);
    EXPECT_FALSE(editor->keyPressed(key('1', 0, '1')));
    EXPECT_FALSE(editor->keyPressed(key('z', 0, 'z')));
    EXPECT_FALSE(editor->keyPressed(key(juce::KeyPress::upKey)));
    EXPECT_EQ(untouched.changesTo(CanvasState::of(canvas)), "");
    // The same press was swallowed under every overlay above; here it undoes the key change and
    // brings the root back from 2 to 0.
    EXPECT_TRUE(editor->keyPressed(key('z', ctrl)));
    EXPECT_EQ(processor->getProject().scale.root, 0);
    editor->ideasPanel.reset();

    // A tool dialog in front keeps every key.
    editor->activeToolPanel = std::make_unique<juce::Component>();
    editor->contentWrapper.addAndMakeVisible(*editor->activeToolPanel);
    // The panel is made modal as well as visible. Unlike under the overlays, even Ctrl+D and
    // Delete are then left unhandled and not swallowed.
    editor->activeToolPanel->enterModalState(false);
    EXPECT_FALSE(editor->keyPressed(key('Z', ctrl | shift)));
    EXPECT_FALSE(editor->keyPressed(key('d', ctrl)));
    EXPECT_FALSE(editor->keyPressed(key(juce::KeyPress::deleteKey)));
    EXPECT_EQ(processor->getProject().scale.root, 0); // not redone
    editor->activeToolPanel->exitModalState(0);
}

//==============================================================================
// Renderings

TEST_F(HeaderTest, PaintsTheHeaderInEveryVariant)
{
    struct State
    {
        const char* name;
        int width;
        bool written, update;
    };
    // The written state exists because that mode swaps the Live and Written buttons for the key
    // and scale boxes; the narrow one uses the smallest width the centring test also covers.
    const State states[] = {
        {"live", 1360, false, false},
        {"written", 1360, true, false},
        {"update", 1360, false, true},
        {"narrow", 1160, false, false},
    };

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        const juce::String id = theme::variants()[(size_t)variant].id;
        for (const auto& state : states)
        {
            auto song = songWithSections(2);
            song.pitchSource = state.written ? PitchSource::written : PitchSource::chordInput;
            startWith(song);
            auto editor = open();
            // Turns the running number into a pair, so 3 becomes {1, 1}. The id in the file name
            // comes from the same number, so the names are right only while variants() lists its
            // entries in this order.
            theme::applySelection({variant / 2, variant % 2}, false);
            editor->setSize(state.width, 820);
            // The song's mode decides what the header shows.
            EXPECT_EQ(editor->liveButton.isVisible(), !state.written) << id << state.name;
            EXPECT_EQ(editor->songRootBox.isVisible(), state.written) << id << state.name;
            EXPECT_EQ(editor->liveButton.getToggleState(), !state.written) << id << state.name;
            // The boxes and the name are filled without notifications, so the pictures have the
            // same contents each time and the song is not edited.
            editor->songRootBox.setSelectedId(1, juce::dontSendNotification);
            editor->songScaleBox.addItem("Major", 1);
            editor->songScaleBox.setSelectedId(1, juce::dontSendNotification);
            editor->instanceNameEditor.setText(processor->getProject().name, false);
            if (state.update)
            {
                // Sets the look of an available update directly, so no update check has to run.
                editor->helpButton.setButtonText("!");
                editor->helpButton.getProperties().set("updateAvailable", true);
            }
            editor->layoutHeader(editor->headerArea());
            editor->timerCallback();

            // The header ends at y = 40, so the top 50 rows hold all of it and leave the rest of
            // the editor out of the picture.
            const auto image = render(editor->contentWrapper).getClippedImage({0, 0, state.width, 50});
            saveRendering(image, "editor/header", id + "-" + state.name);

            // Panic's text is in the readable red.
            const auto red = theme::inkOnSurfaces(theme::red);
            // Smoothed letters have few pixels in the full colour, so a wide tolerance and a low
            // count are enough to show that the text is drawn in this red.
            EXPECT_GT(countPixelsNear(image, editor->panicButton.getBounds(), red, 40), 3) << id << state.name;
            if (!state.written)
            {
                // The chosen Live segment is tinted with mauve.
                const auto live = editor->liveButton.getBounds();
                // The expected colour is the base with 22 percent mauve over it. It is sampled 4
                // pixels in from the left edge, because a point in the middle could fall on the
                // label.
                const auto tint = theme::base.overlaidWith(theme::mauve.withAlpha(0.22f));
                EXPECT_TRUE(coloursNear(image.getPixelAt(live.getX() + 4, live.getCentreY()), tint, 6))
                    << id << state.name;
            }
            if (state.update)
            {
                const auto help = editor->helpButton.getBounds();
                EXPECT_TRUE(coloursNear(image.getPixelAt(help.getX() + 3, help.getCentreY()), theme::mauve, 6)) << id;
            }
        }
    }
}
TEST_F(HeaderTest, AFailedKeyChangeShowsTheOldKeyAndTheProcessorsMessage)
{
    auto song = songWithSections(1);
    // Starts from D and not from C, so a box that merely fell back to its first entry after the
    // refusal would be noticed.
    song.scale.root = 2;
    startWith(song);
    auto editor = open();
    ASSERT_EQ(editor->songRootBox.getSelectedId(), 3);

    // The processor's own words for a key the song cannot take.
    auto impossible = processor->getProject();
    impossible.scale.root = 12;
    // Asks the processor directly for the same impossible root, 12, that entry 13 stands for. Its
    // message is kept for comparison, so the test does not have to repeat the wording.
    const auto refused = processor->replaceProject(impossible, false, true);
    ASSERT_TRUE(refused.failed());

    editor->songRootBox.addItem("?", 13);
    editor->songRootBox.setSelectedId(13, juce::sendNotificationSync);
    EXPECT_EQ(editor->songRootBox.getSelectedId(), 3);
    EXPECT_EQ(processor->getProject().scale.root, 2);
    EXPECT_EQ(editor->statusText, "ERROR - " + refused.getErrorMessage());
    // Checked again after a tick, since the refresh that follows a refusal must not replace the
    // error before the user can read it.
    EXPECT_EQ(statusAfterTick(*editor), "ERROR - " + refused.getErrorMessage());
}

} // namespace

// The editor with its dialogs and panels open: the timer and the change
// listener refresh the open dialog in place of the editor's views, the hover
// help goes to the help line of the dialog on show, and the sibling-import
// dialog is sized for the window.

#include "ui/dialogs/CantheraImportDialog.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/dialogs/MelodyDialog.h"
#include "ui/dialogs/MidiImportDialog.h"
#include "ui/dialogs/PerformanceToolDialog.h"
#include "ui/dialogs/RetouchPanel.h"
#include "ui/editor/EditorTestSupport.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
class DialogRefreshTest : public EditorTest
{
protected:
    DialogRefreshTest()
    {
        startWith(songWithSections(3));
        editor = openEditor();
    }

    ~DialogRefreshTest() override
    {
        editor.reset();
    }

    // Puts a dialog into one of the editor's slots, shown in the window.
    template <typename Dialog, typename Slot, typename... Args>
    Dialog& open(Slot& slot, Args&&... args)
    {
        auto dialog = std::make_unique<Dialog>(std::forward<Args>(args)...);
        auto& shown = *dialog;
        editor->contentWrapper.addAndMakeVisible(shown);
        slot = std::move(dialog);
        return shown;
    }

    // A melody dialog over the first Section whose refreshes are counted
    // through its preview callback.
    template <typename Dialog = MelodyDialog>
    Dialog& openMelodyDialog(int& refreshes)
    {
        auto& melody = open<Dialog>(editor->activeToolPanel, *processor->getProjectSnapshot(), 0, MelodySettings{},
                                    ChordSource::chords, std::optional<BarSet>{});
        melody.preview = [&refreshes](const MelodySettings&, bool)
        {
            ++refreshes;
            return juce::Result::ok();
        };
        return melody;
    }

    PerformanceToolDialog& openPerformanceDialog()
    {
        return open<PerformanceToolDialog>(editor->activeToolPanel, *processor->getProjectSnapshot(), 0,
                                           ChordSource::chords, std::vector<juce::String>{},
                                           std::optional<BarSet>{});
    }

    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

TEST_F(DialogRefreshTest, AVisibleIdeasPanelHearsOfTheSongAndEndsTheTick)
{
    editor->openIdeasBrowser();
    auto& ideas = *editor->ideasPanel;
    ASSERT_TRUE(ideas.isVisible());
    const auto syncs = editor->getSyncCount();
    editor->showStatus("kept for later");

    // The same song and Section keep it open, and the rest of the tick waits.
    tick(2);
    EXPECT_TRUE(ideas.isVisible());
    EXPECT_EQ(editor->getSyncCount(), syncs);
    EXPECT_EQ(editor->helpDock.getText(), "");

    // Another Section closes it in the next tick, which still ends there.
    ASSERT_TRUE(processor->selectSection(2, false).wasOk());
    tick();
    EXPECT_FALSE(ideas.isVisible());
    EXPECT_EQ(editor->getSyncCount(), syncs);

    tick();
    EXPECT_GT(editor->getSyncCount(), syncs);
    EXPECT_EQ(editor->lastSyncedSectionIndex, 2);
    EXPECT_EQ(editor->helpDock.getText(), "kept for later");
}

TEST_F(DialogRefreshTest, AChangeRefreshesTheForemostModalDialogInsteadOfTheViews)
{
    // Each dialog in its slot, the refresh count it keeps.
    struct Case
    {
        const char* name;
        std::function<juce::Component&()> open;
        std::function<int()> refreshes;
    };
    MidiImportDialog* midiImport = nullptr;
    CantheraImportDialog* sibling = nullptr;
    int siblingChecks = 0;
    PerformanceToolDialog* performance = nullptr;
    int performanceRefreshes = 0;
    int melodyRefreshes = 0;
    RetouchPanel* retouch = nullptr;
    int retouchPreviews = 0;
    const Case cases[] = {
        {"MIDI import",
         [&]() -> juce::Component& { return *(midiImport = &open<MidiImportDialog>(editor->midiImportDialog)); },
         [&] { return midiImport->refreshPreviewCount; }},
        {"sibling import",
         [&]() -> juce::Component&
         {
             sibling = &open<CantheraImportDialog>(editor->cantheraImportDialog);
             // Each refresh runs the check once.
             sibling->check = [&]
             {
                 ++siblingChecks;
                 return juce::Result::ok();
             };
             return *sibling;
         },
         [&] { return siblingChecks; }},
        {"performance",
         [&]() -> juce::Component&
         {
             performance = &openPerformanceDialog();
             // Each refresh runs the preview callback once.
             performance->preview = [&](const PerformanceToolSettings&, bool)
             {
                 ++performanceRefreshes;
                 return juce::Result::ok();
             };
             return *performance;
         },
         [&] { return performanceRefreshes; }},
        {"melody", [&]() -> juce::Component& { return openMelodyDialog(melodyRefreshes); },
         [&] { return melodyRefreshes; }},
        {"retouch",
         [&]() -> juce::Component&
         {
             retouch = &open<RetouchPanel>(editor->activeToolPanel, 1, processor->getProject(), 0,
                                           std::vector<juce::String>{});
             retouch->preview = [&](double, double, Dunvane::StrumDirection, double)
             {
                 ++retouchPreviews;
                 return juce::Result::ok();
             };
             return *retouch;
         },
         [&] { return retouchPreviews; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& dialog = c.open();

        // Open but not modal: the views are rebuilt as usual.
        auto syncs = editor->getSyncCount();
        editor->changeListenerCallback(processor.get());
        EXPECT_EQ(c.refreshes(), 0);
        EXPECT_EQ(editor->getSyncCount(), syncs + 1);

        dialog.enterModalState(false);
        editor->projectChangedSinceBufferCheck = false;
        syncs = editor->getSyncCount();
        editor->changeListenerCallback(processor.get());
        editor->changeListenerCallback(processor.get());
        EXPECT_EQ(c.refreshes(), 2);
        EXPECT_EQ(editor->getSyncCount(), syncs);
        // The sibling import plans again only when its dialog closes.
        EXPECT_FALSE(editor->projectChangedSinceBufferCheck);

        dialog.exitModalState(0);
        dialog.setVisible(false);
    }
}

TEST_F(DialogRefreshTest, OnlyTheForemostModalDialogIsRefreshed)
{
    int melodyRefreshes = 0;
    auto& melody = openMelodyDialog(melodyRefreshes);
    auto& midiImport = open<MidiImportDialog>(editor->midiImportDialog);
    melody.enterModalState(false);
    midiImport.enterModalState(false); // on top of the melody dialog
    const auto syncs = editor->getSyncCount();

    editor->changeListenerCallback(processor.get());
    EXPECT_EQ(midiImport.refreshPreviewCount, 1);
    EXPECT_EQ(melodyRefreshes, 0);

    midiImport.exitModalState(0);
    editor->changeListenerCallback(processor.get());
    EXPECT_EQ(midiImport.refreshPreviewCount, 1);
    EXPECT_EQ(melodyRefreshes, 1);
    EXPECT_EQ(editor->getSyncCount(), syncs);

    // A modal component of no slot leaves the views to be rebuilt.
    melody.exitModalState(0);
    juce::Component stranger;
    editor->contentWrapper.addAndMakeVisible(stranger);
    stranger.enterModalState(false);
    editor->changeListenerCallback(processor.get());
    EXPECT_EQ(editor->getSyncCount(), syncs + 1);
    stranger.exitModalState(0);
}
// A melody dialog that has a tooltip of its own, which the hover help must
// not take: the walk stops below the dialog.
class TippedMelodyDialog : public MelodyDialog, public juce::SettableTooltipClient
{
public:
    using MelodyDialog::MelodyDialog;
};

TEST_F(DialogRefreshTest, HoverHelpOverADialogGoesToItsHelpLine)
{
    int refreshes = 0;
    auto& melody = openMelodyDialog<TippedMelodyDialog>(refreshes);
    melody.setTooltip("the dialog's own");
    juce::TextButton play("Play");
    play.setTooltip("Play the melody\nSpace");
    juce::Component box, inner;
    box.addAndMakeVisible(inner);
    melody.addAndMakeVisible(play);
    melody.addAndMakeVisible(box);
    editor->undoButton.setTooltip("Undo");
    editor->showStatus("saved");

    editor->updateHoverHelp(&play);
    EXPECT_EQ(melody.helpDock.hoverText, "Play the melody \xc2\xb7 Space");
    EXPECT_EQ(melody.helpDock.label.getText(), "Play the melody \xc2\xb7 Space");
    EXPECT_EQ(editor->helpDockText, "");

    // The same text again: nothing to refresh, so a text put on the label stays.
    const auto unrefreshed = [&melody] { melody.helpDock.label.setText("unrefreshed", juce::dontSendNotification); };
    unrefreshed();
    editor->updateHoverHelp(&play);
    EXPECT_EQ(melody.helpDock.label.getText(), "unrefreshed");

    // Inside the dialog without a tooltip up to it: the dialog's own is not taken.
    melody.helpDock.idleText = "Pick a style";
    editor->updateHoverHelp(&inner);
    EXPECT_EQ(melody.helpDock.hoverText, "");
    EXPECT_EQ(melody.helpDock.label.getText(), "Pick a style");
    unrefreshed();
    editor->updateHoverHelp(&melody);
    EXPECT_EQ(melody.helpDock.label.getText(), "unrefreshed");

    // Outside the dialog: the editor's line does not take the hover either.
    editor->updateHoverHelp(&play);
    EXPECT_EQ(melody.helpDock.label.getText(), "Play the melody \xc2\xb7 Space");
    editor->updateHoverHelp(&editor->undoButton);
    EXPECT_EQ(melody.helpDock.hoverText, "");
    EXPECT_EQ(melody.helpDock.label.getText(), "Pick a style");
    EXPECT_EQ(editor->helpDockText, "");

    // The timer's hover check goes the same way; its status line still runs.
    underMouse = &play;
    tick();
    EXPECT_EQ(melody.helpDock.hoverText, "Play the melody \xc2\xb7 Space");
    EXPECT_EQ(editor->helpDock.getText(), "saved");

    // Once the dialog hides, the editor's own line shows hover help again.
    melody.setVisible(false);
    editor->updateHoverHelp(&editor->undoButton);
    EXPECT_EQ(editor->helpDockText, "Undo");
}

TEST_F(DialogRefreshTest, TheHelpLineIsTakenFromTheFirstDialogOnShow)
{
    auto& performance = openPerformanceDialog();
    auto& ideas = open<DictionaryIdeasPanel>(editor->ideasPanel);
    auto& midiImport = open<MidiImportDialog>(editor->midiImportDialog);
    auto& sibling = open<CantheraImportDialog>(editor->cantheraImportDialog);
    // One tipped control in each dialog.
    std::array<juce::TextButton, 4> buttons;
    const std::array<juce::Component*, 4> dialogs{&performance, &ideas, &midiImport, &sibling};
    const std::array<ToolHelpDock*, 4> docks{&performance.helpDock, &ideas.helpDock, &midiImport.helpDock,
                                             &sibling.helpDock};
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i].setTooltip("tip " + juce::String((int)i));
        dialogs[i]->addAndMakeVisible(buttons[i]);
    }

    // Each dialog hides in turn: the next one in the order takes the hover.
    for (size_t shown = 0; shown < dialogs.size(); ++shown)
    {
        SCOPED_TRACE(shown);
        editor->updateHoverHelp(&buttons[shown]);
        for (size_t i = 0; i < docks.size(); ++i)
            EXPECT_EQ(docks[i]->hoverText, i == shown ? "tip " + juce::String((int)shown) : juce::String());
        // A control of a later dialog lies outside the one that takes the hover.
        if (shown + 1 < buttons.size())
        {
            editor->updateHoverHelp(&buttons[shown + 1]);
            EXPECT_EQ(docks[shown]->hoverText, "");
            EXPECT_EQ(docks[shown + 1]->hoverText, "");
        }
        dialogs[shown]->setVisible(false);
    }

    // A retouch panel has no help line: the sibling-import dialog's takes it.
    auto& retouch = open<RetouchPanel>(editor->activeToolPanel, 0, processor->getProject(), 0,
                                       std::vector<juce::String>{});
    juce::TextButton apply("Apply");
    apply.setTooltip("Apply the retouch");
    retouch.addAndMakeVisible(apply);
    sibling.setVisible(true);
    editor->updateHoverHelp(&buttons[3]);
    EXPECT_EQ(sibling.helpDock.hoverText, "tip 3");
    editor->updateHoverHelp(&apply);
    EXPECT_EQ(sibling.helpDock.hoverText, "");
    EXPECT_EQ(editor->helpDockText, "");
}

TEST(CantheraImportDialogFit, SizeFollowsTheRoomBetweenTwoFixedSizes)
{
    const std::pair<int, int> widths[] = {{0, 760},    {839, 760},   {840, 760},   {841, 761},
                                          {1000, 920}, {1200, 1120}, {1201, 1120}, {1900, 1120}};
    for (const auto& [available, expected] : widths)
        EXPECT_EQ(CantheraImportDialog::fitWidth(available), expected) << available;
    const std::pair<int, int> heights[] = {{0, 560},   {619, 560}, {620, 560}, {621, 561},
                                           {700, 640}, {740, 680}, {741, 680}, {1200, 680}};
    for (const auto& [available, expected] : heights)
        EXPECT_EQ(CantheraImportDialog::fitHeight(available), expected) << available;
}

TEST_F(DialogRefreshTest, TheSiblingImportDialogIsCentredAtItsFittingSize)
{
    auto& sibling = open<CantheraImportDialog>(editor->cantheraImportDialog);
    sibling.setSize(10, 10);
    editor->layoutContent();
    EXPECT_EQ(sibling.getBounds(), juce::Rectangle<int>(120, 70, 1120, 680));

    editor->setSize(1160, 700);
    ASSERT_EQ(editor->contentWrapper.getLocalBounds(), juce::Rectangle<int>(0, 0, 1160, 700));
    EXPECT_EQ(sibling.getBounds(), juce::Rectangle<int>(40, 30, 1080, 640));

    // A hidden dialog keeps its bounds.
    sibling.setVisible(false);
    editor->setSize(1360, 820);
    EXPECT_EQ(sibling.getBounds(), juce::Rectangle<int>(40, 30, 1080, 640));
}
} // namespace

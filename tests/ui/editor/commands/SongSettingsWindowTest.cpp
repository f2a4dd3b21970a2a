// The header's song settings in a real window under Xvfb (skipped without a
// display): a real click on Written asks for the reference harmony, a real
// Escape leaves the song as it was, and a name typed into the window renames
// the instance.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/ui/WelcomeDialog.h"
#include "support/UiTestSupport.h"
#include "support/XlibQueue.h"
#include "ui/editor/EditorTestSupport.h"

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
class SongSettingsWindowTest : public EditorWindowTest
{
protected:
    // A Live song whose notes follow the held chord, in a real window.
    bool showAdaptiveSongInWindow()
    {
        startWith(
            aProject()
                .pitchSource(PitchSource::chordInput)
                .named("Main")
                .sections({aSection("Verse").patterns({aPattern("Pattern 1")
                                                           .category("Custom")
                                                           .length(16.0)
                                                           .notes({aNote("c0").at(0.0).lasting(1.0).chordTone(0),
                                                                   aNote("c1").at(1.0).lasting(1.0).chordTone(1)})})}));
        editor = openEditor();
        editor->welcomeDialog->setVisible(false); // shown on the first open
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        return pumpUntil([&] { return editor->getPeer() != nullptr && editor->isShowing(); });
    }

    juce::Component* shownReferenceDialog() const
    {
        auto* dialog = editor->referenceDialog.get();
        return dialog != nullptr && dialog->isShowing() ? dialog : nullptr;
    }
};

TEST_F(SongSettingsWindowTest, RealClickOnWrittenAsksAndRealEscapeKeepsTheSongLive)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    ASSERT_TRUE(showAdaptiveSongInWindow());
    auto& written = editor->writtenButton;
    ASSERT_TRUE(written.isShowing() && written.isEnabled());

    // The dialog is modal, so a second click would land on its backdrop: a
    // click is sent again only while no dialog shows.
    pumpRetryingUntil(
        [&]
        {
            return movePointerOntoUntil(*editor, written.getScreenBounds().getCentre(),
                                        [&] { return written.isOver(); })
                   && runXdotool({"click", "1"});
        },
        [&] { return shownReferenceDialog() != nullptr; });
    auto* dialog = shownReferenceDialog();
    ASSERT_NE(dialog, nullptr) << "Written opened no dialog";
    EXPECT_EQ(dialog->getName(), "Write fixed notes");
    EXPECT_TRUE(editor->dialogBackdrop.isShowing());
    EXPECT_EQ(processor->getProject().pitchSource, PitchSource::chordInput);

    // A key lost on its way is sent again while the dialog still shows.
    pumpRetryingUntil(
        [&]
        {
            // The dialog hands its focus on to its first button. Another
            // program's window on the shared display may have taken the
            // display's focus since the dialog opened: ask for it back.
            return pumpUntil(
                       [&]
                       {
                           if (!dialog->hasKeyboardFocus(true))
                           {
                               dialog->grabKeyboardFocus();
                               settleWindowEvents();
                           }
                           return dialog->hasKeyboardFocus(true);
                       })
                   && runXdotool({"key", "Escape"});
        },
        [&] { return shownReferenceDialog() == nullptr; });
    EXPECT_EQ(shownReferenceDialog(), nullptr) << "Escape left the dialog open";
    EXPECT_FALSE(editor->dialogBackdrop.isVisible());
    EXPECT_EQ(processor->getProject().pitchSource, PitchSource::chordInput);
    EXPECT_FALSE(processor->undoManager.canUndo());
    parkPointerOffTheWindow(*editor);
}

TEST_F(SongSettingsWindowTest, ANameTypedIntoTheWindowAndReturnRenameTheInstance)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(showAdaptiveSongInWindow());
    auto& field = editor->instanceNameEditor;
    ASSERT_FALSE(field.isReadOnly());
    ASSERT_TRUE(giveKeyboardFocus(field));

    // Focus selects the whole name, so the typed one replaces it.
    auto* peer = editor->getPeer();
    for (const auto c : juce::String("Amber"))
        peer->handleKeyPress(juce::KeyPress((int)c, {}, c));
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));

    // The field reports Return through a message.
    ASSERT_TRUE(pumpUntil([&] { return processor->getProject().name == "Amber"; }))
        << processor->getProject().name << " / " << field.getText();
    EXPECT_EQ(editor->statusText, "Instance renamed to Amber");
    EXPECT_EQ(editor->trace().lastUndoStepName, "Rename instance");
    EXPECT_FALSE(field.hasKeyboardFocus(true)) << "Return hands the keys back to the editor";
}
} // namespace

// The header's keys and focus in a real window under Xvfb (skipped without a
// display): focus comes from the display and keys arrive through the peer.

#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/WelcomeDialog.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/editor/HelpOverlay.h"

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
juce::KeyPress key(int code, int mods = 0, juce::juce_wchar text = 0)
{
    return juce::KeyPress(code, juce::ModifierKeys(mods), text);
}

constexpr int ctrl = juce::ModifierKeys::commandModifier;

class HeaderWindowTest : public EditorTest
{
protected:
    std::unique_ptr<DunvaneAudioProcessorEditor> open()
    {
        auto seams = editorSeams();
        seams.openFolder = [](const juce::File&) { return true; };
        auto editor = std::make_unique<DunvaneAudioProcessorEditor>(*processor, seams);
        editor->welcomeDialog->setVisible(false); // shown on the first open
        return editor;
    }

    // Shows the editor in a real window, so that keyboard focus works.
    static bool showInWindow(DunvaneAudioProcessorEditor& editor)
    {
        editor.setTopLeftPosition(0, 0);
        editor.addToDesktop(0);
        editor.setVisible(true);
        return pumpUntil([&] { return editor.getPeer() != nullptr && editor.isShowing(); })
               && giveKeyboardFocus(editor);
    }
};

TEST_F(HeaderWindowTest, FocusedFieldsAndTheSustainLaneKeepTheirKeys)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    startWith(songWithSections(1));
    auto editor = open();
    ASSERT_TRUE(showInWindow(*editor));
    auto& canvas = editor->getTimelineCanvas();
    canvas.setSelectedNoteIds({canvas.shownNotes()[0].id});
    const auto notes = canvas.shownNotes().size();
    const auto lengthChoice = canvas.lengthChoice;

    // Ctrl+D in the name field duplicates nothing.
    ASSERT_TRUE(giveKeyboardFocus(editor->instanceNameEditor));
    EXPECT_TRUE(editor->keyPressed(key('d', ctrl)));
    EXPECT_FALSE(editor->keyPressed(key('1', 0, '1')));
    EXPECT_EQ(canvas.shownNotes().size(), notes);
    EXPECT_EQ(canvas.lengthChoice, lengthChoice);

    // Escape gives the focus back to the editor.
    editor->instanceNameEditor.onEscapeKey();
    EXPECT_TRUE(editor->hasKeyboardFocus(false));

    // Delete in the focused sustain lane removes its hold, not the notes.
    auto& lane = editor->sustainLane;
    lane.shown.pedal = {{"hold-1", 0.0, 1.0, 127}};
    lane.selectedId = "hold-1";
    lane.canEdit = [] { return true; };
    int holdsRemoved = 0;
    lane.onPedalChanged = [&holdsRemoved](const Performance& view) { holdsRemoved += view.pedal.empty() ? 1 : 100; };
    ASSERT_TRUE(giveKeyboardFocus(lane));
    EXPECT_TRUE(editor->keyPressed(key(juce::KeyPress::deleteKey)));
    EXPECT_TRUE(editor->keyPressed(key('d', ctrl)));
    EXPECT_FALSE(editor->keyPressed(key('c', ctrl)));
    EXPECT_EQ(holdsRemoved, 1);
    EXPECT_EQ(canvas.shownNotes().size(), notes);
    EXPECT_TRUE(canvas.clipboard.empty());

    // Escape in the rename field hands the focus to the strip.
    editor->renamingSectionIndex = 0;
    editor->sectionNameEditor.setVisible(true);
    ASSERT_TRUE(giveKeyboardFocus(editor->sectionNameEditor));
    editor->sectionNameEditor.onEscapeKey();
    EXPECT_EQ(editor->renamingSectionIndex, -1);
    EXPECT_FALSE(editor->sectionNameEditor.isVisible());
    EXPECT_TRUE(editor->sequenceStrip.hasKeyboardFocus(false));

    // Help takes the keyboard.
    editor->helpButton.onClick();
    EXPECT_TRUE(editor->helpOverlay->hasKeyboardFocus(true));
    editor->removeFromDesktop();
}

TEST_F(HeaderWindowTest, KeysSentThroughThePeerUndoAndLeaveSpaceToTheHost)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    startWith(songWithSections(2));
    auto editor = open();
    ASSERT_TRUE(showInWindow(*editor));
    auto* peer = editor->getPeer();

    editor->songRootBox.setSelectedId(8, juce::sendNotificationSync);
    ASSERT_EQ(processor->getProject().scale.root, 7);
    ASSERT_TRUE(giveKeyboardFocus(*editor));
    EXPECT_TRUE(peer->handleKeyPress(key('z', ctrl)));
    EXPECT_EQ(processor->getProject().scale.root, 0);

    EXPECT_FALSE(peer->handleKeyPress(key(juce::KeyPress::spaceKey, 0, ' ')));
    EXPECT_FALSE(editor->hasKeyboardFocus(true));

    // Tab walks the header's buttons with a visible focus ring.
    ASSERT_TRUE(giveKeyboardFocus(editor->panicButton));
    peer->handleKeyPress(key(juce::KeyPress::tabKey, 0, '\t'));
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused, &editor->panicButton);
    EXPECT_TRUE(tavrel::KeyboardNavigationFocus::active);
    EXPECT_TRUE(DunvaneTheme::hasVisibleKeyboardFocus(*focused));
    editor->removeFromDesktop();
}

} // namespace

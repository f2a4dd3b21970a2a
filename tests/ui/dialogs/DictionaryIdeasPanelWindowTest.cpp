// The Dictionary browser in a real editor window under Xvfb (skipped without
// a display or xdotool): a real click opens it with the search box focused,
// keys typed through the window filter the list, and a real double-click on
// a row writes the phrase as one undo step.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/ui/WelcomeDialog.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/editor/EditorTestSupport.h"

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
class DictionaryIdeasPanelWindowTest : public EditorTest
{
protected:
    std::unique_ptr<DunvaneAudioProcessorEditor> openShown()
    {
        startWith(songWithSections(2));
        auto editor = openEditor();
        editor->welcomeDialog->setVisible(false);
        editor->setSize(1360, 820);
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        EXPECT_TRUE(pumpUntil([&] { return editor->getPeer() != nullptr && editor->isShowing(); }));
        return editor;
    }
};
} // namespace

TEST_F(DictionaryIdeasPanelWindowTest, ARealClickOpensTypedKeysFilterAndADoubleClickUsesTheIdea)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    auto editor = openShown();
    auto& dictionary = editor->toolRail.buttons[ToolRail::dictionary];

    // One click, then a wait: the rail button toggles the panel, so a second
    // click sent while the first is still on its way would close it again.
    ASSERT_TRUE(movePointerOntoUntil(*editor, dictionary.getScreenBounds().getCentre(),
                                     [&] { return dictionary.isOver(); }));
    ASSERT_TRUE(runXdotool({"click", "1"}));
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            return editor->ideasPanel != nullptr && editor->ideasPanel->isVisible()
                   && editor->ideasPanel->searchBox.hasKeyboardFocus(true);
        },
        20000));
    auto& panel = *editor->ideasPanel;

    // Keys through the window's peer reach the search box; a digit starts no editor shortcut.
    auto* peer = editor->getPeer();
    for (const auto c : juce::String("piano arp"))
        peer->handleKeyPress(juce::KeyPress((int)c, {}, c));
    ASSERT_TRUE(pumpUntil([&] { return panel.searchBox.getText() == "piano arp" && panel.visibleIdeas.size() < 100; }));
    ASSERT_FALSE(panel.visibleIdeas.empty());

    const auto steps = processor->undoManager.getUndoDescriptions().size();
    const auto row = panel.list.getRowPosition(0, true);
    const auto target = panel.list.localPointToGlobal(row.getCentre());
    // One double click, then a wait: a slow machine may take its time, and a
    // second double click would land on the piano roll once the panel closed
    // and draw a note there.
    ASSERT_TRUE(movePointerOntoUntil(*editor, target, [&] { return panel.list.isMouseOver(true); }));
    ASSERT_TRUE(runXdotool({"click", "--repeat", "2", "--delay", "60", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return !panel.isVisible(); }, 20000));
    EXPECT_EQ(processor->undoManager.getUndoDescriptions().size(), steps + 1);
    EXPECT_EQ(editor->statusText, "Section phrase updated. Undo restores the previous notes.");
    EXPECT_EQ(panel.recentIdeas.front(), panel.visibleIdeas.front());
    parkPointerOffTheWindow(*editor);
    editor->removeFromDesktop();
}

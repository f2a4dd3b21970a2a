// The Section strip in a real editor window under Xvfb (skipped without a
// display or xdotool): the real pointer drags a tile through the peer.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/ui/WelcomeDialog.h"
#include "ui/editor/EditorTestSupport.h"

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
juce::StringArray namesInSongOrder(const Project& project)
{
    juce::StringArray names;
    for (const auto& section : project.sections)
        names.add(section.name);
    return names;
}

class SequenceStripWindowTest : public EditorTest
{
};
} // namespace

// The waits between steps are needed because the pointer input arrives through the display, so
// each state has to be polled before the next command is sent.
TEST_F(SequenceStripWindowTest, ARealDragMovesTheFirstSectionToTheEndAndUndoMovesItBack)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    startWith(songWithSections(3));
    auto editor = openEditor();
    editor->welcomeDialog->setVisible(false);
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return editor->getPeer() != nullptr && editor->isShowing(); }));
    auto& strip = editor->sequenceStrip;
    ASSERT_EQ(strip.tileCount, 3);

    // xdotool places the pointer in screen coordinates, so every strip position is converted
    // first; y stays at 16 throughout.
    const auto onStrip = [&strip](int x) { return strip.localPointToGlobal(juce::Point<int>(x, 16)); };
    ASSERT_TRUE(movePointerOntoUntil(*editor, onStrip(40), [&] { return strip.hoverIndex == 0; }));
    ASSERT_TRUE(runXdotool({"mousedown", "1"}));
    // The source tile must be known before the pointer moves, or the drag would start from
    // whichever tile it had reached by then.
    ASSERT_TRUE(pumpUntil([&] { return strip.dragSource == 0; }));
    // Moves in steps, so that the drag passes every tile as a hand would.
    for (const auto x : {60, 120, 200, 280, 340, 372})
    {
        const auto point = onStrip(x);
        ASSERT_TRUE(runXdotool({"mousemove", "--sync", juce::String(point.x), juce::String(point.y)}));
    }
    // Three tiles have indices 0 to 2, so a drop before index 3 means after the last one.
    ASSERT_TRUE(pumpUntil([&] { return strip.dragging && strip.dropBeforeIndex == 3; }));
    ASSERT_TRUE(runXdotool({"mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return !strip.dragging; }));

    EXPECT_EQ(namesInSongOrder(processor->getProject()), juce::StringArray({"Section 2", "Section 3", "Section 1"}));
    // The project is read straight after the drop, but the strip's own tiles are polled because
    // they may catch up later.
    ASSERT_TRUE(pumpUntil([&] { return strip.tiles.size() == 3 && strip.tiles[2].name == "Section 1"; }));

    ASSERT_TRUE(pumpUntil([&] { return editor->undoButton.isEnabled(); }));
    // triggerClick posts the click to the message queue, so the restored order has to be awaited.
    editor->undoButton.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return namesInSongOrder(processor->getProject())[0] == "Section 1"; }));
    EXPECT_EQ(namesInSongOrder(processor->getProject()), juce::StringArray({"Section 1", "Section 2", "Section 3"}));
    // This is the real pointer, which would otherwise stay where the test left it.
    parkPointerOffTheWindow(*editor);
    editor->removeFromDesktop();
}

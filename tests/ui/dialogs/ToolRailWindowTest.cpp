// The editor's tool rail and an octave range in real windows under Xvfb
// (skipped without a display): focus from the display, the real pointer for
// hover, and xdotool for presses and drags.

#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/WelcomeDialog.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/widgets/OctaveRange.h"

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
class ToolRailWindowTest : public EditorTest
{
protected:
    // A Tab press in these tests turns the flag on, and it is shared by the whole process, so it
    // would otherwise stay on for later tests.
    ~ToolRailWindowTest() override
    {
        tavrel::KeyboardNavigationFocus::active = false;
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> openShown()
    {
        auto editor = openEditor();
        // The welcome dialog would lie over the rail and take the focus and pointer the tests
        // need.
        editor->welcomeDialog->setVisible(false);
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        // The display system maps the window in its own time, so the tests must wait before using
        // focus or the pointer. This is an EXPECT because a googletest ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(pumpUntil([&] { return editor->getPeer() != nullptr && editor->isShowing(); }));
        return editor;
    }

    static juce::Colour faceOf(ToolRail& rail, int tool)
    {
        const auto& button = rail.buttons[(size_t)tool];
        // Takes the snapshot from the rail itself, so the button's bounds can be used as pixel
        // positions without conversion. The probe is 5 px in from the corner, clear of the icon.
        return rail.createComponentSnapshot(rail.getLocalBounds()).getPixelAt(button.getX() + 5, button.getY() + 5);
    }
};
} // namespace

TEST_F(ToolRailWindowTest, TabMovesTheRingAlongTheRailButtons)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    auto editor = openShown();
    auto& rail = editor->toolRail;
    // A disabled button cannot take the focus, so all are enabled to make button 1 the next stop
    // after button 0.
    for (auto& button : rail.buttons)
        button.setEnabled(true);
    ASSERT_TRUE(giveKeyboardFocus(rail.buttons[0]));
    // Cleared after the focus is given, so that finding it set below shows the Tab key set it.
    tavrel::KeyboardNavigationFocus::active = false;

    auto* peer = editor->getPeer();
    // The key is handed to the window's peer, the place where JUCE receives keys from the system,
    // so it takes the normal route through focus traversal.
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::tabKey, {}, '\t'));
    ASSERT_TRUE(pumpUntil([&] { return rail.buttons[1].hasKeyboardFocus(false); }));
    EXPECT_TRUE(tavrel::KeyboardNavigationFocus::active);

    const auto image = rail.createComponentSnapshot(rail.getLocalBounds());
    // The ring must have moved and not just appeared: many ring pixels on button 1, none on button
    // 0.
    EXPECT_GT(countPixelsNear(image, rail.buttons[1].getBounds(), tavrel::theme::focusColour(), 10), 20);
    EXPECT_EQ(countPixelsNear(image, rail.buttons[0].getBounds(), tavrel::theme::focusColour(), 10), 0);

    // The focused rail in every variant, for a person to look at.
    for (int variant = 0; variant < tavrel::theme::variantCount; ++variant)
    {
        tavrel::theme::applySelection({variant / 2, variant % 2}, false);
        const auto shot = rail.createComponentSnapshot(rail.getLocalBounds());
        saveRendering(shot, "tool-widgets",
                      juce::String(tavrel::theme::variants()[(size_t)variant].id) + "-rail-focused");
        EXPECT_GT(countPixelsNear(shot, rail.buttons[1].getBounds(), tavrel::theme::focusColour(), 10), 20);
    }
    editor->removeFromDesktop();
}

TEST_F(ToolRailWindowTest, ARealPointerHighlightsAndClicksReachTheDispatch)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    auto editor = openShown();
    auto& rail = editor->toolRail;
    auto& dictionary = rail.buttons[ToolRail::dictionary];
    ASSERT_TRUE(dictionary.isEnabled());
    // Screen coordinates, because the real pointer knows nothing of the component's own.
    const auto centre = dictionary.getScreenBounds().getCentre();

    ASSERT_TRUE(movePointerOntoUntil(*editor, centre, [&] { return dictionary.isOver(); }));
    EXPECT_EQ(faceOf(rail, ToolRail::dictionary), tavrel::theme::surface1);

    editor->trace().commandCalls.clear();
    // Press and release are sent apart so the pressed face can be read while the button is held
    // down.
    ASSERT_TRUE(runXdotool({"mousedown", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return dictionary.isDown(); }));
    EXPECT_EQ(faceOf(rail, ToolRail::dictionary), tavrel::theme::surface2);
    ASSERT_TRUE(runXdotool({"mouseup", "1"}));
    // The click opens the Dictionary with its search box focused.
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            // The panel pointer is tested for null first, since the condition runs repeatedly
            // while the click is still on its way.
            return editor->ideasPanel != nullptr && editor->ideasPanel->isVisible()
                   && editor->ideasPanel->searchBox.hasKeyboardFocus(true);
        }));
    editor->ideasPanel->close();
    // The pointer is shared by the whole display. Left here, it could hover over the next test's
    // window.
    parkPointerOffTheWindow(*editor);
    editor->removeFromDesktop();
}

TEST_F(ToolRailWindowTest, ARealDragMovesTheOctaveBlock)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    Instrument::OctaveRange range;
    // Eight cells of 40 px with a 1 px edge on both sides make the 322 px width used below. The
    // block starts at cell 1 and covers two cells, 1 and 2.
    range.cells = 8;
    range.caption = "C";
    range.labelOffset = -1;
    range.placeKeepsSize = true;
    range.setRange(1, 2, false);
    range.setBounds(40, 40, 322, 30);
    range.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    range.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return range.getPeer() != nullptr && range.isShowing(); }));

    // Grab the block's second cell and carry it four cells right.
    const auto origin = range.getScreenPosition();
    // Cell centres are at 1 + 40 * cell + 20, so cell 2 is at x = 101 within the component.
    const auto cellCentre = [&origin](int cell) { return origin + juce::Point<int>(21 + 40 * cell, 15); };
    ASSERT_TRUE(movePointerOntoUntil(range, cellCentre(2), [&] { return range.isMouseOver(); }));
    // The pointer rests there already: xdotool's synced move would wait for a move that never comes.
    ASSERT_TRUE(runXdotool({"mousedown", "1"}));
    // Grabbing inside the block must start a move of the whole block. Waiting for that mode keeps
    // the first pointer move from arriving before the press was handled.
    ASSERT_TRUE(pumpUntil([&] { return range.dragMode == Instrument::OctaveRange::movingBlock; }));
    // The pointer goes through each cell in turn, as a hand would. It holds the block's second
    // cell, so the block's start stays one behind: pointer on cell 6, start at cell 5.
    for (int cell = 3; cell <= 6; ++cell)
        ASSERT_TRUE(
            runXdotool({"mousemove", "--sync", juce::String(cellCentre(cell).x), juce::String(cellCentre(cell).y)}));
    // Waits for the last move to be handled before the button is released.
    ASSERT_TRUE(pumpUntil([&] { return range.low == 5; }));
    ASSERT_TRUE(runXdotool({"mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return range.dragMode == Instrument::OctaveRange::notDragging; }));
    EXPECT_EQ(range.low, 5);
    EXPECT_EQ(range.count, 2);

    const auto image = range.createComponentSnapshot(range.getLocalBounds());
    saveRendering(image, "tool-widgets", "octave-range-after-real-drag");
    // The middle of cell 5, the block's new first cell: x = 1 + 200 + 20 = 221.
    EXPECT_EQ(image.getPixelAt(1 + 40 * 5 + 20, 7), tavrel::theme::mauve);
    parkPointerOffTheWindow(range);
    range.removeFromDesktop();
}

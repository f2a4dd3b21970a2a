// The sibling import dialog in a real window under Xvfb (skipped without a
// display): keys from the window's peer move the focus between the Section
// chips and choose them, and Tab shows the focused chip's ring.

#include "ui/dialogs/CantheraImportDialog.h"

#include "kit/ui/Theme.h"
#include "midi/CantheraFixtures.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace Dunvane::test;
namespace fixtures = Dunvane::CantheraImport::test;

namespace
{
class CantheraImportDialogWindowTest : public GuiTest
{
};

TEST_F(CantheraImportDialogWindowTest, KeysMoveAndChooseChipsAndTabShowsTheRing)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    Dunvane::Project song = Dunvane::test::aProject().sections({fixtures::plainSection("Intro")});
    // Three new Sections and room for them; the first is not chosen.
    CantheraImportDialog dialog(song, fixtures::snapshotOf({fixtures::sectionJson("A", "C:1"),
                                                            fixtures::sectionJson("B", "F:1"),
                                                            fixtures::sectionJson("C", "G:1")}));
    dialog.setSize(1120, 680);
    dialog.addToDesktop(0);
    dialog.setTopLeftPosition(0, 0);
    dialog.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return dialog.getPeer() != nullptr && dialog.isShowing(); }));
    ASSERT_EQ(dialog.chips.size(), 3u);
    ASSERT_TRUE(giveKeyboardFocus(*dialog.chips[1]));
    const bool chosenBefore = dialog.chosen[2];

    auto* peer = dialog.getPeer();
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::rightKey));
    ASSERT_TRUE(pumpUntil([&] { return dialog.chips[2]->hasKeyboardFocus(false); }));
    EXPECT_EQ(dialog.focusedIndex, 2);
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::spaceKey, {}, ' '));
    EXPECT_NE(dialog.chosen[2], chosenBefore);

    // Right on the last chip is consumed and changes nothing.
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::rightKey));
    EXPECT_EQ(dialog.focusedIndex, 2);
    EXPECT_TRUE(dialog.chips[2]->hasKeyboardFocus(false));

    // Tab from the first chip moves the focus on with its ring shown.
    ASSERT_TRUE(giveKeyboardFocus(*dialog.chips[0]));
    DunvaneTheme::setKeyboardFocusVisible(*dialog.chips[0], false);
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::tabKey, {}, '\t'));
    juce::Component* focused = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (focused = juce::Component::getCurrentlyFocusedComponent()) != nullptr
                                       && focused != dialog.chips[0].get(); }));
    if (auto* chip = dynamic_cast<CantheraImportDialog::ChipView*>(focused))
    {
        const auto image = render(*chip, tavrel::theme::base);
        saveRendering(image, "sibling", "chip-focused");
        EXPECT_GT(countPixelsNear(image, chip->getLocalBounds(), tavrel::theme::focusColour(), 10), 20);
    }
    else
        EXPECT_TRUE(DunvaneTheme::hasVisibleKeyboardFocus(*focused)) << focused->getName();
    dialog.removeFromDesktop();
}
} // namespace

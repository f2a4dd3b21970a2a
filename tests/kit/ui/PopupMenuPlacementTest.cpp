#include "ThemeTestSupport.h"

#include "kit/ui/PopupMenuPlacement.h"

// Popup menus open inside the editor: the host is sized to the room on the
// side the menu opens to, and the target becomes a 1 px strip along its edge,
// just inside the menu's border (2 px), where JUCE still finds it.

using namespace Dunvane::test;
namespace placement = tavrel::PopupMenuPlacement;

namespace
{
// A 1360 x 820 editor holding the host and one target.
struct Editor
{
    Editor()
    {
        parent.setBounds(30, 50, 1360, 820);
        parent.addAndMakeVisible(host);
        parent.addAndMakeVisible(target);
    }

    juce::Component parent;
    placement::Host host;
    juce::Component target;
};

using Direction = juce::PopupMenu::Options::PopupDirection;

struct PlacementCase
{
    juce::Rectangle<int> target;
    Direction direction;
    juce::Rectangle<int> hostBounds;
    juce::Rectangle<int> strip;
};

class PopupMenuPlacementTest : public ThemeTest
{
};
} // namespace

TEST_F(PopupMenuPlacementTest, OpensTowardsTheRoomAndKeepsInsideTheEditor)
{
    const PlacementCase cases[] = {
        // Lower half: upwards, the host ends at the target's top.
        {{600, 700, 100, 24}, Direction::upwards, {4, 4, 1352, 696}, {600, 697, 100, 1}},
        // Upper half: downwards from the target's bottom.
        {{600, 40, 100, 24}, Direction::downwards, {4, 64, 1352, 752}, {600, 66, 100, 1}},
        // 32 px of room below a tall target: the whole inset area.
        {{600, 4, 100, 780}, Direction::downwards, {4, 4, 1352, 812}, {600, 784, 100, 1}},
        // Wider than the usable width: narrowed to it and moved inside.
        {{-100, 40, 2000, 24}, Direction::downwards, {4, 64, 1352, 752}, {6, 66, 1348, 1}},
    };

    for (const auto& c : cases)
    {
        Editor editor;
        editor.target.setBounds(c.target);

        const auto placed = placement::place(juce::PopupMenu::Options().withTargetComponent(editor.target));

        EXPECT_EQ(editor.host.getBounds(), c.hostBounds) << c.target.toString();
        EXPECT_EQ(placed.getParentComponent(), &editor.host);
        EXPECT_EQ(placed.getPreferredPopupDirection(), c.direction);
        EXPECT_EQ(placed.getTargetScreenArea(), editor.parent.localAreaToGlobal(c.strip)) << c.target.toString();
        // What JUCE keeps of the target: the strip within the host less the menu's border.
        const auto border = editor.host.getLookAndFeel().getPopupMenuBorderSizeWithOptions(placed);
        EXPECT_TRUE(editor.host.getBounds().reduced(border).contains(c.strip)) << c.target.toString();
        EXPECT_EQ(placed.getItemThatMustBeVisible(), 0);
    }
}

TEST_F(PopupMenuPlacementTest, WithoutAHostOrTargetTheOptionsComeBackUnchanged)
{
    juce::Component parent, target;
    parent.setBounds(0, 0, 400, 300);
    parent.addAndMakeVisible(target);
    target.setBounds(10, 200, 50, 20);

    const auto options = juce::PopupMenu::Options().withTargetComponent(target).withItemThatMustBeVisible(7);
    const auto placed = placement::place(options);
    EXPECT_EQ(placed.getParentComponent(), nullptr);
    EXPECT_EQ(placed.getTargetScreenArea(), options.getTargetScreenArea());
    EXPECT_EQ(placed.getItemThatMustBeVisible(), 7);

    const auto untargeted = placement::place(juce::PopupMenu::Options().withItemThatMustBeVisible(3));
    EXPECT_EQ(untargeted.getItemThatMustBeVisible(), 3);
    EXPECT_EQ(placement::withHost(options, target).getTargetComponent(), &target);
}

TEST_F(PopupMenuPlacementTest, WithHostRetargetsAtTheHostsParentAndKeepsTheScreenArea)
{
    Editor editor;
    juce::Component row;
    juce::ComboBox box;
    editor.parent.addAndMakeVisible(row);
    row.setBounds(20, 300, 400, 40);
    row.addAndMakeVisible(box);
    box.setBounds(10, 5, 150, 30);

    const auto options = juce::PopupMenu::Options().withTargetComponent(box);
    const auto retargeted = placement::withHost(options, box);

    EXPECT_EQ(retargeted.getTargetComponent(), &editor.parent);
    EXPECT_EQ(retargeted.getTargetScreenArea(), box.getScreenBounds());
}

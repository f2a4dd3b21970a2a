/*
 * Checks the one-line help strip below the tools: which of its two texts it shows, in which
 * colour, and how its framed and plain styles lay out and paint. Text changes are plain field
 * writes that take effect on refresh, while setPlain and a look-and-feel change update the label
 * by themselves.
 */
#include "ui/dialogs/ToolHelpDock.h"

#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class ToolHelpDockTest : public GuiTest
{
protected:
    ToolHelpDockTest()
    {
        // Colours are compared with the current palette, so each test starts from the same
        // selection.
        theme::applySelection({0, 0}, false);
    }
};

juce::Colour dockTextColour(const ToolHelpDock& dock)
{
    return dock.label.findColour(juce::Label::textColourId);
}
} // namespace

TEST_F(ToolHelpDockTest, ShowsTheHoverTextOverTheIdleText)
{
    ToolHelpDock dock;
    EXPECT_EQ(dock.getName(), "Tool help dock");
    // Both start as true, so a false afterwards must have been written by the dock.
    bool clicks = true, childClicks = true;
    dock.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(childClicks);
    dock.idleText = "Pick a style";
    dock.hoverText = "Play the melody";
    dock.refresh();
    EXPECT_EQ(dock.label.getText(), "Play the melody");
    EXPECT_EQ(dockTextColour(dock), theme::text);

    // An empty hover text brings back the idle text in its dimmer colour.
    dock.hoverText = {};
    dock.refresh();
    EXPECT_EQ(dock.label.getText(), "Pick a style");
    EXPECT_EQ(dockTextColour(dock), theme::subtext0);

    // Plain style mutes both.
    dock.setPlain(true);
    EXPECT_EQ(dockTextColour(dock), theme::overlay2);
    dock.hoverText = "Play the melody";
    dock.refresh();
    EXPECT_EQ(dockTextColour(dock), theme::overlay2);

    // A theme change reaches the label through the look-and-feel change.
    theme::applySelection({1, 1}, false);
    // The expected colour is read after the switch, so it is the new palette's value, and a label
    // that kept its old colour would fail wherever the two palettes differ.
    dock.sendLookAndFeelChange();
    EXPECT_EQ(dockTextColour(dock), theme::overlay2);
    theme::applySelection({0, 0}, false);
}

TEST_F(ToolHelpDockTest, FramedStyleInsetsTheTextAndDrawsAPanel)
{
    ToolHelpDock dock;
    dock.idleText = "Hover a control";
    dock.refresh();
    dock.setSize(300, 24);
    // Framed text is inset 10 px on each side: 300 - 20 = 280.
    EXPECT_EQ(dock.label.getBounds(), juce::Rectangle<int>(10, 0, 280, 24));
    auto image = render(dock);
    EXPECT_EQ(image.getPixelAt(5, 12), theme::mantle);
    EXPECT_TRUE(coloursNear(image.getPixelAt(150, 0), theme::surface0, 60));

    dock.setPlain(true);
    // The inset drops to 2 px as soon as the style changes, without a resize: 300 - 4 = 296.
    EXPECT_EQ(dock.label.getBounds(), juce::Rectangle<int>(2, 0, 296, 24));
    image = render(dock);
    EXPECT_EQ(image.getPixelAt(1, 12).getAlpha(), 0) << "plain style draws no frame";

    // Two insets of 2 px do not fit in 3 px, so the width stops at 0 instead of going negative.
    dock.setSize(3, 24);
    EXPECT_EQ(dock.label.getWidth(), 0);
}

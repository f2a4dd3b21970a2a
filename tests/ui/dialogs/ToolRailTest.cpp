/*
 * Checks the vertical rail of tool buttons without a real window: its layout at several heights,
 * the names and tool numbers of its buttons, the callback a click ends in, and the painted faces
 * and icons. The button index doubles as the tool number throughout, so the tests index the
 * buttons by tool constant. Rendered images are compared with the first theme selection, and the
 * keyboard focus flag is cleared around each test because it is shared by the whole process and
 * decides whether a focus ring is drawn.
 */
#include "ui/dialogs/ToolRail.h"

#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class ToolRailTest : public GuiTest
{
protected:
    ToolRailTest()
    {
        theme::applySelection({0, 0}, false);
        tavrel::KeyboardNavigationFocus::active = false;
    }

    ~ToolRailTest() override
    {
        tavrel::KeyboardNavigationFocus::active = false;
    }
};

// A face pixel away from the icon: 3 px inside the face's top-left corner.
juce::Colour railFaceColour(const juce::Image& image, const juce::Component& button)
{
    // The face is drawn 2 px inside the button's bounds, so 5 px from the corner is 3 px into the
    // face.
    return image.getPixelAt(button.getX() + 5, button.getY() + 5);
}
} // namespace

TEST_F(ToolRailTest, ButtonsShrinkWithTheRailWithinTheirLimits)
{
    struct Case
    {
        int height;
        bool extra;
        int size;
    };
    // The height left after two 6 px margins and the 13 px gaps is shared between the buttons,
    // then kept from 26 to 38. With the extra button there are 12 buttons and 3 gaps: (500 - 12 -
    // 39) / 12 gives 37. Without it there are 11 and 2: (420 - 12 - 26) / 11 gives 34. The 600 px
    // rail hits the upper limit, the 200 and 300 px rails the lower one.
    const Case cases[] = {{500, true, 37}, {300, true, 26}, {600, false, 38}, {420, false, 34}, {200, false, 26}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.height) + (c.extra ? " with extra" : ""));
        ToolRail rail;
        juce::DrawableButton extra("Section MIDI", juce::DrawableButton::ImageFitted);
        if (c.extra)
            rail.extraSlot = &extra;
        // The slot is filled before the size is set, so the layout caused by the resize already
        // counts the extra button.
        rail.setSize(48, c.height);

        const auto s = c.size;
        const auto x = (48 - s) / 2;
        // Buttons stand edge to edge in groups of five, 0 to 4 and 5 to 9, with button 10 on its
        // own. Each group after the first is pushed down by another 13 px gap.
        EXPECT_EQ(rail.buttons[0].getBounds(), juce::Rectangle<int>(x, 6, s, s));
        EXPECT_EQ(rail.buttons[4].getBounds(), juce::Rectangle<int>(x, 6 + 4 * s, s, s));
        EXPECT_EQ(rail.buttons[5].getY(), 6 + 5 * s + 13);
        EXPECT_EQ(rail.buttons[10].getY(), 6 + 10 * s + 26);

        // A separator lies 6 px into its gap. At size 37 the first is at 6 + 185 + 6 = 197 and the
        // second at 6 + 370 + 13 + 6 = 395.
        std::vector<int> separators{6 + 5 * s + 6, 6 + 10 * s + 13 + 6};
        if (c.extra)
        {
            separators.push_back(6 + 11 * s + 26 + 6);
            EXPECT_EQ(extra.getBounds(), juce::Rectangle<int>(x, 6 + 11 * s + 26 + 13, s, s));
            EXPECT_EQ(extra.getParentComponent(), &rail);
            // The indent leaves about 20 px for the icon, whatever the button size: 37 gives an
            // indent of 8, and 26 gives 3.
            EXPECT_EQ(extra.getEdgeIndent(), (s - 20) / 2 < 3 ? 2 : (s - 20) / 2);
        }
        EXPECT_EQ(rail.separators, separators);
    }
}

TEST_F(ToolRailTest, ButtonsAreNamedForTheirTools)
{
    EXPECT_EQ(ToolRail::nameOf(ToolRail::dictionary), "Dictionary");
    EXPECT_EQ(ToolRail::nameOf(ToolRail::playTheChords), "Play the chords");
    // Numbers just past either end of the tool range give an empty name.
    EXPECT_EQ(ToolRail::nameOf(11), "");
    EXPECT_EQ(ToolRail::nameOf(-1), "");

    ToolRail rail;
    EXPECT_EQ(rail.getName(), "Tool rail");
    // The component name tells the two kinds of button apart, "Open ..." or "Tool rail ...", while
    // the title checked in the loop below is the bare tool name for both.
    EXPECT_EQ(rail.buttons[0].getName(), "Open Dictionary");
    EXPECT_EQ(rail.buttons[7].getName(), "Open Note length");
    EXPECT_EQ(rail.buttons[8].getName(), "Tool rail Twice as fast");
    EXPECT_EQ(rail.buttons[10].getName(), "Tool rail Play the chords");
    for (int tool = 0; tool < ToolRail::toolCount; ++tool)
    {
        EXPECT_EQ(rail.buttons[(size_t)tool].getTitle(), ToolRail::nameOf(tool));
        EXPECT_EQ(rail.buttons[(size_t)tool].tool, tool);
        EXPECT_TRUE(rail.buttons[(size_t)tool].getWantsKeyboardFocus());
    }
}

TEST_F(ToolRailTest, AClickReportsTheButtonsTool)
{
    ToolRail rail;
    std::vector<int> chosen;
    rail.onToolChosen = [&chosen](int tool) { chosen.push_back(tool); };

    for (const auto tool : {ToolRail::melody, ToolRail::twiceAsSlow})
        rail.buttons[(size_t)tool].triggerClick();

    // Clicks are posted, so both are still waiting here. They must arrive in the order they were
    // triggered.
    ASSERT_TRUE(pumpUntil([&chosen] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen, (std::vector<int>{ToolRail::melody, ToolRail::twiceAsSlow}));

    // Without a callback a click is harmless.
    rail.onToolChosen = nullptr;
    rail.buttons[0].triggerClick();
    // The click has to be delivered while the callback is empty, or this part would test nothing.
    pumpUntilPostedMessagesRan();
}

TEST_F(ToolRailTest, FacesFollowTheButtonState)
{
    // A toggled face is mauve laid over the idle fill, stronger while pressed: 0.22 against 0.32.
    const auto toggledFill = [](float alpha) { return theme::surface0.overlaidWith(theme::mauve.withAlpha(alpha)); };
    struct Case
    {
        const char* what;
        bool enabled, toggled;
        juce::Button::ButtonState state;
        juce::Colour face;
    };
    const Case cases[] = {
        {"idle", true, false, juce::Button::buttonNormal, theme::surface0},
        {"hovered", true, false, juce::Button::buttonOver, theme::surface1},
        {"pressed", true, false, juce::Button::buttonDown, theme::surface2},
        {"toggled", true, true, juce::Button::buttonNormal, toggledFill(0.22f)},
        {"toggled and pressed", true, true, juce::Button::buttonDown, toggledFill(0.32f)},
        {"disabled", false, false, juce::Button::buttonNormal, theme::surface0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ToolRail rail;
        rail.setSize(48, 500);
        auto& button = rail.buttons[ToolRail::playTheChords];
        button.setEnabled(c.enabled);
        button.setToggleState(c.toggled, juce::dontSendNotification);
        // The state is set last, because JUCE works out a button's state again when its enablement
        // changes and would overwrite it.
        button.setState(c.state);

        const auto image = render(rail, theme::base);
        EXPECT_TRUE(coloursNear(railFaceColour(image, button), c.face, 2)) << railFaceColour(image, button).toString();

        const auto icon = button.getBounds().withSizeKeepingCentre(20, 20);
        // The order of these choices matters: disabled wins over everything, then toggled, then
        // the mouse state. Toggled ink is mauve adjusted for contrast against its own tinted fill,
        // so it has to be worked out from the same alpha as the face.
        const auto ink = !c.enabled  ? theme::overlay0
                         : c.toggled ? theme::improveContrast(
                               theme::mauve, toggledFill(c.state == juce::Button::buttonDown ? 0.32f : 0.22f), 3.0f)
                         // JUCE counts a pressed button as highlighted too.
                         : c.state != juce::Button::buttonNormal ? theme::text
                                                                 : theme::subtext1;
        // Asks for a few pixels of nearly pure ink, since the smoothed edges of an icon blend into
        // the face.
        EXPECT_GT(countPixelsNear(image, icon, ink.withAlpha(1.0f), 3), 4);
    }

    // The rail's own fill between the groups, its separator line, and no
    // focus ring while the keyboard is not in use.
    ToolRail rail;
    rail.setSize(48, 500);
    const auto image = render(rail, theme::base);
    // The line sits 6 px into its gap, so 4 px above it is still gap and not button. The probe at
    // x = 24 is the middle of the 48 px rail.
    const auto separator = rail.separators.front();
    EXPECT_EQ(image.getPixelAt(24, separator - 4), theme::surface0);
    EXPECT_EQ(image.getPixelAt(24, separator), theme::surface1);
    EXPECT_EQ(image.getPixelAt(6, separator), theme::surface0) << "the line stops 12 px inside the edge";
    EXPECT_EQ(countPixelsNear(image, rail.getLocalBounds(), theme::focusColour(), 0), 0);
}

TEST_F(ToolRailTest, TheTimeButtonsWriteTheirFactor)
{
    ToolRail rail;
    rail.setSize(48, 500);
    const auto image = render(rail, theme::base);
    const auto& faster = rail.buttons[ToolRail::twiceAsFast];
    const auto& slower = rail.buttons[ToolRail::twiceAsSlow];

    // Same ink, different glyphs: the two buttons must not look alike.
    auto fasterImage = image.getClippedImage(faster.getBounds());
    auto slowerImage = image.getClippedImage(slower.getBounds());
    auto differing = 0;
    // Both buttons have the same size and state, so their clipped images line up pixel by pixel
    // and a difference can only come from what is drawn on them.
    for (int y = 0; y < fasterImage.getHeight(); ++y)
        for (int x = 0; x < fasterImage.getWidth(); ++x)
            differing += fasterImage.getPixelAt(x, y) != slowerImage.getPixelAt(x, y) ? 1 : 0;

    EXPECT_GT(countPixelsNear(image, faster.getBounds(), theme::subtext1, 3), 4);
    EXPECT_GT(countPixelsNear(image, slower.getBounds(), theme::subtext1, 3), 4);
    EXPECT_GT(differing, 10);
}

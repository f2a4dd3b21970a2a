/*
 * Renders a 30 by 26 px close button under each theme variant, plain and hovered, and samples
 * pixels for the expected palette colours. The selected theme is global state, so the fixture
 * resets it before and after a test and the last variant applied in the loop does not leak into
 * the next one. A saved image per state lets a failed pixel check be compared by eye.
 */
#include "ui/dialogs/RetouchCloseButton.h"

#include "kit/ui/Theme.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

// The retouch panel's Cancel button: its plate and X in each hover state.

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class RetouchCloseButtonTest : public GuiTest
{
protected:
    RetouchCloseButtonTest()
    {
        resetThemeState();
    }

    ~RetouchCloseButtonTest() override
    {
        resetThemeState();
    }
};
} // namespace

TEST_F(RetouchCloseButtonTest, PlateAndCrossFollowTheHoverStateInEveryVariant)
{
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        // The flat index splits into a pair: variant 3 gives {1, 1}, variant 2 gives {1, 0}.
        theme::applySelection({variant / 2, variant % 2}, false);
        SCOPED_TRACE(theme::variants()[(size_t)variant].id);

        for (const auto hovered : {false, true})
        {
            RetouchCloseButton button;
            button.setBounds(0, 0, 30, 26);
            if (hovered)
                button.setState(juce::Button::buttonOver);
            const auto image = render(button);
            saveRendering(image, "retouch",
                          juce::String(theme::variants()[(size_t)variant].id) + "-cancel-"
                              + (hovered ? "hovered" : "plain"));

            EXPECT_TRUE(coloursNear(image.getPixelAt(4, 13), hovered ? theme::surface1 : theme::surface0, 2));
            // The X's arms cross at the centre and reach 4 px out diagonally.
            const auto cross = RetouchCloseButton::crossColour(hovered);
            EXPECT_GT(countPixelsNear(image, {14, 12, 2, 2}, cross, 30), 0);
            EXPECT_GT(countPixelsNear(image, {10, 8, 3, 3}, cross, 40), 0);
            // Straight above the centre there must be no ink, which tells an X from a plus sign.
            EXPECT_EQ(countPixelsNear(image, {14, 6, 2, 2}, cross, 30), 0);
        }

        EXPECT_GE(theme::contrastRatio(RetouchCloseButton::crossColour(true), theme::surface1), 4.485f);
        EXPECT_EQ(RetouchCloseButton::crossColour(false), theme::subtext0);
    }
}

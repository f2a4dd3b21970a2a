#include "WidgetSheet.h"

#include "kit/ui/KeyboardNavigationFocus.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

// The widget sheet in every variant, written as PNG renderings, with the
// marks that must follow the palette checked in each.

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using theme::Role;

namespace
{
juce::Colour roleColour(Role role)
{
    return theme::state().colours[(size_t)theme::index(role)];
}

class WidgetSheetRenderingsTest : public GuiTest
{
protected:
    ~WidgetSheetRenderingsTest() override
    {
        theme::applySelection({0, 0}, false);
    }
};
} // namespace

TEST_F(WidgetSheetRenderingsTest, EveryVariantDrawsTheSheetInItsOwnColours)
{
    WidgetSheet sheet;

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        sheet.lookAndFeel.applyTheme();
        sheet.sendLookAndFeelChange();

        const auto image = render(sheet);
        saveRendering(image, "look-and-feel", juce::String("widget-sheet-") + theme::variants()[(size_t)variant].id);
        const auto id = juce::String(theme::variants()[(size_t)variant].id).toStdString();

        // A primary button at rest, left of its text: the accent plate.
        const auto primary = sheet.buttonAt(1, 0).getBounds();
        EXPECT_TRUE(coloursNear(image.getPixelAt(primary.getX() + 8, primary.getCentreY()), roleColour(Role::mauve), 1))
            << id;

        // A plain button while pressed, and the sheet's own background.
        const auto pressed = sheet.buttonAt(0, 2).getBounds();
        EXPECT_TRUE(coloursNear(image.getPixelAt(pressed.getX() + 8, pressed.getCentreY()),
                                roleColour(Role::surface2), 1))
            << id;
        EXPECT_EQ(image.getPixelAt(1350, 810), roleColour(Role::base)) << id;

        // The regular combo box's plate and the pitch selector's 22 pt value
        // in the accent.
        EXPECT_TRUE(coloursNear(image.getPixelAt(sheet.combo.getX() + 4, sheet.combo.getBounds().getCentreY()),
                                roleColour(Role::surface0), 1))
            << id;
        EXPECT_GT(countPixelsNear(image, sheet.pitch.getBounds(), roleColour(Role::mauve), 8), 20) << id;
    }
}

TEST_F(WidgetSheetRenderingsTest, PitchSelectorSplitsCaptionValueAndMidiNumber)
{
    WidgetSheet sheet;
    const auto image = render(sheet.pitch);
    saveRendering(image, "look-and-feel", "pitch-selector");

    // Caption row (top) in subtext0 holds "Root · MIDI 61"; the value row
    // below only the value in the accent.
    const int width = sheet.pitch.getWidth();
    const float centre = (float)juce::jmax(sheet.pitch.getHeight() - 13, 0) * 0.5f + 6.5f;
    const int captionTop = juce::roundToInt(centre - 22.0f);
    const int valueTop = juce::roundToInt(centre - 2.0f);

    EXPECT_GT(countPixelsNear(image, {8, captionTop, width - 25, 16}, roleColour(Role::subtext0), 10), 10);
    EXPECT_EQ(countPixelsNear(image, {8, captionTop, width - 25, 12}, roleColour(Role::mauve), 10), 0);
    EXPECT_GT(countPixelsNear(image, {8, valueTop, width - 25, 30}, roleColour(Role::mauve), 10), 20);

    // The caption spans "Root · MIDI 61": the MIDI number moved into it.
    int leftmost = width, rightmost = 0;

    for (int y = juce::jmax(captionTop, 0); y < captionTop + 16; ++y)
        for (int x = 8; x < width; ++x)
            if (coloursNear(image.getPixelAt(x, y), roleColour(Role::subtext0), 40))
            {
                leftmost = juce::jmin(leftmost, x);
                rightmost = juce::jmax(rightmost, x);
            }

    const auto captionWidth = juce::Font(12.0f).getStringWidthFloat(juce::String::fromUTF8("Root \xc2\xb7 MIDI 61"));
    EXPECT_GT((float)(rightmost - leftmost), captionWidth * 0.8f);
}

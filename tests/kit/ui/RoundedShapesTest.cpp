/*
 * Paints the themed popup menu, text field, frame and arrow drawings into off-screen images and
 * checks their pixels. The alpha of the popup background is the switch: prepare() sets it to 255
 * for the stock drawing or 254 for the rounded one, along with the colours. drawAll() makes the
 * same calls on whichever look-and-feel it gets, so the stock class and Rounded can be compared
 * image by image, or single pixels probed for corners and outlines. Menu items are painted
 * separately, once in each style.
 */
#include "ThemeTestSupport.h"

#include "kit/ui/RoundedShapes.h"
#include "kit/ui/ThemeSelection.h"

// The shared rounded drawing and its switch: an opaque popup background
// gives JUCE's own drawing back, pixel for pixel.

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using theme::Role;

namespace
{
using Rounded = theme::RoundedShapes<juce::LookAndFeel_V4>;

// Both look-and-feels carry the theme's colours, with the popup background
// opaque (255) or in the rounded style (254).
void prepare(juce::LookAndFeel_V4& lookAndFeel, juce::uint8 popupAlpha)
{
    // The theme goes first: the colours set below must have the last word, or the alpha under test
    // could be replaced by the theme's own.
    theme::applyToLookAndFeel(lookAndFeel);
    lookAndFeel.setColour(juce::PopupMenu::backgroundColourId, roleColour(Role::mantle).withAlpha(popupAlpha));
    lookAndFeel.setColour(juce::TextEditor::backgroundColourId, roleColour(Role::mantle));
}

juce::Image paintWith(int width, int height, const std::function<void(juce::Graphics&)>& paint)
{
    // The image starts fully transparent, so an alpha of 0 at a pixel later means that nothing was
    // painted there.
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    paint(g);
    return image;
}

bool sameImages(const juce::Image& a, const juce::Image& b)
{
    // Sizes come first because JUCE returns a transparent colour for a pixel outside the image,
    // which would let a smaller image pass where the larger one is empty.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;

    return true;
}

// The four drawings the switch covers, each painted by one look-and-feel.
struct Drawings
{
    juce::Image menuBackground, textField, frame, upArrow, downArrow;
};

Drawings drawAll(juce::LookAndFeel_V4& lookAndFeel)
{
    Drawings drawings;
    const juce::PopupMenu::Options options;

    drawings.menuBackground = paintWith(
        160, 90, [&](juce::Graphics& g) { lookAndFeel.drawPopupMenuBackgroundWithOptions(g, 160, 90, options); });

    juce::TextEditor field;
    field.setSize(120, 26);
    // JUCE looks up the text field's colours through the component, so the field has to carry the
    // look-and-feel being tested; otherwise it would be drawn in the default one's colours.
    field.setLookAndFeel(&lookAndFeel);
    drawings.textField = paintWith(120, 26,
                                   [&](juce::Graphics& g)
                                   {
                                       // Fill and outline share one image, in this order, so that
                                       // the fill cannot cover the outline.
                                       lookAndFeel.fillTextEditorBackground(g, 120, 26, field);
                                       lookAndFeel.drawTextEditorOutline(g, 120, 26, field);
                                   });
    field.setLookAndFeel(nullptr);

    drawings.frame = paintWith(140, 80, [&](juce::Graphics& g) { lookAndFeel.drawResizableFrame(g, 140, 80, juce::BorderSize<int>(4)); });
    drawings.upArrow = paintWith(
        160, 14, [&](juce::Graphics& g) { lookAndFeel.drawPopupMenuUpDownArrowWithOptions(g, 160, 14, true, options); });
    drawings.downArrow = paintWith(160, 14, [&](juce::Graphics& g)
                                   { lookAndFeel.drawPopupMenuUpDownArrowWithOptions(g, 160, 14, false, options); });
    return drawings;
}

class RoundedShapesTest : public ThemeTest
{
};
} // namespace

TEST_F(RoundedShapesTest, AnOpaquePopupBackgroundDrawsExactlyLikeStockJuce)
{
    juce::LookAndFeel_V4 stock;
    Rounded rounded;
    prepare(stock, 255);
    prepare(rounded, 255);
    // Guards the comparison: both objects share a base class and colours, so any difference found
    // below comes from what Rounded adds while its switch is off.
    ASSERT_FALSE(rounded.drawsRounded());

    const auto expected = drawAll(stock);
    const auto actual = drawAll(rounded);

    EXPECT_TRUE(sameImages(actual.menuBackground, expected.menuBackground));
    EXPECT_TRUE(sameImages(actual.textField, expected.textField));
    EXPECT_TRUE(sameImages(actual.frame, expected.frame));
    EXPECT_TRUE(sameImages(actual.upArrow, expected.upArrow));
    EXPECT_TRUE(sameImages(actual.downArrow, expected.downArrow));
}

TEST_F(RoundedShapesTest, Alpha254DrawsRoundedAndFillsOpaque)
{
    Rounded rounded;
    prepare(rounded, 254);
    ASSERT_TRUE(rounded.drawsRounded());

    const auto drawings = drawAll(rounded);
    saveRendering(drawings.menuBackground, "look-and-feel", "rounded-menu-background");
    saveRendering(drawings.textField, "look-and-feel", "rounded-text-field");

    // The corner stays clear; the middle is the background at full alpha.
    EXPECT_EQ(drawings.menuBackground.getPixelAt(0, 0).getAlpha(), 0);
    // This is the centre of the 160 x 90 image. The background was set with alpha 254, so a match
    // with the plain role colour means the marker value does not leak into the fill.
    EXPECT_EQ(drawings.menuBackground.getPixelAt(80, 45), roleColour(Role::mantle));
    // The outline runs along the outer pixel row.
    EXPECT_TRUE(coloursNear(drawings.menuBackground.getPixelAt(80, 0), roleColour(Role::overlay2), 2));

    EXPECT_EQ(drawings.textField.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_TRUE(coloursNear(drawings.frame.getPixelAt(70, 0), roleColour(Role::overlay2), 2));
    EXPECT_EQ(drawings.frame.getPixelAt(0, 0).getAlpha(), 0);

    // The up arrow's strip rounds its top corners only.
    EXPECT_EQ(drawings.upArrow.getPixelAt(1, 1).getAlpha(), 0);
    // Row 1 is clear at x = 1 but painted at x = 5, so the curve of the corner lies between the
    // two.
    EXPECT_GT(drawings.upArrow.getPixelAt(5, 1).getAlpha(), 0);
    // The down arrow mirrors this at the bottom: in a strip 14 px high, row 12 is as far from the
    // lower edge as row 1 is from the upper one.
    EXPECT_EQ(drawings.downArrow.getPixelAt(1, 12).getAlpha(), 0);
    EXPECT_GT(drawings.downArrow.getPixelAt(5, 12).getAlpha(), 0);
}

TEST_F(RoundedShapesTest, ItemsPaintedThroughTheOptionsEntryGetTheRoundedHighlight)
{
    for (const juce::uint8 alpha : {(juce::uint8)254, (juce::uint8)255})
    {
        Rounded rounded;
        prepare(rounded, alpha);
        rounded.setColour(juce::PopupMenu::highlightedBackgroundColourId, roleColour(Role::surface1));

        juce::PopupMenu::Item item("Gruvbox");
        // JUCE keeps the ID 0 for "nothing chosen", so a real item needs another number.
        item.itemID = 1;
        const auto image = paintWith(160, 24,
                                     [&](juce::Graphics& g) {
                                         rounded.drawPopupMenuItemWithOptions(g, {0, 0, 160, 24}, true, item,
                                                                              juce::PopupMenu::Options());
                                     });
        saveRendering(image, "look-and-feel", alpha == 254 ? "menu-item-rounded" : "menu-item-stock");

        const auto highlight = roleColour(Role::surface1);

        if (alpha == 254)
        {
            // Inset by 2 px at the sides and 1 px at the top: the square
            // stock highlight never shows.
            EXPECT_EQ(image.getPixelAt(1, 12).getAlpha(), 0);
            EXPECT_EQ(image.getPixelAt(80, 0).getAlpha(), 0);
            EXPECT_EQ(image.getPixelAt(4, 12), highlight);
        }
        else
        {
            // The same pixel stays clear in the rounded style, which makes it the one that tells
            // the two highlights apart.
            EXPECT_EQ(image.getPixelAt(1, 12), highlight);
        }
    }
}

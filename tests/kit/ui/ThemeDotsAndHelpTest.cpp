/*
 * Checks small theme-dependent pieces of drawing and layout: the three dots that stand for a
 * theme, the size of the help card, and the tinting of icon buttons. Drawings go into small
 * transparent images, where single pixels are compared with the current theme's colours. The card
 * is checked by arithmetic alone, with bare components of different sizes.
 */
#include "ThemeTestSupport.h"

#include "kit/ui/HelpDialog.h"
#include "kit/ui/ThemeDots.h"

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using theme::Role;

namespace
{
class ThemeDotsAndHelpTest : public ThemeTest
{
};

const char* const iconSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="0" y="0" width="24" height="24" fill="#CAD3F5"/></svg>)";

// The icon's rectangle fills all 24 x 24 units, so the centre pixel is the plain tint with no
// blended edge.
juce::Colour imageCentre(const juce::Drawable* drawable)
{
    juce::Image image(juce::Image::ARGB, 24, 24, true);
    juce::Graphics g(image);
    drawable->draw(g, 1.0f);
    return image.getPixelAt(12, 12);
}
} // namespace

TEST_F(ThemeDotsAndHelpTest, DotsAreBaseMauveAndTheFamilyTealOnEveryVariant)
{
    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        juce::Image image(juce::Image::ARGB, 25, 20, true);
        {
            // The inner scope ends the Graphics object before any pixel is read back.
            juce::Graphics g(image);
            theme::paintThemeDots(g, {0.0f, 0.0f, 25.0f, 20.0f});
        }
        saveRendering(image.rescaled(100, 80, juce::Graphics::lowResamplingQuality), "theme-dots",
                      theme::variants()[(size_t)variant].id);

        // The third dot isn't always plain teal: familyAccentRole picks the role that the current
        // family uses in its place.
        const juce::Colour expected[] = {
            roleColour(Role::base), roleColour(Role::mauve),
            theme::state().colours[(size_t)theme::familyAccentRole(theme::index(Role::teal))]};

        // Dots are 9 pixels apart, so the samples fall at x = 3, 12 and 21, with x = 8 in the
        // first gap.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(coloursNear(image.getPixelAt(9 * i + 3, 10), expected[i], 2))
                << theme::variants()[(size_t)variant].id << " dot " << i;

        // Nothing between the dots.
        EXPECT_LT(image.getPixelAt(8, 10).getAlpha(), 16);
        EXPECT_EQ(image.getPixelAt(3, 1).getAlpha(), 0);
    }
}

TEST_F(ThemeDotsAndHelpTest, CardBoundsCentreACappedCard)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> card;
    };
    // The card is capped at 880 x 680 and centred: (1360 - 880) / 2 = 240. In a small window a
    // margin of 33 on each side decides, so 600 gives 534; an empty window gives an empty card.
    const Case cases[] = {
        {1360, 820, {240, 70, 880, 680}},
        {600, 400, {33, 33, 534, 334}},
        {0, 0, {0, 0, 0, 0}},
        {2000, 2000, {560, 660, 880, 680}},
    };

    for (const auto& c : cases)
    {
        juce::Component dialog;
        dialog.setSize(c.w, c.h);
        EXPECT_EQ(tavrel::HelpDialog::cardBounds(dialog), c.card) << c.w << "x" << c.h;
    }
}

TEST_F(ThemeDotsAndHelpTest, TintIconButtonUsesTextAndTheReadableAccent)
{
    theme::applySelection({0, 1}, false);
    juce::DrawableButton button("icon", juce::DrawableButton::ImageFitted);
    tavrel::HelpDialog::tintIconButton(button, iconSvg);

    ASSERT_NE(button.getNormalImage(), nullptr);
    ASSERT_NE(button.getOverImage(), nullptr);
    ASSERT_NE(button.getDownImage(), nullptr);
    EXPECT_EQ(imageCentre(button.getNormalImage()), roleColour(Role::text));
    const auto accent = theme::inkOnSurfaces(theme::state().accentColour);
    EXPECT_EQ(imageCentre(button.getOverImage()), accent);
    EXPECT_EQ(imageCentre(button.getDownImage()), accent);

    // Broken artwork leaves the images as they were.
    const auto* before = button.getNormalImage();
    tavrel::HelpDialog::tintIconButton(button, "<svg not closed");
    tavrel::HelpDialog::tintIconButton(button, "");
    // The same pointer means that the image was not even replaced by a new one.
    EXPECT_EQ(button.getNormalImage(), before);
}

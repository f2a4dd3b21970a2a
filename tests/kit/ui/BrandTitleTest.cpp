/*
 * Checks the word mark's font sizes as plain numbers, then its behaviour as a component, then its
 * painted pixels. The pixel tests render the title over a known background, take the boxes of its
 * maker, separator and product parts from wordMarkBoxes and count the pixels near an expected
 * colour in each. Those colours are worked out from the palette and the shared theme state, so the
 * tests follow the theme in force.
 */
#include "ThemeTestSupport.h"

#include "kit/ui/BrandTitle.h"

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using theme::Role;
using tavrel::BrandTitle;

namespace
{
TEST(BrandTitleFonts, ScaleWithHeightAndNeverShrinkBelowTheFloor)
{
    struct Case
    {
        float height, maker, separator, product;
    };

    // The product font is 0.72 of the height but at least 8: height 40 gives 28.8, while height 10
    // gives 7.2, raised to 8. The maker is 0.66 and the separator 0.95 of the product size, so the
    // floor of 8 also holds them at 5.28 and 7.6.
    const Case cases[] = {{40.0f, 19.008f, 27.36f, 28.8f}, {10.0f, 5.28f, 7.6f, 8.0f}, {0.0f, 5.28f, 7.6f, 8.0f}};

    for (const auto& c : cases)
    {
        const auto fonts = BrandTitle::fontsFor(c.height);
        EXPECT_NEAR(fonts.maker.getHeight(), c.maker, 1e-4f) << c.height;
        EXPECT_NEAR(fonts.separator.getHeight(), c.separator, 1e-4f) << c.height;
        EXPECT_NEAR(fonts.product.getHeight(), c.product, 1e-4f) << c.height;

        EXPECT_TRUE(fonts.maker.isBold());
        EXPECT_FLOAT_EQ(fonts.maker.getExtraKerningFactor(), 0.3f);
        EXPECT_FALSE(fonts.separator.isBold());
        EXPECT_TRUE(fonts.product.isBold());
        EXPECT_FLOAT_EQ(fonts.product.getExtraKerningFactor(), 0.0f);
    }
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the font test, which needs no
// fixture, has its own.
class BrandTitleTest : public ThemeTest
{
};

TEST_F(BrandTitleTest, IsAnInertLabelNamedForAccessibility)
{
    BrandTitle title("Dunvane", theme::index(Role::base));

    EXPECT_EQ(title.getName(), "TAVREL title");
    EXPECT_EQ(title.getTitle(), "TAVREL Dunvane");
    // Both start as true, so a false afterwards must have come from the title.
    bool clicks = true, childClicks = true;
    title.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(childClicks);
}

TEST_F(BrandTitleTest, RepaintsOnEveryThemeChangeWhileItLives)
{
    auto title = std::make_unique<BrandTitle>("Dunvane", theme::index(Role::base));
    title->setBounds(0, 0, 300, 40);
    title->setVisible(true);
    auto& repaints = RepaintCounter::installOn(*title);

    theme::applySelection({6, 0}, false);
    EXPECT_EQ(repaints.count(), 1);

    theme::applySelection({6, 0}, false); // no change, no repaint
    EXPECT_EQ(repaints.count(), 1);

    title.reset();
    // The title has to leave the shared listener list when it is destroyed; otherwise the theme
    // change below would call into a dead object.
    EXPECT_TRUE(theme::state().listeners.isEmpty());
    theme::applySelection({6, 1}, false);
}

TEST_F(BrandTitleTest, PaintsTheThreePartsInTheirColours)
{
    BrandTitle title("Dunvane", theme::index(Role::base));
    title.setBounds(0, 0, 300, 40);
    const auto background = tableColour(0, Role::base);

    const auto image = render(title, background);
    saveRendering(image, "theme", "wordmark-on-base");
    const auto boxes = wordMarkBoxes("Dunvane", 40);

    const auto separatorColour = theme::improveContrast(theme::state().accentColour, background, 3.0f);
    EXPECT_GT(countPixelsNear(image, boxes.separator, separatorColour, 2), 10);
    // Tolerance 0 counts the solid insides of the letters; their smoothed edges are blends and do
    // not match.
    EXPECT_GT(countPixelsNear(image, boxes.product, tableColour(0, Role::text), 0), 100);
    EXPECT_EQ(countPixelsNear(image, boxes.product, separatorColour, 24), 0);

    // The gradient runs sky, blue, mauve from left to right.
    const auto sky = theme::improveContrast(theme::sky, background, 3.0f);
    const auto blue = theme::improveContrast(theme::blue, background, 3.0f);
    const auto mauve = theme::improveContrast(theme::mauve, background, 3.0f);
    const auto maker = boxes.maker;
    // Integer fifths of the box: for a width of 50, columns 0 to 9, 40 to 49 and 20 to 29. A
    // reversed gradient would put mauve in the left fifth and fail.
    const auto leftEnd = maker.withWidth(maker.getWidth() / 5);
    const auto rightEnd = maker.withTrimmedLeft(maker.getWidth() * 4 / 5);
    const auto middle = maker.withTrimmedLeft(maker.getWidth() * 2 / 5).withWidth(maker.getWidth() / 5);

    EXPECT_GT(countPixelsNear(image, leftEnd, sky, 20), 0);
    EXPECT_EQ(countPixelsNear(image, leftEnd, mauve, 20), 0);
    EXPECT_GT(countPixelsNear(image, middle, blue, 20), 0);
    EXPECT_GT(countPixelsNear(image, rightEnd, mauve, 20), 0);
    EXPECT_EQ(countPixelsNear(image, rightEnd, sky, 20), 0);

    // Nothing is drawn past the title text.
    EXPECT_EQ(countPixelsNear(image, {boxes.product.getRight() + 2, 0, 300, 40}, background, 0),
              (300 - boxes.product.getRight() - 2) * 40);
}

TEST_F(BrandTitleTest, RaisesMarksThatWouldVanishIntoTheirBackground)
{
    // Mocha's mauve on overlay0 reads at about 2:1.
    const auto roleBehind = Role::overlay0;
    BrandTitle title("Dunvane", theme::index(roleBehind));
    title.setBounds(0, 0, 300, 40);
    const auto background = tableColour(0, roleBehind);
    // The accent must start below 3:1, or there would be nothing to raise and the checks below
    // would prove nothing.
    ASSERT_LT(theme::contrastRatio(theme::state().accentColour, background), 3.0f);

    const auto image = render(title, background);
    saveRendering(image, "theme", "wordmark-on-overlay0");
    const auto boxes = wordMarkBoxes("Dunvane", 40);

    const auto raised = theme::improveContrast(theme::state().accentColour, background, 3.0f);
    ASSERT_NE(raised, theme::state().accentColour);
    EXPECT_GT(countPixelsNear(image, boxes.separator, raised, 2), 10);
    EXPECT_EQ(countPixelsNear(image, boxes.separator, theme::state().accentColour, 2), 0);

    // The title itself keeps the plain text colour.
    EXPECT_GT(countPixelsNear(image, boxes.product, tableColour(0, Role::text), 0), 100);
}

TEST_F(BrandTitleTest, TheWidthDoesNotMoveTheWordMark)
{
    BrandTitle wide("Dunvane", theme::index(Role::base));
    BrandTitle narrow("Dunvane", theme::index(Role::base));
    wide.setBounds(0, 0, 400, 40);
    narrow.setBounds(0, 0, 120, 40);
    const auto background = theme::base;

    const auto wideImage = render(wide, background);
    const auto narrowImage = render(narrow, background);

    // Compares the 120 columns both images have. ASSERT_EQ ends the test at the first difference,
    // so a shifted mark reports one failure, not thousands.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(wideImage.getPixelAt(x, y), narrowImage.getPixelAt(x, y)) << x << "," << y;
}
} // namespace

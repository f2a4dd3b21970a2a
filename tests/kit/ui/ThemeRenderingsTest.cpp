/*
 * Renders the themes off screen, saves the images and checks their pixels against the palette
 * table. Both tests walk through the variants, apply each one to the global theme state and only
 * then render, because the components paint from that state. The swatch sheet proves that a role's
 * colour reaches the screen unchanged, and the word mark proves that a title made once follows
 * later theme changes.
 */
#include "ThemeTestSupport.h"

#include "kit/ui/BrandTitle.h"

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using theme::Role;

namespace
{
// Indexed by role number, so the order must match Role. A missing name would leave a null pointer
// at the end, which paint() would then pass on as text.
const char* const roleNames[theme::roleCount] = {
    "rosewater", "flamingo", "pink",     "mauve",    "red",      "maroon",   "peach",    "yellow",   "green",
    "teal",      "sky",      "sapphire", "blue",     "lavender", "text",     "subtext1", "subtext0", "overlay2",
    "overlay1",  "overlay0", "surface2", "surface1", "surface0", "base",     "mantle",   "crust"};

// One labelled cell per role, in role order, on the theme's page colour.
class SwatchSheet : public juce::Component
{
public:
    static constexpr int columns = 6;
    static constexpr int cellWidth = 110;
    static constexpr int cellHeight = 56;
    static constexpr int swatchHeight = 36;

    SwatchSheet()
    {
        // Rows are rounded up so a part-filled last row still fits: 26 roles in 6 columns give (26
        // + 5) / 6 = 5 rows, a sheet of 660 x 280.
        setSize(columns * cellWidth, ((theme::roleCount + columns - 1) / columns) * cellHeight);
    }

    // Used by both paint() and the test, so the sampled point stays inside the painted swatch if
    // the layout changes. Role 8 lies in column 2, row 1, and its box is at 224, 60 with size 102
    // x 36.
    static juce::Rectangle<int> swatchBox(int role)
    {
        return {(role % columns) * cellWidth + 4, (role / columns) * cellHeight + 4, cellWidth - 8, swatchHeight};
    }

    void paint(juce::Graphics& g) override
    {
        const auto& colours = theme::state().colours;
        g.fillAll(colours[(size_t)theme::index(Role::base)]);
        g.setFont(juce::Font(11.0f));

        for (int role = 0; role < theme::roleCount; ++role)
        {
            const auto box = swatchBox(role);
            g.setColour(colours[(size_t)role]);
            g.fillRect(box);
            // Outside the swatch, so base and its neighbours stay visible.
            g.setColour(colours[(size_t)theme::index(Role::overlay0)]);
            g.drawRect(box.expanded(1));
            g.setColour(theme::text);
            g.drawText(roleNames[role], box.getX(), box.getBottom() + 1, box.getWidth(), 14,
                       juce::Justification::centredLeft);
        }
    }
};

class ThemeRenderingsTest : public ThemeTest
{
};

TEST_F(ThemeRenderingsTest, SwatchSheetOfEveryVariant)
{
    SwatchSheet sheet;

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        // Variants come in dark and light pairs, so variant 7 is family 3, mode 1. The mode is
        // never 2 here, so the system flag has no say.
        theme::applySelection({variant / 2, variant % 2}, false);
        const auto image = render(sheet);
        saveRendering(image, "theme", juce::String("swatches-") + theme::variants()[(size_t)variant].id);

        for (int role = 0; role < theme::roleCount; ++role)
        {
            // The centre is clear of the outline and of the label below the box, so an exact match
            // is fair.
            const auto centre = SwatchSheet::swatchBox(role).getCentre();
            EXPECT_EQ(image.getPixelAt(centre.x, centre.y), tableColour(variant, static_cast<Role>(role)))
                << theme::variants()[(size_t)variant].id << " " << roleNames[role];
        }
    }
}

TEST_F(ThemeRenderingsTest, WordMarkOnEveryVariant)
{
    tavrel::BrandTitle title("Dunvane", theme::index(Role::base));
    title.setBounds(0, 0, 300, 40);
    // Takes the same name and height as the title above; change them together or the boxes miss
    // the glyphs.
    const auto boxes = wordMarkBoxes("Dunvane", 40);

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        const auto background = tableColour(variant, Role::base);
        const auto image = render(title, background);
        saveRendering(image, "theme", juce::String("wordmark-") + theme::variants()[(size_t)variant].id);

        // The title reads in the variant's text colour and the separator in
        // its accent, raised to 3:1.
        const auto separator = theme::improveContrast(theme::state().accentColour, background, 3.0f);
        SCOPED_TRACE(theme::variants()[(size_t)variant].id);
        // Glyph edges blend into the background, so the test counts pixels close to the colour
        // instead of sampling one point. The separator is small and needs far fewer.
        EXPECT_GT(countPixelsNear(image, boxes.product, tableColour(variant, Role::text), 1), 100);
        EXPECT_GT(countPixelsNear(image, boxes.separator, separator, 2), 10);
    }
}
} // namespace

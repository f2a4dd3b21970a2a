#include "ui/dialogs/DialogCards.h"

#include "kit/ui/Theme.h"
#include "kit/ui/ThemeTestSupport.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

// The titled cards of the tool dialogs: fill, outline, the heading in its box
// and the hint after it, sampled against the palette of a dark and a light
// variant.

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class DialogCardsTest : public GuiTest
{
protected:
    DialogCardsTest()
    {
        resetThemeState();
    }

    ~DialogCardsTest() override
    {
        resetThemeState();
    }
};

juce::Image cardsOverBase(const std::vector<DialogCard>& cards)
{
    juce::Image image(juce::Image::ARGB, 360, 200, true);
    juce::Graphics g(image);
    g.fillAll(theme::base);
    paintDialogCards(g, cards);
    return image;
}

int channelDistance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())});
}

// The columns of box that hold a pixel other than the background: the first
// and the last, when there is one.
struct InkSpan
{
    int first, last;
};

std::optional<InkSpan> inkColumns(const juce::Image& image, juce::Rectangle<int> box, juce::Colour background)
{
    std::optional<InkSpan> span;
    for (int x = box.getX(); x < box.getRight(); ++x)
        for (int y = box.getY(); y < box.getBottom(); ++y)
            if (channelDistance(image.getPixelAt(x, y), background) > 12)
            {
                if (!span)
                    span = InkSpan{x, x};
                span->last = x;
                break;
            }
    return span;
}

// The pixel of box farthest from the background: the core of a glyph's stroke.
juce::Colour strongestInk(const juce::Image& image, juce::Rectangle<int> box, juce::Colour background)
{
    auto strongest = background;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (channelDistance(image.getPixelAt(x, y), background) > channelDistance(strongest, background))
                strongest = image.getPixelAt(x, y);
    return strongest;
}
} // namespace

TEST_F(DialogCardsTest, FillsSurface0InsideASurface2OutlineWithTheHeadingInItsBox)
{
    const juce::Rectangle<int> first(20, 20, 320, 70), second(20, 110, 320, 70);
    const std::vector<DialogCard> cards{{first, "Rhythm", "Tap a cell to change its hit"}, {second, "Range", {}}};

    for (const int row : {0, 1})
    {
        theme::applySelection({row / 2, row % 2}, false);
        const juce::String id = theme::variants()[(size_t)row].id;
        SCOPED_TRACE(id);
        const auto image = cardsOverBase(cards);
        saveRendering(image, "dialogs", "cards-" + id);

        const auto base = tableColour(row, theme::Role::base);
        const auto surface0 = tableColour(row, theme::Role::surface0);
        const auto surface2 = tableColour(row, theme::Role::surface2);
        for (const auto& card : {first, second})
        {
            const auto x = card.getX(), y = card.getY(), right = card.getRight(), bottom = card.getBottom();
            // The 1 px outline runs along the card's outermost pixels, the
            // rounded corners leave the very corner pixel to the background.
            EXPECT_TRUE(coloursNear(image.getPixelAt(x, y + 35), surface2, 2));
            EXPECT_TRUE(coloursNear(image.getPixelAt(right - 1, y + 35), surface2, 2));
            EXPECT_TRUE(coloursNear(image.getPixelAt(x + 160, bottom - 1), surface2, 2));
            EXPECT_TRUE(coloursNear(image.getPixelAt(x - 1, y + 35), base, 2));
            EXPECT_TRUE(coloursNear(image.getPixelAt(x + 160, bottom), base, 2));
            EXPECT_TRUE(coloursNear(image.getPixelAt(x, y), base, 2));
            // Inside the outline and clear of the corners' curves, below the title.
            EXPECT_EQ(countPixelsNear(image, {x + 6, y + 30, card.getWidth() - 12, card.getHeight() - 36}, surface0, 2),
                      (card.getWidth() - 12) * (card.getHeight() - 36));
        }

        // The heading: bold 13 px subtext1, starting at x + 12 in the 20 px
        // row from y + 8; no ink of it elsewhere.
        const juce::Font heading(13.0f, juce::Font::bold);
        const juce::Rectangle<int> rangeBox(second.getX() + 12, second.getY() + 8, second.getWidth() - 24, 20);
        const auto ink = inkColumns(image, rangeBox, surface0);
        ASSERT_TRUE(ink.has_value());
        EXPECT_NEAR(ink->first, rangeBox.getX() + 1, 1.5);
        EXPECT_NEAR(ink->last + 1, rangeBox.getX() + heading.getStringWidthFloat("Range"), 2.0) << "bold width";
        EXPECT_TRUE(coloursNear(strongestInk(image, rangeBox, surface0), tableColour(row, theme::Role::subtext1), 2));
        EXPECT_FALSE(inkColumns(image, {second.getX() + 2, second.getY() + 7, 10, 56}, surface0).has_value());
        EXPECT_FALSE(inkColumns(image, rangeBox.withY(second.getY() + 2).withHeight(6), surface0).has_value());
        EXPECT_FALSE(inkColumns(image, rangeBox.withY(rangeBox.getBottom()).withHeight(40), surface0).has_value());
    }
}

TEST_F(DialogCardsTest, TheHintFollowsTheHeadingAndIsCutWithAnEllipsis)
{
    const juce::Rectangle<int> card(20, 20, 320, 60);
    const juce::String title = "Notes from", hint = "Which layers of the song become notes in this Section, and why";
    const auto image = cardsOverBase({{card, title, hint}});
    saveRendering(image, "dialogs", "card-long-hint");

    const auto surface0 = theme::surface0;
    const juce::Rectangle<int> row(card.getX() + 12, card.getY() + 8, card.getWidth() - 24, 20);
    const auto hintStart =
        row.getX() + juce::roundToInt(juce::Font(13.0f, juce::Font::bold).getStringWidthFloat(title)) + 8;

    const auto headingInk = inkColumns(image, row.withRight(hintStart), surface0);
    ASSERT_TRUE(headingInk.has_value());
    EXPECT_LT(headingInk->last, hintStart - 4) << "a gap of 8 px between heading and hint";

    const auto hintBox = row.withLeft(hintStart);
    const auto hintInk = inkColumns(image, hintBox, surface0);
    ASSERT_TRUE(hintInk.has_value());
    EXPECT_NEAR(hintInk->first, hintStart + 1, 1.5);
    EXPECT_LT(hintInk->last, row.getRight()) << "cut to its box";
    EXPECT_TRUE(coloursNear(strongestInk(image, hintBox, surface0), theme::overlay1, 12)) << "11.5 px overlay1 ink";

    // The ellipsis: dots, low in the row, are the hint's last ink.
    const auto dotsBox = juce::Rectangle<int>(hintInk->last - 7, row.getY(), 8, row.getHeight());
    const auto dotsTop = [&]
    {
        for (int y = dotsBox.getY(); y < dotsBox.getBottom(); ++y)
            if (inkColumns(image, dotsBox.withY(y).withHeight(1), surface0))
                return y;
        return -1;
    }();
    EXPECT_GT(dotsTop, row.getCentreY());
}

TEST_F(DialogCardsTest, AHeadingWiderThanItsBoxLeavesNoRoomForTheHint)
{
    // 24 px of heading room: the hint would start past its box's right edge.
    const juce::Rectangle<int> narrow(20, 20, 48, 40);
    const auto image = cardsOverBase({{narrow, "Existing notes", "Keep them"}});

    const juce::Rectangle<int> inside(narrow.getX() + 2, narrow.getY() + 7, narrow.getWidth() - 4, 26);
    const auto ink = inkColumns(image, inside, theme::surface0);
    ASSERT_TRUE(ink.has_value());
    EXPECT_LT(ink->last, narrow.getX() + 36) << "the heading is cut at its box and no hint follows it";
    EXPECT_EQ(countPixelsNear(image, {narrow.getRight(), 0, 360 - narrow.getRight(), 200}, theme::base, 0),
              (360 - narrow.getRight()) * 200);

    // A card without area has no room for either text.
    const auto empty = cardsOverBase({{{10, 10, 0, 0}, "Range", "Low to high"}});
    EXPECT_EQ(countPixelsNear(empty, {0, 0, 360, 200}, theme::base, 2), 360 * 200);
}

/*
 * Paints the background of a tool dialog and the titled cards on it, reading layout data without
 * changing it. Title and hint share the row that headingBox computes, with the hint placed after
 * the measured title.
 */
#include "ui/dialogs/DialogCards.h"

#include "kit/ui/Theme.h"

namespace theme = tavrel::theme;

namespace
{
// The title row of a card, which the hint shares.
juce::Rectangle<int> headingBox(juce::Rectangle<int> card)
{
    // The row shrinks with low cards and never goes negative: a 30 px high card leaves 30 - 16 =
    // 14 px instead of 20.
    return {card.getX() + 12, card.getY() + 8, juce::jmax(card.getWidth() - 24, 0),
            juce::jmin(juce::jmax(card.getHeight() - 16, 0), 20)};
}
} // namespace

void paintDialogFrame(juce::Graphics& g, juce::Rectangle<float> bounds)
{
    g.setColour(theme::base);
    g.fillRoundedRectangle(bounds, 6.0f);
    // Half of the 1.5 px stroke lies on each side of its path, so the 0.75 px inset keeps the
    // outline within the bounds.
    g.setColour(theme::overlay2);
    g.drawRoundedRectangle(bounds.reduced(0.75f), 6.0f, 1.5f);
}

void paintDialogCards(juce::Graphics& g, const std::vector<DialogCard>& cards)
{
    constexpr float radius = 6.0f;
    const juce::Font headingFont(13.0f, juce::Font::bold);
    const juce::Font hintFont(11.5f, juce::Font::plain);

    for (const auto& card : cards)
    {
        const auto& b = card.bounds;
        // Half-pixel inset so the 1 px outline lands on whole pixels.
        const juce::Rectangle<float> area((float)b.getX() + 0.5f, (float)b.getY() + 0.5f,
                                          (float)juce::jmax(b.getWidth() - 1, 0),
                                          (float)juce::jmax(b.getHeight() - 1, 0));
        g.setColour(theme::surface0);
        g.fillRoundedRectangle(area, radius);
        g.setColour(theme::surface2);
        g.drawRoundedRectangle(area, radius, 1.0f);

        const auto heading = headingBox(b);
        g.setColour(theme::subtext1);
        g.setFont(headingFont);
        g.drawText(card.title, heading, juce::Justification::centredLeft, false);

        if (card.hint.isEmpty())
            continue;

        const auto headingWidth = juce::roundToInt(headingFont.getStringWidthFloat(card.title));
        // The hint starts 8 px after the title; capping the offset leaves it an empty box when the
        // title fills the row.
        const auto offset = juce::jmin(heading.getWidth(), headingWidth + 8);
        g.setColour(theme::overlay1);
        g.setFont(hintFont);
        g.drawText(card.hint, heading.withTrimmedLeft(offset), juce::Justification::centredLeft, true);
    }
}

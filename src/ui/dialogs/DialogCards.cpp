#include "ui/dialogs/DialogCards.h"

#include "kit/ui/Theme.h"

#include <algorithm>

namespace theme = tavrel::theme;

void paintDialogCards(juce::Graphics& g, const std::vector<DialogCard>& cards)
{
    for (const auto& card : cards)
    {
        const auto b = card.bounds;
        const juce::Rectangle<float> box((float)b.getX() + 0.5f, (float)b.getY() + 0.5f,
                                         (float)std::max(b.getWidth() - 1, 0), (float)std::max(b.getHeight() - 1, 0));
        g.setColour(theme::surface0);
        g.fillRoundedRectangle(box, 6.0f);
        g.setColour(theme::surface2);
        g.drawRoundedRectangle(box, 6.0f, 1.0f);

        const juce::Rectangle<int> heading(b.getX() + 12, b.getY() + 8, std::max(b.getWidth() - 24, 0),
                                           std::min(std::max(b.getHeight() - 16, 0), 20));
        const juce::Font headingFont(13.0f, juce::Font::bold);
        g.setFont(headingFont);
        g.setColour(theme::subtext1);
        g.drawText(card.title, heading, juce::Justification::centredLeft, false);

        if (card.hint.isEmpty())
            continue;
        const auto offset = std::min(heading.getWidth(), juce::roundToInt(headingFont.getStringWidthFloat(card.title)) + 8);
        g.setFont(juce::Font(11.5f));
        g.setColour(theme::overlay1);
        g.drawText(card.hint, heading.withTrimmedLeft(offset), juce::Justification::centredLeft, true);
    }
}

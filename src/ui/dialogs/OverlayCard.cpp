/*
 * Places an overlay's card, then paints it over the dimmed overlay, and colours the text fields
 * that sit on it.
 */
#include "ui/dialogs/OverlayCard.h"

#include "kit/ui/DialogParts.h"
#include "kit/ui/Theme.h"

namespace theme = tavrel::theme;

juce::Rectangle<int> overlayCardBounds(juce::Rectangle<int> overlay, int width, int height)
{
    // Integer halving drops the odd pixel: a 400 px card in a 1001 px overlay starts 300 px in. A
    // card larger than the overlay overhangs both sides.
    return {overlay.getX() + (overlay.getWidth() - width) / 2, overlay.getY() + (overlay.getHeight() - height) / 2,
            width, height};
}

void paintOverlayCard(juce::Graphics& g, juce::Rectangle<int> overlay, juce::Rectangle<int> card,
                      const juce::String& title)
{
    constexpr float radius = 6.0f;
    g.setColour(tavrel::dialogs::dimColour());
    g.fillRect(overlay);

    const auto area = card.toFloat();
    g.setColour(theme::base);
    g.fillRoundedRectangle(area, radius);

    g.setColour(theme::mantle);
    g.fillPath(tavrel::dialogs::bandPath(area.withHeight((float)overlayHeaderHeight), radius, true));

    g.setColour(theme::text);
    g.setFont(juce::Font(23.0f, juce::Font::bold));
    // 24 px stay free on each side; jmax stops a card narrower than 48 px from giving a negative
    // width.
    g.drawText(title, card.getX() + 24, card.getY(), juce::jmax(0, card.getWidth() - 48), overlayHeaderHeight,
               juce::Justification::centredLeft, true);

    g.setColour(theme::overlay2);
    // Insetting by half the 1.5 px stroke keeps the outline within the card.
    g.drawRoundedRectangle(area.reduced(0.75f), radius, 1.5f);
}

void applyOverlayFieldColours(juce::TextEditor& editor)
{
    editor.setColour(juce::TextEditor::backgroundColourId, theme::mantle);
    editor.setColour(juce::TextEditor::textColourId, theme::text);
    editor.setColour(juce::TextEditor::outlineColourId, theme::overlay1);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, theme::focusColour());
    // textColourId affects only text added later.
    editor.applyColourToAllText(theme::text, true);
}

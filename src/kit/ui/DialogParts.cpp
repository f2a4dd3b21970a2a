/*
 * Supplies the drawing helpers and the link button that dialog sheets share. Colours are read from
 * the theme at each call, so a repaint is enough to pick up a new palette. A link click runs from
 * clicked() to the opener held by the button, which by default hands the URL to the launcher.
 */
#include "kit/ui/DialogParts.h"

#include "kit/Launcher.h"
#include "kit/ui/Theme.h"

namespace tavrel::dialogs
{
UrlOpener defaultUrlOpener()
{
    return [](const juce::String& url) { Launcher::getDefault().openUrl(url); };
}

// Pressed is tested before hovered because a pressed button is usually both. Mixing with text at
// the fill's own alpha keeps a translucent fill as translucent as it was.
juce::Colour buttonFill(juce::Colour fill, bool highlighted, bool down)
{
    if (down)
        return fill.interpolatedWith(theme::text.withAlpha(fill.getFloatAlpha()), 0.16f);

    if (highlighted)
        return fill.interpolatedWith(theme::text.withAlpha(fill.getFloatAlpha()), 0.08f);

    return fill;
}

juce::Colour dimColour()
{
    return theme::state().isDark ? theme::mantle.withAlpha(0.85f) : theme::text.withAlpha(0.42f);
}

juce::Path bandPath(juce::Rectangle<float> band, float radius, bool roundTop)
{
    juce::Path path;
    path.addRoundedRectangle(band.getX(), band.getY(), band.getWidth(), band.getHeight(), radius, radius, roundTop,
                             roundTop, !roundTop, !roundTop);
    return path;
}

void drawCheckBox(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down, CheckBoxStyle style)
{
    const bool dim = style.dimWhenDisabled && !button.isEnabled();
    // A button 200 wide and 24 high gives a column of 20 and a box at (2.5, 4.5). The half-pixel
    // offset lets the 1 px outline cover whole pixels instead of blurring over two.
    const auto column = juce::jmin(button.getWidth(), 20);
    const auto cellX = (float)(column - 16) * 0.5f;
    const auto cellY = (float)(button.getHeight() - 16) * 0.5f;
    const juce::Rectangle<float> box(cellX + 0.5f, cellY + 0.5f, 15.0f, 15.0f);

    auto fill = theme::surface0;
    if (highlighted)
        fill = fill.interpolatedWith(theme::text, 0.08f);
    if (down)
        fill = fill.interpolatedWith(theme::state().accentColour, 0.14f);

    const float boxAlpha = dim ? 0.5f : 1.0f;
    g.setColour(fill.withMultipliedAlpha(boxAlpha));
    g.fillRoundedRectangle(box, 4.0f);
    g.setColour(theme::overlay2.withMultipliedAlpha(boxAlpha));
    g.drawRoundedRectangle(box, 4.0f, 1.0f);

    if (button.getToggleState())
    {
        juce::Path tick;
        tick.startNewSubPath(box.getX() + 3.0f, box.getY() + 7.5f);
        tick.lineTo(box.getX() + 6.5f, box.getY() + 11.8f);
        tick.lineTo(box.getX() + 12.4f, box.getY() + 3.2f);
        g.setColour(theme::text.withMultipliedAlpha(boxAlpha));
        g.strokePath(tick, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    auto textColour = button.findColour(juce::ToggleButton::textColourId);
    if (dim)
        textColour = textColour.withMultipliedAlpha(0.48f);
    g.setColour(textColour);
    g.setFont(juce::Font(style.fontHeight, juce::Font::bold));
    // The label's width stops at 0 when the button is narrower than the column and its gap.
    g.drawText(button.getButtonText(), column + 4, 0, juce::jmax(button.getWidth() - column - 4, 0), button.getHeight(),
               juce::Justification::centredLeft, true);

    if (button.hasKeyboardFocus(false))
    {
        g.setColour(theme::state().accentColour.withAlpha(0.72f));
        g.drawRoundedRectangle(button.getLocalBounds().toFloat().reduced(0.5f), 4.0f, 1.0f);
    }
}

// The base class gets an empty URL; setLink() fills in the link and the tooltip.
LauncherLink::LauncherLink(const juce::String& text, const juce::String& url) : juce::HyperlinkButton(text, {})
{
    setLink(url);
}

void LauncherLink::setLink(const juce::String& url)
{
    // The button's own juce::URL stays empty: clicks go to the opener, and
    // JUCE 7.0.5's URL assignment copies an empty post-data block through a
    // null pointer.
    link = url;
    setTooltip(url);
}

void LauncherLink::clicked()
{
    // Both tests are needed: an empty link has nothing to open, and calling an empty std::function
    // would throw.
    if (link.isNotEmpty() && opener)
        opener(link);
}
} // namespace tavrel::dialogs

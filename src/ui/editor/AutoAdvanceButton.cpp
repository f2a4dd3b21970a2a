/*
 * Paints the switch by hand: a fill and outline for hover and press, a dot or ring for the toggle
 * state, then the text. The fill colour chosen first is carried through the method, because the
 * later colours are adjusted against it.
 */
#include "ui/editor/AutoAdvanceButton.h"

#include "kit/ui/Theme.h"
#include "ui/widgets/ThemePainting.h"

namespace
{
namespace theme = tavrel::theme;
} // namespace

AutoAdvanceButton::AutoAdvanceButton()
{
    setButtonText("Auto-Advance");
    setClickingTogglesState(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void AutoAdvanceButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto r = getLocalBounds().toFloat().reduced(0.5f);
    r.setSize(juce::jmax(0.0f, r.getWidth()), juce::jmax(0.0f, r.getHeight()));
    const auto focusShown = DunvaneTheme::hasVisibleKeyboardFocus(*this);

    // At rest no fill is painted, so surface0 stands for the panel expected behind the button.
    // Hover and press replace it with the fill actually drawn.
    auto background = theme::surface0;
    if (isEnabled() && (highlighted || down))
    {
        background = down ? theme::surface2 : theme::surface1;
        g.setColour(background);
        g.fillRoundedRectangle(r, 4.0f);
        // Focus takes over the hover outline with a stronger colour and double width; the branch
        // below draws the same ring without a fill.
        g.setColour(focusShown ? theme::focusColour() : theme::overlay1);
        g.drawRoundedRectangle(r, 4.0f, focusShown ? 2.0f : 1.0f);
    }
    else if (focusShown)
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(r, 4.0f, 2.0f);
    }

    const auto on = getToggleState();
    const auto dot = juce::Rectangle<float>(10.0f, r.getCentreY() - 4.0f, 8.0f, 8.0f);
    if (on)
    {
        g.setColour(theme::improveContrast(theme::mauve, background, 3.0f));
        g.fillEllipse(dot);
    }
    else
    {
        g.setColour(DunvaneTheme::readableTextColour(theme::subtext0, 0.6f, {background}, 3.3f));
        g.drawEllipse(dot, 1.0f);
    }

    auto colour = on ? theme::improveContrast(theme::mauve.interpolatedWith(theme::text, 0.52f), background, 4.5f)
                     : theme::improveContrast(theme::subtext0.interpolatedWith(theme::mauve, 0.4f), background, 3.5f);
    // The fade comes after the contrast step, so a disabled label is deliberately fainter than the
    // ratios above ask for.
    if (!isEnabled())
        colour = colour.withMultipliedAlpha(0.45f);
    const auto w = getWidth();
    // The text keeps 8 pixels at each side and 14 more for the dot, which spans 10 to 18. A width
    // of 120 gives room 104 and text from 22, 90 wide; very small widths end at zero.
    const auto room = juce::jmax(0, w - 16);
    const auto indent = juce::jmin(room, 14);
    g.setColour(colour);
    g.setFont(juce::Font(juce::jmin(0.58f * (float)getHeight(), 14.0f), juce::Font::bold));
    g.drawFittedText(getButtonText(), {8 + indent, 0, juce::jmax(0, room - indent), getHeight()},
                     juce::Justification::centred, 1);
}

/*
 * Paints three small outlined dots as a sample of the active palette: base, mauve and the family's
 * choice for teal.
 */
#include "kit/ui/ThemeDots.h"

#include "kit/ui/Theme.h"

namespace tavrel::theme
{
void paintThemeDots(juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& colours = state().colours;
    const juce::Colour fills[] = {base, mauve, colours[(size_t)familyAccentRole(index(Role::teal))]};
    const auto top = area.getY() + area.getHeight() * 0.5f - 3.5f;

    for (int i = 0; i < 3; ++i)
    {
        // Dots 7 wide at steps of 9 leave gaps of 2, 25 in all.
        const auto x = area.getX() + 9.0f * (float)i;
        g.setColour(fills[i]);
        g.fillEllipse(x, top, 7.0f, 7.0f);
        g.setColour(overlay0.withAlpha(0.8f));
        g.drawEllipse(x + 0.25f, top + 0.25f, 6.5f, 6.5f, 0.75f);
    }
}
} // namespace tavrel::theme

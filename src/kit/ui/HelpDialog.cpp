#include "kit/ui/HelpDialog.h"

#include "kit/ui/Theme.h"

namespace tavrel
{
juce::Rectangle<int> HelpDialog::cardBounds(const juce::Component& dialog)
{
    const auto w = dialog.getWidth();
    const auto h = dialog.getHeight();
    const auto margin = std::min(std::min(w, h) / 12, 40);
    const auto freeWidth = std::max(w - 2 * margin, 0);
    const auto freeHeight = std::max(h - 2 * margin, 0);
    const auto cardWidth = std::min(freeWidth, 880);
    const auto cardHeight = std::min(freeHeight, 680);
    return {margin + (freeWidth - cardWidth) / 2, margin + (freeHeight - cardHeight) / 2, cardWidth, cardHeight};
}

void HelpDialog::tintIconButton(juce::DrawableButton& button, const juce::String& svgText)
{
    const auto xml = juce::parseXML(svgText);

    if (xml == nullptr)
        return;

    auto normal = juce::Drawable::createFromSVG(*xml);

    if (normal == nullptr)
        return;

    auto highlighted = normal->createCopy();
    const auto placeholder = juce::Colour(0xffcad3f5);
    normal->replaceColour(placeholder, theme::text);
    highlighted->replaceColour(placeholder, theme::inkOnSurfaces(theme::state().accentColour));
    button.setImages(normal.get(), highlighted.get(), highlighted.get());
}
} // namespace tavrel

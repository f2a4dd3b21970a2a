#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavrel
{
// The help dialog's geometry and icon tinting, which the kit's other dialogs
// share.
class HelpDialog
{
public:
    // The help card inside a dialog: at most 880 × 680, centred, with a margin
    // of a twelfth of the shorter side (at most 40).
    static juce::Rectangle<int> cardBounds(const juce::Component& dialog);

    // Gives an icon button its artwork in the theme's colours: the
    // placeholder colour #CAD3F5 becomes text in the normal image and the
    // accent made readable in the over and down images. Artwork that does not
    // parse leaves the button as it was.
    static void tintIconButton(juce::DrawableButton& button, const juce::String& svgText);
};
} // namespace tavrel

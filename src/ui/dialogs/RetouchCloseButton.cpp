/*
 * Draws a button as a themed face plate with an X stroked across it. Painting takes the X's colour
 * from the same static function that other code can call.
 */
#include "ui/dialogs/RetouchCloseButton.h"

#include "kit/ui/Theme.h"
#include "ui/widgets/InstrumentControls.h"

namespace theme = tavrel::theme;

RetouchCloseButton::RetouchCloseButton() : KeyboardFocusComponent<juce::Button>("Cancel")
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

juce::Colour RetouchCloseButton::crossColour(bool highlighted)
{
    // The plate turns to surface1 under the mouse, so the text colour is adjusted for contrast
    // against that shade.
    return highlighted ? theme::improveContrast(theme::text, theme::surface1, 4.5f) : theme::subtext0;
}

void RetouchCloseButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // The X is centred on the returned rectangle, not on the component, so it stays with the face
    // as drawn.
    const auto plate = Instrument::paintFacePlate(g, getLocalBounds().toFloat(), down, isEnabled(),
                                                  highlighted ? theme::surface1 : theme::surface0, theme::surface2);
    const auto centre = plate.getCentre();
    juce::Path cross;
    cross.startNewSubPath(centre.translated(-4.0f, -4.0f));
    cross.lineTo(centre.translated(4.0f, 4.0f));
    cross.startNewSubPath(centre.translated(4.0f, -4.0f));
    cross.lineTo(centre.translated(-4.0f, 4.0f));
    g.setColour(crossColour(highlighted));
    g.strokePath(cross, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

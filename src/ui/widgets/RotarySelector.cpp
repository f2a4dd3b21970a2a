/*
 * Draws a knob with a ring of labelled options and turns mouse input into a selection. Painting
 * and hit testing share one chain of geometry: the component's size gives radius and centre, an
 * option's index gives its angle, and these give its label box. A press records where the drag
 * began and which option was selected; drag steps count from that record, and a release picks a
 * label only if no drag took place.
 */
#include "ui/widgets/RotarySelector.h"

#include "kit/ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace theme = tavrel::theme;

namespace Instrument
{
namespace
{
juce::Point<float> atAngle(juce::Point<float> centre, float radius, float degrees)
{
    const auto radians = juce::degreesToRadians(degrees);
    return {centre.x + radius * std::sin(radians), centre.y - radius * std::cos(radians)};
}
} // namespace

float RotarySelector::knobRadius() const
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    return std::max(std::min(0.15f * w, 0.27f * h), 8.0f);
}

juce::Point<float> RotarySelector::knobCentre() const
{
    // The 34 pixels keep the top label inside: its box starts 29 above the knob's edge (15 out, 14
    // up).
    const auto h = (float)getHeight();
    return {(float)getWidth() / 2.0f, std::max(h / 2.0f + 10.0f, knobRadius() + 34.0f)};
}

float RotarySelector::optionAngle(int index) const
{
    // Five options lie 60 degrees apart, so index 2 gives 2 * 240 / 4 - 120 = 0, straight up. The
    // divisor stays 1 for a single option, avoiding a division by zero.
    const auto n = options.size();
    const auto d = n >= 3 ? n - 1 : 1;
    return (float)index * 240.0f / (float)d - 120.0f;
}

juce::Rectangle<float> RotarySelector::labelBox(int index) const
{
    const auto angle = optionAngle(index);
    const auto anchor = atAngle(knobCentre(), knobRadius() + 15.0f, angle);
    const auto w = (float)getWidth();

    if (std::abs(angle) <= 12.0f)
        return {anchor.x - 0.3f * w, anchor.y - 14.0f, 0.6f * w, 16.0f};
    if (angle < 0.0f)
        return {0.0f, anchor.y - 8.0f, std::max(anchor.x, 0.0f), 16.0f};
    return {anchor.x, anchor.y - 8.0f, std::max(w - anchor.x, 0.0f), 16.0f};
}

int RotarySelector::optionIndexAt(juce::Point<float> position) const
{
    // Enlarged boxes may overlap; the lowest index wins.
    for (int i = 0; i < options.size(); ++i)
        if (labelBox(i).expanded(2.0f).contains(position))
            return i;

    return -1;
}

void RotarySelector::mouseDown(const juce::MouseEvent& event)
{
    ChoiceControl::mouseDown(event);
    pressY = event.position.y;
    pressIndex = selectedIndex;
    dragged = false;
}

void RotarySelector::mouseDrag(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;

    const auto rise = pressY - event.position.y;
    if (!dragged && std::abs(rise) < 4.0f)
        return;

    dragged = true;
    // Counts from pressIndex, not the current selection, so repeated drag events don't add up. The
    // cast drops part steps: 40 pixels up is 2.5, hence two options later.
    setSelectedIndex(pressIndex + (int)(rise / 16.0f), true);
}

void RotarySelector::mouseUp(const juce::MouseEvent& event)
{
    // A drag that returns to its start still counts as one, so its release chooses no label.
    if (!isEnabled() || dragged)
        return;

    if (const auto index = optionIndexAt(event.position); index >= 0)
        setSelectedIndex(index, true);
}

void RotarySelector::paint(juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto r = knobRadius();
    const auto centre = knobCentre();
    g.setFont(juce::Font(12.0f));

    for (int i = 0; i < options.size(); ++i)
    {
        const auto selected = i == selectedIndex;
        const auto angle = optionAngle(i);
        g.setColour(selected ? theme::mauve : theme::surface2);
        g.drawLine(juce::Line<float>(atAngle(centre, r + 4.0f, angle), atAngle(centre, r + 10.0f, angle)),
                   selected ? 2.2f : 1.6f);

        // Must use the same 12 degree limit as labelBox, or the text would be aligned to the wrong
        // side of its box.
        const auto justification = std::abs(angle) <= 12.0f ? juce::Justification::centredTop
                                   : angle < 0.0f           ? juce::Justification::centredRight
                                                            : juce::Justification::centredLeft;
        g.setColour(!enabled   ? theme::overlay0
                    : selected ? theme::improveContrast(theme::mauve, theme::surface0, 4.5f)
                               : theme::subtext0);
        g.drawText(options[i], labelBox(i), justification, true);
    }

    const auto knob = juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(centre);
    g.setColour(theme::surface1);
    g.fillEllipse(knob);
    g.setColour(theme::surface2);
    g.drawEllipse(knob.reduced(0.5f), 1.0f);

    // With no valid selection the knob is drawn without a pointer.
    if (selectedIndex >= 0 && selectedIndex < options.size())
    {
        g.setColour(enabled ? theme::text : theme::overlay0);
        g.drawLine(juce::Line<float>(centre, atAngle(centre, 0.78f * r, optionAngle(selectedIndex))), 3.0f);
    }

    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
    {
        g.setColour(theme::focusColour());
        g.drawEllipse(juce::Rectangle<float>(2.0f * (r + 4.0f), 2.0f * (r + 4.0f)).withCentre(centre), 1.5f);
    }
}
} // namespace Instrument

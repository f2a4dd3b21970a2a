/*
 * Draws a dialog's help line as a label that ignores the mouse, inside an optional rounded frame.
 * Writing hoverText or idleText changes nothing on screen until refresh() copies the chosen text
 * and colour into the label.
 */
#include "ui/dialogs/ToolHelpDock.h"

#include "kit/ui/Theme.h"

#include <algorithm>

namespace theme = tavrel::theme;

ToolHelpDock::ToolHelpDock()
{
    setName("Tool help dock");
    setInterceptsMouseClicks(false, false);
    label.setFont(juce::Font(12.5f));
    label.setMinimumHorizontalScale(1.0f);
    label.setJustificationType(juce::Justification::centredLeft);
    label.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(label);
    refresh();
}

void ToolHelpDock::refresh()
{
    const auto hovering = hoverText.isNotEmpty();
    label.setText(hovering ? hoverText : idleText, juce::dontSendNotification);
    // Plain style uses one muted colour for both texts; otherwise hover text is brighter than idle
    // text.
    label.setColour(juce::Label::textColourId, plain ? theme::overlay2 : (hovering ? theme::text : theme::subtext0));
}

void ToolHelpDock::setPlain(bool shouldBePlain)
{
    if (plain == shouldBePlain)
        return;

    plain = shouldBePlain;
    // The label's inset depends on the style, so it is laid out again along with the new colour
    // and frame.
    resized();
    refresh();
    repaint();
}

void ToolHelpDock::paint(juce::Graphics& g)
{
    if (plain)
        return;

    const auto area = getLocalBounds().toFloat();
    g.setColour(theme::mantle);
    g.fillRoundedRectangle(area, 5.0f);
    g.setColour(theme::surface0);
    g.drawRoundedRectangle(area.reduced(0.5f), 5.0f, 1.0f);
}

void ToolHelpDock::resized()
{
    const auto inset = plain ? 2 : 10;
    // A width of 300 leaves the label 280 framed or 296 plain; the clamp keeps very narrow docks
    // from a negative width.
    label.setBounds(inset, 0, std::max(0, getWidth() - 2 * inset), getHeight());
}

void ToolHelpDock::lookAndFeelChanged()
{
    refresh();
    repaint();
}

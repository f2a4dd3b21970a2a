/*
 * Shows a resting name cut with an ellipsis by painting over the editor's own text, and puts the
 * full name in the tooltip, so a cut name can still be read.
 */
#include "ui/widgets/NameTextEditor.h"

NameTextEditor::NameTextEditor() = default;

juce::String NameTextEditor::getTooltip()
{
    const auto tip = juce::TextEditor::getTooltip();
    const auto text = getText();
    // Without this case an empty field's tooltip would begin with a line break.
    if (text.isEmpty())
        return tip;
    return tip.isEmpty() ? text : text + "\n" + tip;
}

void NameTextEditor::paintOverChildren(juce::Graphics& g)
{
    // At rest the whole field shows the name from its start, cut with an
    // ellipsis; while typing the ordinary editor scrolls.
    if (hasKeyboardFocus(true) || getText().isEmpty())
    {
        juce::TextEditor::paintOverChildren(g);
        return;
    }

    auto& lookAndFeel = getLookAndFeel();
    // The editor's children have already drawn the text, possibly scrolled, so the background goes
    // over it first.
    lookAndFeel.fillTextEditorBackground(g, getWidth(), getHeight(), *this);

    auto colour = findColour(juce::TextEditor::textColourId);
    if (!isEnabled())
        colour = colour.withMultipliedAlpha(0.5f);
    g.setColour(colour);
    g.setFont(getFont());
    const auto border = getBorder();
    const auto left = border.getLeft() + getLeftIndent();
    const auto area = juce::Rectangle<int>(left, border.getTop(),
                                           juce::jmax(0, getWidth() - border.getLeftAndRight() - getLeftIndent() - 4),
                                           juce::jmax(0, getHeight() - border.getTopAndBottom()));
    g.drawText(getText(), area, juce::Justification::centredLeft, true);

    // The base call skipped on this path would have drawn the outline.
    lookAndFeel.drawTextEditorOutline(g, getWidth(), getHeight(), *this);
}

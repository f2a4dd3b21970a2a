/*
 * Lays out and draws a grid of option cells and turns mouse positions into option indexes.
 * cellBounds holds the geometry for both sides: paint draws into its rectangles and optionIndexAt
 * searches them, so what is seen and what is hit agree. rowCount follows the same column and
 * first-row rules, and preferredHeight gives the height those rows need. Selection, hover and
 * enabled state belong to the base class; the code here decides how they look and how a press is
 * reported.
 */
#include "ui/dialogs/RetouchSegments.h"

#include "kit/ui/Theme.h"

#include <algorithm>

namespace theme = tavrel::theme;

namespace
{
// A stem 12 px long through the centre with a head at its end.
void paintArrow(juce::Graphics& g, juce::Point<float> centre, bool up)
{
    // y grows downwards, so an up arrow has its tip 6 px above the centre and its head strokes end
    // 4 px below the tip; the signs flip for a down arrow.
    const auto tipY = up ? centre.y - 6.0f : centre.y + 6.0f;
    const auto tailY = up ? centre.y + 6.0f : centre.y - 6.0f;
    const auto back = up ? 4.0f : -4.0f;
    juce::Path path;
    path.startNewSubPath(centre.x, tailY);
    path.lineTo(centre.x, tipY);
    path.startNewSubPath(centre.x - 3.5f, tipY + back);
    path.lineTo(centre.x, tipY);
    path.lineTo(centre.x + 3.5f, tipY + back);
    g.strokePath(path, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

// Rounds a part-filled last row up and adds the first option's own row. Seven options in 3 columns
// with firstAlone give (6 + 2) / 3 + 1 = 3 rows, so preferredHeight is 24 * 3 + 6 = 78; no options
// give 0 rows.
int RetouchSegments::rowCount() const
{
    const auto alone = firstAlone && !options.isEmpty() ? 1 : 0;
    const auto rest = std::max(0, options.size() - alone);
    const auto perRow = std::max(1, columns);
    return (rest + perRow - 1) / perRow + alone;
}

int RetouchSegments::preferredHeight() const
{
    return rowHeight * rowCount() + 2 * border;
}

juce::Rectangle<float> RetouchSegments::cellBounds(int option) const
{
    if (!juce::isPositiveAndBelow(option, options.size()))
        return {};

    const auto perRow = std::max(1, columns);
    const auto inner = (float)getWidth() - 2.0f * border;
    const auto cellWidth = inner / (float)perRow;
    const auto alone = firstAlone ? 1 : 0;

    if (firstAlone && option == 0)
        return {(float)border, (float)border, inner, (float)rowHeight};

    // Options after a lone first one are counted from 0 again and moved one row down. With 3
    // columns, option 4 has index 3: column 0, row 2, y = 3 + 48 = 51.
    const auto index = option - alone;
    const auto column = index % perRow;
    const auto row = index / perRow + alone;
    return {(float)border + cellWidth * (float)column, (float)(border + rowHeight * row), cellWidth, (float)rowHeight};
}

int RetouchSegments::optionIndexAt(juce::Point<float> position) const
{
    // The border and the unfilled end of the last row belong to no cell and give -1.
    for (int i = 0; i < options.size(); ++i)
        if (cellBounds(i).contains(position))
            return i;
    return -1;
}

juce::Colour RetouchSegments::inkColour(bool selected) const
{
    // Disabled wins over selected. The 4.5 contrast is measured against surface1, the plate paint
    // puts under a selected option while enabled.
    if (!isEnabled())
        return theme::overlay0;
    if (selected)
        return theme::improveContrast(theme::mauve, theme::surface1, 4.5f);
    return theme::overlay2;
}

void RetouchSegments::paint(juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(theme::mantle);
    g.fillRoundedRectangle(bounds, 4.0f);
    g.setColour(theme::surface1);
    g.drawRoundedRectangle(bounds.reduced(0.5f), 4.0f, 1.0f);

    for (int i = 0; i < options.size(); ++i)
    {
        const auto cell = cellBounds(i);
        const auto plate = juce::Rectangle<float>(cell.getX() + 0.5f, cell.getY() + 0.5f,
                                                  std::max(0.0f, cell.getWidth() - 1.0f), (float)rowHeight - 1.0f);
        const auto selected = showSelection && i == selectedIndex;

        if (selected)
        {
            g.setColour(enabled ? theme::surface1 : theme::surface0);
            g.fillRoundedRectangle(plate, 4.0f);
            g.setColour(enabled ? theme::surface2 : theme::surface1);
            g.drawRoundedRectangle(plate, 4.0f, 1.0f);
        }
        else if (i == hoverIndex && enabled)
        {
            g.setColour(theme::surface0);
            g.fillRoundedRectangle(plate, 4.0f);
        }

        g.setColour(inkColour(selected));
        // glyphs may be shorter than options; an option past its end shows its text.
        const auto glyph = i < (int)glyphs.size() ? glyphs[(size_t)i] : 0;
        const auto centre = cell.getCentre();

        if (glyph == 1 || glyph == 2)
            paintArrow(g, centre, glyph == 1);
        else if (glyph == 3)
        {
            paintArrow(g, centre.translated(-4.0f, 0.0f), true);
            paintArrow(g, centre.translated(4.0f, 0.0f), false);
        }
        else
        {
            g.setFont(juce::Font(11.5f, selected ? juce::Font::bold : juce::Font::plain));
            g.drawFittedText(options[i], cell.reduced(2.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1);
        }
    }

    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(bounds.reduced(1.0f), 4.0f, 1.5f);
    }
}

void RetouchSegments::mouseMove(const juce::MouseEvent& event)
{
    const auto before = hoverIndex;
    ChoiceControl::mouseMove(event);
    if (hoverIndex != before)
        repaint();
}

void RetouchSegments::mouseExit(const juce::MouseEvent& event)
{
    ChoiceControl::mouseExit(event);
    repaint();
}

void RetouchSegments::mouseDown(const juce::MouseEvent& event)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, false);

    if (!isEnabled())
        return;

    const auto option = optionIndexAt(event.position);

    if (option < 0)
        return;

    // A press on the stored option while showSelection is off goes straight to onChange, so it is
    // reported although the index stays the same.
    if (option != selectedIndex || showSelection)
        setSelectedIndex(option, true);
    else if (onChange)
        onChange(option);
}

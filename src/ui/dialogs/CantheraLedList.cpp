/*
 * Draws a column of options with one LED per row and turns clicks and keys into row indices. In
 * single mode the lit row is selectedIndex, and clicks and keys change it here. In multi mode a
 * click or digit only reports its row through onToggle, and the LEDs change when setLit delivers
 * new flags. Painting and hit testing share the 2 px top margin and rowHeight, so both must change
 * together.
 */
#include "ui/dialogs/CantheraLedList.h"

#include "kit/ui/Theme.h"
#include "ui/widgets/ThemePainting.h"

#include <algorithm>

namespace theme = tavrel::theme;

CantheraLedList::CantheraLedList(bool multiple) : multi(multiple) {}

void CantheraLedList::setLit(std::vector<bool> flags)
{
    lit = std::move(flags);
    repaint();
}

bool CantheraLedList::isLit(int i) const
{
    // The flags may be fewer than the options; a row past their end reads as unlit.
    if (multi)
        return i >= 0 && i < (int)lit.size() && lit[(size_t)i];
    return i == selectedIndex;
}

int CantheraLedList::optionIndexAt(juce::Point<float> p) const
{
    // The 2 px margins at the left, right and top belong to no option, so a click there returns
    // -1.
    if (p.x < 2.0f || p.x >= (float)getWidth() - 2.0f || p.y < 2.0f)
        return -1;
    // With rows of 19 px, y = 40 gives 38 / 19 = row 2, and y = 20.9 still gives row 0.
    const auto row = (int)std::floor((p.y - 2.0f) / (float)rowHeight);
    return row >= 0 && row < options.size() ? row : -1;
}

void CantheraLedList::paint(juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto width = (float)getWidth();
    for (int i = 0; i < options.size(); ++i)
    {
        const auto top = 2.0f + (float)(rowHeight * i);
        const auto row = juce::Rectangle<float>(0.0f, top, width, (float)rowHeight);
        const auto on = isLit(i);
        const auto colour = i < (int)ledColours.size() ? ledColours[(size_t)i] : theme::mauve;
        g.setColour(on ? (enabled ? colour : colour.withAlpha(0.3f)) : theme::surface2);
        g.fillEllipse(3.0f, row.getCentreY() - 3.0f, 6.0f, 6.0f);

        // The text starts 18 px in, clear of the LED, and ends 2 px before the right edge.
        auto space = juce::Rectangle<float>(18.0f, top, std::max(width - 20.0f, 0.0f), (float)rowHeight);
        if (i < sideLabels.size() && sideLabels[i].isNotEmpty())
        {
            const juce::Font sideFont(11.5f);
            // The side label is served first and the option text gets what is left after a further
            // 6 px gap.
            const auto taken = std::min(sideFont.getStringWidthFloat(sideLabels[i]) + 2.0f, space.getWidth());
            g.setFont(sideFont);
            g.setColour(enabled ? theme::overlay1 : theme::overlay0);
            g.drawText(sideLabels[i], space.removeFromRight(taken), juce::Justification::centredRight, false);
            space.removeFromRight(std::min(6.0f, space.getWidth()));
        }

        g.setFont(juce::Font(12.5f));
        g.setColour(!enabled ? theme::overlay0 : on ? theme::text : theme::subtext0);
        g.drawFittedText(options[i], space.toNearestInt(), juce::Justification::centredLeft, 1, 1.0f);
    }

    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(1.0f), 4.0f, 1.5f);
    }
}

void CantheraLedList::mouseDown(const juce::MouseEvent& event)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, false);
    if (!isEnabled())
        return;
    const auto row = optionIndexAt(event.position);
    if (row < 0)
        return;
    if (multi)
    {
        if (onToggle)
            onToggle(row);
    }
    else
        setSelectedIndex(row, true);
}

bool CantheraLedList::keyPressed(const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    // Zero means that no digit from 1 to 9 was pressed; '3' gives 3 and so addresses index 2.
    const auto digit = code >= '1' && code <= '9' ? code - '0' : 0;
    if (multi)
    {
        // Returning false leaves the key unconsumed, so a parent can still handle it.
        if (digit == 0 || digit > options.size() || !isEnabled())
            return false;
        if (onToggle)
            onToggle(digit - 1);
        return true;
    }

    DunvaneTheme::setKeyboardFocusVisible(*this, true);
    auto target = selectedIndex;
    if (digit > 0)
    {
        if (digit > options.size())
            return false;
        target = digit - 1;
    }
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey)
        target = std::max(selectedIndex - 1, 0);
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey)
        target = std::min(selectedIndex + 1, options.size() - 1);
    else
        return false;

    // At either end the target equals the selection: the key is consumed, but onChange stays
    // silent. In an empty list Down yields -1, which the second test stops.
    if (target != selectedIndex && target >= 0)
    {
        selectedIndex = target;
        repaint();
        if (onChange)
            onChange(selectedIndex);
    }
    return true;
}

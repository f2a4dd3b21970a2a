/*
 * Draws the preset stepper and the card picker and turns mouse and key input into callbacks. The
 * stepper splits its bounds in areas(), which painting and clicking share, and reports a step or a
 * request to open; it leaves presetIndex, edited and pickerOpen for its owner to write. The picker
 * derives card positions from the number of choices and its own size, and uses them for both
 * drawing and hit-testing. Hover changes go out through one method that drops repeats. A card
 * shows a small note drawing, or rhythm bars when it has no preview notes.
 */
#include "ui/widgets/GrooveControls.h"

#include "kit/ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace theme = tavrel::theme;

namespace Instrument
{
namespace
{
// The margin on one side. columns() and cellBounds() subtract 16, both sides of it, so these
// numbers must change together.
constexpr float pickerInset = 8.0f;

juce::Rectangle<float> insetPlate(juce::Rectangle<float> area)
{
    return {area.getX() + 0.5f, area.getY() + 0.5f, std::max(0.0f, area.getWidth() - 1.0f),
            std::max(0.0f, area.getHeight() - 1.0f)};
}

// Uses the current pointer position, not the place of the press, so a part dragged off loses its
// pressed look at the next repaint.
bool pressedIn(const juce::Component& component, juce::Rectangle<float> area)
{
    return component.isMouseButtonDown() && area.contains(component.getMouseXYRelative().toFloat());
}

void paintArrowBox(juce::Graphics& g, juce::Rectangle<float> area, bool pointsRight, bool enabled, bool down)
{
    const auto plate = insetPlate(area);
    g.setColour(!enabled ? theme::surface0 : down ? theme::surface2 : theme::surface1);
    g.fillRoundedRectangle(plate, 4.0f);
    g.setColour(enabled ? theme::overlay1 : theme::surface1);
    g.drawRoundedRectangle(plate, 4.0f, 1.0f);

    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();
    const auto side = pointsRight ? 1.0f : -1.0f;
    juce::Path arrow;
    // The base lies at cx - 4 * side and the tip at cx + 4 * side, so a side of -1 mirrors the
    // arrow to the left.
    arrow.addTriangle(cx - side * 4.0f, cy - 5.0f, cx - side * 4.0f, cy + 5.0f, cx + side * 4.0f, cy);
    g.setColour(theme::subtext1);
    g.fillPath(arrow);
}

// The step levels of a rhythm as bars on a common baseline.
void paintRhythmBars(juce::Graphics& g, const Dunvane::RhythmPattern& rhythm, juce::Rectangle<float> area)
{
    const auto band = std::min(area.getHeight(), 14.0f);
    const auto baseline = area.getY() + band;
    // An empty rhythm counts as one step, which avoids dividing by zero and draws a single level 0
    // stub.
    const auto steps = std::max((int)rhythm.steps.size(), 1);
    const auto stepWidth = area.getWidth() / (float)steps;
    // Narrow steps get thinner gaps to keep their bars visible: in 160 px, 16 steps give bars of 8
    // px and 32 steps bars of 4.2 px.
    const auto gap = stepWidth <= 5.0f ? 0.4f : 1.0f;
    const auto width = std::max(0.0f, stepWidth - 2.0f * gap);
    const auto corner = std::min(width / 2.0f, 2.0f);

    for (int i = 0; i < steps; ++i)
    {
        const auto level = i < (int)rhythm.steps.size() ? rhythm.steps[(size_t)i] : 0;
        // In a full 14 px band, levels 3, 2 and 1 are 14, 9.8 and 5.6 px high; other levels leave
        // a 2.5 px stub.
        const auto height = level == 3 ? band : level == 2 ? band * 0.7f : level == 1 ? band * 0.4f : 2.5f;
        g.setColour(level == 3   ? theme::mauve
                    : level == 2 ? DunvaneTheme::distinctAccent()
                    : level == 1 ? theme::teal
                                 : theme::surface0);
        g.fillRoundedRectangle(area.getX() + (float)i * stepWidth + gap, baseline - height, width, height, corner);
    }
}

void paintMiniRoll(juce::Graphics& g, const GrooveChoice& choice, juce::Rectangle<float> area)
{
    const auto beats = choice.previewBeats;
    if (beats <= 0.0 || area.isEmpty())
        return;

    // Needs at least one preview note, since front() is read unchecked; paintCard tests for that
    // before calling.
    auto lo = choice.previewNotes.front().pitch;
    auto hi = lo;
    for (const auto& note : choice.previewNotes)
    {
        lo = std::min(lo, note.pitch);
        hi = std::max(hi, note.pitch);
    }

    // At least 8 rows, so that a narrow pitch range does not swell into thick bars. Pitches 60 to
    // 64 use 5 of the 8 rows, with (8 - 5) / 2 = 1 empty row below and 2 above.
    const auto rows = std::max(hi - lo + 1, 8);
    const auto rowHeight = area.getHeight() / (float)rows;
    const auto below = (float)((rows - (hi - lo + 1)) / 2);
    const auto height = std::max(rowHeight - 1.0f, 2.0f);

    for (const auto& note : choice.previewNotes)
    {
        if (note.start >= beats)
            continue;

        const auto x = area.getX() + (float)(note.start / beats) * area.getWidth();
        // A note that runs past the end is cut there: start 3 and duration 2 in a 4-beat preview
        // give a quarter of the width, less 1 px to part it from the next note.
        const auto width =
            std::max((float)(std::min(beats - note.start, note.duration) / beats) * area.getWidth() - 1.0f, 2.0f);
        const auto row = below + (float)(note.pitch - lo);
        const auto y = area.getBottom() - (row + 1.0f) * rowHeight;
        g.setColour(previewNoteColour((int)std::lround(note.velocity * 127.0f)));
        g.fillRoundedRectangle(x, y, width, height, std::min(0.3f * height, 4.0f));
    }
}
} // namespace

juce::Colour previewNoteColour(int velocity)
{
    const auto colour = velocity >= 120 ? theme::mauve : velocity >= 100 ? DunvaneTheme::distinctAccent() : theme::teal;
    auto alpha = 0.9f;
    // Soft notes fade without a jump at the threshold: velocity 1 gives 0.9 * 0.12 = 0.108, and
    // the factor nears 1 as the velocity nears 70.
    if (velocity < 70)
        alpha *= std::clamp((float)(velocity - 1) / 69.0f, 0.0f, 1.0f) * 0.88f + 0.12f;
    return colour.withAlpha(alpha);
}

GrooveDisplay::Areas GrooveDisplay::areas() const
{
    const auto b = getLocalBounds().toFloat();
    // The arrows are squares of the control's height, and the left one takes its width first. At
    // 200 by 30 they cover 0 to 30 and 170 to 200, and the name gets 36 to 164.
    const auto leftSide = std::min(b.getWidth(), b.getHeight());
    const auto rightSide = std::min(b.getWidth() - leftSide, b.getHeight());
    const juce::Rectangle<float> left(b.getX(), b.getY(), leftSide, b.getHeight());
    const juce::Rectangle<float> right(b.getRight() - rightSide, b.getY(), rightSide, b.getHeight());
    const auto nameLeft = left.getRight() + 6.0f;
    return {left, {nameLeft, b.getY(), std::max(0.0f, right.getX() - 6.0f - nameLeft), b.getHeight()}, right};
}

juce::String GrooveDisplay::shownName() const
{
    // An index outside the list means no preset is shown; setChoices leaves presetIndex as it is,
    // so this check also covers a list that became shorter.
    if (presetIndex < 0 || presetIndex >= (int)choices.size())
        return {};

    return choices[(size_t)presetIndex].name + (edited ? " (edited)" : "");
}

void GrooveDisplay::setChoices(std::vector<GrooveChoice> newChoices)
{
    choices = std::move(newChoices);
    repaint();
}

void GrooveDisplay::mouseDown(const juce::MouseEvent& event)
{
    FaceControl::mouseDown(event);
    repaint();
}

void GrooveDisplay::mouseUp(const juce::MouseEvent& event)
{
    // Comes before the enabled check, so the pressed look goes away even if the control was
    // disabled during the press.
    repaint();
    if (!isEnabled())
        return;

    // The release point decides the action, so letting go in the 6 px gaps or outside the control
    // does nothing.
    const auto parts = areas();
    if (parts.left.contains(event.position))
    {
        if (stepped)
            stepped(-1);
    }
    else if (parts.right.contains(event.position))
    {
        if (stepped)
            stepped(1);
    }
    else if (parts.name.contains(event.position) && opened)
        opened();
}

bool GrooveDisplay::keyPressed(const juce::KeyPress& key)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, true);
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        if (stepped)
            stepped(code == juce::KeyPress::leftKey ? -1 : 1);
        // The key counts as used even without a callback, so it does not travel on to the parent
        // component.
        return true;
    }

    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::downKey)
    {
        if (opened)
            opened();
        return true;
    }

    return false;
}

void GrooveDisplay::paint(juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto parts = areas();

    paintArrowBox(g, parts.left, false, enabled, pressedIn(*this, parts.left));
    paintArrowBox(g, parts.right, true, enabled, pressedIn(*this, parts.right));

    const auto nameDown = pressedIn(*this, parts.name);
    const auto nameOver = isMouseOver() && parts.name.contains(getMouseXYRelative().toFloat());
    const auto plate = paintFacePlate(g, parts.name, nameOver || nameDown, enabled, theme::surface1, theme::overlay1);

    if (const auto name = shownName(); name.isNotEmpty())
    {
        const juce::Font nameFont(13.5f, juce::Font::bold);
        const juce::Font tagFont(pickerOpen ? 11.0f : 10.0f);
        // The tag's box is sized for its text: 34 px for "Close", 10 px for the question mark.
        const auto tagWidth = pickerOpen ? 34.0f : 10.0f;
        // The 28 px are the 8 px gap before the tag and 10 px at either end. A 127 px plate with
        // the small tag leaves the name 89 px at most; a longer name is squeezed or shortened by
        // drawFittedText.
        const auto nameWidth =
            std::max(0.0f, std::min(nameFont.getStringWidthFloat(name), plate.getWidth() - tagWidth - 28.0f));
        const auto groupWidth = nameWidth + 8.0f + tagWidth;
        const auto x = plate.getCentreX() - groupWidth / 2.0f;

        g.setFont(nameFont);
        g.setColour(theme::improveContrast(theme::text, theme::surface1, 4.5f));
        g.drawFittedText(name, juce::Rectangle<float>(x, plate.getY(), nameWidth, plate.getHeight()).toNearestInt(),
                         juce::Justification::centredLeft, 1, 0.85f);
        g.setFont(tagFont);
        g.setColour(theme::overlay1);
        g.drawText(pickerOpen ? "Close" : "?",
                   juce::Rectangle<float>(x + nameWidth + 8.0f, plate.getY(), tagWidth, plate.getHeight()),
                   juce::Justification::centredRight, false);
    }

    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(parts.name.reduced(1.0f), 4.0f, 1.5f);
    }
}

int GroovePicker::columns() const
{
    const auto n = (int)choices.size();
    const auto rows4 = std::max((n + 3) / 4, 1);
    const auto rows5 = std::max((n + 4) / 5, 1);
    // Five columns are used only if they save a row and four would make rows under 80 px. Nine
    // choices need 3 rows or 2: at a height of 200, 184 / 3 is about 61, so five; at 300 it is
    // about 95, so four.
    return rows5 < rows4 && ((float)getHeight() - 16.0f) / (float)rows4 < 80.0f ? 5 : 4;
}

juce::Rectangle<float> GroovePicker::cellBounds(int index) const
{
    const auto cols = columns();
    const auto width = std::max((float)getWidth() - 16.0f, 0.0f) / (float)cols;
    const auto rows = std::max(((int)choices.size() + cols - 1) / cols, 1);
    // The cap keeps a few cards from stretching over a tall picker; the height left over stays
    // empty at the bottom.
    const auto height = std::min(std::max((float)getHeight() - 16.0f, 0.0f) / (float)rows, 104.0f);
    // Cards fill row by row: with 4 columns, index 6 is in column 2 of row 1, both counted from 0.
    return {pickerInset + (float)(index % cols) * width, pickerInset + (float)(index / cols) * height, width, height};
}

int GroovePicker::cellAt(juce::Point<float> position) const
{
    // Tests whole cells, not the smaller cards painted in them, so the pointer can cross from card
    // to card without a -1 between.
    for (int i = 0; i < (int)choices.size(); ++i)
        if (cellBounds(i).contains(position))
            return i;

    return -1;
}

void GroovePicker::setChoices(std::vector<GrooveChoice> newChoices)
{
    choices = std::move(newChoices);
    // The old index could point at another card or past the new list. It is reset without calling
    // hovered.
    hoverIndex = -1;
    repaint();
}

void GroovePicker::setHoverIndex(int index)
{
    // Mouse moves arrive far more often than the card changes; without this check each one would
    // report the same card again.
    if (index == hoverIndex)
        return;

    hoverIndex = index;
    repaint();
    if (hovered)
        hovered(index);
}

void GroovePicker::mouseMove(const juce::MouseEvent& event)
{
    setHoverIndex(cellAt(event.position));
}

void GroovePicker::mouseExit(const juce::MouseEvent&)
{
    setHoverIndex(-1);
}

void GroovePicker::mouseUp(const juce::MouseEvent& event)
{
    const auto index = cellAt(event.position);
    if (index < 0)
        return;

    // Set directly, so no hovered(-1) goes out ahead of the choice, and the next move over a card
    // reports it afresh.
    hoverIndex = -1;
    if (chosen)
        chosen(index);
}

void GroovePicker::paintCard(juce::Graphics& g, int index) const
{
    const auto& choice = choices[(size_t)index];
    const auto card = cellBounds(index).reduced(4.0f);
    const auto current = index == currentIndex;

    if (current || index == hoverIndex)
    {
        g.setColour(current ? theme::mauve : theme::surface1);
        g.drawRoundedRectangle(card, 4.0f, 1.0f);
    }

    const auto textWidth = std::max(card.getWidth() - 16.0f, 0.0f);
    auto y = card.getY() + 5.0f;
    // Each text height is cut to what is left of the card, so a very low card ends in empty boxes,
    // not negative ones.
    const auto nameHeight = std::min(15.0f, std::max(card.getBottom() - y, 0.0f));
    g.setFont(juce::Font(12.5f, current ? juce::Font::bold : juce::Font::plain));
    g.setColour(current ? theme::improveContrast(theme::mauve, theme::mantle, 4.5f) : theme::text);
    g.drawText(choice.name, juce::Rectangle<float>(card.getX() + 8.0f, y, textWidth, nameHeight),
               juce::Justification::centredLeft, true);
    y += nameHeight;

    if (choice.description.isNotEmpty())
    {
        const auto height = std::min(13.0f, std::max(card.getBottom() - y, 0.0f));
        g.setFont(juce::Font(11.0f));
        g.setColour(theme::overlay1);
        g.drawText(choice.description, juce::Rectangle<float>(card.getX() + 8.0f, y, textWidth, height),
                   juce::Justification::centredLeft, true);
        y += height;
    }

    y += 3.0f;
    // A 96 px card with a summary has used 5 + 15 + 13 + 3 = 36 px here, which leaves 55 px above
    // the 5 px bottom margin.
    const juce::Rectangle<float> drawing(card.getX() + 8.0f, y, textWidth, std::max(card.getBottom() - 5.0f - y, 0.0f));

    if (!choice.previewNotes.empty())
        paintMiniRoll(g, choice, drawing);
    else
        paintRhythmBars(g, choice.rhythm, drawing);
}

void GroovePicker::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour(theme::mantle);
    g.fillRoundedRectangle(area, 5.0f);
    g.setColour(theme::surface1);
    g.drawRoundedRectangle(area.reduced(0.5f), 5.0f, 1.0f);

    for (int i = 0; i < (int)choices.size(); ++i)
        paintCard(g, i);
}
} // namespace Instrument

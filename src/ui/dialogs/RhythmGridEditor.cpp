/*
 * Draws a rhythm as a row of squares and edits step levels with the mouse. cellWidth and cellX
 * derive the layout from grid and bars, cellAt inverts it for the mouse, and paint uses the same
 * numbers. A press fixes paintLevel, which the following drag writes through setLevel, where a
 * step is changed and the owner told through changed.
 */
#include "ui/dialogs/RhythmGridEditor.h"

#include "kit/ui/Theme.h"
#include "ui/widgets/ThemePainting.h"

#include <algorithm>

namespace theme = tavrel::theme;

namespace
{
constexpr float groupGap = 5.0f;
constexpr float hitSlack = 2.5f;

enum Level : std::uint8_t
{
    rest = 0,
    ghost = 1,
    hit = 2,
    accent = 3
};
} // namespace

RhythmGridEditor::RhythmGridEditor()
{
    pattern.grid = 3;
    pattern.bars = 1;
    pattern.steps.clear();
}

int RhythmGridEditor::stepCount() const
{
    return Dunvane::stepsPerBar(pattern.grid) * pattern.bars;
}

// The grid is drawn from grid and bars; a step list that does not match them
// (the owner's to keep) shows its missing steps as rests and ignores them.
std::uint8_t RhythmGridEditor::levelAt(int index) const
{
    return index >= 0 && index < (int)pattern.steps.size() ? pattern.steps[(size_t)index] : (std::uint8_t)rest;
}

int RhythmGridEditor::groupSize() const
{
    // A bar of at least 4 steps is split into quarters; a shorter one makes the whole grid a
    // single group. The result is at least 1, since cellWidth and cellX divide by it.
    const auto perBar = Dunvane::stepsPerBar(pattern.grid);
    return perBar >= 4 ? perBar / 4 : std::max(stepCount(), 1);
}

float RhythmGridEditor::cellWidth() const
{
    const auto n = stepCount();
    // Sixteen steps in groups of 4 leave 15 / 4 = 3 gaps; at 335 px each cell is (335 - 15) / 16 =
    // 20 px wide, and cell 5 starts at 100 + 5 = 105.
    const auto gaps = n < 2 ? 0 : (n - 1) / groupSize();
    return ((float)getWidth() - (float)gaps * groupGap) / (float)std::max(n, 1);
}

float RhythmGridEditor::cellX(int index) const
{
    return (float)index * cellWidth() + (float)(index / groupSize()) * groupGap;
}

int RhythmGridEditor::cellAt(float x) const
{
    const auto c = cellWidth();

    for (int i = 0; i < stepCount(); ++i)
    {
        // The slack is half of groupGap, so a gap has no dead zone: between cell 3 ending at 80
        // and cell 4 starting at 85, 82.4 gives 3 and 82.5 gives 4.
        const auto start = cellX(i);
        if (x >= start - hitSlack && x < start + c + hitSlack)
            return i;
    }

    return -1;
}

void RhythmGridEditor::setLevel(int index, std::uint8_t level)
{
    // index must not be negative; the mouse handlers check that. An unchanged level returns early,
    // so dragging inside one cell does not call changed again.
    if (index >= (int)pattern.steps.size() || pattern.steps[(size_t)index] == level)
        return;

    pattern.steps[(size_t)index] = level;
    repaint();

    if (changed)
        changed();
}

void RhythmGridEditor::mouseDown(const juce::MouseEvent& event)
{
    const auto index = cellAt(event.position.x);
    if (index < 0)
        return;

    const auto& mods = event.mods;
    const auto wanted = mods.isShiftDown() ? accent : mods.isCtrlDown() ? ghost : hit;
    const auto current = levelAt(index);
    // Pressing a step that already has the wanted level clears it, and the drag then erases. A
    // plain click on an accent makes it a hit, since the two levels differ.
    paintLevel = mods.isRightButtonDown() || current == wanted ? (std::uint8_t)rest : (std::uint8_t)wanted;
    setLevel(index, paintLevel);
}

void RhythmGridEditor::mouseDrag(const juce::MouseEvent& event)
{
    const auto index = cellAt(event.position.x);
    if (index >= 0)
        setLevel(index, paintLevel);
}

void RhythmGridEditor::paint(juce::Graphics& g)
{
    const auto c = cellWidth();
    const auto h = (float)getHeight();
    const auto margin = c > 10.0f ? 2.0f : 0.5f;
    const auto inner = std::max(c - 2.0f * margin, 0.0f);
    // The 5 px leave room for the current step's outline, which reaches 2.25 px beyond the square.
    const auto side = std::min(h - 5.0f, inner);

    for (int i = 0; i < stepCount(); ++i)
    {
        const juce::Rectangle<float> square(cellX(i) + margin + (inner - side) / 2.0f, (h - side) / 2.0f, side, side);
        const auto level = levelAt(i);

        if (level == rest)
        {
            g.setColour(theme::base);
            g.fillRoundedRectangle(square, 4.0f);
            g.setColour(theme::surface0);
            g.drawRoundedRectangle(square.reduced(0.5f), 4.0f, 1.0f);
        }
        else
        {
            g.setColour(level == accent  ? theme::mauve
                        : level == hit   ? DunvaneTheme::distinctAccent()
                        : level == ghost ? theme::teal
                                         : theme::surface0);
            g.fillRoundedRectangle(square, 4.0f);
        }

        if (i == currentStep)
        {
            g.setColour(theme::rosewater);
            g.drawRoundedRectangle(square.expanded(1.5f), 5.5f, 1.5f);
        }
    }
}

/*
 * Lets the user select a run of adjacent cells on a track by mouse, wheel or arrow keys. Pointer
 * positions become cell numbers in cellAt, and each kind of input ends in setRange, which clamps
 * the block, stores it and reports it through changed. A press picks dragMode and anchor, drags
 * read the pointer's cell against that pair, and release clears the mode. Painting and hit testing
 * share track and handleBounds, so a handle is grabbed where it is drawn. An optional span of used
 * cells alters the painting but not the selection.
 */
#include "ui/widgets/OctaveRange.h"

#include "kit/ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace theme = tavrel::theme;

namespace Instrument
{
namespace
{
// The 7.0f limits in handleBounds are half of this length, so the two must change together.
constexpr float handleLength = 14.0f;
}

void OctaveRange::setRange(int newLow, int newCount, bool notify)
{
    // The count is settled first because the highest allowed start depends on it: with 8 cells and
    // a count of 3, a requested start of 7 becomes 5.
    newCount = std::clamp(resizable ? newCount : 1, 1, std::max(maxCount, 1));
    newLow = std::clamp(newLow, 0, std::max(cells - newCount, 0));

    // Drags call this for each pointer move, so staying within one cell causes neither a repaint
    // nor a callback.
    if (newLow == low && newCount == count)
        return;

    low = newLow;
    count = newCount;
    repaint();

    // The new state is stored before the callback runs, so a listener that reads low and count
    // sees the values it is passed.
    if (notify && changed)
        changed(low, count);
}

void OctaveRange::setResultPitchSpan(int lowCell, int highCell)
{
    // The ends may come in either order and are stored unclamped; paint limits them to the track
    // when it draws the band.
    usedLow = std::min(lowCell, highCell);
    usedHigh = std::max(lowCell, highCell);
    hasUsedCells = true;
    repaint();
}

void OctaveRange::clearResultPitchSpan()
{
    hasUsedCells = false;
    repaint();
}

juce::Rectangle<float> OctaveRange::track() const
{
    const auto b = getLocalBounds().toFloat();
    // The inset of 5 across the track leaves room for the handles, which are 10 longer than the
    // track is thick and so span the whole component.
    return vertical ? b.reduced(5.0f, 1.0f) : b.reduced(1.0f, 5.0f);
}

float OctaveRange::along(juce::Point<float> position) const
{
    const auto t = track();
    // A vertical track counts from the bottom, so higher cells lie further up. Points beyond the
    // track give results below 0 or above 1, and an empty track gives 0.
    if (vertical)
        return t.getHeight() > 0.0f ? (t.getBottom() - position.y) / t.getHeight() : 0.0f;
    return t.getWidth() > 0.0f ? (position.x - t.getX()) / t.getWidth() : 0.0f;
}

int OctaveRange::cellAt(juce::Point<float> position) const
{
    // The far edge needs the clamp: with 8 cells, a position of 1.0 gives 8, which becomes 7. It
    // also keeps a drag outside the component on the nearest end cell.
    return std::clamp((int)std::floor((float)cells * along(position)), 0, std::max(cells - 1, 0));
}

juce::Rectangle<float> OctaveRange::cellBounds(int cell) const
{
    const auto t = track();
    const auto n = (float)std::max(cells, 1);

    if (vertical)
    {
        const auto size = t.getHeight() / n;
        return {t.getX(), t.getBottom() - (float)(cell + 1) * size, t.getWidth(), size};
    }

    const auto size = t.getWidth() / n;
    return {t.getX() + (float)cell * size, t.getY(), size, t.getHeight()};
}

juce::Rectangle<float> OctaveRange::blockBounds() const
{
    return cellBounds(low).getUnion(cellBounds(low + count - 1));
}

juce::Rectangle<float> OctaveRange::handleBounds(int which) const
{
    const auto t = track();
    const auto block = blockBounds();
    const auto across = (vertical ? t.getWidth() : t.getHeight()) + 10.0f;

    if (vertical)
    {
        const auto edge = which == draggingLowerEdge ? block.getBottom() : block.getY();
        // Keeps a handle at either end of the track from sticking out past it. The inner max keeps
        // the clamp's limits in order when the track is shorter than a handle.
        const auto centre = std::clamp(edge, t.getY() + 7.0f, std::max(t.getY() + 7.0f, t.getBottom() - 7.0f));
        return juce::Rectangle<float>(across, handleLength).withCentre({t.getCentreX(), centre});
    }

    const auto edge = which == draggingLowerEdge ? block.getX() : block.getRight();
    const auto centre = std::clamp(edge, t.getX() + 7.0f, std::max(t.getX() + 7.0f, t.getRight() - 7.0f));
    return juce::Rectangle<float>(handleLength, across).withCentre({centre, t.getCentreY()});
}

juce::String OctaveRange::cellLabel(int cell) const
{
    return caption + juce::String(cell + labelOffset);
}

int OctaveRange::handleAt(juce::Point<float> position) const
{
    // A result of 0 means no handle; the other results are drag modes, which mouseDown stores
    // directly in dragMode.
    if (!resizable)
        return 0;
    // The upper handle is drawn last, so it wins where the two overlap.
    if (handleBounds(draggingUpperEdge).contains(position))
        return draggingUpperEdge;
    if (handleBounds(draggingLowerEdge).contains(position))
        return draggingLowerEdge;
    return 0;
}

void OctaveRange::mouseDown(const juce::MouseEvent& event)
{
    FaceControl::mouseDown(event);
    if (!isEnabled())
        return;

    const auto a = cellAt(event.position);

    if (const auto handle = handleAt(event.position); handle != 0)
    {
        dragMode = handle;
        // The anchor is the cell at the opposite end of the block, which stays put while the
        // grabbed edge moves. The press itself leaves the range unchanged.
        anchor = handle == draggingLowerEdge ? low + count - 1 : low;
        handleGrabbed = true;
        repaint();
        return;
    }

    if (a < low || a >= low + count)
    {
        if (!resizable)
        {
            dragMode = movingBlock;
            anchor = 0;
            setRange(a, 1, true);
        }
        else if (placeKeepsSize)
        {
            // A plain click moves the block at its current size. Only when the pointer leaves the
            // pressed cell does mouseDrag start sweeping out a new size from there.
            dragMode = justPlaced;
            anchor = a;
            setRange(a, count, true);
        }
        else
        {
            dragMode = draggingUpperEdge;
            anchor = a;
            setRange(a, 1, true);
        }
    }
    else
    {
        dragMode = movingBlock;
        // For a block move the anchor is an offset, not a cell: pressing cell 4 of a block
        // starting at 2 stores 2, and dragging to cell 6 then puts the start at 4.
        anchor = a - low;
    }

    repaint();
}

void OctaveRange::mouseDrag(const juce::MouseEvent& event)
{
    if (!isEnabled() || dragMode == notDragging)
        return;

    const auto a = cellAt(event.position);

    if (dragMode == justPlaced)
    {
        if (a == anchor)
            return;
        dragMode = draggingUpperEdge;
    }

    if (dragMode == movingBlock)
    {
        setRange(a - anchor, count, true);
        return;
    }

    // Dragging a handle past the anchor turns it into the other edge, so the highlight in paint
    // moves to the handle now under the pointer.
    if (handleGrabbed)
        dragMode = a >= anchor ? draggingUpperEdge : draggingLowerEdge;

    // The block runs from the anchor to the pointer, cut at the pointer's end.
    auto first = std::min(a, anchor);
    auto last = std::max(a, anchor);
    const auto widest = std::max(maxCount, 1);

    // With a widest block of 3 and the anchor at 4, dragging down to cell 1 gives 2 to 4: the
    // anchored end holds and the pointer's end is cut.
    if (last - first + 1 > widest)
    {
        if (a >= anchor)
            last = first + widest - 1;
        else
            first = last - widest + 1;
    }

    setRange(first, last - first + 1, true);
}

void OctaveRange::mouseUp(const juce::MouseEvent& event)
{
    // The mode must be cleared before the repaint, since paint shows hover only when no drag is
    // running.
    dragMode = notDragging;
    handleGrabbed = false;
    updateHover(event.position);
    repaint();
}

void OctaveRange::updateHover(juce::Point<float> position)
{
    const auto part = handleAt(position);
    if (part != hoverPart)
    {
        hoverPart = part;
        repaint();
    }

    const auto pointing = isEnabled() && (part != 0 || track().contains(position));
    setMouseCursor(pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void OctaveRange::mouseMove(const juce::MouseEvent& event)
{
    updateHover(event.position);
}

void OctaveRange::mouseEnter(const juce::MouseEvent& event)
{
    updateHover(event.position);
    // The track's fill depends on whether the mouse is over it, so a repaint is needed even when
    // no handle is hovered.
    repaint();
}

void OctaveRange::mouseExit(const juce::MouseEvent&)
{
    hoverPart = 0;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint();
}

bool OctaveRange::keyPressed(const juce::KeyPress& key)
{
    DunvaneTheme::setKeyboardFocusVisible(*this, true);
    const auto code = key.getKeyCode();
    const auto down = vertical ? juce::KeyPress::downKey : juce::KeyPress::leftKey;
    const auto up = vertical ? juce::KeyPress::upKey : juce::KeyPress::rightKey;

    // Other keys are reported as unhandled, while an arrow key along the track's direction counts
    // as handled even when the block is already at its limit.
    if (code != down && code != up)
        return false;

    setRange(low + (code == up ? 1 : -1), count, true);
    return true;
}

void OctaveRange::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!isEnabled())
    {
        FaceControl::mouseWheelMove(event, wheel);
        return;
    }

    if (const auto steps = wheelAccumulator.consume(wheel); steps != 0)
        setRange(low + steps, count, true);
}

void OctaveRange::paint(juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto t = track();
    const auto trackFill = enabled && isMouseOverOrDragging() ? theme::surface0 : theme::mantle;

    g.setColour(trackFill);
    g.fillRoundedRectangle(t, 4.0f);
    g.setColour(theme::surface1);
    g.drawRoundedRectangle(t.reduced(0.5f), 4.0f, 1.0f);

    const auto blockColour = enabled ? theme::mauve : theme::overlay0;
    const auto outlineColour = enabled ? theme::improveContrast(blockColour, trackFill, 3.0f) : blockColour;
    const auto freeLabel = enabled ? theme::improveContrast(theme::overlay2, trackFill, 4.5f) : theme::overlay2;
    const auto block = blockBounds();

    const auto isUsed = [this](int cell) { return !hasUsedCells || (cell >= usedLow && cell <= usedHigh); };
    // The solid part is the overlap of block and used span. A block of 2 to 4 with a span of 3 to
    // 6 fills 3 to 4; a span of 6 to 7 gives first 6 and last 4, so nothing is filled. Without a
    // span the whole block is solid.
    const auto usedFirst = std::max(low, hasUsedCells ? usedLow : low);
    const auto usedLast = std::min(low + count - 1, hasUsedCells ? usedHigh : low + count - 1);

    if (hasUsedCells)
    {
        g.setColour(blockColour.withAlpha(0.22f));
        g.fillRoundedRectangle(
            cellBounds(std::clamp(usedLow, 0, cells - 1)).getUnion(cellBounds(std::clamp(usedHigh, 0, cells - 1))),
            4.0f);
    }

    if (usedFirst <= usedLast)
    {
        g.setColour(blockColour);
        g.fillRoundedRectangle(cellBounds(usedFirst).getUnion(cellBounds(usedLast)), 4.0f);
    }

    // When the solid fill doesn't cover the whole block, an outline still shows its full extent.
    if (usedFirst != low || usedLast != low + count - 1)
    {
        g.setColour(outlineColour);
        g.drawRoundedRectangle(block.reduced(0.75f), 4.0f, 1.5f);
    }

    for (int cell = 0; cell < cells; ++cell)
    {
        const auto inBlock = cell >= low && cell < low + count;
        g.setFont(juce::Font(11.5f, inBlock ? juce::Font::bold : juce::Font::plain));
        if (inBlock)
            g.setColour(isUsed(cell) ? theme::textColourOn(blockColour, 4.5f) : outlineColour);
        else
            g.setColour(hasUsedCells && isUsed(cell) ? theme::text : freeLabel);
        g.drawText(cellLabel(cell), cellBounds(cell), juce::Justification::centred, false);
    }

    if (resizable)
    {
        const auto hoverFill = theme::base.interpolatedWith(blockColour, 0.3f);
        const auto raised = theme::improveContrast(blockColour, hoverFill, 3.0f);

        // This order puts the upper handle on top and must match the order of the tests in
        // handleAt.
        for (const auto which : {(int)draggingLowerEdge, (int)draggingUpperEdge})
        {
            // Moving the block lights both handles. Sweeping out a new block also uses
            // draggingUpperEdge, so handleGrabbed is checked to light a handle only when it was
            // itself pressed.
            const auto active = dragMode == movingBlock || (handleGrabbed && dragMode == which);
            const auto hovered = !active && dragMode == notDragging && hoverPart == which;
            const auto handle = handleBounds(which);

            g.setColour(active ? raised : hovered ? hoverFill : theme::base);
            g.fillRoundedRectangle(handle, 4.0f);
            g.setColour(!enabled ? theme::overlay0 : active ? blockColour : hovered ? raised : theme::text);
            g.drawRoundedRectangle(handle, 4.0f, 1.5f);

            g.setColour(!enabled  ? theme::overlay0
                        : active  ? theme::textColourOn(blockColour, 4.5f)
                        : hovered ? raised
                                  : theme::text);
            if (vertical)
                g.drawLine(t.getX() + 5.0f, handle.getCentreY(), t.getRight() - 5.0f, handle.getCentreY(), 1.5f);
            else
                g.drawLine(handle.getCentreX(), t.getY() + 5.0f, handle.getCentreX(), t.getBottom() - 5.0f, 1.5f);
        }
    }

    if (DunvaneTheme::hasVisibleKeyboardFocus(*this))
    {
        g.setColour(theme::focusColour());
        g.drawRoundedRectangle(t.reduced(1.0f), 4.0f, 1.5f);
    }
}
} // namespace Instrument

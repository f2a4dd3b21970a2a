/*
 * Lays Section tiles out at a fixed pitch with the "+" behind the last one, and turns pointer
 * input into callbacks. Hit testing, tile bounds and painting share the same pitch and width
 * constants, so they have to change together. A left press on a tile only records it; movement
 * past the threshold makes it a drag, and the release then reports either a reorder or a
 * selection. The strip does not reorder its own tiles: new contents come in through setTiles,
 * which also drops a running gesture.
 */
#include "ui/timeline/SequenceStrip.h"

#include "kit/ui/Theme.h"
#include "ui/widgets/DrawnCursors.h"

#include <cmath>

namespace
{
namespace theme = tavrel::theme;
} // namespace

void SequenceStrip::setTiles(std::vector<Tile> newTiles)
{
    tiles = std::move(newTiles);
    // Painting and hit testing loop up to tileCount and index the vector with it, so the two must
    // change together.
    tileCount = (int)tiles.size();
    dropBeforeIndex = -1;
    dragging = false;
    // An active index that still fits is kept; otherwise the first tile becomes active, or none
    // when the strip is empty. No callback reports this change.
    if (activeIndex < 0 || activeIndex >= tileCount)
        activeIndex = tileCount > 0 ? 0 : -1;
    if (hoverIndex >= tileCount)
        hoverIndex = -1;
    dragSource = -1;
    repaint();
}

// While the host plays, the editor's timer hands the strip the playing tile
// twenty times a second. Every repaint of an OpenGL window draws the whole
// window again, so the strip repaints only the tiles whose look changes: the
// one that stops and the one that starts playing, and the playing one when its
// progress moved by more than a five-hundredth of the pass.
void SequenceStrip::setPlayingTile(int index, float fraction)
{
    if (index != playingIndex)
    {
        // An index of -1 gives empty bounds, so starting from or going to no playing tile repaints
        // nothing for that side.
        repaint(getTileBounds(playingIndex));
        repaint(getTileBounds(index));
        paintedFraction = fraction;
    }
    else if (index >= 0 && std::abs(fraction - paintedFraction) > 0.002f)
    {
        // The comparison is with the progress last painted, not last received, so small steps add
        // up: after two steps of 0.0015 the difference is 0.003 and the tile repaints.
        repaint(getTileBounds(index));
        paintedFraction = fraction;
    }
    playingIndex = index;
    playingFraction = fraction;
}

juce::Rectangle<int> SequenceStrip::getTileBounds(int index) const
{
    if (index < 0 || index >= tileCount)
        return {};
    // Tile 2 covers x 256 to 379; the 4 pixels up to the next tile are a gap.
    return {tilePitch * index, 1, tileWidth, juce::jmax(0, getHeight() - 2)};
}

int SequenceStrip::itemIndexAt(juce::Point<int> point) const
{
    if (point.y < 1 || point.y >= getHeight() - 1 || point.x < 0)
        return -1;
    // With 3 tiles the "+" covers x 384 to 419, and everything right of it counts as empty.
    const auto addLeft = tilePitch * tileCount;
    if (point.x >= addLeft)
        return point.x < addLeft + addWidth ? -2 : -1;
    // x 126 falls in pitch cell 0 at offset 126, past the tile width of 124, so it is a gap; x 130
    // is tile 1 at offset 2.
    const auto index = point.x / tilePitch;
    return point.x - tilePitch * index < tileWidth ? index : -1;
}

//==============================================================================

juce::String SequenceStrip::getTooltip()
{
    return tooltipAt(getMouseXYRelative());
}

juce::String SequenceStrip::tooltipAt(juce::Point<int> point) const
{
    // While a drop target is set, its hint replaces the tooltip wherever the pointer is.
    if (dropTargetIndex >= 0)
        return dropHint;

    const auto index = itemIndexAt(point);
    if (index == -2)
        return canAdd ? "Add " + noun : noun + " limit reached";
    if (index < 0 || index >= tileCount)
        return {};

    const auto& tile = tiles[(size_t)index];
    auto tip = tile.name;
    if (tile.detail.isNotEmpty())
        tip << " - " << tile.detail;
    return tip + " - Click to activate; drag to reorder; right-click for actions";
}

void SequenceStrip::hoverAt(juce::Point<int> point)
{
    // The hover is frozen during a drag, so the dragging cursor is not replaced by the pointing
    // hand.
    if (dragging)
        return;
    const auto index = itemIndexAt(point);
    if (index == hoverIndex)
        return;
    hoverIndex = index;
    // The "+" is still tracked as hovered when nothing can be added, but it keeps the normal
    // cursor.
    const auto pointing = index >= 0 || (index == -2 && canAdd);
    setMouseCursor(pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void SequenceStrip::mouseMove(const juce::MouseEvent& event)
{
    hoverAt(event.getPosition());
}

void SequenceStrip::mouseEnter(const juce::MouseEvent& event)
{
    hoverAt(event.getPosition());
}

void SequenceStrip::mouseExit(const juce::MouseEvent&)
{
    if (dragging)
        return;
    hoverIndex = -1;
    repaint();
}

// Clears the gesture state without repainting or touching the cursor. Whoever needs the source or
// the slot has to copy them first, as mouseUp does.
void SequenceStrip::endGesture()
{
    dragSource = -1;
    dropBeforeIndex = -1;
    dragging = false;
}

void SequenceStrip::mouseDown(const juce::MouseEvent& event)
{
    endGesture();
    const auto index = itemIndexAt(event.getPosition());
    if (index == -2 && event.mods.isLeftButtonDown())
    {
        if (canAdd && onAdd)
            onAdd();
    }
    else if (index >= 0 && event.mods.isPopupMenu())
    {
        // The menu test comes before the left button test because on macOS a Control-click with
        // the left button also counts as a menu click.
        if (onMenu)
            onMenu(index);
    }
    else if (index >= 0 && event.mods.isLeftButtonDown())
    {
        // Selection waits for the release, since this press may still turn into a drag.
        dragSource = dropBeforeIndex = index;
        lastMousePosition = event.getPosition();
        grabKeyboardFocus();
    }
    repaint();
}

void SequenceStrip::mouseDrag(const juce::MouseEvent& event)
{
    // A press on the "+", on a gap or for a menu leaves no source, so moving the mouse afterwards
    // drags nothing.
    if (dragSource < 0 || !event.mods.isLeftButtonDown())
        return;
    // Exactly 4 pixels is still a click. Once a drag has begun, moving back to the start does not
    // turn it into a click again.
    if (!dragging && event.position.getDistanceFrom(event.mouseDownPosition) <= (float)dragThreshold)
        return;

    if (!dragging)
        setMouseCursor(DunvaneTheme::draggingHandCursor());
    dragging = true;
    lastMousePosition = event.getPosition();
    // The slot is the first tile whose middle lies right of the pointer, or the end if there is
    // none. Tile middles are at 62, 190 and 318, so x 200 gives slot 2.
    dropBeforeIndex = tileCount;
    for (int i = 0; i < tileCount; ++i)
        if ((float)(tilePitch * i + tileWidth / 2) > event.position.x)
        {
            dropBeforeIndex = i;
            break;
        }
    repaint();
}

void SequenceStrip::mouseUp(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // Copied before endGesture clears them. The gesture ends before the callbacks run, so a
    // callback that refills the strip finds no drag in progress.
    const auto from = dragSource;
    const auto to = dropBeforeIndex;
    const auto moved = dragging;
    endGesture();
    repaint();

    if (moved)
    {
        // The slot refers to the order before the move: from 0 to 2 puts the first tile between
        // the second and third. A slot equal to the source or one above it changes nothing but is
        // still reported.
        if (onReorder)
            onReorder(from, to);
    }
    else if (from >= 0 && onSelect)
        onSelect(from);
}

void SequenceStrip::mouseDoubleClick(const juce::MouseEvent& event)
{
    endGesture();
    // Looked up from the event, because ending the gesture has just forgotten the pressed tile.
    const auto index = itemIndexAt(event.getPosition());
    if (index >= 0 && event.mods.isLeftButtonDown() && onRename)
        onRename(index);
}

//==============================================================================

float SequenceStrip::insertionLineX(int slot) const
{
    // The line sits in the middle of the 4 pixel gap: slot 2 gives x 254, between 252 and 256.
    // With 3 tiles the end slot gives 382, between the last tile and the "+".
    return slot < tileCount ? (float)(tilePitch * slot - 2) : (float)(tilePitch * (tileCount - 1) + 126);
}

void SequenceStrip::paint(juce::Graphics& g)
{
    // Later steps cover earlier ones: the insertion line lies over the tiles, and the dragged copy
    // goes last so that it floats above everything painted here.
    for (int i = 0; i < tileCount; ++i)
        paintTile(g, i);

    const auto height = (float)getHeight();
    if (dragging && dropBeforeIndex >= 0)
    {
        const auto x = insertionLineX(dropBeforeIndex);
        const auto barHeight = juce::jmax(height - 6.0f, 4.0f);
        const auto teal = familyAccent(theme::Role::teal);
        // A solid 3 pixel bar and an 11 pixel translucent glow, both centred on x.
        g.setColour(teal.withAlpha(0.95f));
        g.fillRoundedRectangle(x - 1.5f, 3.0f, 3.0f, barHeight, 1.5f);
        g.setColour(teal.withAlpha(0.2f));
        g.fillRoundedRectangle(x - 5.5f, 3.0f, 11.0f, barHeight, 2.0f);
    }

    paintAddButton(g);

    if (dragging && dragSource >= 0 && dragSource < tileCount)
        paintFloatingTile(g);
}

void SequenceStrip::paintTile(juce::Graphics& g, int index)
{
    const auto& tile = tiles[(size_t)index];
    const auto x0 = (float)(tilePitch * index);
    const auto height = (float)getHeight();
    // The dragged tile stays in its place, faded, while its copy follows the pointer.
    const auto alpha = dragging && index == dragSource ? 0.28f : 1.0f;
    const auto active = index == activeIndex;
    const auto hovered = index == hoverIndex && !dragging;
    const auto inner = juce::Rectangle<float>(x0 + 0.5f, 1.5f, 123.0f, height - 3.0f);

    // 1-3: fill, hover tint and outline.
    const auto activeFill = theme::mauve.withAlpha(0.12f);
    g.setColour((active ? activeFill : theme::surface1).withMultipliedAlpha(alpha));
    g.fillRoundedRectangle(x0, 1.0f, (float)tileWidth, height - 2.0f, 4.0f);
    if (hovered)
    {
        g.setColour(theme::mauve.withAlpha(0.08f));
        g.fillRoundedRectangle(inner, 4.0f);
    }
    g.setColour((active ? theme::mauve : theme::overlay0).withMultipliedAlpha(alpha));
    g.drawRoundedRectangle(inner, 4.0f, active ? 1.2f : 1.0f);

    // 3a: the play progress of the Section that plays.
    if (index == playingIndex)
    {
        const auto& green = theme::green;
        // The active tile goes without this bottom bar; the progress tint and line below are drawn
        // for both.
        if (!active)
        {
            g.setColour(green.withMultipliedAlpha(alpha));
            g.fillRoundedRectangle(x0 + 10.0f, height - 5.0f, 104.0f, 2.0f, 1.0f);
        }
        const auto progress = juce::jlimit(0.0f, 1.0f, playingFraction);
        // Half the pass gives 60 pixels. Below about 0.016 the width would be negative, so it
        // becomes 0 and no tint is drawn.
        const auto width = juce::jmax(progress * (float)tileWidth - 2.0f, 0.0f);
        if (width > 0.0f)
        {
            g.setColour(green.withAlpha(0.14f * alpha));
            g.fillRoundedRectangle(x0 + 1.0f, 2.0f, width, juce::jmax(height - 4.0f, 0.0f), 4.0f);
        }
        // Kept 2 pixels inside either edge, so the line stays within the tile at progress 0 and 1.
        const auto lineX = juce::jlimit(x0 + 2.0f, x0 + 122.0f, x0 + progress * (float)tileWidth);
        g.setColour(green.withAlpha(0.8f * alpha));
        g.fillRoundedRectangle(lineX - 1.0f, 4.0f, 2.0f, juce::jmax(height - 8.0f, 4.0f), 1.0f);
    }

    // This colour is not painted. It flattens the translucent fills into one colour against which
    // the text contrast can be worked out.
    auto background = active ? theme::surface0.overlaidWith(activeFill) : theme::surface1;
    if (hovered)
        background = background.overlaidWith(theme::mauve.withAlpha(0.08f));

    // 4-5: bars of one pass and the separator before them. A Section that
    // plays its pass more than once lasts that many times what its bars say:
    // the count stands under the bars, in the same box.
    const juce::Rectangle<int> barsBox((int)x0 + 99, 3, 24, getHeight() - 6);
    g.setColour(theme::improveContrast(theme::subtext0, background, 3.0f).withMultipliedAlpha(alpha));
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    if (tile.repeatCount > 1)
    {
        // removeFromBottom leaves the upper half in bars. In a box 34 high each half gets 17, and
        // the 2 pixel trims draw the two lines closer together.
        auto bars = barsBox;
        const auto count = bars.removeFromBottom(barsBox.getHeight() / 2);
        g.drawFittedText(tile.bars, bars.withTrimmedTop(2), juce::Justification::centred, 1);
        g.setFont(juce::Font(10.0f, juce::Font::bold));
        g.drawFittedText(juce::String::charToString((juce::juce_wchar)0x00d7) + juce::String(tile.repeatCount),
                         count.withTrimmedBottom(2), juce::Justification::centred, 1);
    }
    else
        g.drawFittedText(tile.bars, barsBox, juce::Justification::centred, 1);
    g.setColour(theme::surface2.withMultipliedAlpha(alpha));
    g.fillRect(x0 + 98.0f, 9.0f, 1.0f, juce::jmax(0.0f, height - 18.0f));

    // 6: the Section's own key, right-aligned before the separator.
    auto nameWidth = 87.0f;
    if (tile.scale.isNotEmpty())
    {
        const juce::Font keyFont(10.5f);
        // The cap of 43 leaves the name at least 40 of its 87 pixels. A key text 30 wide takes a
        // box of 32 and leaves the name 51.
        const auto boxWidth = juce::jmin(keyFont.getStringWidthFloat(tile.scale) + 2.0f, 43.0f);
        auto keyColour = theme::improveContrast(familyAccent(theme::Role::lavender),
                                                active ? theme::surface0 : theme::surface1, 4.5f);
        if (theme::state().isDark)
            keyColour = keyColour.withAlpha(0.8f);
        g.setFont(keyFont);
        g.setColour(keyColour.withMultipliedAlpha(alpha));
        // The right edge at 94 keeps 4 pixels free before the separator at 98, and the name's full
        // width also ends there.
        g.drawText(tile.scale, juce::Rectangle<float>(x0 + 94.0f - boxWidth, 3.0f, boxWidth, height - 6.0f),
                   juce::Justification::centredRight, false);
        nameWidth -= boxWidth + 4.0f;
    }

    // 7: the name, cut with an ellipsis.
    const auto nameColour = active ? theme::text : theme::improveContrast(theme::subtext1, background, 4.5f);
    g.setFont(juce::Font(11.5f, juce::Font::bold));
    g.setColour(nameColour.withMultipliedAlpha(alpha));
    g.drawText(tile.name, juce::Rectangle<float>(x0 + 7.0f, 3.0f, juce::jmax(0.0f, nameWidth), height - 6.0f),
               juce::Justification::centredLeft, true);
}

void SequenceStrip::paintAddButton(juce::Graphics& g)
{
    const auto x0 = (float)(tilePitch * tileCount);
    const auto height = (float)getHeight();
    const auto hovered = hoverIndex == -2 && canAdd && !dragging;
    const auto inner = juce::Rectangle<float>(x0 + 0.5f, 1.5f, 35.0f, height - 3.0f);

    // When nothing can be added the button stays in place but is drawn dimmed.
    g.setColour(theme::surface1.withAlpha(canAdd ? 1.0f : 0.45f));
    g.fillRoundedRectangle(x0, 1.0f, (float)addWidth, height - 2.0f, 4.0f);
    if (hovered)
    {
        g.setColour(theme::mauve.withAlpha(0.12f));
        g.fillRoundedRectangle(inner, 4.0f);
    }
    g.setColour(theme::mauve.withAlpha(hovered ? 0.9f : canAdd ? 0.45f : 0.18f));
    g.drawRoundedRectangle(inner, 4.0f, 1.0f);

    g.setFont(juce::Font(16.0f, juce::Font::bold));
    g.setColour(theme::improveContrast(theme::mauve, theme::surface1, 3.0f).withAlpha(canAdd ? 0.95f : 0.28f));
    g.drawText("+", juce::Rectangle<float>(x0, 1.0f, (float)addWidth, height - 2.0f), juce::Justification::centred,
               false);
}

void SequenceStrip::paintFloatingTile(juce::Graphics& g)
{
    const auto height = (float)getHeight();
    // Centres the copy under the pointer but holds it inside the strip: at width 600, a pointer at
    // 580 would give 518 and is held at 476. In a strip narrower than a tile the limit becomes 0.
    const auto x = juce::jlimit(0.0f, juce::jmax(0.0f, (float)(getWidth() - tileWidth)),
                                (float)lastMousePosition.x - (float)(tileWidth / 2));
    g.setColour(theme::surface1.withAlpha(0.92f));
    g.fillRoundedRectangle(x, 1.0f, (float)tileWidth, height - 2.0f, 4.0f);
    g.setColour(familyAccent(theme::Role::teal));
    g.drawRoundedRectangle(x + 0.5f, 1.5f, 123.0f, height - 3.0f, 4.0f, 2.0f);
    g.setFont(juce::Font(11.5f, juce::Font::bold));
    g.setColour(theme::improveContrast(theme::text, theme::surface1, 4.5f));
    // A long name may be squeezed to three quarters of its width before it is cut.
    g.drawFittedText(tiles[(size_t)dragSource].name,
                     juce::Rectangle<int>(juce::roundToInt(x) + 8, 4, 108, getHeight() - 8),
                     juce::Justification::centred, 1, 0.75f);
}

void SequenceStrip::paintOverChildren(juce::Graphics& g)
{
    // setTiles does not reset the drop target, so an index beyond a shortened strip is ignored
    // here.
    if (dropTargetIndex < 0 || dropTargetIndex >= tileCount)
        return;
    g.setColour(familyAccent(theme::Role::lavender));
    g.drawRoundedRectangle((float)(tilePitch * dropTargetIndex) + 0.5f, 1.5f, 123.0f,
                           juce::jmax((float)getHeight() - 3.0f, 0.0f), 4.0f, 2.5f);
}

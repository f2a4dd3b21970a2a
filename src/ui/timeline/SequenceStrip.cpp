#include "ui/timeline/SequenceStrip.h"

void SequenceStrip::setTiles(std::vector<Tile> newTiles)
{
    tiles = std::move(newTiles);
    tileCount = (int)tiles.size();
    dropBeforeIndex = -1;
    dropOverIndex = -1;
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
// one that stops and the one that starts playing. The strip does not draw
// how far a pass has come; once it does, the column between the old and the
// new progress mark is what changes, and only when that mark moves by a pixel.
void SequenceStrip::setPlayingTile(int index, float fraction)
{
    if (index != playingIndex)
    {
        repaint(getTileBounds(playingIndex));
        repaint(getTileBounds(index));
    }
    playingIndex = index;
    playingFraction = fraction;
}

juce::Rectangle<int> SequenceStrip::getTileBounds(int index) const
{
    if (index < 0 || index >= tileCount)
        return {};
    return {128 * index, 1, 124, juce::jmax(0, getHeight() - 2)};
}

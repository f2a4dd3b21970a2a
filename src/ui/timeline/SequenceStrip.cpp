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

juce::Rectangle<int> SequenceStrip::getTileBounds(int index) const
{
    if (index < 0 || index >= tileCount)
        return {};
    return {128 * index, 1, 124, juce::jmax(0, getHeight() - 2)};
}

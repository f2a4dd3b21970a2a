#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The row of Section tiles. For now it keeps what the editor writes.
class SequenceStrip : public juce::Component
{
public:
    explicit SequenceStrip(const juce::String& nounToUse) : noun(nounToUse)
    {
        setName(noun + " strip");
        setRepaintsOnMouseActivity(true);
        setWantsKeyboardFocus(true);
    }

    juce::String noun;
    int tileCount = 0;
    int playingIndex = -1;
    float playingFraction = 0.0f;
    int dropTargetIndex = -1;
    juce::String dropHint;
    std::function<void(int sectionIndex, int repeats)> onRepeatsChanged;
    std::function<void(int)> onSelect, onRename, onMenu, onDrop;
    std::function<void(int from, int to)> onReorder;
    std::function<void()> onAdd;

    // One Section tile.
    struct Tile
    {
        juce::String name;
        juce::String detail; // "4 bars / Section · D Dorian"
        int repeatCount = 1;
        juce::String bars;  // "4", "2.5"
        juce::String scale; // "D Dor", or empty
    };

    void setTiles(std::vector<Tile> newTiles);

    // Follows the tile of the Section that plays (-1: none) and how far its
    // pass has come (0..1); repaints only the tiles whose look changes.
    void setPlayingTile(int index, float fraction);

    // Where tile i sits in the strip; empty for an index that names no tile.
    juce::Rectangle<int> getTileBounds(int index) const;

    std::vector<Tile> tiles;
    int activeIndex = -1;
    int hoverIndex = -1;
    int dragSource = -1;
    int dropBeforeIndex = -1, dropOverIndex = -1; // a reorder drag's indicators; -1: none
    bool canAdd = true;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The row of Section tiles above the timeline, with the "+" that adds a
// Section. It draws the tiles and reports clicks, renames, menus and drags
// through its callbacks; the editor runs the commands. Message thread only.
class SequenceStrip : public juce::Component, public juce::TooltipClient
{
public:
    explicit SequenceStrip(const juce::String& nounToUse) : noun(nounToUse)
    {
        setName(noun + " strip");
        setWantsKeyboardFocus(true);
    }

    // The strip itself never fires onRepeatsChanged: the Section menu does.
    std::function<void(int sectionIndex, int repeats)> onRepeatsChanged;
    std::function<void(int)> onSelect, onRename, onMenu;
    std::function<void(int from, int to)> onReorder;
    std::function<void()> onAdd;

    juce::String noun;
    int tileCount = 0;

    // One Section tile.
    struct Tile
    {
        juce::String name;
        juce::String detail; // "4 bars / Section · plays ×2 · D Dorian"
        int repeatCount = 1; // above 1: shown under the bars
        juce::String bars;  // "4", "2.5"
        juce::String scale; // "D Dor", or empty
    };

    static constexpr int tilePitch = 128;
    static constexpr int tileWidth = 124;
    static constexpr int addWidth = 36;
    static constexpr int dragThreshold = 4;

    // Ends any gesture; a hover over a tile that still exists stays.
    void setTiles(std::vector<Tile> newTiles);

    // Follows the tile of the Section that plays (-1: none) and how far its
    // pass has come (0..1); repaints only the tiles whose look changes.
    void setPlayingTile(int index, float fraction);

    // Where tile i sits in the strip; empty for an index that names no tile.
    juce::Rectangle<int> getTileBounds(int index) const;

    // The tile under the point, -2 on the "+", -1 elsewhere (the gaps and the
    // top and bottom pixel rows included).
    int itemIndexAt(juce::Point<int> point) const;

    // The tooltip for a pointer at the point.
    juce::String tooltipAt(juce::Point<int> point) const;
    juce::String getTooltip() override;
    void paint(juce::Graphics& g) override;
    // The file-drop highlight, drawn over the rename field.
    void paintOverChildren(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;

    std::vector<Tile> tiles;
    int activeIndex = -1;
    int hoverIndex = -1;      // the tile under the pointer, -2 the "+", -1 none
    int dragSource = -1;      // the tile pressed with the left button
    int dropBeforeIndex = -1; // while dragging: the slot 0..count the tile would go to
    bool dragging = false;
    int dropTargetIndex = -1; // the tile a dragged MIDI file would land on
    juce::String dropHint;
    int playingIndex = -1;
    float playingFraction = 0.0f;
    bool canAdd = true;
    juce::Point<int> lastMousePosition;

private:
    void hoverAt(juce::Point<int> point);
    void endGesture();
    // The x of the insertion line's centre for a drop slot.
    float insertionLineX(int slot) const;
    void paintTile(juce::Graphics& g, int index);
    void paintAddButton(juce::Graphics& g);
    void paintFloatingTile(juce::Graphics& g);

    // The progress last drawn for the playing tile.
    float paintedFraction = -1.0f;
};

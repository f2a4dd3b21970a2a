#pragma once

#include "ui/widgets/InstrumentControls.h"

#include <functional>

namespace Instrument
{
// A strip of octave cells with a block over the octaves the notes may use.
// The block is dragged as a whole or resized by handles at its ends; a click
// on a free cell places it there. Message thread only.
class OctaveRange : public FaceControl
{
public:
    enum DragMode
    {
        notDragging = 0,
        movingBlock = 1,
        draggingLowerEdge = 2,
        draggingUpperEdge = 3,
        justPlaced = 4
    };

    // Clamps the block into the cells; calls changed only for a real change
    // and when notify is set.
    void setRange(int newLow, int newCount, bool notify);
    // The cells the current result uses, shown beside the block.
    void setResultPitchSpan(int lowCell, int highCell);
    void clearResultPitchSpan();

    juce::Rectangle<float> track() const;
    int cellAt(juce::Point<float> position) const;
    juce::Rectangle<float> cellBounds(int cell) const;
    juce::Rectangle<float> blockBounds() const;
    // 2 lower, 3 upper.
    juce::Rectangle<float> handleBounds(int which) const;
    juce::String cellLabel(int cell) const;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;

    std::function<void(int, int)> changed; // low, count
    juce::String caption;
    int low = 3;
    int count = 1;
    int anchor = 0;
    int maxCount = 3;
    int cells = 7;
    int labelOffset = 0;
    bool resizable = true;
    bool vertical = false;
    bool placeKeepsSize = false;
    int usedLow = 0;
    int usedHigh = 0;
    bool hasUsedCells = false;
    int dragMode = notDragging;
    int hoverPart = 0;
    bool handleGrabbed = false;

private:
    int handleAt(juce::Point<float> position) const;
    void updateHover(juce::Point<float> position);
    // Fraction along the cells from the first cell's end.
    float along(juce::Point<float> position) const;

    DunvaneTheme::WheelAccumulator wheelAccumulator;
};
} // namespace Instrument

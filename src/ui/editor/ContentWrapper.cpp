/*
 * Paints the window's background and panels and hands layout back to the editor. The rectangles
 * are read from the owner at paint time, so the wrapper keeps no geometry of its own. Painting
 * goes from back to front: header band, outer panels, timeline well, then the cells inside the
 * cards.
 */
#include "ui/editor/ContentWrapper.h"

#include "kit/ui/Theme.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

namespace
{
namespace theme = tavrel::theme;

// A rounded panel, filled and outlined half a pixel inside its area.
void paintRoundedPanel(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour fill, juce::Colour outline,
                       float cornerSize)
{
    // The half-pixel inset puts the centre of the one-pixel outline on pixel centres, so it stays
    // sharp and inside the area.
    const auto r = area.toFloat().reduced(0.5f);
    g.setColour(fill);
    g.fillRoundedRectangle(r, cornerSize);
    g.setColour(outline);
    g.drawRoundedRectangle(r, cornerSize, 1.0f);
}
} // namespace

void ContentWrapper::paint(juce::Graphics& g)
{
    // The owner is null until the editor sets it; before that, painting and layout do nothing.
    if (owner != nullptr)
        paintPanels(g);
}

void ContentWrapper::resized()
{
    if (owner != nullptr)
        owner->layoutContent();
}

void ContentWrapper::paintPanels(juce::Graphics& g)
{
    auto& editor = *owner;
    g.fillAll(theme::base);

    if (editor.headerBandBottom > 0)
    {
        g.setColour(theme::base);
        g.fillRect(0, 0, getWidth(), editor.headerBandBottom);
        // One physical pixel whatever the scale: at a factor of 2 the line is 0.5 units thick. The
        // lower bound of 1 keeps it from growing beyond one unit.
        const auto thickness = 1.0f / juce::jmax(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        g.setColour(theme::surface2);
        g.fillRect(juce::Rectangle<float>(0.0f, (float)editor.headerBandBottom, (float)getWidth(), thickness));
    }

    for (const auto& panel : {editor.sectionRowArea, editor.timelineCardArea, editor.feelCardArea, editor.noteCardArea,
                              editor.bottomBarArea})
    {
        // Empty areas are skipped, so a card the layout gave no space leaves no stray outline.
        if (!panel.isEmpty())
            paintRoundedPanel(g, panel, theme::surface0, theme::surface2, 6.0f);
    }

    if (editor.timelineWellArea.getWidth() > 0 && editor.timelineWellArea.getHeight() > 0)
    {
        g.setColour(theme::mantle);
        g.fillRoundedRectangle(editor.timelineWellArea.toFloat(), 5.0f);
    }

    // Drawn after the outer panels, whose opaque-looking fill would otherwise cover the cells.
    for (const auto& cell : editor.cardCells)
    {
        if (cell.getWidth() > 0 && cell.getHeight() > 0)
            paintRoundedPanel(g, cell, theme::mantle, theme::surface1, 5.0f);
    }
}

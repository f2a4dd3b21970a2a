#include "ui/editor/ContentWrapper.h"

#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "kit/ui/Theme.h"

namespace
{
namespace theme = tavrel::theme;
} // namespace

void ContentWrapper::paint(juce::Graphics& g)
{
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
        const auto thickness = 1.0f / juce::jmax(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        g.setColour(theme::surface2);
        g.fillRect(juce::Rectangle<float>(0.0f, (float)editor.headerBandBottom, (float)getWidth(), thickness));
    }

    for (const auto& panel : {editor.sectionRowArea, editor.timelineCardArea, editor.feelCardArea, editor.noteCardArea,
                              editor.bottomBarArea})
    {
        if (panel.isEmpty())
            continue;
        const auto r = panel.toFloat().reduced(0.5f);
        g.setColour(theme::surface0);
        g.fillRoundedRectangle(r, 6.0f);
        g.setColour(theme::surface2);
        g.drawRoundedRectangle(r, 6.0f, 1.0f);
    }

    if (editor.timelineWellArea.getWidth() > 0 && editor.timelineWellArea.getHeight() > 0)
    {
        g.setColour(theme::mantle);
        g.fillRoundedRectangle(editor.timelineWellArea.toFloat(), 5.0f);
    }

    for (const auto& cell : editor.cardCells)
    {
        if (cell.getWidth() <= 0 || cell.getHeight() <= 0)
            continue;
        const auto r = cell.toFloat().reduced(0.5f);
        g.setColour(theme::mantle);
        g.fillRoundedRectangle(r, 5.0f);
        g.setColour(theme::surface1);
        g.drawRoundedRectangle(r, 5.0f, 1.0f);
    }
}

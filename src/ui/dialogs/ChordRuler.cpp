/*
 * Draws a chord tick and name strip above a row of bar numbers, both mapped from beats to pixels
 * by the same clamped scale. A chord's span ends where the next entry starts, so the list must be
 * in beat order.
 */
#include "ui/dialogs/ChordRuler.h"

#include "kit/ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace theme = tavrel::theme;

void paintChordRuler(juce::Graphics& g, juce::Rectangle<float> area,
                     const std::vector<std::pair<double, juce::String>>& chords, double lengthBeats)
{
    if (lengthBeats <= 0.0 || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const auto stripHeight = area.getHeight() / 2.0f;
    const auto xAt = [&](double beat)
    { return area.getX() + (float)std::clamp(beat / lengthBeats, 0.0, 1.0) * area.getWidth(); };
    g.setFont(juce::Font(10.5f));

    for (size_t i = 0; i < chords.size(); ++i)
    {
        const auto left = xAt(chords[i].first);
        const auto right = i + 1 < chords.size() ? xAt(chords[i + 1].first) : area.getRight();
        g.setColour(theme::overlay0);
        g.drawVerticalLine((int)std::floor(left), area.getY() + 2.0f, area.getBottom());

        // A name squeezed into a narrow span says nothing: leave it out.
        if (right - left > 18.0f)
        {
            g.setColour(theme::subtext0);
            g.drawText(chords[i].second,
                       juce::Rectangle<float>(left + 4.0f, area.getY(), right - left - 6.0f, stripHeight),
                       juce::Justification::centredLeft, true);
        }
    }

    // A partly filled bar gets its number too: 17 beats give 5 bars, while the tolerance keeps 16
    // beats at 4.
    const auto bars = (int)std::ceil(lengthBeats / 4.0 - 1e-9);
    const auto pixelsPerBar = area.getWidth() / (float)std::max(lengthBeats / 4.0, 1.0);
    auto step = 1;

    // Doubling the step keeps numbers at least 22 px apart: at 10 px per bar the step becomes 4,
    // showing 1, 5, 9. The limit of 64 ends the loop for very narrow bars.
    while ((float)step * pixelsPerBar < 22.0f && step < 64)
        step *= 2;

    g.setColour(theme::overlay1);
    for (auto index = 0; index < bars; index += step)
        g.drawText(juce::String(index + 1),
                   juce::Rectangle<float>(xAt(index * 4.0) + 3.0f, area.getY() + stripHeight, 28.0f, stripHeight),
                   juce::Justification::centredLeft, false);
}

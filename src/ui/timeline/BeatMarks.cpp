/*
 * Draws the marks in one pass from left to right and remembers only where the last drawn number
 * box ended, so a crowded view loses numbers but keeps its ticks.
 */
#include "ui/timeline/BeatMarks.h"

#include "kit/ui/Theme.h"

#include <optional>

void paintBeatMarks(juce::Graphics& g, const BeatMarks& marks, int firstBeat, int endBeat, int width, int height)
{
    namespace theme = tavrel::theme;
    const auto everyBeat = marks.pixelsPerBeat >= 48.0f;

    g.setFont(marks.font);
    std::optional<float> lastBoxEnd;

    for (auto i = firstBeat; i < endBeat; ++i)
    {
        const auto x = marks.beatZeroX + static_cast<float>(i) * marks.pixelsPerBeat;
        const auto w = static_cast<float>(width);
        if (x < 0.0f || x > w || (x == w && !marks.rightEdgeIncluded))
            continue;

        const auto barStart = i % 4 == 0;
        if (!barStart && !everyBeat)
            continue;

        const auto tickHeight = barStart ? 7 : 4;
        g.setColour(barStart ? theme::overlay1 : theme::surface2);
        g.fillRect(juce::roundToInt(x), height - tickHeight, 1, tickHeight);

        const auto bar = juce::String(i / 4 + 1);
        // Beat 8 opens a bar and shows 8 / 4 + 1 = "3"; beat 9 adds 9 % 4 + 1 and shows "3.2".
        // Beats must not be negative, as / and % round toward zero and would give wrong numbers.
        const auto number = barStart ? bar : bar + "." + juce::String(i % 4 + 1);
        const auto boxX = x + 4.0f;
        if (lastBoxEnd.has_value() && boxX < *lastBoxEnd + 4.0f)
            continue;

        const auto boxWidth = marks.boxesFitText ? marks.font.getStringWidthFloat(number) : (barStart ? 24.0f : 38.0f);
        g.setColour(barStart ? theme::text : theme::subtext0);
        g.drawText(number, juce::Rectangle<float>(boxX, marks.numberTop, boxWidth, 17.0f),
                   juce::Justification::centredLeft, !marks.boxesFitText);
        lastBoxEnd = boxX + boxWidth;
    }
}

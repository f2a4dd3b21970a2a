/*
 * Draws a strip of bars and beats and turns pointer positions into zero-based bar numbers for
 * barSelector, which paints the selection and receives presses, drags and releases. Painting, hit
 * testing and dragging share one mapping, beatZeroX() plus beats times pixelsPerBeat(), so a bar
 * is picked where it is drawn. A bar is four beats. While the overview is shown, or without a
 * section length or grid width, only the background is painted and barAt finds no bar.
 */
#include "ui/timeline/TimelineRuler.h"

#include "kit/ui/Theme.h"
#include "ui/timeline/BeatMarks.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace theme = tavrel::theme;
} // namespace

std::int32_t TimelineRuler::barAt(float x) const
{
    if (overviewShown || sectionBeats <= 0.0 || gridWidth <= 0.0f || x < gridLeft)
        return -1;

    const auto beat = static_cast<double>(x - beatZeroX()) / pixelsPerBeat();
    // The negated test also turns away a NaN beat, which a plain "less than zero" would let
    // through. The end is exclusive: in a 16-beat section beat 15.9 falls in bar 3, while beat 16
    // is no bar.
    if (!(beat >= 0.0) || beat >= sectionBeats)
        return -1;
    return static_cast<std::int32_t>(std::floor(beat / 4.0));
}

void TimelineRuler::paint(juce::Graphics& g)
{
    const auto& crust = theme::crust;
    g.fillAll(crust);

    if (overviewShown || sectionBeats <= 0.0 || gridWidth <= 0.0f)
        return;

    const auto width = getWidth();
    const auto height = getHeight();

    if (chordText.isNotEmpty() && gridLeft - 16.0f > 0.0f)
    {
        g.setColour(theme::improveContrast(familyAccent(theme::Role::teal), crust, 4.5f));
        g.setFont(juce::Font(13.0f, juce::Font::bold));
        g.drawText(chordText, juce::Rectangle<float>(8.0f, 0.0f, gridLeft - 16.0f, (float)height - 2.0f),
                   juce::Justification::centredRight, true);
    }

    // The rest belongs to the grid, right of the pitch rail.
    const auto left = juce::roundToInt(gridLeft);
    // This must follow the chord text, which lies left of gridLeft and would be clipped away.
    g.reduceClipRegion(left, 0, std::max(0, width - left), height);

    const auto origin = beatZeroX();
    const auto perBeat = pixelsPerBeat();
    const auto beatToX = [origin, perBeat](double beat) { return origin + static_cast<float>(beat) * perBeat; };
    barSelector.paintSelection(g, beatToX, sectionBeats, (float)height - 1.0f);

    BeatMarks marks;
    marks.beatZeroX = origin;
    marks.pixelsPerBeat = perBeat;
    marks.font = juce::Font(10.5f, juce::Font::bold);
    paintBeatMarks(g, marks, 0, static_cast<int>(std::ceil(sectionBeats)), width, height);

    g.setColour(theme::surface2);
    g.fillRect(0, height - 1, width, 1);

    playheadGeometry = {origin, perBeat, sectionBeats, sectionBeats > 0.0 && std::isfinite(perBeat)};

    if (playheadBeat >= 0.0)
    {
        // A playhead beyond the section wraps round: beat 18 of a 16-beat section is drawn at beat
        // 2.
        const auto x = beatToX(std::fmod(playheadBeat, sectionBeats));
        juce::Path head;
        head.addTriangle(x - 4.0f, 0.0f, x + 4.0f, 0.0f, x, 6.0f);
        g.setColour(familyAccent(theme::Role::lavender));
        g.fillPath(head);
    }
}

void TimelineRuler::mouseMove(const juce::MouseEvent& event)
{
    setMouseCursor(barAt(event.position.x) >= 0 ? juce::MouseCursor::PointingHandCursor
                                                : juce::MouseCursor::NormalCursor);
}

void TimelineRuler::mouseDown(const juce::MouseEvent& event)
{
    // Other buttons pass -1, just like a press outside the bars.
    const auto bar = event.mods.isLeftButtonDown() ? barAt(event.position.x) : -1;
    barSelector.press(bar, event.mods.isShiftDown(), event.mods.isCommandDown());
}

void TimelineRuler::mouseDrag(const juce::MouseEvent& event)
{
    if (overviewShown || sectionBeats <= 0.0 || gridWidth <= 0.0f)
        return;

    // Past either end of the Section the drag holds on to its first or last bar.
    const auto barCount = static_cast<int>(std::ceil(sectionBeats / 4.0 - 1e-9));
    const auto beat = static_cast<double>(event.position.x - beatZeroX()) / pixelsPerBeat();
    // A 10-beat section counts three bars, the last one partial, so a drag to beat 13 gives 3 and
    // is held at 2. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    const auto bar = std::clamp(std::floor(beat / 4.0), 0.0, static_cast<double>(std::max(0, barCount - 1)));
    barSelector.dragTo(static_cast<std::int32_t>(bar));
}

void TimelineRuler::mouseUp(const juce::MouseEvent& event)
{
    barSelector.release(event.getNumberOfClicks());
}

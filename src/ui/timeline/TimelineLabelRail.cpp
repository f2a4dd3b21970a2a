#include "ui/timeline/TimelineLabelRail.h"

TimelineLabelRail::TimelineLabelRail()
{
    setOpaque(true);
    addMouseListener(&hover, true);
}

TimelineLabelRail::~TimelineLabelRail()
{
    removeMouseListener(&hover);
}

void TimelineLabelRail::paint(juce::Graphics& g)
{
    if (paintContent)
        paintContent(g);
}

void TimelineLabelRail::Hover::report(const juce::MouseEvent& event)
{
    if (rail.onHover)
        rail.onHover(event.getEventRelativeTo(&rail).position.y, true);
}

void TimelineLabelRail::Hover::mouseMove(const juce::MouseEvent& event)
{
    report(event);
}

void TimelineLabelRail::Hover::mouseEnter(const juce::MouseEvent& event)
{
    report(event);
}

void TimelineLabelRail::Hover::mouseExit(const juce::MouseEvent& event)
{
    // Moving between the rail and its own children exits one and enters the
    // other: only a pointer that is no longer over the rail has left it.
    if (!rail.onHover)
        return;

    const auto position = event.getEventRelativeTo(&rail).position.toInt();
    const auto* next = rail.getComponentAt(position);
    if (next != nullptr && next != event.eventComponent)
        return;

    rail.onHover(0.0f, false);
}

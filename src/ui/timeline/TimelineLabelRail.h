#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The label column at the left of a lane, pinned while the lane scrolls
// sideways. Its owner says how it is painted and what a pointer over it
// means; the rail itself knows nothing of rows. Message thread only.
class TimelineLabelRail : public juce::Component, public juce::SettableTooltipClient
{
public:
    TimelineLabelRail();
    ~TimelineLabelRail() override;

    void paint(juce::Graphics& g) override;

    std::function<void(juce::Graphics&)> paintContent;
    // The pointer's y in rail coordinates and whether it is over the rail;
    // leaving reports (0, false).
    std::function<void(float, bool)> onHover;

private:
    // Listens to the rail and everything nested in it, so that a pointer over
    // a label still counts as over the rail.
    class Hover : public juce::MouseListener
    {
    public:
        explicit Hover(TimelineLabelRail& owner) : rail(owner) {}

        void mouseMove(const juce::MouseEvent& event) override;
        void mouseEnter(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;

    private:
        void report(const juce::MouseEvent& event);

        TimelineLabelRail& rail;
    };

    Hover hover{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimelineLabelRail)
};

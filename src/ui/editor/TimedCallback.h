#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// A single-shot callback that a timer runs.
class TimedCallback : public juce::Timer
{
public:
    void timerCallback() override
    {
        if (callback)
            callback();
    }

    std::function<void()> callback;
};

#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// A rate-limited piece of work: it runs no sooner than minIntervalMs after
// a request and leaves at least twice its last run time idle.
class CoalescedUpdate : public juce::Timer
{
public:
    ~CoalescedUpdate() override;

    void request(bool deferred);
    void flush();
    void timerCallback() override;

    std::function<void()> callback;
    int minIntervalMs = 16;
    double lastDurationMs = 0.0;
    double lastFinishMs = 0.0;

private:
    void run();
};

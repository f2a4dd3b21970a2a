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

    // When the pending run may start. JUCE's timer thread counts a new timer
    // down by all the time since the thread last woke, so its first call can
    // come early: one that does waits out the rest.
    double dueMs = 0.0;
};

/*
 * Merges a burst of requests into one run of the callback: the first request arms the timer, later
 * ones join it, and the timer or a flush stops it before running.
 */
#include "ui/widgets/CoalescedUpdate.h"

#include <cmath>

CoalescedUpdate::~CoalescedUpdate()
{
    callback = nullptr;
    stopTimer();
}

void CoalescedUpdate::request(bool deferred)
{
    if (!isTimerRunning())
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // After a 20 ms run that ended 10 ms ago, the wait is 2 * 20 - 10 = 30 ms.
        const auto wait = juce::jmax((double)minIntervalMs, std::ceil(2.0 * lastDurationMs + lastFinishMs - now));
        dueMs = now + wait;
        startTimer((int)wait);
    }
    if (!deferred)
        flush();
}

void CoalescedUpdate::flush()
{
    if (!isTimerRunning())
        return;
    stopTimer();
    run();
}

void CoalescedUpdate::timerCallback()
{
    const auto early = dueMs - juce::Time::getMillisecondCounterHiRes();
    if (early >= 1.0)
    {
        startTimer((int)std::ceil(early));
        return;
    }
    stopTimer();
    run();
}

void CoalescedUpdate::run()
{
    if (!callback)
        return;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    callback();
    lastFinishMs = juce::Time::getMillisecondCounterHiRes();
    lastDurationMs = lastFinishMs - started;
}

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
        const auto wait = std::ceil(2.0 * lastDurationMs + lastFinishMs - now);
        startTimer((int)juce::jmax((double)minIntervalMs, wait));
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

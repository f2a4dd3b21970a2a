#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace Dunvane::test
{
// Collects JUCE's log for as long as it exists. Thread::stopThread reports a
// worker it had to kill there ("!! killing thread by force !!"), which is how
// the teardown tests of the web-service clients see a hung worker.
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger()
    {
        juce::Logger::setCurrentLogger(this);
    }

    ~CapturingLogger() override
    {
        juce::Logger::setCurrentLogger(nullptr);
    }

    juce::String text() const
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return captured;
    }

    bool contains(const juce::String& fragment) const
    {
        return text().contains(fragment);
    }

private:
    void logMessage(const juce::String& message) override
    {
        const std::lock_guard<std::mutex> guard(mutex);
        captured << message << "\n";
    }

    mutable std::mutex mutex;
    juce::String captured;
};
} // namespace Dunvane::test

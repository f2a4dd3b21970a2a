#pragma once

#include "engine/DunvaneAudioProcessor.h"
#include "kit/PlatformFiles.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace Dunvane::bench
{
// The processor reads and writes its per-user files (the bridge's presence
// file, the shared auto-advance file) under HOME, so each run gives it a
// folder of its own. JUCE is started and shut down with each run rather than
// by a static object: JUCE's shutdown list is itself a static, created only
// when the first processor starts a timer, and is gone before a static
// destroyed at exit could empty it.
class BenchEnvironment
{
public:
    BenchEnvironment()
        : home(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("dunvane-bench-" + juce::Uuid().toString()))
    {
        if (const char* previous = std::getenv("HOME"))
            previousHome = previous;
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~BenchEnvironment()
    {
        if (previousHome.has_value())
            setenv("HOME", previousHome->c_str(), 1);
        else
            unsetenv("HOME");
        tavrel::removeEntry(home);
    }

private:
    juce::File home;
    std::optional<std::string> previousHome;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    JUCE_DECLARE_NON_COPYABLE(BenchEnvironment)
};

// The GUI runtime with GPU rendering off, for a dialog painted into an image
// with neither an editor nor a processor.
class DialogBenchRuntime
{
public:
    DialogBenchRuntime()
    {
        setenv("TAVREL_OPENGL", "0", 1);
    }

private:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

inline std::unique_ptr<DunvaneAudioProcessor> makeVst3Processor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<DunvaneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

} // namespace Dunvane::bench

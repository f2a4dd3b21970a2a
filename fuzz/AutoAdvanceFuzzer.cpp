// The shared auto-advance file, written by any process of the user. Whatever
// it holds, two instances must still follow each other afterwards, and every
// stamp written must be one the reader takes.

#include "FuzzSupport.h"

#include "kit/PlatformFiles.h"
#include "kit/SharedAutoAdvance.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
using tavrel::SharedAutoAdvance;

// Never shut down: libFuzzer leaves through exit(), after JUCE's own statics are gone.
void startRuntime()
{
    static const auto* runtime = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(runtime);
}

struct Instance
{
    Instance(const juce::File& file, juce::int64& clock) : sync(file, [&clock] { return clock; })
    {
        sync.sectionNames = [] { return juce::StringArray{"Intro", "Verse", "Chorus"}; };
        sync.onSectionChanged = [this](int section, bool on) { sections.emplace_back(section, on); };
    }

    SharedAutoAdvance sync;
    std::vector<std::pair<int, bool>> sections;
};

// The file's stamp as text, when the file reads as a valid state.
bool fileIsValid(const juce::File& file)
{
    juce::String text;
    return tavrel::readRegularTextFile(file, SharedAutoAdvance::maxFileBytes, text).wasOk()
           && tavrel::parseAutoAdvanceState(text).valid;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Dunvane::fuzz::scratchFolder();
    startRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    using Dunvane::fuzz::check;

    const auto file = Dunvane::fuzz::writeInput("auto-advance.json", data, size);
    juce::int64 clock = 1'800'000'000'000;
    Instance a(file, clock);
    Instance b(file, clock);
    a.sync.pollSharedFile();
    b.sync.pollSharedFile();

    for (int round = 0; round < 2; ++round)
    {
        clock += 5;
        b.sections.clear();
        a.sync.publish(false, 1);
        check(fileIsValid(file), "a published file does not read back", file.loadFileAsString());
        b.sync.pollSharedFile();
        check(b.sections == std::vector<std::pair<int, bool>>{{1, false}}, "a peer did not follow a change",
              file.loadFileAsString());

        a.sections.clear();
        b.sync.publish(true, 2);
        a.sync.pollSharedFile();
        check(a.sections == std::vector<std::pair<int, bool>>{{2, true}}, "a peer did not follow a change back",
              file.loadFileAsString());
    }

    return 0;
}

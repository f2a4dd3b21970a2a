// MCP request files, read by a live bridge over the real song model. The text
// "@instance@" in an input stands for the bridge's random instance id, so that
// inputs can reach the operations. Every request file must be answered with a
// JSON document and removed, whatever it holds.

#include "FuzzSupport.h"

#include "kit/Json.h"
#include "kit/McpBridgeFakes.h"
#include "kit/PlatformFiles.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <string>

using namespace Dunvane;
using namespace Dunvane::mcptest;

namespace
{
// Never shut down: libFuzzer leaves through exit(), after JUCE's own statics are gone.
void startRuntime()
{
    static const auto* runtime = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(runtime);
}

std::string withInstanceId(const std::uint8_t* data, size_t size, const std::string& instanceId)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::string placeholder = "@instance@";

    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + instanceId.size()))
        text.replace(at, placeholder.size(), instanceId);

    return text;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::scratchFolder();
    startRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto root = fuzz::scratchFolder().getChildFile("instances");
    ManualClock clock;
    ModelProjectFake fake;
    Bridge bridge(fake.makeConfig(root), clock.clock());
    fuzz::check(bridge.isStarted(), "the bridge did not start", bridge.getLastError());

    const auto text = withInstanceId(data, size, bridge.instanceId.toStdString());
    const auto request = Access::requestsFolder(bridge).getChildFile("fuzz-request.json");
    {
        juce::FileOutputStream stream(request);
        fuzz::check(stream.openedOk() && (text.empty() || stream.write(text.data(), text.size())),
                    "cannot write the request file");
    }

    bridge.runTickNow();

    fuzz::check(!request.exists(), "the request file was not taken");
    juce::StringArray answers;

    for (const auto& name : tavrel::listFolderEntries(Access::responsesFolder(bridge), tavrel::FolderEntries::files))
        if (name.endsWith(".json"))
            answers.add(name);

    fuzz::check(answers.size() == 1, "a request was not answered once", juce::String(answers.size()));

    const auto answer = Access::responsesFolder(bridge).getChildFile(answers[0]).loadFileAsString();
    juce::var response;
    const auto parsed = tavrel::json::parse(answer, response);
    fuzz::check(parsed.wasOk() && response.isObject(), "the answer is not a JSON object", answer);
    fuzz::check(response.hasProperty("ok"), "the answer has no \"ok\"", answer);
    return 0;
}

#pragma once

// The rig of the MCP operation and transaction tests: one bridge over a fake
// project, driven tick by tick on a hand-moved clock.

#include "McpBridgeFakes.h"

#include "kit/Json.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace Dunvane::mcptest
{
inline juce::var object(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* made = new juce::DynamicObject();
    const juce::var result(made);

    for (const auto& [key, value] : properties)
        made->setProperty(key, value);

    return result;
}

inline juce::var songNamed(const juce::String& name)
{
    return object({{"name", name}, {"tempo", 120}, {"activeSectionIndex", 0}});
}

// One bridge over a fake project, driven tick by tick on a hand-moved clock.
// Requests arrive the way clients must place them: written elsewhere, then
// renamed into requests/.
template <typename Fake>
class Harness
{
public:
    template <typename... FakeArguments>
    explicit Harness(FakeArguments&&... arguments) : fake(std::forward<FakeArguments>(arguments)...)
    {
        staging.createDirectory();
    }

    void startBridge()
    {
        bridge = std::make_unique<Bridge>(fake.makeConfig(root.get().getChildFile("instances")), clock.clock());
        bridge->runTickNow();
    }

    juce::var request(const juce::String& id, const juce::String& operation, const juce::String& transactionId = {},
                      const juce::String& changeId = {}) const
    {
        auto document = makeRequest(id, bridge->instanceId, operation, clock.nowMs);

        if (transactionId.isNotEmpty())
            document.getDynamicObject()->setProperty("transactionId", transactionId);
        if (changeId.isNotEmpty())
            document.getDynamicObject()->setProperty("changeId", changeId);

        return document;
    }

    // A change request: set_json, undo or prepare_set.
    juce::var change(const juce::String& id, const juce::String& operation, const juce::var& project,
                     juce::int64 expectedRevision, const juce::String& changeId) const
    {
        auto document = request(id, operation);
        auto* properties = document.getDynamicObject();

        if (!project.isVoid())
            properties->setProperty("project", project);

        properties->setProperty("expectedRevision", expectedRevision);
        properties->setProperty("changeId", changeId);
        return document;
    }

    void place(const juce::var& document, bool compact = false) const
    {
        const auto id = document["requestId"].toString();
        const auto staged = staging.getChildFile(id + ".json");
        staged.replaceWithText(tavrel::json::toString(document, compact), false, false, nullptr);
        ASSERT_TRUE(staged.moveFileTo(requestsFolder().getChildFile(id + ".json")));
    }

    // Places the request, runs one tick and collects the response.
    juce::var send(const juce::var& document, bool compact = false)
    {
        place(document, compact);
        bridge->runTickNow();
        return collect(document["requestId"].toString());
    }

    juce::var collect(const juce::String& id) const
    {
        const auto file = responsesFolder().getChildFile(id + ".json");
        auto response = readJsonFile(file);
        file.deleteFile();
        return response;
    }

    // Lets the clock run on and gives the bridge one tick.
    void passTime(juce::int64 ms)
    {
        clock.nowMs += ms;
        bridge->runTickNow();
    }

    juce::int64 revision() const
    {
        return Access::current(*bridge).revision;
    }

    juce::File requestsFolder() const
    {
        return Access::requestsFolder(*bridge);
    }

    juce::File responsesFolder() const
    {
        return Access::responsesFolder(*bridge);
    }

    TemporaryFolder root;
    juce::File staging = root.get().getChildFile("staging");
    ManualClock clock;
    Fake fake;
    std::unique_ptr<Bridge> bridge;
};

} // namespace Dunvane::mcptest

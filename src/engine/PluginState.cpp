#include "engine/PluginState.h"

#include "engine/InstanceNames.h"
#include "kit/Json.h"
#include "kit/Utf8Text.h"
#include "model/ProjectJson.h"

#include <limits>

namespace Dunvane
{
namespace
{
const juce::Identifier editBaselineKey{"editBaseline"};

juce::var stateJson(const Project& song, const Project* editBaseline)
{
    auto json = projectToJson(song);
    // The writer's objects keep insertion order, so the baseline comes after
    // every key of the song.
    if (editBaseline != nullptr)
        if (auto* object = json.getDynamicObject())
            object->setProperty(editBaselineKey, projectToJson(*editBaseline));
    return json;
}
} // namespace

void writePluginState(juce::OutputStream& out, const Project& song, const Project* editBaseline)
{
    tavrel::json::write(out, stateJson(song, editBaseline), true);
}

void appendPluginState(juce::MemoryBlock& destination, const Project& song, const Project* editBaseline)
{
    juce::MemoryOutputStream out(destination, true);
    writePluginState(out, song, editBaseline);
}

juce::Result readPluginState(const void* data, size_t size, PluginStateContent& out)
{
    // Host data has no terminating zero; a state that is not UTF-8 (encoded
    // surrogates included, which would read back changed) is refused whole.
    const auto text = data != nullptr ? tavrel::textFromUtf8(data, size) : std::nullopt;
    if (!text.has_value())
        return juce::Result::fail("the saved state is not UTF-8 text");

    juce::var json;
    if (auto parsed = tavrel::json::parse(*text, json); parsed.failed())
        return parsed;

    juce::var baselineJson;
    if (auto* object = json.getDynamicObject())
    {
        baselineJson = object->getProperty(editBaselineKey);
        object->removeProperty(editBaselineKey);
    }

    PluginStateContent content;
    if (auto read = parseProject(json, content.song); read.failed())
        return read;

    // A baseline that cannot be read only costs the unwritten edits their
    // baseline; the song itself is still good.
    if (!baselineJson.isVoid())
    {
        Project baseline;
        if (parseProject(baselineJson, baseline).wasOk())
            content.editBaseline = std::move(baseline);
    }

    out = std::move(content);
    return juce::Result::ok();
}

void nameRestoredState(PluginStateContent& state, const juce::StringArray& peerNames)
{
    const auto stripped = stripLegacyNameSuffix(state.song.name);
    state.song.name = makeUniqueInstanceName(stripped, peerNames);

    if (state.editBaseline.has_value() && stripLegacyNameSuffix(state.editBaseline->name) == stripped)
        state.editBaseline->name = state.song.name;
}

juce::String stateRestoreErrorText(const juce::String& failure)
{
    return "The saved song could not be restored: " + failure;
}

bool UnreadableState::keep(const void* data, size_t size, const juce::String& failure)
{
    auto newError = stateRestoreErrorText(failure);
    const bool changed = newError != error;
    bytes.replaceAll(data, size);
    error = std::move(newError);
    kept = true;
    return changed;
}

bool UnreadableState::forget()
{
    if (!kept)
        return false;
    kept = false;
    bytes.reset();
    error.clear();
    return true;
}
} // namespace Dunvane

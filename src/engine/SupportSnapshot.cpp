/*
 * Asks the processor for the state it would save and wraps those bytes, as base-64 text, in a
 * small JSON object.
 */
#include "engine/SupportSnapshot.h"

#include "kit/Json.h"

#include <memory>

namespace Dunvane
{
juce::String createSupportSnapshot(juce::AudioProcessor& processor, const juce::String& productName)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    if (state.isEmpty())
        return {};

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("format", "tavrel-plugin-project");
    object->setProperty("version", 1);
    object->setProperty("plugin", productName);
    object->setProperty("name", productName + " Support Snapshot");
    object->setProperty("description", "Optional in-app support snapshot");
    object->setProperty("savedAt", juce::Time::getCurrentTime().toISO8601(true));
    object->setProperty("stateBase64", state.toBase64Encoding());
    // The var takes the released object over by reference count, so the object is freed when this
    // temporary dies, after the text is built.
    return tavrel::json::toString(juce::var(object.release()), true);
}
} // namespace Dunvane

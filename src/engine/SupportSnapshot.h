#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Dunvane
{
// What a support request may carry of the instance: one line of JSON
// ("format", "version", "plugin", "name", "description", "savedAt",
// "stateBase64") whose "stateBase64" holds the bytes the host would store,
// in juce::MemoryBlock's own base-64 form. Empty when the state is empty.
// Message thread.
juce::String createSupportSnapshot(juce::AudioProcessor& processor, const juce::String& productName);
} // namespace Dunvane

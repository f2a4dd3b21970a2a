#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The names instances give their songs so that the user and AI clients can
// tell several instances in one host apart: a random adjective and animal for
// a new instance, a restored name kept unless a live peer already uses it.

namespace Dunvane
{
// Milliseconds since 1970.
using MillisecondClock = std::function<juce::int64()>;

// Presence files are small; anything larger is not one of ours and is skipped.
inline constexpr size_t maxPresenceFileBytes = 64 * 1024;

// The shared folder holding one sub-folder per live bridge instance of any of
// the maker's plug-ins. The MCP bridge owns this location; once it exists this
// defers to McpPluginBridge::instancesFolder().
juce::File defaultInstancesFolder();

// A new random two-word name, adjective and animal, such as "Quiet Owl".
juce::String makeFreshInstanceName();

// The name derived from the given UUID; makeFreshInstanceName() uses a random one.
juce::String makeFreshInstanceName(const juce::Uuid& uuid);

// The instance names of live Dunvane peers in the default instances folder,
// each once, in the order the folder listing gives. The folder named
// ownInstanceId is skipped.
juce::StringArray collectPeerInstanceNames(const juce::String& ownInstanceId);

// The same over the given instances folder, with "now" taken from clock (the
// system clock when clock is empty).
juce::StringArray collectPeerInstanceNames(const juce::String& ownInstanceId, const juce::File& instancesFolder,
                                           const MillisecondClock& clock);

// name when no taken name equals it, else the first of "name 2" .. "name 999"
// that is free. When every candidate is taken, or the next one would exceed
// 256 UTF-8 bytes, name comes back unchanged.
juce::String makeUniqueInstanceName(const juce::String& name, const juce::StringArray& taken);

// Older instances appended a four-digit upper-case hexadecimal tag to their
// two-word name ("Quiet Owl 3F2A"); such a name becomes "Quiet Owl". Any other
// name comes back unchanged.
juce::String stripLegacyNameSuffix(const juce::String& name);
} // namespace Dunvane

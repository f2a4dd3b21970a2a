#pragma once

#include <juce_core/juce_core.h>

namespace Dunvane::test
{
// The keys of a JSON object in the order they stand; none for anything that
// is not an object.
inline juce::StringArray keysOf(const juce::var& object)
{
    juce::StringArray keys;

    if (auto* dynamicObject = object.getDynamicObject())
        for (const auto& property : dynamicObject->getProperties())
            keys.add(property.name.toString());

    return keys;
}
} // namespace Dunvane::test

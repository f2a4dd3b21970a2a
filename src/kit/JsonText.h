#pragma once

#include <juce_core/juce_core.h>

namespace tavrel::json
{
// The text the JSON writer prints for a number: JUCE's own number text for a
// finite double, "null" for NaN and the infinities. Everything that compares
// or measures written numbers goes through here, so it always agrees with the
// writer.
juce::String numberText(double value);
} // namespace tavrel::json

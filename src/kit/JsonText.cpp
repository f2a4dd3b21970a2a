#include "kit/JsonText.h"

#include <cmath>

namespace tavrel::json
{
juce::String numberText(double value)
{
    if (!std::isfinite(value))
        return "null";

    // A var holding a double prints exactly as JUCE's JSON writer prints it.
    return juce::var(value).toString();
}
} // namespace tavrel::json

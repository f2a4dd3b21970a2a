#include "model/BarsText.h"

#include <cmath>

namespace Dunvane
{
juce::String beatsAsBarsText(double beats, bool withUnit)
{
    const auto bars = beats / 4.0;
    auto text = juce::String(bars, 2);

    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");

    // A length that rounds to nothing reads "0", never "-0".
    if (text == "-0")
        text = "0";

    if (!withUnit)
        return text;

    return text + (std::abs(bars - 1.0) <= 1e-9 ? " bar" : " bars");
}
} // namespace Dunvane

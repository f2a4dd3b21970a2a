#pragma once

#include <juce_core/juce_core.h>

// Lengths as the user reads them: in bars of four beats.

namespace Dunvane
{
// beats / 4 with at most two decimals and no trailing zeros or point ("2",
// "1.5", "0.25"); withUnit adds " bar" for one bar (within 1e-9) and " bars"
// for any other length.
juce::String beatsAsBarsText(double beats, bool withUnit);
} // namespace Dunvane

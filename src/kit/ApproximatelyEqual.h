#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel
{
// Equal within an absolute tolerance of the smallest normal double (so tiny
// values near zero compare equal to zero) or a relative tolerance of the
// double epsilon scaled by the larger magnitude. juce::approximatelyEqual of
// JUCE 7.0.5 takes no tolerances and scales by the larger value, not by the
// magnitudes, so it treats negative numbers wrongly.
inline bool approximatelyEqual(double a, double b) noexcept
{
    if (!(std::isfinite(a) && std::isfinite(b)))
        return a == b;

    const auto difference = std::abs(a - b);
    return difference <= std::numeric_limits<double>::min()
        || difference <= std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
}
} // namespace tavrel

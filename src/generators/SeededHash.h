#pragma once

#include <cstdint>

// The integer finaliser behind every seeded choice of the generators (which
// hits a Variation drops, the orders and draws of later writers). Renders must
// repeat exactly for the same seed on every build, so the draws are plain
// 32-bit arithmetic rather than a library random engine.

namespace Dunvane
{
// The "lowbias32" mix: every input bit reaches every output bit.
constexpr std::uint32_t lowbias32(std::uint32_t y) noexcept
{
    y ^= y >> 16;
    y *= 0x7FEB352Du;
    y ^= y >> 15;
    y *= 0x846CA68Bu;
    y ^= y >> 16;
    return y;
}

// A hash as a draw in [0, 1).
constexpr double unitInterval(std::uint32_t y) noexcept
{
    return static_cast<double>(y) * (1.0 / 4294967296.0);
}
} // namespace Dunvane

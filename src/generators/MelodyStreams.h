#pragma once

#include "generators/SeededHash.h"

#include <array>
#include <cstdint>
#include <vector>

// The melody generator's only source of choices: a stateless hash of a seed,
// an index and a four-character stream tag. The same settings give the same
// melody on every machine, and each decision can be recomputed on its own.
// Everything here is pure and allocation-free (apart from the sorts' lists).

namespace Dunvane
{
constexpr std::uint32_t melodyTag(const char (&text)[5]) noexcept
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24)
           | (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16)
           | (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8)
           | static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

namespace MelodyTags
{
constexpr std::uint32_t melo = melodyTag("melo"); // enters every stream; never a stream of its own
constexpr std::uint32_t SHAP = melodyTag("SHAP");
constexpr std::uint32_t IDNS = melodyTag("IDNS");
constexpr std::uint32_t SEAM = melodyTag("SEAM");
constexpr std::uint32_t GEST = melodyTag("GEST");
constexpr std::uint32_t GAMP = melodyTag("GAMP");
constexpr std::uint32_t PLAN = melodyTag("PLAN");
constexpr std::uint32_t SENT = melodyTag("SENT");
constexpr std::uint32_t DEVE = melodyTag("DEVE");
constexpr std::uint32_t AIRY = melodyTag("AIRY");
constexpr std::uint32_t RHYT = melodyTag("RHYT");
constexpr std::uint32_t DENS = melodyTag("DENS");
constexpr std::uint32_t PUSH = melodyTag("PUSH");
constexpr std::uint32_t STOP = melodyTag("STOP");
constexpr std::uint32_t HIGH = melodyTag("HIGH");
constexpr std::uint32_t LAND = melodyTag("LAND");
constexpr std::uint32_t FIGU = melodyTag("FIGU");
constexpr std::uint32_t VLAN = melodyTag("VLAN");
constexpr std::uint32_t VRHY = melodyTag("VRHY");
constexpr std::uint32_t RSTA = melodyTag("RSTA");
constexpr std::uint32_t RSND = melodyTag("RSND");
constexpr std::uint32_t RTRN = melodyTag("RTRN");
constexpr std::uint32_t RSTO = melodyTag("RSTO");
constexpr std::uint32_t RCHC = melodyTag("RCHC");
} // namespace MelodyTags

constexpr std::uint32_t melodyHash(std::uint32_t seed, std::uint32_t index, std::uint32_t tag) noexcept
{
    constexpr std::uint32_t golden = 0x9E3779B9u;
    const std::uint32_t a = lowbias32(seed ^ (tag * golden) ^ MelodyTags::melo);
    return lowbias32(a ^ (index * golden) ^ tag);
}

// An index in 0 .. count - 1 (0 when count is 0 or 1).
int melodyPick(std::uint32_t seed, std::uint32_t tag, std::uint64_t count) noexcept;

// An index other than current (current itself when count is 0 or 1).
int melodyPickOther(int current, std::uint32_t seed, std::uint32_t tag, std::uint64_t count) noexcept;

// The first index whose running sum of positive weights exceeds value mod the
// total; fallback when no weight is positive.
int weightedPick(const std::array<std::int32_t, 4>& weights, std::uint32_t value, int fallback) noexcept;
int weightedPick(const std::int32_t* weights, int count, std::uint32_t value, int fallback) noexcept;

// Orders tick positions by melodyHash(seed, tick div 12, PUSH), stable.
void sortByPushOrder(std::vector<int>& ticks, std::uint32_t seed);

// Ordering B of the pitch search: a cost and a pitch, by cost then pitch, stable.
struct CostedPitch
{
    std::int64_t cost = 0;
    std::int32_t pitch = 0;
};
void sortCostedPitches(std::vector<CostedPitch>& candidates);

// Orderings C, D and E: stable sorts by a record's tick (and pitch for E).
template <typename Record>
void sortByTick(std::vector<Record>& records);
} // namespace Dunvane

#include <algorithm>

template <typename Record>
void Dunvane::sortByTick(std::vector<Record>& records)
{
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.tick < b.tick; });
}

/*
 * Turns hash values into choices for the melody generator: an index, a different index, a weighted
 * index or an order of ticks. Nothing is kept between calls, so a choice depends on its arguments
 * alone. Ties in the sorts keep their input order, which makes the result repeatable.
 */
#include "generators/MelodyStreams.h"

#include <algorithm>

namespace Dunvane
{
// These checks pin the tag byte order and the hash at compile time, since a change to either would
// alter the melodies that existing seeds give.
static_assert(MelodyTags::PUSH == 0x50555348u);
static_assert(MelodyTags::melo == 0x6D656C6Fu);
static_assert(melodyHash(0, 0, MelodyTags::PUSH) == 0x326676E5u);

int melodyPick(std::uint32_t seed, std::uint32_t tag, std::uint64_t count) noexcept
{
    if (count <= 1)
        return 0;
    return static_cast<int>(melodyHash(seed, 0, tag) % static_cast<std::uint32_t>(count));
}

int melodyPickOther(int current, std::uint32_t seed, std::uint32_t tag, std::uint64_t count) noexcept
{
    if (count <= 1)
        return current;
    const auto others = static_cast<std::uint32_t>(count - 1);
    // The step lies in 0 .. count - 2, so a current index in range cannot come back: 2 of 4 with
    // step 1 gives (2 + 1 + 1) % 4 = 0.
    const auto step = static_cast<std::int32_t>(melodyHash(seed, 1, tag) % others);
    return (current + 1 + step) % static_cast<std::int32_t>(count);
}

int weightedPick(const std::int32_t* weights, int count, std::uint32_t value, int fallback) noexcept
{
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i)
        total += std::max<std::int32_t>(0, weights[i]);
    if (total <= 0)
        return fallback;

    // Weights 2, 0, 3 with value 7: r starts at 7 % 5 = 2, is 0 after the first two weights, and
    // turns negative at index 2.
    auto r = static_cast<std::int64_t>(value % static_cast<std::uint32_t>(total));
    for (int i = 0; i < count; ++i)
    {
        r -= std::max<std::int32_t>(0, weights[i]);
        if (r < 0)
            return i;
    }
    return fallback;
}

int weightedPick(const std::array<std::int32_t, 4>& weights, std::uint32_t value, int fallback) noexcept
{
    return weightedPick(weights.data(), 4, value, fallback);
}

// Ticks in the same step of 12 share a key and so stay in their given order.
void sortByPushOrder(std::vector<int>& ticks, std::uint32_t seed)
{
    // Keys are recomputed on every comparison: cheap, and nothing is cached.
    const auto key = [seed](int tick)
    { return melodyHash(seed, static_cast<std::uint32_t>(tick / 12), MelodyTags::PUSH); };
    std::stable_sort(ticks.begin(), ticks.end(), [&key](int a, int b) { return key(a) < key(b); });
}

void sortCostedPitches(std::vector<CostedPitch>& candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CostedPitch& a, const CostedPitch& b)
                     {
                         if (a.cost != b.cost)
                             return a.cost < b.cost;
                         return a.pitch < b.pitch;
                     });
}
} // namespace Dunvane

/*
 * Represents a choice of bars as an ascending vector without duplicates and derives new sets from
 * it. The constructor sorts its input, while span, united, without and below produce their results
 * already in order. That order is what the binary searches in contains and below, the merge in
 * united and the grouping in runs depend on. name builds its text from runs.
 */
#include "model/BarSet.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace Dunvane
{
namespace
{
constexpr double beatsPerBar = 4.0;
constexpr double beatTolerance = 1e-9;

void sortUnique(std::vector<std::int32_t>& bars)
{
    std::sort(bars.begin(), bars.end());
    bars.erase(std::unique(bars.begin(), bars.end()), bars.end());
}
} // namespace

BarSet::BarSet(std::vector<std::int32_t> barIndices) : bars(std::move(barIndices))
{
    sortUnique(bars);
}

BarSet BarSet::span(std::int32_t a, std::int32_t b)
{
    BarSet set;
    const auto first = std::min(a, b);
    const auto last = std::max(a, b);
    // The count is taken in 64 bits because last - first + 1 can exceed the 32-bit range.
    set.bars.reserve(static_cast<size_t>(std::int64_t{last} - first + 1));

    // Counting in 64 bits lets a span end at the largest bar index without overflow.
    for (auto bar = std::int64_t{first}; bar <= last; ++bar)
        set.bars.push_back(static_cast<std::int32_t>(bar));

    return set;
}

bool BarSet::contains(std::int32_t bar) const noexcept
{
    return std::binary_search(bars.begin(), bars.end(), bar);
}

bool BarSet::containsBeat(double beat) const noexcept
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(beat >= -beatTolerance))
        return false;

    // Beat 3.9999999999 gives 0.999999999975, which the tolerance lifts past 1, so it counts as
    // bar 1 instead of bar 0.
    const auto bar = std::floor(beat / beatsPerBar + beatTolerance);

    // Converting a double beyond the int32 range is undefined, so such beats, infinity included,
    // stop here.
    if (!(bar <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return false;

    return contains(static_cast<std::int32_t>(bar));
}

BarSet BarSet::united(const BarSet& other) const
{
    BarSet set;
    set.bars.reserve(bars.size() + other.bars.size());
    std::set_union(bars.begin(), bars.end(), other.bars.begin(), other.bars.end(), std::back_inserter(set.bars));
    return set;
}

BarSet BarSet::without(std::int32_t bar) const
{
    BarSet set = *this;
    set.bars.erase(std::remove(set.bars.begin(), set.bars.end(), bar), set.bars.end());
    return set;
}

BarSet BarSet::below(std::int32_t barCount) const
{
    BarSet set;
    // lower_bound finds the first bar not less than barCount, so {0, 2, 5} below 5 keeps {0, 2}.
    set.bars.assign(bars.begin(), std::lower_bound(bars.begin(), bars.end(), barCount));
    return set;
}

std::vector<std::pair<std::int32_t, std::int32_t>> BarSet::runs() const
{
    std::vector<std::pair<std::int32_t, std::int32_t>> result;

    for (const auto bar : bars)
    {
        // Bars 0, 1, 2, 5 become (0, 2) and (5, 5); the 64-bit sum keeps the largest index from
        // overflowing.
        if (!result.empty() && std::int64_t{result.back().second} + 1 == bar)
            result.back().second = bar;
        else
            result.emplace_back(bar, bar);
    }

    return result;
}

juce::String BarSet::name() const
{
    juce::StringArray parts;

    for (const auto& [first, last] : runs())
    {
        const auto firstText = juce::String(std::int64_t{first} + 1);
        parts.add(first == last ? firstText : firstText + juce::String::charToString(0x2013)
                                                   + juce::String(std::int64_t{last} + 1));
    }

    return (bars.size() == 1 ? "bar " : "bars ") + parts.joinIntoString(", ");
}
} // namespace Dunvane

#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

// A choice of whole bars of a Section by 0-based bar index. A bar is always
// 4 beats, whatever the host's time signature: bar n covers the beats from 4n
// up to 4n + 4, and a Section whose length is no multiple of 4 ends in a
// partial bar. Tools receive it as std::optional<BarSet>, where no value
// means the whole Section.

namespace Dunvane
{
struct BarSet
{
    // Sorted ascending and free of duplicates; every way of building a set keeps it so.
    std::vector<std::int32_t> bars;

    BarSet() = default;

    // Sorts and drops duplicates; negative and out-of-range bars are kept.
    explicit BarSet(std::vector<std::int32_t> barIndices);

    // Every bar from min(a, b) to max(a, b), both included.
    static BarSet span(std::int32_t a, std::int32_t b);

    bool contains(std::int32_t bar) const noexcept;

    // Whether the bar of this beat is chosen. A beat a hair below a bar line
    // counts in the next bar, so that sums of note lengths land where they sound.
    bool containsBeat(double beat) const noexcept;

    BarSet united(const BarSet& other) const;
    BarSet without(std::int32_t bar) const;

    // Keeps the bars below barCount, for a Section that became shorter.
    BarSet below(std::int32_t barCount) const;

    // Maximal runs of consecutive bars as (first, last) pairs, ascending.
    std::vector<std::pair<std::int32_t, std::int32_t>> runs() const;

    // The status-line form, counting bars from 1: "bar 4", "bars 1–3, 6".
    juce::String name() const;

    bool operator==(const BarSet& other) const = default;
};
} // namespace Dunvane

/*
 * Builds, resizes, rotates and measures step rhythms. Text and even spreads both end as a vector
 * of levels whose length fits the grid; evenRhythmRotation works backwards from such a vector,
 * using the same isEvenHit test that makeEvenRhythm places hits with, so the two agree.
 */
#include "generators/RhythmPattern.h"

#include <algorithm>
#include <cmath>

namespace Dunvane
{
namespace
{
constexpr double beatTolerance = 1e-6;

bool isNear(double a, double b) noexcept
{
    return std::abs(a - b) <= beatTolerance;
}

// The level a rhythm-text character writes, or nothing for a character the
// parser skips.
std::optional<std::uint8_t> levelOfCharacter(juce::juce_wchar c) noexcept
{
    switch (c)
    {
    case 'X': return accentLevel;
    case 'x': return hitLevel;
    case 'o': return softLevel;
    case '.': return restLevel;
    default: return std::nullopt;
    }
}

// Whether step i of n carries a hit when k hits are spread evenly.
bool isEvenHit(std::size_t k, std::size_t i, std::size_t n) noexcept
{
    // With k = 3 and n = 8 the products modulo 8 are 0 3 6 1 4 7 2 5, and those below 3 fall on
    // steps 0, 3 and 6. Needs n above 0; step 0 is a hit whenever k is at least 1.
    return (k * i) % n < k;
}
} // namespace

int stepsPerBar(int grid) noexcept
{
    switch (grid)
    {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    case 4: return 16;
    case 5: return 12;
    case 6: return 24;
    default: return 8;
    }
}

std::vector<std::uint8_t> defaultRhythmSteps()
{
    // Round brackets matter: braces would make a vector of two elements, 8 and hitLevel.
    std::vector<std::uint8_t> steps(8, hitLevel);
    steps.front() = accentLevel;
    return steps;
}

double RhythmPattern::stepBeats() const noexcept
{
    return 4.0 / stepsPerBar(grid);
}

void RhythmPattern::fitToGrid()
{
    bars = std::clamp(bars, 1, 2);
    const auto n = static_cast<std::size_t>(bars * stepsPerBar(grid));

    if (steps.empty())
    {
        steps.assign(n, hitLevel);
        return;
    }

    // The copy keeps the old length for the modulo below: three steps a b c grow to a b c a b c a
    // b. When the pattern is cut instead, the loop does not run.
    const auto old = steps;
    steps.resize(n);

    for (auto i = old.size(); i < n; ++i)
        steps[i] = old[i % old.size()];
}

void RhythmPattern::rotate(int n)
{
    if (steps.empty())
        return;

    const auto count = static_cast<int>(steps.size());
    // Brings a negative or large n into 0..count-1: with 8 steps, -1 becomes 7 and 10 becomes 2.
    const auto r = (count + n % count) % count;
    std::rotate(steps.begin(), steps.end() - r, steps.end());
}

RhythmPattern parseRhythm(int grid, const juce::String& text)
{
    RhythmPattern pattern;
    pattern.grid = grid;
    pattern.bars = 1;
    pattern.steps.clear();

    // One juce_wchar per Unicode character, so a multi-byte character is
    // skipped whole rather than byte by byte.
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        if (const auto level = levelOfCharacter(p.getAndAdvance()))
            pattern.steps.push_back(*level);

    // Integer division drops a partial bar: 12 steps of eighths count as one bar and are cut to 8.
    // This must come before fitToGrid, which sizes the steps from bars.
    const auto wholeBars = static_cast<int>(pattern.steps.size()) / stepsPerBar(grid);
    pattern.bars = wholeBars < 2 ? 1 : wholeBars;
    pattern.fitToGrid();
    return pattern;
}

RhythmPattern makeEvenRhythm(int grid, int bars, int hits, int rotation)
{
    RhythmPattern pattern;
    pattern.grid = grid;
    pattern.bars = std::clamp(bars, 1, 2);

    const auto n = static_cast<std::size_t>(pattern.bars * stepsPerBar(grid));
    const auto k = static_cast<std::size_t>(std::clamp(hits, 1, static_cast<int>(n)));
    pattern.steps.assign(n, restLevel);

    for (std::size_t i = 0; i < n; ++i)
        if (isEvenHit(k, i, n))
            pattern.steps[i] = hitLevel;

    pattern.rotate(rotation);
    return pattern;
}

std::optional<int> evenRhythmRotation(const RhythmPattern& pattern)
{
    const auto n = pattern.steps.size();
    const auto k = countRhythmHits(pattern);

    if (n == 0 || k == 0)
        return std::nullopt;

    // Rotating later by j moves step i to (j + i) % n. For "x.x..x.." the even hits 0, 3, 6 first
    // fit at j = 2, as steps 2, 5 and 0.
    const auto matchesAt = [&](std::size_t j)
    {
        for (std::size_t i = 0; i < n; ++i)
            if ((pattern.steps[(j + i) % n] != restLevel) != isEvenHit(k, i, n))
                return false;

        return true;
    };

    for (std::size_t j = 0; j < n; ++j)
        if (matchesAt(j))
            return static_cast<int>(j);

    return std::nullopt;
}

std::size_t countRhythmHits(const RhythmPattern& pattern) noexcept
{
    return static_cast<std::size_t>(
        std::count_if(pattern.steps.begin(), pattern.steps.end(), [](auto level) { return level != restLevel; }));
}

bool isSilentRhythm(std::span<const std::uint8_t> levels) noexcept
{
    return std::all_of(levels.begin(), levels.end(), [](auto level) { return level == restLevel; });
}

// The position must already be reduced to its bar: 4.0 gives 0, not the 4 of a bar line.
int beatStrength(double positionInBar) noexcept
{
    if (isNear(positionInBar, 0.0))
        return 4;

    if (isNear(positionInBar, 2.0))
        return 3;

    if (isNear(positionInBar, 1.0) || isNear(positionInBar, 3.0))
        return 2;

    for (const auto eighth : {0.5, 1.5, 2.5, 3.5})
        if (isNear(positionInBar, eighth))
            return 1;

    return 0;
}
} // namespace Dunvane

#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The step rhythm that every performance mode plays its chords to: one or two
// bars of step levels that repeat over the whole progression, and the small
// operations the performance dialog and the renderers use on it. A bar is
// always 4 beats here, whatever the host's time signature.
//
// Everything in this file is a pure function of its arguments (the members
// change only their own pattern) with no failure path, safe on any thread.

namespace Dunvane
{
// Step levels, also written as characters in rhythm text.
constexpr std::uint8_t restLevel = 0;   // "."
constexpr std::uint8_t softLevel = 1;   // "o", a ghost note
constexpr std::uint8_t hitLevel = 2;    // "x"
constexpr std::uint8_t accentLevel = 3; // "X"

// Steps in one 4-beat bar for a grid code: 0 → 1, 1 → 2, 2 → 4, 3 → 8,
// 4 → 16, 5 → 12 (eighth triplets), 6 → 24 (sixteenth triplets); any other
// code is treated as eighths (8).
int stepsPerBar(int grid) noexcept;

// The steps of "Xxxxxxxx": an accent, then seven plain hits.
std::vector<std::uint8_t> defaultRhythmSteps();

struct RhythmPattern
{
    std::int32_t grid = 3; // grid code, see stepsPerBar
    std::int32_t bars = 1; // 1 or 2
    // One level per step, the first on the bar line. The performance input
    // relies on exactly bars × stepsPerBar(grid) entries, which fitToGrid
    // establishes. The default is the bar of eighths "Xxxxxxxx".
    std::vector<std::uint8_t> steps = defaultRhythmSteps();

    // The length of one step in beats.
    double stepBeats() const noexcept;

    // Clamps bars to 1..2 and makes steps exactly bars × stepsPerBar(grid)
    // long: an empty pattern becomes plain hits, a shorter one repeats its
    // steps until full, a longer one is cut at the end.
    void fitToGrid();

    // Turns the steps n places later; the last steps wrap round to the front.
    // Negative n turns them earlier.
    void rotate(int n);

    bool operator==(const RhythmPattern&) const = default;
};

// A pattern from rhythm text: "X" accent, "x" hit, "o" soft, "." rest; every
// other character (blanks, "/", "|", letters) is skipped, so "/" may separate
// bars for the eye. Two or more bars of steps make a two-bar pattern; the
// result is fitted to its grid.
RhythmPattern parseRhythm(int grid, const juce::String& text);

// Hits spread as evenly as they go over bars (1..2) of the grid, as plain hits,
// then rotated later by rotation steps. Hits are held within 1..step count.
RhythmPattern makeEvenRhythm(int grid, int bars, int hits, int rotation);

// The smallest rotation at which the pattern's hits lie exactly where
// makeEvenRhythm would put that many hits, or nothing. Only hit against rest
// counts: accents and soft hits are hits.
std::optional<int> evenRhythmRotation(const RhythmPattern& pattern);

// Steps whose level is not a rest.
std::size_t countRhythmHits(const RhythmPattern& pattern) noexcept;

// True when every level is a rest; an empty range is silent.
bool isSilentRhythm(std::span<const std::uint8_t> levels) noexcept;

// Metric weight of a position in a 4-beat bar, in beats from the bar line:
// 4 on beat 1, 3 on beat 3, 2 on beats 2 and 4, 1 on the eighths between,
// 0 anywhere else.
int beatStrength(double positionInBar) noexcept;
} // namespace Dunvane

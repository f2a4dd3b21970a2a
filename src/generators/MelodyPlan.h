#pragma once

#include "generators/MelodyComposer.h"

#include <cstdint>
#include <vector>

// The time structure of a melody, decided before any pitch: how the bars fall
// into phrases and the phrases into units, what each unit does with earlier
// material, one rhythm per unit role, and the note slots of the whole melody
// with their landings, stops, ties at chord changes and structural notes.

namespace Dunvane
{
struct MelodyRhythmCell
{
    std::vector<MelodyOnset> notes; // tick inside the half-bar and length
    int grid = 24;
    bool lands = false;   // ends on a note of at least a beat
    bool pickup = false;  // its note at tick 72 leads into the next half-bar
    bool delayed = false; // starts after the half-bar's first tick
};

// The 21 half-bar cells, built once and shared.
const std::vector<MelodyRhythmCell>& melodyRhythmCells();

// Onsets of a list of cells, one half-bar each.
std::vector<MelodyOnset> expandRhythmCells(const std::vector<int>& cells);

struct MelodyPlan
{
    int form = 3;
    std::vector<MelodyPhrase> phrases;
    std::vector<MelodyUnit> units;
    int unitHalfBars = 2;
    int roleZeroUnits = 0;
};

// n bars cut into phrases of b bars; a short remainder joins the last phrase.
std::vector<int> splitPhraseBars(int n, int b);

MelodyPlan planMelodyPhrases(const MelodyProfile& profile, std::uint32_t seed, int firstBar, int barCount);

// Copies a plan into the composer.
void applyMelodyPlan(MelodyComposer& composer, const MelodyPlan& plan);

// The half-bar cells of one role's rhythm, and their onsets.
std::vector<int> cellRhythmCells(const MelodyProfile& profile, std::uint32_t seed, int role, int unitHalfBars);
std::vector<MelodyOnset> cellRhythm(const MelodyProfile& profile, std::uint32_t seed, int role, int unitHalfBars);
std::vector<MelodyOnset> fitRhythmDensity(std::vector<MelodyOnset> onsets, const MelodyProfile& profile,
                                          std::uint32_t seed, int unitHalfBars);
std::vector<MelodyOnset> airyRhythm(const MelodyProfile& profile, std::uint32_t seed, int role, int unitHalfBars);
std::vector<MelodyOnset> rhythmVariant(std::vector<MelodyOnset> onsets, int variant, int grid);

// The rhythm of one role as the generator makes it: airy for Space Airy,
// otherwise cells fitted to the density.
std::vector<MelodyOnset> roleRhythm(const MelodyProfile& profile, std::uint32_t seed, int role, int unitHalfBars);

// Builds the composer's slots from its units and role rhythms (pass 0, or
// pass 1 with the variants "Vary it" chose).
void placeMelodySlots(MelodyComposer& composer, int pass);

// x rounded up to a multiple of grid.
int roundUpToGrid(int x, int grid) noexcept;
bool inMelodyCoverage(const MelodyComposer& composer, int tick) noexcept;
} // namespace Dunvane

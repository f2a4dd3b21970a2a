#pragma once

#include "generators/MelodyComposer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The pitches of a melody: the targets that shape the line, the cost of a
// pitch on a slot and of a move between two slots, the search that pitches
// each group of structural slots, the high point chosen before it and the
// passing-note figures that fill the slots between structural notes, and the
// "Vary it" pass that places and pitches the melody a second time.
//
// Pitches are in the register's working octave. Costs are signed 64-bit:
// several terms are negative by design, and nothing is clamped at 0 (a clamp
// would change which of two candidates wins a tie). A forbidden term ends its
// candidate or its move at once and is never summed with other terms, so no
// negative term can pull a forbidden pitch or leap back under the limit.

namespace Dunvane
{
constexpr std::int64_t melodyForbidden = 1'000'000'000;

// Carried from one searched group of structural slots to the next.
struct MelodyGroupContext
{
    std::optional<int> previousPitch; // the last structural slot searched
    std::optional<int> pitchBefore;   // the structural slot before it
    std::optional<std::size_t> slot;  // that last slot's index
};

int melodyContour(const MelodyComposer& composer, const MelodySlot& slot);
int slotTarget(const MelodyComposer& composer, const MelodySlot& slot);
void unitRegisterTargets(MelodyComposer& composer);
int tensionClass(const MelodyChord& chord, int pitchClass);
bool isStrongSlot(const MelodyComposer& composer, const MelodySlot& slot);
std::array<bool, 12> landingSet(const MelodyComposer& composer, const MelodySlot& slot, const MelodyUnit& unit);

std::int64_t pitchCost(const MelodyComposer& composer, std::size_t slot, int pitch, int pass, std::optional<int> repeat,
                       int lowest, int highest, bool relaxed);
std::int64_t intervalCost(const MelodyComposer& composer, int from, int to, std::size_t fromSlot, std::size_t toSlot);

bool searchGroup(MelodyComposer& composer, const std::vector<std::size_t>& structural, std::size_t first,
                 std::size_t last, int pass, MelodyGroupContext& context);
bool chooseMelodyPitches(MelodyComposer& composer, int pass);
std::optional<int> repeatPitch(const MelodyComposer& composer, std::size_t slot);

// The pitch steps scale steps away over the allowed pitch classes.
int scaleStep(int pitch, int steps, const std::array<bool, 12>& allowed);
void placePeak(MelodyComposer& composer);
void fillPassingNotes(MelodyComposer& composer, int pass);

// "Vary it": places and pitches the melody again, keeping its phrase plan,
// landings and high point. When the second pitch choice fails the first
// melody stays. Nothing happens for variation number 1.
void varyMelody(MelodyComposer& composer);
} // namespace Dunvane

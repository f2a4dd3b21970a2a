#pragma once

#include "dictionary/Idea.h"

#include <cstddef>
#include <iterator>

// The built-in ideas that carry notes of their own, one builder each, in
// catalogue order (the number is the idea's catalogue position). A builder
// fills the record it is given with its idea and that idea's guide chords,
// reads nothing else and always yields the same idea.

namespace Dunvane::DictionaryIdeas
{
void buildVelvetSeventh(Idea& idea);       // 37
void buildPrismNinth(Idea& idea);          // 38
void buildSoftShells(Idea& idea);          // 47
void buildOpenRoad(Idea& idea);            // 54
void buildNightEngine(Idea& idea);         // 55
void buildSlowOrbit(Idea& idea);           // 56
void buildFallingLight(Idea& idea);        // 57
void buildStillWater(Idea& idea);          // 58
void buildHeldVoice(Idea& idea);           // 59
void buildTwoHandsAnswer(Idea& idea);      // 60
void buildAThemeLearns(Idea& idea);        // 61
void buildEightBarReturn(Idea& idea);      // 62
void buildRollingGears(Idea& idea);        // 63
void buildOffbeatWarmth(Idea& idea);       // 64
void buildTripletRiver(Idea& idea);        // 65
void buildStaircaseInversions(Idea& idea); // 66
void buildChordTopline(Idea& idea);        // 67
void buildOpenVoicings(Idea& idea);        // 68
void buildTresilloKeys(Idea& idea);        // 69
void buildCascadingThirds(Idea& idea);     // 70
void buildKiteString(Idea& idea);          // 71
void buildBorrowedTime(Idea& idea);        // 72
void buildMagpie(Idea& idea);              // 73
void buildLongWayRound(Idea& idea);        // 74
void buildLowTideWalk(Idea& idea);         // 76
void buildFerryLine(Idea& idea);           // 77
void buildClockworkGarden(Idea& idea);     // 78
void buildWeathervane(Idea& idea);         // 79
void buildSwitchback(Idea& idea);          // 81
void buildTinRoof(Idea& idea);             // 82
void buildSlowDancer(Idea& idea);          // 83
void buildNorthernLights(Idea& idea);      // 84
void buildPaperBoats(Idea& idea);          // 85
void buildNeonRain(Idea& idea);            // 86
void buildHearthside(Idea& idea);          // 87
void buildOpenLetter(Idea& idea);          // 88
void buildSmallHours(Idea& idea);          // 89
void buildBackAlley(Idea& idea);           // 90
void buildQuickHands(Idea& idea);          // 91
void buildBrushedVelvet(Idea& idea);       // 92
void buildUpTheStairs(Idea& idea);         // 93
void buildSeaGlass(Idea& idea);            // 94
void buildQuartalDrift(Idea& idea);        // 95
void buildKitchenRadio(Idea& idea);        // 96
void buildLampLight(Idea& idea);           // 97
void buildTideComingIn(Idea& idea);        // 98
void buildRibbon(Idea& idea);              // 99
void buildPorchLight(Idea& idea);          // 100

// Triplet positions as exact divisions, so that data written in thirds of a
// beat lands on the same doubles as arithmetic on thirds.
constexpr double thirds(int count) noexcept
{
    return count / 3.0;
}

template <std::size_t count>
IdeaTrack ideaTrack(const char* role, const IdeaNote (&notes)[count])
{
    return {role, std::vector<IdeaNote>(std::begin(notes), std::end(notes))};
}
} // namespace Dunvane::DictionaryIdeas

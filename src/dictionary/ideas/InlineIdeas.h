#pragma once

#include "dictionary/Idea.h"

#include <array>
#include <cstddef>

// The built-in ideas that the catalogue makes itself with the idea
// constructor, kept as literal data: the labels, each role's notes and, for an
// idea whose notes move through chords, the chords they outline, all exactly as
// written, with nothing derived or generated. The catalogue names each one at
// its position.

namespace Dunvane::DictionaryIdeas
{
struct InlineTrack
{
    const char* role = nullptr; // null ends the idea's list of tracks
    const IdeaNote* notes = nullptr;
    std::size_t count = 0;
};

// The chord qualities the inline guides name, as intervals above the root.
inline constexpr int majorTriad[] = {0, 4, 7};
inline constexpr int minorTriad[] = {0, 3, 7};
inline constexpr int dominantSeventh[] = {0, 4, 7, 10};
inline constexpr int minorSeventh[] = {0, 3, 7, 10};

// One chord of an inline idea's guide.
struct InlineGuideChord
{
    double startBeat = 0.0;
    double lengthBeats = 0.0;
    int rootNote = 36; // MIDI note of the root
    const int* intervals = nullptr;
    std::size_t intervalCount = 0;
};

template <std::size_t count>
constexpr InlineGuideChord guideChord(double startBeat, double lengthBeats, int rootNote,
                                      const int (&intervals)[count]) noexcept
{
    return {startBeat, lengthBeats, rootNote, intervals, count};
}

struct InlineGuide
{
    const InlineGuideChord* chords = nullptr; // none: the constructor's one-chord guide stays
    std::size_t count = 0;
};

template <std::size_t count>
constexpr InlineGuide inlineGuide(const InlineGuideChord (&chords)[count]) noexcept
{
    return {chords, count};
}

struct InlineIdea
{
    const char* id;
    const char* displayName;
    const char* category;
    int bars;
    const char* density;
    const char* description;
    std::array<const char*, 3> tags;
    std::array<InlineTrack, 4> tracks; // in role order; unused places stay empty
    InlineGuide guide{};               // the chords the notes move through, in order of start
};

template <std::size_t count>
constexpr InlineTrack inlineTrack(const char* role, const IdeaNote (&notes)[count]) noexcept
{
    return {role, notes, count};
}

// Hands the data to the idea constructor; an idea with guide chords of its own
// takes them in place of the constructor's one-chord guide.
Idea makeInlineIdea(const InlineIdea& data);

extern const InlineIdea quietCurrent;    // 1
extern const InlineIdea anchorPulse;     // 2
extern const InlineIdea offbeatSteps;    // 3
extern const InlineIdea openLadder;      // 4
extern const InlineIdea fallingGlass;    // 5
extern const InlineIdea smallAnswer;     // 6
extern const InlineIdea eveningSignal;   // 7
extern const InlineIdea softOffbeats;    // 8
extern const InlineIdea slowBloom;       // 9
extern const InlineIdea distantPairs;    // 10
extern const InlineIdea driftingFifths;  // 11
extern const InlineIdea brokenSignal;    // 12
extern const InlineIdea tidalAnchor;     // 13
extern const InlineIdea pocketRelay;     // 14
extern const InlineIdea lowArc;          // 15
extern const InlineIdea lanternVoicings; // 16
extern const InlineIdea pocketComp;      // 17
extern const InlineIdea longWindow;      // 18
extern const InlineIdea pendulumWeave;   // 19
extern const InlineIdea skippingStones;  // 20
extern const InlineIdea inwardSpiral;    // 21
extern const InlineIdea copperCircuit;   // 22
extern const InlineIdea narrowEscape;    // 23
extern const InlineIdea threeAgainstAir; // 24
extern const InlineIdea halfSpoken;      // 25
extern const InlineIdea horizonAnswer;   // 26
extern const InlineIdea blueSemaphore;   // 27
extern const InlineIdea afterimage;      // 28
extern const InlineIdea softSatellites;  // 29
extern const InlineIdea winterHalo;      // 30
extern const InlineIdea mossAndStone;    // 31
extern const InlineIdea glassTransit;    // 32
extern const InlineIdea lanternGroove;   // 33
extern const InlineIdea distantOrbit;    // 34
extern const InlineIdea turnabout;       // 35
extern const InlineIdea amberMachine;    // 36
extern const InlineIdea tideTable;       // 39
extern const InlineIdea paperLanterns;   // 40
extern const InlineIdea sideStreetSwing; // 41
extern const InlineIdea glassCathedral;  // 42
extern const InlineIdea relayHands;      // 43
extern const InlineIdea lastTrain;       // 44
extern const InlineIdea campfireStrum;   // 45
extern const InlineIdea openTenths;      // 46
extern const InlineIdea ringLadder;      // 48
extern const InlineIdea doubleStopDrive; // 49
extern const InlineIdea twinVoices;      // 50
extern const InlineIdea breathingPad;    // 51
extern const InlineIdea pulseChoir;      // 52
extern const InlineIdea ironOctaves;     // 53
extern const InlineIdea fieldRecording;  // 75
extern const InlineIdea secondThought;   // 80
} // namespace Dunvane::DictionaryIdeas

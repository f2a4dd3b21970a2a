#pragma once

#include "generators/MelodyProfile.h"

#include <map>
#include <vector>

// The working state of one melody run, shared by its stages: the phrase plan,
// the three role rhythms, the note slots being written and the pitch window.
// The generator builds one at the start of a call and drops it at the end;
// each stage can also run on a composer built by hand.

namespace Dunvane
{
struct MelodyPhrase
{
    int start = 0; // ticks, on bar lines
    int end = 0;
    int bars = 0;
    bool cadence = false; // ends on a cadence
    bool last = false;    // the melody's last phrase
    bool odd = false;     // its index is odd
    bool operator==(const MelodyPhrase&) const = default;
};

// Unit kinds: what a unit does with its role's first statement.
enum MelodyUnitKind : int
{
    unitNew = 0,
    unitEcho = 1,
    unitSequence = 2,
    unitAnswer = 3,
    unitFragment = 4,
    unitDevelopment = 5
};

struct MelodyUnit
{
    int start = 0; // ticks
    int end = 0;
    int phrase = 0;
    int kind = unitEcho;
    int role = 0;    // which rhythm it uses and which units it may repeat
    int shift = 0;   // scale steps (sequence, fragment) or contour offset
    int variant = 0; // rhythm variant of a development unit
    bool closesPhrase = false;
    bool cadence = false;
    bool closesMelody = false;
    bool leadIn = false;
    int occurrence = 0;
    bool opener = false;
    bool firstStatement = false;
    bool variable = false; // "Vary it" may change it
    bool operator==(const MelodyUnit&) const = default;
};

struct MelodyOnset
{
    int tick = 0; // from the unit's start
    int length = 0;
    bool pushed = false;
    bool operator==(const MelodyOnset&) const = default;
};

struct MelodySlot
{
    int tick = 0;
    int length = 0;
    int unit = 0;
    int offset = 0; // ticks from the unit's start
    int chord = 0;
    bool structural = false;
    bool phraseEnd = false;
    bool peak = false;
    bool tie = false;
    bool firstOverChord = false;
    bool approach = false; // a chromatic approach into the structural note after it
    int pitch = -1;        // working octave; -1 not yet chosen, negative stays silent
    bool operator==(const MelodySlot&) const = default;
};

struct MelodyCoverageSpan
{
    int start = 0;
    int end = 0;
    bool operator==(const MelodyCoverageSpan&) const = default;
};

struct MelodyComposer
{
    MelodyComposer(const MelodyProfile& p, const MelodySettings& s) : profile(p), settings(s) {}

    const MelodyProfile& profile;
    MelodySettings settings;

    MelodyScaleContext key;
    std::vector<MelodyChord> chords;
    std::vector<MelodyCoverageSpan> coverage;

    int lengthTicks = 0;
    int firstBar = 0;
    int barCount = 0;

    // Phrase plan.
    int form = 3;
    std::vector<MelodyPhrase> phrases;
    std::vector<MelodyUnit> units;
    int unitHalfBars = 2;
    int newMaterialUnits = 0;

    std::vector<MelodyOnset> rhythms[3]; // one per unit role

    std::vector<MelodySlot> slots;

    int low = 60;
    int high = 72;
    int peakPitch = 1000; // 1000: no high point
    int centre = 72;
    int gesture = 4;
    int gestureSize = 1;
    int contourMin = 0;
    int contourMax = 0;
    int spanOctaves = 1;
    int contourScale = 1000;

    std::vector<int> unitTargets;     // per-unit register targets
    std::map<int, int> landingMemory; // "Vary it": tick → pitch to keep
    bool seam = false;
    int attempt = 0;

    // The rhythm variant "Vary it" chose for each unit (0: none); filled by the
    // "Vary it" pass and read by the second slot placement.
    std::vector<int> variedRhythms;
};
} // namespace Dunvane

#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// Records of the harmonic analysis: its input notes, imposed
// harmonies and options, the chord of a stretch of time, the stretch itself,
// and the guide chord a Dictionary phrase was written over.

namespace Dunvane
{
// One timed pitch fed to the analysis.
struct HarmonicPhraseNote
{
    double start = 0.0; // beats from the start of the analysed stretch
    double end = 0.0;   // beats
    int pitch = 60;     // MIDI note 0..127
};

// A harmony imposed on a stretch of time. Overrides are listed in time order
// and never overlap.
struct HarmonyOverride
{
    double start = 0.0;         // beats
    double end = 0.0;           // beats
    int root = 0;               // pitch class 0..11
    std::vector<int> intervals; // empty (keep the sounding pitch classes) or pitch classes above the root, ascending
    int bass = 0;               // pitch class 0..11, used when hasBass
    bool hasBass = false;
};

struct HarmonicPhraseOptions
{
    int bassMode = 0;             // 1: the bass pitch class is part of a harmony's identity
    bool mergeEqualSpans = false; // neighbouring spans with the same harmony become one
};

struct Harmony
{
    bool isRest = true;                         // nothing sounds
    int root = 0;                               // root pitch class; outside 0..11 means none recognised
    int bass = -1;                              // MIDI pitch of the bass; -1 for a rest
    std::vector<int> pitches;                   // distinct sounding MIDI pitches, ascending
    std::vector<int> intervals;                 // distinct pitch classes above the root, ascending
    std::vector<std::pair<int, int>> functions; // {function 1..7, interval} per chord tone
    juce::String qualityName;                   // a display-table name, "Override", or empty
    double confidence = 0.0;
    bool ambiguous = false;      // several roots fit equally well
    bool named = false;          // a quality was recognised or imposed
    bool overridden = false;     // an override shaped this harmony; its quality follows its intervals
    bool bassOverridden = false; // an override imposed the bass
    std::vector<int> rootCandidates;
};

struct HarmonySpan
{
    double start = 0.0; // beats
    double end = 0.0;   // beats
    Harmony harmony;
};

struct GuideChord
{
    double startBeat = 0.0;
    double lengthBeats = 0.0;
    int rootNote = 60;          // MIDI note of the root, 0..127
    std::vector<int> intervals; // first entry 0
};
} // namespace Dunvane

#pragma once

#include "generators/MelodyComposer.h"
#include "generators/MelodyReport.h"
#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

// Style Riff: a guitar riff built from a fixed vocabulary of patterns instead
// of a composed line. The Mood picks the kind of riff, the idea seed picks its
// patterns, the Length lays them out over the bars. Pure, message thread; the
// table of kinds is built once on first use and read-only afterwards.

namespace Dunvane
{
// A pattern as written: one rhythm character per step ("X" accent, "x" note,
// "o" muted, "g" ghost scratch, "r" ringing, "-" longer, "." rest) and one
// pitch token per pitched note ("0,7|0,9": alternatives of stacked offsets).
struct RiffPattern
{
    const char* rhythm = "";
    const char* pitches = "";
};

enum RiffStepKind : int
{
    riffAccent = 0,
    riffNote = 1,
    riffMuted = 2,
    riffGhost = 3,
    riffRinging = 4
};

struct RiffStep
{
    int start = 0;  // step
    int length = 1; // steps
    int kind = riffNote;
    std::vector<std::vector<int>> alternatives; // semitones above the riff root; empty for a ghost
    bool operator==(const RiffStep&) const = default;
};

using ParsedRiff = std::vector<RiffStep>;

struct RiffKind
{
    int ticksPerStep = 12;
    int stepsPerBar = 16;
    int barsPerPattern = 1;
    bool followKey = false;
    int pitchSetMode = 0;
    std::vector<int> intervals;
    std::vector<int> majorIntervals;
    bool sixthRule = false;
    int velocityOffset = 0;
    std::vector<RiffPattern> riffs;
    std::vector<RiffPattern> turnarounds;
    std::vector<RiffPattern> stops;
    // The groups above, parsed when the table is built; a group with an
    // invalid pattern is empty.
    std::vector<ParsedRiff> parsedRiffs;
    std::vector<ParsedRiff> parsedTurnarounds;
    std::vector<ParsedRiff> parsedStops;
};

// One kind per Mood, in Mood order.
const std::array<RiffKind, 6>& riffKinds();

std::optional<ParsedRiff> parseRiffPattern(const RiffPattern& pattern, int steps);
// Every pattern parsed, or an empty list when any of them is invalid.
std::vector<ParsedRiff> parseRiffGroup(const std::vector<RiffPattern>& patterns, int steps);

// What each pattern slot plays: 0 the opening riff, 1 the turnaround, 2 the
// second riff, 3 the stop.
std::vector<int> riffPlan(int length, int slots, int barsPerPattern);

std::array<bool, 12> riffPitchSet(const RiffKind& kind, const MelodyScaleContext& key, const MelodyChord& chord,
                                  int rootPitchClass, int keyRoot, bool minorKey);
std::vector<int> voiceRiffStep(const std::vector<int>& alternative, int rootPitch, const std::array<bool, 12>& set,
                               bool sixthRule, int avoidA, int avoidB);
int snapRiffPitch(int pitch, int offset, const std::array<bool, 12>& set, bool sixthRule, int avoidA, int avoidB);

// The riff over the prepared chords. notes is filled with notes without ids
// and report is reset and filled; on failure both are to be dropped.
juce::Result writeRiff(const Performance& chordSource, const MelodySettings& settings, const MelodyScaleContext& key,
                       std::vector<MelodyChord> chords, const std::vector<MelodyCoverageSpan>& coverage,
                       int lengthTicks, int firstBar, int barCount, std::vector<NoteEvent>& notes,
                       MelodyReport& report);
} // namespace Dunvane

#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <utility>
#include <vector>

// Chord vocabulary: the quality table, the chord-symbol grammar and its
// parser, note names, the display table of qualities, functional tones and
// the label of a harmony. The tables are built once, thread-safely, and are
// read-only afterwards.

namespace Dunvane
{
struct Harmony;

// Display names of the pitch classes 0..11, always with sharps.
const std::array<juce::String, 12>& sharpNoteNames();

struct ChordSymbol
{
    int root = 0;               // pitch class 0..11
    int bass = -1;              // pitch class after "/", -1 when absent
    int bars = 1;               // length from the ":" suffix, 1..64
    bool isRest = false;        // the symbol "R"
    juce::String quality;       // text after the root; empty for the major triad
    std::vector<int> intervals; // semitones above the root; empty for a rest
};

// One row of the display table.
struct ChordQuality
{
    juce::String name;
    std::vector<int> pitchClasses;          // distinct, ascending, relative to the root
    std::vector<std::pair<int, int>> tones; // (functional tone 1..7, pitch class) per interval
};

// The pitch class of a note name such as "C#" or "bb"; -1 when there is none.
int pitchClassOfNoteName(const juce::String& text);

// Characters of the note name at the start of the text: 0, 1 or 2.
int noteNameLength(const juce::String& text);

// Intervals of a quality ("" is the major triad); empty when the quality is unknown.
std::vector<int> chordQualityIntervals(const juce::String& quality);

// Parses "root quality [/bass] [:bars]" or "R". On failure the Result carries
// the reason and out must not be used.
juce::Result parseChordSymbol(const juce::String& text, ChordSymbol& out);

// The distinct values (p - root) mod 12, ascending.
std::vector<int> relativePitchClasses(const std::vector<int>& pitches, int root);

// The harmonic function (1 root, 2 third, 3 fifth, 4 seventh, 5 ninth,
// 6 eleventh, 7 thirteenth) of an interval in semitones.
int functionalTone(int interval) noexcept;

// The 62 display qualities, major triad first.
const std::vector<ChordQuality>& chordQualityTable();

// The chord name the editor shows for a harmony, such as "Am7/G", "Rest" or "Unknown".
juce::String chordLabel(const Harmony& harmony);
} // namespace Dunvane

#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// One Section of the song that Canthera, the sibling plug-in, publishes: its
// chord progression line read into timed tokens, its key and scale, and up to
// three layers of played notes. Everything here reads outside input and never
// fails as a whole: a bad token is unreadable, a bad key is -1, a bad layer
// note is dropped.
//
// Progression times are ticks of 1/128 beat (a bar of the text is 512 ticks);
// layer note times are beats.

namespace Dunvane::CantheraImport
{
inline constexpr double ticksPerBeat = 128.0;

// Sections longer than this carry no layer notes; the import refuses them.
inline constexpr double maxSectionBeats = 256.0;

enum class ChordKind : int
{
    chord = 0,
    rest = 1,
    unreadable = 2
};

// One progression token.
struct Chord
{
    ChordKind kind = ChordKind::unreadable;
    juce::String name;        // the text before the first ":", annotation tag removed
    double startTicks = 0.0;  // from the Section's beginning
    double lengthTicks = 0.0; // above 0
    int root = -1;            // pitch class; chords only
    int bass = -1;            // pitch class of a slash bass, or -1
    std::vector<int> intervals; // semitones above the root, from the quality table
};

struct LayerNote
{
    int pitch = 0;            // 0..127
    double startBeat = 0.0;   // from the Section's beginning
    double lengthBeats = 0.0; // above 1e-6, cut at the Section's end
    int velocity = 1;         // 1..127
};

inline constexpr int layerCount = 3;

struct Section
{
    juce::String name;
    juce::String progressionText; // as published
    std::vector<Chord> chords;    // only tokens longer than 0
    double lengthTicks = 0.0;
    int unreadableChordCount = 0;
    int rootKey = -1; // pitch class, or -1
    juce::String scale; // canonical scale name; may be empty or unknown to the catalogue
    std::array<std::vector<LayerNote>, layerCount> layers; // bass, body, shimmer
};

struct Progression
{
    std::vector<Chord> chords;
    double lengthTicks = 0.0;
    int unreadableChordCount = 0;
};

// Reads a Section object; defaultName is used when it has no "name". A value
// that is not an object gives a Section with only that name. A text field
// given as an object or an array, which has no text, reads as missing.
Section parseSection(const juce::var& value, const juce::String& defaultName);

// Reads a progression line such as "C:2 R:1 G7:T256": tokens separated by
// spaces, each a name with an optional length in bars or, after "T", in ticks.
Progression parseProgression(const juce::String& text);

// Reads one token name ("F#m7/A") into kind, root, bass and intervals.
void parseChordToken(const juce::String& name, Chord& token);

// A one- or two-character note name ("C", "F#", "Bb") as a pitch class, or -1.
int parseNoteName(const juce::String& text);

// The notes of one layer, those outside the Section dropped and the rest cut
// at its end, ordered by start and then pitch.
std::vector<LayerNote> readLayerNotes(const juce::var& layer, double sectionBeats);

// "bass" for 0, "body" for 1, "shimmer" for anything else.
juce::String layerKey(int layerIndex);
} // namespace Dunvane::CantheraImport

#pragma once

#include "generators/RhythmPattern.h"
#include "model/Retouch.h"
#include "model/Scales.h"

#include <cstdint>
#include <optional>
#include <vector>

// The settings of the three performance modes (Arpeggio, Chop, Bassline) as
// the performance dialog edits them and the renderers read them. Plain values
// that enforce nothing; the ranges beside the fields are what the dialog
// produces. A default-made record holds the starting values that every preset
// begins from.

namespace Dunvane
{
enum class PerformanceMode : std::int32_t
{
    arpeggio = 0,
    chop = 1,
    bassLine = 2
};

// What every mode's settings start with: the rhythm and how it is played.
struct Groove
{
    RhythmPattern rhythm;
    bool followsChords = false;        // true: the rhythm restarts at every chord change; false: it runs with the bar
    std::optional<int> lowestNote;     // the Range's lowest MIDI note; none: notes keep their octave
    std::int32_t octaves = 1;          // size of the Range, 1..3
    double length = 0.6;               // 0 short .. 1 held until the next hit
    std::int32_t variation = 0;        // 0 None, 1 Light, 2 Every bar, 3 End of phrases
    std::int32_t ending = 0;           // 0 none, 1 Fill last bar, 2 Stop on last chord
    std::int32_t seed = 1;             // the take: which hits the Variation drops, and the Scatter order
    std::vector<double> exemptChanges; // chord starts (beats, within 1e-6) that take neither a push nor a lead-in

    bool operator==(const Groove&) const = default;
};

struct ArpeggioSettings : Groove
{
    std::int32_t shape = 0;    // 0 Up, 1 Down, 2 Up & down, 3 Converge, 4 Pedal, 5 Scatter
    std::int32_t bassNote = 0; // 0 Include, 1 Hold under, 2 Leave out
    bool startNearest = false; // start on the nearest note rather than the shape's first

    bool operator==(const ArpeggioSettings&) const = default;
};

struct ChopSettings : Groove
{
    std::int32_t voicing = 0; // 0 Full, 1 No bass, 2 Shell, 3 Power, 4 Spread
    double push = 0.0;        // beats: 0, 0.5 or 1
    double strum = 0.0;       // beats, 0..0.5
    StrumDirection strumDirection = StrumDirection::up;

    bool operator==(const ChopSettings&) const = default;
};

struct BassLineSettings : Groove
{
    std::int32_t notes = 0;       // 0 Root, 1 Root & fifth, 2 Octaves, 3 1-5-8, 4 Walk, 5 Tonic pedal
    bool chordRoot = true;        // true: a chord's bass is its detected root; false: its lowest written note
    std::int32_t approach = 0;    // lead-in: 0 None, 1 Step below, 2 Step above, 3 Chromatic, 4 From its fifth,
                                  // 5 Push (leads in as Chromatic does; the push field is what pushes)
    bool intoEveryChord = false;  // lead-ins and pushes go into every chord, not only those starting a 4-bar phrase
    bool hold = false;            // one note on each chord, held to the next
    std::int32_t tonic = 0;       // pitch class of the key's tonic, for Tonic pedal
    PitchClassMask scaleMask = 0; // the Section's scale, for Walk; 0 = no scale
    juce::StringArray program;    // one note-program token per rhythm step, or empty
    double push = 0.0;            // beats, 0..1; above 0 a chord's last hit near the next chord plays that chord's bass

    bool operator==(const BassLineSettings&) const = default;
};

// The settings of all three modes; a render uses only the one mode names.
struct PerformanceToolSettings
{
    PerformanceMode mode = PerformanceMode::arpeggio;
    ArpeggioSettings arpeggio;
    ChopSettings chop;
    BassLineSettings bassLine;

    bool operator==(const PerformanceToolSettings&) const = default;
};

// Whether another take (a new seed) can change an Arpeggio or Chop result
// for a Section of the given length: true when the Variation may drop at
// least one of the rhythm's hits. The Bassline has its own counterpart.
bool rhythmHasTakeVariation(const Groove& groove, double sectionLengthBeats) noexcept;
} // namespace Dunvane

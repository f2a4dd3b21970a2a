#pragma once

#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// The melody dialog's choices: the record the dialog builds and the generator,
// the riff writer and the melody entry read, the option names and help texts
// the dialog lists, and the suggestion that opens the dialog on a Mood and
// Style that suit the chords. Everything here is a pure function of its
// arguments and runs on the message thread.

namespace Dunvane
{
enum MelodyMood : std::int32_t
{
    moodHappy = 0,
    moodMelancholic = 1,
    moodTense = 2,
    moodDreamy = 3,
    moodDriving = 4,
    moodCalm = 5
};

enum MelodyStyle : std::int32_t
{
    stylePopHook = 0,
    styleBallad = 1,
    styleFolk = 2,
    styleJazzy = 3,
    styleRiff = 4,
    styleCinematic = 5
};

enum MelodyLength : std::int32_t
{
    lengthShortRepeated = 0,
    lengthPhrase = 1,
    lengthLongLine = 2
};

enum MelodySpace : std::int32_t
{
    spaceSung = 0,
    spaceLight = 1,
    spaceAiry = 2
};

struct MelodySettings
{
    std::int32_t mood = moodHappy;
    std::int32_t style = stylePopHook;
    std::int32_t length = lengthShortRepeated;
    std::uint32_t seed = 1;       // idea seed: every stream of the generator hashes it; "New idea" replaces it
    std::int32_t variation = 1;   // 1 is the plain melody of the seed; "Vary it" replaces it
    std::int32_t rangeOffset = 0; // octaves from the automatic octave
    std::int32_t rangeSpan = 1;   // octaves
    // Bars written before the melody repeats to fill the Section; 0, or bars
    // that reach the Section's length, mean the whole Section once. The
    // generator never lengthens a Section: the editor does that before a run.
    std::int32_t bars = 8;
    // The melody follows the Section's chords and these are only the scale's
    // tonic chord (the chord source is the scale, or a Section without a
    // progression).
    bool scaleOnly = false;
    std::int32_t space = spaceSung; // taken as Sung with Style Riff

    // The smallest Range span the Style and Mood allow.
    int minimumRangeSpan() const noexcept;

    bool operator==(const MelodySettings&) const = default;
};

// The result of a "New idea" or "Vary it" search.
struct MelodySeedChoice
{
    std::uint32_t seed = 1; // the chosen seed or variation number
    bool found = false;     // a melody that differs was found
};

juce::StringArray melodyStyleNames();
juce::StringArray melodyMoodNames();
juce::StringArray melodyLengthNames();
juce::StringArray melodySpaceNames();

// Help texts of one option; empty for a value outside the enumerators.
juce::String melodyStyleDescription(int style);
juce::String melodyMoodDescription(int mood);
juce::String melodyLengthDescription(int length);
juce::String melodySpaceDescription(int space);
// The riff kind a Mood picks when the Style is Riff.
juce::String riffDescription(int mood);

// Default settings with a Mood and Style that suit the chords of the source.
MelodySettings suggestMelodySettings(const Performance& chordSource, const ScaleSpec& scale);

// Bars values (1, 2, 4, 8, 16) that write a melody shorter than the Section
// and repeat it, and those (8, 16) longer than the Section.
std::vector<int> barCountsShorterThan(double lengthBeats);
std::vector<int> barCountsLongerThan(double lengthBeats);
} // namespace Dunvane

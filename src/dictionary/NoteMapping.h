#pragma once

#include "model/Harmony.h"
#include "model/SongRecords.h"

#include <vector>

// Moves one note of a Dictionary phrase from the guide chord it was written
// over onto another harmony so that it keeps its job: a third stays a third,
// a passing tone stays as many scale steps from its chord tone, a bass note
// on the root follows the new root, a chord part lands on a chord tone.
// Nothing here keeps state; any thread may call in.

namespace Dunvane
{
// How the role that plays a note bends the mapping.
inline constexpr int bassRoleKind = 0;   // a root follows the destination root or bass
inline constexpr int chordsRoleKind = 1; // every note ends on a destination chord tone
inline constexpr int otherRoleKind = 2;

// "Bass" and "Chords" exactly; any other role name is otherRoleKind.
int dictionaryRoleKind(const juce::String& roleName);

// Writes mappedPitch only on success. function 0 reads the note's function
// from the guide chord; 1..7 imposes it.
juce::Result mapDictionaryNote(juce::Result& result, int sourcePitch, const GuideChord& guide,
                               const Harmony& destination, const ScaleSpec& sourceScale,
                               const ScaleSpec& destinationScale, int roleKind, int& mappedPitch,
                               const HarmonicPhraseOptions& options, int function);

// The destination tone, above destinationRoot, that plays the function the
// guide interval played: the tone of that function nearest the interval, or
// without one the chord tone nearest in pitch class (the lower on a tie).
int nearestToneOfFunction(int interval, int function, int destinationRoot, const Harmony& destination);

struct ScaleStep
{
    int step = 0;          // scale steps above the scale root in the octave from MIDI 48
    int chromaticRest = 0; // the pitch minus the scale tone it was measured from
};

// The scale tone nearest the pitch (the lower on a tie) as a step number, and
// how far the pitch lies from it. {0, 0} for a scale name the catalogue lacks.
ScaleStep nearestScaleStep(int pitch, const ScaleSpec& scale);

// Moves the pitch by steps through the destination scale whose tones nearest
// the harmony's chord tones were replaced by those chord tones.
int stepAlongChordScale(int pitch, int steps, const ScaleSpec& scale, const Harmony& harmony, int destinationRoot);

// The chord tone (destinationRoot + an interval, any octave) nearest the
// pitch, the lower on a tie; the pitch itself without intervals.
int snapToChordTone(int pitch, int destinationRoot, const std::vector<int>& intervals);
} // namespace Dunvane

#pragma once

#include "generators/MelodyComposer.h"
#include "generators/MelodyReport.h"
#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// The melody generator: a Section's written chords in, fixed-pitch notes and a
// report out. Pure and deterministic (every choice is a melodyHash draw), on
// the message thread. Style Riff is handed to the riff writer after the
// common preparation.

namespace Dunvane
{
namespace MelodyMessages
{
inline const char* const needsProgression = "Melody needs a written progression. Import a MIDI progression first.";
inline const char* const noChords =
    "This progression has no chords to write a melody over. Import a MIDI progression first.";
inline const char* const noFit = "No melody fits these chords with this choice. Try another Style, Mood or New idea.";
inline const char* const outsideMidi = "This Range takes the melody outside the MIDI notes. Choose another Range.";
inline const char* const tooBusy = "This Section is too long for a melody this busy. Try Calm, or Ballad or Cinematic.";
} // namespace MelodyMessages

// A pattern's notes plus its pedal events may not reach this many.
constexpr int melodyEventLimit = 2048;

// The prepared state of one run. The composer refers to the profile, so both
// live on the heap and the record moves whole.
struct MelodyRun
{
    MelodySettings settings;
    std::unique_ptr<MelodyProfile> profile;
    std::unique_ptr<MelodyComposer> composer;
    int registerOctave = 0;
};

// The common preparation: profile and shape, the input checks, the skeleton,
// key, chord records, coverage spans, length and bars. On failure the run's
// composer may be missing.
juce::Result prepareMelodyRun(const Performance& chordSource, const MelodySettings& settings, const ScaleSpec& key,
                              MelodyRun& run);

// The stages of every Style but Riff, from the density up to the "Vary it"
// pass. False when the pitch search fails.
bool runMelodyStages(MelodyRun& run);

// The melody over the chord source. notes is cleared and filled with notes
// without ids; report is reset and filled. On failure both are to be dropped.
juce::Result composeMelody(const Performance& chordSource, const MelodySettings& settings, const ScaleSpec& key,
                           std::vector<NoteEvent>& notes, MelodyReport& report);
} // namespace Dunvane

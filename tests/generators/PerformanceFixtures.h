/*
 * Builds chord Patterns from plain pitch lists and reads pitches and start beats back out of a
 * Performance for comparison. barChords turns its lists into WrittenChord records and passes them
 * to chordPattern, which makes the notes.
 */
#pragma once

#include "model/SongRecords.h"
#include "support/SongBuilders.h"

#include <vector>

// Chord Patterns written at fixed pitches for the performance renderer tests.
namespace Dunvane::test
{
struct WrittenChord
{
    std::vector<int> pitches;
    double start = 0.0;
    double length = 4.0;
};

inline Performance chordPattern(const std::vector<WrittenChord>& chords, double lengthBeats = -1.0)
{
    std::vector<NoteEvent> notes;
    double end = 0.0;
    for (const auto& chord : chords)
    {
        // The id uses the list's size before the push, so numbering runs on across chords and
        // stays unique.
        for (const int pitch : chord.pitches)
            notes.push_back(aNote("c" + juce::String(static_cast<int>(notes.size())))
                                .at(chord.start)
                                .lasting(chord.length)
                                .fixed(pitch));
        // Taking the maximum lets chords overlap or come in any order. Without a positive
        // lengthBeats this end becomes the length, so three chords from barChords give 12 beats.
        end = std::max(end, chord.start + chord.length);
    }
    return aPattern("Chords").category("Chords").length(lengthBeats > 0.0 ? lengthBeats : end).notes(notes);
}

// One chord per bar, in the order given.
inline Performance barChords(const std::vector<std::vector<int>>& chords)
{
    std::vector<WrittenChord> written;
    for (std::size_t i = 0; i < chords.size(); ++i)
        written.push_back({chords[i], 4.0 * static_cast<double>(i), 4.0});
    return chordPattern(written);
}

inline const std::vector<int> cMajor{48, 52, 55};
inline const std::vector<int> fMajor{53, 57, 60};
inline const std::vector<int> gMajor{55, 59, 62};
inline const std::vector<int> aMinor{45, 48, 52};

// Whole-Pattern equality, progression included.
inline bool samePerformance(const Performance& a, const Performance& b)
{
    return samePattern(a, b, true);
}

inline int writtenPitch(const NoteEvent& note)
{
    // Valid for fixed-pitch notes only. Pattern modifiers such as a register offset are not added:
    // 60 with octave -1 and chromaticOffset 1 gives 49.
    return note.target.fixedMidiNote + 12 * note.octave + note.target.chromaticOffset;
}

inline std::vector<int> pitchesOf(const Performance& p)
{
    std::vector<int> pitches;
    for (const auto& note : p.notes)
        pitches.push_back(writtenPitch(note));
    return pitches;
}

inline std::vector<double> startsOf(const Performance& p)
{
    std::vector<double> starts;
    for (const auto& note : p.notes)
        starts.push_back(note.startBeat);
    return starts;
}
} // namespace Dunvane::test

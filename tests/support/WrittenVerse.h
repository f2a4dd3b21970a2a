#pragma once

#include "support/SongBuilders.h"

#include <vector>

namespace Dunvane::test
{
// A Written song of one 4-bar Section "Verse" with two whole-bar notes ("a"
// on 60 from beat 0, "b" on 65 from beat 4), with or without a progression of
// four one-bar chords.
inline Project writtenVerseSong(bool progression)
{
    std::vector<NoteEvent> chords;
    const int roots[] = {48, 45, 53, 55};
    for (int chord = 0; chord < 4; ++chord)
        for (const auto interval : {0, 4, 7})
            chords.push_back(aNote("c" + juce::String(chord) + "-" + juce::String(interval))
                                 .at(4.0 * chord)
                                 .lasting(4.0)
                                 .fixed(roots[chord] + interval));
    auto pattern = aPattern("Pattern 1")
                       .category("Custom")
                       .length(16.0)
                       .quantized(Quantization::sixteenth)
                       .notes({aNote("a").at(0.0).lasting(4.0).fixed(60), aNote("b").at(4.0).lasting(4.0).fixed(65)});
    if (progression)
        pattern.progression(chords);
    return aProject()
        .pitchSource(PitchSource::written)
        .sections({aSection("Verse").withProgression(progression).patterns({pattern})});
}

// Every fixed pitch of the song's notes, Section by Section, in order.
inline std::vector<int> writtenPitches(const Project& song)
{
    std::vector<int> pitches;
    for (const auto& section : song.sections)
        for (const auto& pattern : section.sequence)
            for (const auto& note : pattern.notes)
                pitches.push_back(note.target.fixedMidiNote);
    return pitches;
}
} // namespace Dunvane::test

#pragma once

#include "dictionary/Idea.h"
#include "support/SongBuilders.h"

#include <initializer_list>
#include <vector>

// Small songs and ideas for the phrase application and fitting tests.

namespace Dunvane::test
{
// Fixed chord tones sounding together over [start, start + duration).
inline void addChord(Performance& pattern, double start, double duration, std::initializer_list<int> pitches)
{
    for (const auto pitch : pitches)
        pattern.progression.push_back(
            fixedNote(pattern.name + "-chord-" + juce::String(pattern.progression.size()), start, duration, pitch));
}

inline const std::initializer_list<int> cMajor{48, 52, 55};
inline const std::initializer_list<int> fMajor{53, 57, 60};
inline const std::initializer_list<int> gMajor{55, 59, 62};

// One 16-beat Pattern "Main": C, F, G, C, a bar each.
inline Project fourChordSong()
{
    auto pattern = makePattern("Main", "Chords", 16.0);
    addChord(pattern, 0.0, 4.0, cMajor);
    addChord(pattern, 4.0, 4.0, fMajor);
    addChord(pattern, 8.0, 4.0, gMajor);
    addChord(pattern, 12.0, 4.0, cMajor);
    return progressionSong({pattern});
}

// An idea of the given bars whose tracks are given as {role, notes}; its
// guide is the constructor's C major triad over the whole idea.
inline DictionaryIdeas::Idea makeIdea(int bars, std::vector<DictionaryIdeas::IdeaTrack> tracks,
                                      const juce::String& id = "test-idea")
{
    return DictionaryIdeas::Idea(id, "Test idea", "Performance", bars, "Medium", "A test phrase.", {},
                                 std::move(tracks));
}

// One Melody note on E4 (the third of the guide chord) at beat 0.
inline DictionaryIdeas::Idea oneNoteIdea(int bars = 1, double length = 1.0)
{
    return makeIdea(bars, {{"Melody", {{64, 0.0, length, 100}}}});
}

// count notes of one role sounding together from beat 0 for a bar, climbing a
// step of C major each from lowest (a tone of C major), so that every note
// keeps a pitch of its own when it is read again in a scale.
inline DictionaryIdeas::Idea chordIdea(int count, int lowest = 40, const juce::String& role = "Chords")
{
    DictionaryIdeas::IdeaTrack track{role, {}};
    for (int i = 0, pitch = lowest; i < count; ++i)
    {
        track.notes.push_back({pitch, 0.0, 4.0, 100});
        do
            ++pitch;
        while (pitch % 12 == 1 || pitch % 12 == 3 || pitch % 12 == 6 || pitch % 12 == 8 || pitch % 12 == 10);
    }
    return makeIdea(1, {track});
}
} // namespace Dunvane::test

#pragma once

#include "model/ProjectValidation.h"
#include "model/SongRecords.h"

#include <array>

namespace Dunvane::bench
{
// One Section "Verse" that follows its progression, of bars 4-beat bars and
// no notes: a chord every beatsPerChord beats, the chord i built on
// roots[i % 4] with the given intervals.
inline Project progressionSection(int bars, double beatsPerChord, const std::array<int, 4>& roots,
                                  const std::array<int, 3>& intervals)
{
    Performance pattern;
    pattern.name = "Verse";
    pattern.category = "Bench";
    pattern.lengthBeats = 4.0 * bars;
    for (int chord = 0; chord * beatsPerChord < pattern.lengthBeats; ++chord)
        for (const auto interval : intervals)
        {
            NoteEvent note;
            note.id = "chord-" + juce::String(chord) + "-" + juce::String(interval);
            note.startBeat = chord * beatsPerChord;
            note.durationBeats = beatsPerChord;
            note.target.basis = TargetBasis::fixed;
            note.target.fixedMidiNote = roots[(size_t)(chord % 4)] + interval;
            pattern.progression.push_back(note);
        }

    Section section;
    section.name = "Verse";
    section.hasProgression = true;
    section.sequence = {pattern};
    Project project;
    project.sections = {section};
    return project;
}

// A valid song of sections Sections of patterns Patterns, each Pattern holding notesPerPattern fixed notes and one
// chord tone. Every note id ends in idPadding 'x's, so a caller can grow the JSON text a byte per note at a time
// without changing the song's shape.
inline Project makeSong(int sections, int patterns, int notesPerPattern, int idPadding)
{
    Project project;
    project.name = "Benchmark song";

    for (int i = 0; i < sections; ++i)
    {
        Section section;
        section.name = "Section " + juce::String(i + 1);
        section.hasProgression = true;

        for (int j = 0; j < patterns; ++j)
        {
            Performance pattern;
            pattern.name = "Pattern " + juce::String(j + 1);
            pattern.category = "Chords";
            pattern.lengthBeats = 16.0;

            for (int k = 0; k < notesPerPattern; ++k)
            {
                NoteEvent note;
                note.id = "note-user-" + juce::String(k) + juce::String::repeatedString("x", idPadding);
                note.startBeat = 0.25 * (k % 64);
                note.durationBeats = 0.75;
                note.velocity = 64 + k % 60;
                note.chance = 0.9;
                note.target = {TargetBasis::fixed, 0, 48 + k % 36, 0};
                pattern.notes.push_back(note);
            }

            NoteEvent chord;
            chord.id = "chord-" + juce::String(j);
            chord.target = {TargetBasis::fixed, 0, 48, 0};
            pattern.progression.push_back(chord);
            section.sequence.push_back(pattern);
        }

        project.sections.push_back(section);
    }

    return project;
}

// The typical song of the timing goals: 8 Sections of 4 Patterns of 64 notes.
inline const Project& typicalSong()
{
    static const auto song = makeSong(8, 4, 64, 0);
    return song;
}

// The largest song of 16 Sections of 8 Patterns of 64 notes that validation
// still accepts: its JSON text is just under the 4 MiB limit.
inline const Project& nearLimitSong()
{
    static const auto song = []
    {
        int accepted = 0;
        int refused = 512;
        while (refused - accepted > 1)
        {
            const auto padding = (accepted + refused) / 2;
            (validateProject(makeSong(16, 8, 64, padding)).wasOk() ? accepted : refused) = padding;
        }
        return makeSong(16, 8, 64, accepted);
    }();
    return song;
}
} // namespace Dunvane::bench

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What a written melody holds, for the one-line summary under the melody and
// for the "New idea" and "Vary it" searches that compare melodies. The
// generator and the riff writer fill it; times are ticks, 48 to a beat.

namespace Dunvane
{
struct MelodyReport
{
    struct Phrase
    {
        int firstBar = 0; // bars counted from 1, both ends included
        int lastBar = 0;
        bool operator==(const Phrase&) const = default;
    };

    struct Note
    {
        int tick = 0;
        int length = 0;
        int pitch = 0;           // MIDI
        bool structural = false; // riffs: accent
        bool phraseEnd = false;  // riffs: stop
        bool peak = false;
        int unit = 0; // riffs: plan slot
        bool operator==(const Note&) const = default;
    };

    int length = 1; // the Length setting: 0 Short & repeated, 1 Phrase, 2 Long line
    std::vector<Phrase> phrases;
    int ideaRepeats = 0;
    int ideaHalfBars = 2;
    int barCount = 0;
    int peakPitch = -1;
    int lastPitch = -1;
    int lowPitch = 0;
    int highPitch = 0;
    int variableNoteCount = 0;
    std::vector<Note> notes;
    std::vector<Note> openingNotes;
    int barsWritten = 0; // Bars when fewer bars were written and repeated, else 0
    int repeats = 1;
    int riffBars = 0;
    int riffRepeats = 0;
    bool secondRiff = false;

    bool operator==(const MelodyReport&) const = default;
};

// The one-line summary the melody dialog shows; empty when there is no phrase.
juce::String describeMelodyReport(const MelodyReport& report);

// "zero" .. "twelve", digits otherwise; capitalised upper-cases the first character.
juce::String numberWord(int n, bool capitalised);
} // namespace Dunvane

#pragma once

#include "model/SongRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A small piano roll of an imported MIDI clip with the chords its notes form.
// Message thread only.
class MidiClipPreview : public juce::Component
{
public:
    struct ChordEntry
    {
        double beat = 0.0;
        juce::String name; // empty where the sounding notes name no chord
    };

    // Takes the clip's written notes and its length in beats (at least 0.25)
    // and names the chords where notes start: a new entry only where the name
    // changes, and no leading entry without a name.
    void setClip(std::vector<Dunvane::NoteEvent> clipNotes, double lengthBeats);

    // The names of the entries that have one, in order.
    juce::StringArray chordNames() const;

    void paint(juce::Graphics& g) override;

    std::vector<Dunvane::NoteEvent> notes;
    std::vector<ChordEntry> chords;
    double length = 4.0;
    bool showProgression = true;
    bool showNotes = true; // in colour; otherwise greyed
};

// The chord entries of a clip, in one sweep over its sorted note starts and ends.
std::vector<MidiClipPreview::ChordEntry> clipChordEntries(const std::vector<Dunvane::NoteEvent>& notes);

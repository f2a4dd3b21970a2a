#pragma once

#include "model/SongRecords.h"

#include <utility>
#include <vector>

// Small song records for tests. Every builder sets the fields it is given and
// leaves the rest at the records' own defaults, so a test states the values it
// depends on (a name in a message, a category compared by sameProject) at the
// call.

namespace Dunvane::test
{
// A note on a fixed MIDI pitch.
inline NoteEvent fixedNote(const juce::String& id, double startBeat, double durationBeats = 0.5, int pitch = 60)
{
    NoteEvent note;
    note.id = id;
    note.startBeat = startBeat;
    note.durationBeats = durationBeats;
    note.target.basis = TargetBasis::fixed;
    note.target.fixedMidiNote = pitch;
    return note;
}

inline PedalEvent makePedal(const juce::String& id, double startBeat)
{
    PedalEvent pedal;
    pedal.id = id;
    pedal.startBeat = startBeat;
    return pedal;
}

// A Pattern without events.
inline Performance makePattern(const juce::String& name, const juce::String& category, double lengthBeats = 4.0,
                               int repeatCount = 1, Quantization quantization = Quantization::sixteenth)
{
    Performance pattern;
    pattern.name = name;
    pattern.category = category;
    pattern.lengthBeats = lengthBeats;
    pattern.repeatCount = repeatCount;
    pattern.quantization = quantization;
    return pattern;
}

// A Project whose only Section, otherwise default, holds these Patterns.
inline Project projectWith(std::vector<Performance> patterns)
{
    Project project;
    project.sections.emplace_back();
    project.sections.front().sequence = std::move(patterns);
    return project;
}
} // namespace Dunvane::test

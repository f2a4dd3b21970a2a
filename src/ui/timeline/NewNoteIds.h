#pragma once

#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <unordered_set>

// Ids for notes the user draws, pastes or copies into a Pattern:
// "note-user-" + a number, counted from the Pattern's notes and progression
// events + 1 and skipping every id a note, progression or pedal event holds.
// The used ids sit in a hash set, so many new ids cost no search per id.
class NewNoteIds
{
public:
    explicit NewNoteIds(const Dunvane::Performance& pattern);

    juce::String next();

private:
    std::unordered_set<juce::String> used;
    size_t number = 1;
};

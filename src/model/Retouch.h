#pragma once

#include "model/SongRecords.h"

// Timing and length edits that leave pitches alone: the Strum, Note length
// and Quantize tools, and the snap of every Project onto its Pattern grids.

namespace Dunvane
{
enum class StrumDirection : std::int32_t
{
    up = 0,       // each chord rolls from its lowest note up
    down = 1,     // from its highest note down
    alternate = 2 // turns around on every chord, starting upwards
};

enum class RetouchOperation : std::int32_t
{
    strum = 0,
    noteLength = 1,
    quantize = 2
};

// Retouches the selected notes (all notes when the selection is empty). On
// failure the Pattern is unchanged and the Result says why.
juce::Result retouchNotes(Performance& pattern, const juce::StringArray& selectedIds, RetouchOperation operation,
                          double amount, StrumDirection direction);

// Rolls every chord of the notes (two or more notes with exactly the same
// start) as the Strum tool does, and leaves checking the Pattern to the
// caller, who may first trim what the roll pushed too late. Refuses an amount
// or a direction the Strum tool refuses, changing nothing.
juce::Result strumChords(std::vector<NoteEvent>& notes, double amount, StrumDirection direction);

// Snaps every note and progression event without free timing onto its
// Pattern's grid. True when anything moved.
bool applyPatternQuantization(Project& project);

// Sets free timing on the notes and progression events that lie off the
// Pattern's grid; never clears it.
void markOffGridAsFreeTiming(Performance& pattern);

// True when step > 0 and position lies more than 1e-6 beat from the nearest grid line.
bool isOffGrid(double position, double step) noexcept;
} // namespace Dunvane

#pragma once

#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Writing a MIDI clip into one Section: a list of notes whose starts count
// from the clip's start, laid in from the start of a chosen Pattern either as
// the Section's progression or as playable notes. Every operation works on a
// copy and replaces the caller's Project only when all of it succeeded, so a
// refusal leaves the song exactly as it was. Message thread; values only.

namespace Dunvane
{
// The longest clip and the most notes one overlay takes.
inline constexpr double maxMidiClipBeats = 256.0;
inline constexpr int maxMidiClipNotes = 2048;

// Where a clip goes and how.
struct MidiImportTarget
{
    std::int32_t kind = 0;             // 0 progression, 1 notes; anything else is refused
    std::int32_t sectionIndex = 0;     // the destination Section
    std::int32_t patternIndex = 0;     // the clip begins at this Pattern's start
    bool keepExistingNotes = false;    // notes: add the clip among the Section's notes, replacing none
    bool clearNotes = false;           // progression: remove every note of the Section
    bool exactLength = false;          // progression: end the Section at the clip's end, not the next bar
    bool keepProgressionSound = false; // progression: a sounding progression keeps sounding
    bool validate = false;             // importMidiClip: validate first, check polyphony after
};

inline constexpr std::int32_t midiImportProgression = 0;
inline constexpr std::int32_t midiImportNotes = 1;

// Whether the destination can take a clip at all: a known kind, a valid
// Project (with validate), a Written song, an existing Section that does not
// repeat, and an existing Pattern.
juce::Result checkMidiImportTarget(const Project& project, const MidiImportTarget& target, bool validate);

// Lays the clip into the Project: appends Patterns when the clip runs past the
// Section (at most 16 in all), replaces the notes under it (the parts sticking
// out before and after it stay), cuts the Section after a progression, keeps
// every id of the song unique and, with checkPolyphony, refuses a song that
// would sound more than 32 notes at once. The clip is consumed either way.
juce::Result overlayMidiClip(Project& project, std::vector<NoteEvent> clip, double clipLengthBeats,
                             const MidiImportTarget& target, bool checkPolyphony);

// checkMidiImportTarget and overlayMidiClip, both guarded by target.validate.
juce::Result importMidiClip(Project& project, std::vector<NoteEvent> clip, double clipLengthBeats,
                            const MidiImportTarget& target);

// Succeeds when the compiled song never sounds more than 32 notes at once.
juce::Result checkClipPolyphony(const Project& project);
} // namespace Dunvane

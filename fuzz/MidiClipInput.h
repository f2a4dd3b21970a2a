#pragma once

#include "engine/StarterProject.h"
#include "midi/MidiClipImport.h"
#include "support/SongBuilders.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The input format of fuzz_midi_clip_import, and its writer for the seeds:
//   song variant, kind, Section index, Pattern index (one byte each, the
//   indices signed), option bits, the clip length (a double, 8 bytes), then
//   per note its start and duration (doubles), pitch, velocity and a byte of
//   note options. The doubles are taken as their bytes, so NaN and the
//   infinities are reachable.

namespace Dunvane::fuzz
{
struct MidiClipInput
{
    int song = 0;
    MidiImportTarget target;
    double lengthBeats = 0.0;
    std::vector<NoteEvent> notes;
};

namespace clipinput
{
inline constexpr size_t headerBytes = 5 + sizeof(double);
inline constexpr size_t noteBytes = 2 * sizeof(double) + 3;

inline double doubleAt(const std::uint8_t* bytes)
{
    double value = 0.0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

inline void appendDouble(std::string& bytes, double value)
{
    char raw[sizeof(double)];
    std::memcpy(raw, &value, sizeof(value));
    bytes.append(raw, sizeof(raw));
}
} // namespace clipinput

// The starter song with four 4-beat Patterns of eight notes in its Section:
// what the seeds' clips come from, and a song for clips to land on.
inline Project songWithNotes()
{
    auto project = makeDefaultProject();
    auto& sequence = project.sections.front().sequence;
    sequence.clear();

    for (int p = 0; p < 4; ++p)
    {
        auto pattern = test::makePattern("Pattern " + juce::String(p + 1), "Lead");

        for (int n = 0; n < 8; ++n)
            pattern.notes.push_back(
                test::fixedNote("p" + juce::String(p) + "-n" + juce::String(n), n * 0.5, 0.5, 60 + (n * 3 + p) % 12));

        sequence.push_back(std::move(pattern));
    }

    return project;
}

inline MidiClipInput decodeMidiClip(const std::uint8_t* data, size_t size)
{
    using namespace clipinput;
    MidiClipInput input;

    if (size < headerBytes)
        return input;

    input.song = data[0];
    input.target.kind = data[1] % 3; // 2 is no kind at all
    input.target.sectionIndex = static_cast<std::int8_t>(data[2]);
    input.target.patternIndex = static_cast<std::int8_t>(data[3]);
    const auto options = data[4];
    input.target.keepExistingNotes = (options & 1) != 0;
    input.target.clearNotes = (options & 2) != 0;
    input.target.exactLength = (options & 4) != 0;
    input.target.keepProgressionSound = (options & 8) != 0;
    input.target.validate = (options & 16) != 0;
    input.lengthBeats = doubleAt(data + 5);

    for (size_t at = headerBytes; at + noteBytes <= size; at += noteBytes)
    {
        const auto* bytes = data + at;
        const auto noteOptions = bytes[18];
        NoteEvent note;
        // Every fourth note repeats an id, so the overlay must find new ones.
        note.id = "clip-" + juce::String(static_cast<int>((noteOptions & 3) == 3 ? 0 : input.notes.size()));
        note.startBeat = doubleAt(bytes);
        note.durationBeats = doubleAt(bytes + 8);
        note.target = {TargetBasis::fixed, 0, bytes[16], 0};
        note.velocity = bytes[17];
        note.chance = (noteOptions & 4) != 0 ? 0.5 : 1.0;
        note.hold = (noteOptions & 8) != 0;
        note.freeTiming = (noteOptions & 16) != 0;
        note.octave = (noteOptions & 32) != 0 ? 1 : 0;
        input.notes.push_back(std::move(note));
    }

    return input;
}

inline std::string encodeMidiClip(const MidiClipInput& input)
{
    using namespace clipinput;
    std::string bytes;
    bytes += static_cast<char>(input.song);
    bytes += static_cast<char>(input.target.kind);
    bytes += static_cast<char>(input.target.sectionIndex);
    bytes += static_cast<char>(input.target.patternIndex);
    bytes += static_cast<char>((input.target.keepExistingNotes ? 1 : 0) | (input.target.clearNotes ? 2 : 0)
                               | (input.target.exactLength ? 4 : 0) | (input.target.keepProgressionSound ? 8 : 0)
                               | (input.target.validate ? 16 : 0));
    appendDouble(bytes, input.lengthBeats);

    for (const auto& note : input.notes)
    {
        appendDouble(bytes, note.startBeat);
        appendDouble(bytes, note.durationBeats);
        bytes += static_cast<char>(note.target.fixedMidiNote);
        bytes += static_cast<char>(note.velocity);
        bytes += static_cast<char>((note.chance < 1.0 ? 4 : 0) | (note.hold ? 8 : 0) | (note.freeTiming ? 16 : 0)
                                   | (note.octave != 0 ? 32 : 0));
    }

    return bytes;
}
} // namespace Dunvane::fuzz

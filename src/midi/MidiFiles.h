#pragma once

#include "model/SongRecords.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

// Reading Standard MIDI Files that the user imports.
//
// Every function reads the file anew from disk (regular files only, at most
// 16 MiB), lets JUCE parse the bytes and works on the events it delivers;
// ParsedMidiFile keeps one read for callers that need several sources.
// Beats are quarter notes; a file's tempo map never changes them, so a file
// plays back in Dunvane at the song's own tempo. Failures come back as a
// juce::Result whose message is shown to the user. The functions keep no
// state, so any thread may call them.

namespace Dunvane
{
// Files larger than this are refused before they are opened: the whole file is read into memory.
inline constexpr std::int64_t maxMidiFileBytes = 16 * 1024 * 1024;

// The most notes one source may pair into.
inline constexpr int maxMidiSourceNotes = 2048;

// One track and channel of a file that carries note messages.
struct MidiNoteSource
{
    std::int32_t track = 0;   // index of the track in the file, 0 for the first
    std::int32_t channel = 1; // MIDI channel 1..16
    juce::String name;        // "Track " + (track + 1) + " - Ch " + channel
};

// What one pass over a file yields.
struct MidiFileInfo
{
    std::vector<MidiNoteSource> sources; // by track in file order, within a track by channel
    juce::String role;                   // Canthera layer role; empty without Canthera metadata
    std::optional<ScaleSpec> sourceKey;  // Canthera's source key, when its metadata names one
    double lengthBeats = 0.0;            // latest event of any track, raised to Canthera's phrase length
};

// One paired note of a source before it becomes a NoteEvent.
struct RawMidiNote
{
    double startBeat = 0.0;
    double endBeat = 0.0;
    std::int32_t pitch = 0;    // MIDI note 0..127
    std::int32_t velocity = 0; // the note-on's velocity 1..127
};

// The display name of a source: "Track 2 - Ch 10" for track index 1, channel 10.
juce::String midiNoteSourceName(int track, int channel);

// The beat of a tick count under a file's time format (juce::MidiFile::getTimeFormat).
// A positive format counts ticks per quarter note; a negative one is SMPTE
// frames per second and ticks per frame, read as seconds at 120 beats per
// minute; a format that names no usable rate puts every event at beat 0.
double midiTicksToBeats(double ticks, short timeFormat) noexcept;

// Pairs the note messages of one channel (1..16) of a track into notes, in the
// order they end. A note-off, or a note-on with velocity 0, ends the sounding
// note of its key, at least 0.01 beat after its start; a note-on of a key that
// still sounds ends that note there as well. Keys still held after the track's
// last event end there, at least 0.25 beat after their start, in key order.
// Times are beats under timeFormat; events are taken in sequence order.
std::vector<RawMidiNote> pairMidiSourceNotes(const juce::MidiMessageSequence& track, int channel, short timeFormat);

// Opens and parses the file. Formats 0, 1 and 2 are read alike; note-ons that
// retrigger a sounding key get a matching note-off first.
juce::Result readMidiFile(const juce::File& file, juce::MidiFile& midiFile);

// Lists the note sources, the length and the Canthera metadata. On failure
// info holds partial results and is not to be used.
juce::Result readMidiFileInfo(const juce::File& file, MidiFileInfo& info);

// Reads one source into a Pattern of fixed-pitch notes named after the file,
// ids "imported-1", "imported-2", ... in start order, lower pitch first.
juce::Result readMidiNoteSource(const juce::File& file, const MidiNoteSource& source, Performance& pattern);

// A file read and parsed once, for callers that read several of its sources:
// each function above reads and parses the file anew, which for a file of
// thousands of sources costs seconds per source read. Gives exactly what those
// functions give.
class ParsedMidiFile
{
public:
    // Reads and parses the file, with the failures of readMidiFile.
    juce::Result load(const juce::File& file);

    // What readMidiFileInfo gives for the loaded file.
    juce::Result readInfo(MidiFileInfo& info) const;

    // What readMidiNoteSource gives for the loaded file.
    juce::Result readNoteSource(const MidiNoteSource& source, Performance& pattern);

private:
    juce::String name; // the file's name without extension, the Patterns' name
    juce::MemoryBlock bytes;
    juce::MidiFile midiFile;
    // The last track walked in file order; sources come by track.
    juce::MidiMessageSequence trackInFileOrder;
    int trackRead = -1;
};

// Every note of every source, in source order (ids restart with each source),
// and the clip length: the file's length or the end of its last note, whichever is later.
// The file is read and parsed once for all of its sources.
juce::Result readAllMidiNotes(const juce::File& file, std::vector<NoteEvent>& notes, double& lengthBeats);
} // namespace Dunvane

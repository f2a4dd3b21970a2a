#pragma once

#include "engine/CompiledProject.h"
#include "model/ScaleDetection.h"
#include "model/SongRecords.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// The two operations that face the user's MIDI files: writing one Section out
// as a Standard MIDI File, and proposing keys for a file about to be imported.
// Both run on the message thread and work on their own copies: the export
// compiles its own one-Section Project and never touches the processor's
// published snapshots.

namespace Dunvane
{
// Ticks per quarter note (one beat) of every exported file.
inline constexpr int exportTicksPerQuarterNote = songTicksPerBeat;

// Renders section (in practice a Section of project, whose song settings
// apply) into a format 1 file of one track at 960 ticks per beat, holding
// only channel messages and the end-of-track. Chord-input notes follow
// chordName, or the song's preview chord when chordName is empty.
//
// The file is written beside the target and then renamed over it, so a
// failure at any point leaves an existing file as it was and no partial file
// behind. Nothing is created when the Section does not compile or render.
juce::Result exportSectionMidiFile(const juce::File& file, const Section& section, const Project& project,
                                   const juce::String& chordName);

// Keys and scales to offer for importing file: the key Canthera's metadata
// names, with weight 1.0, when there is one; otherwise up to four detected
// from the file's notes, or none when they use fewer than five pitch classes.
// candidates is emptied first, so on failure it stays empty.
juce::Result suggestMidiFileScales(const juce::File& file, std::vector<ScaleCandidate>& candidates);

namespace detail
{
// The bytes of a file on their way to disk. Writing goes through stream();
// finish() flushes what is buffered and reports whether everything reached
// the file, with the stream's own error text when not. The sink is destroyed,
// closing the file, before the file is moved into place.
class MidiFileSink
{
public:
    virtual ~MidiFileSink() = default;
    virtual juce::OutputStream& stream() = 0;
    virtual juce::Result finish() = 0;
};

// Opens a sink for a temporary file; null when it cannot be opened.
using MidiFileSinkFactory = std::function<std::unique_ptr<MidiFileSink>(const juce::File& temporaryFile)>;

// The sink exports use: a juce::FileOutputStream with a 16 KiB buffer. Null
// when the file cannot be opened.
std::unique_ptr<MidiFileSink> openMidiFileSink(const juce::File& temporaryFile);

// Everything of the export up to the bytes: the one-Section compile, the
// pitch context, the render and the end-of-track. out is replaced only on
// success.
juce::Result buildSectionMidiFile(const Section& section, const Project& project, const juce::String& chordName,
                                  juce::MidiFile& out);

// Writes midiFile as format 1 into a temporary file beside target, opened
// through openSink, and renames it over target. On any failure target is left
// as it was and the temporary file is removed.
juce::Result writeMidiFileStaged(const juce::File& target, const juce::MidiFile& midiFile,
                                 const MidiFileSinkFactory& openSink);
} // namespace detail
} // namespace Dunvane

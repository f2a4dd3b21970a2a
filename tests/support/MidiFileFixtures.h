#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

// Standard MIDI files for tests, written by JUCE's own writer so that no
// binary fixture is checked in.

namespace Dunvane::test
{
// One track's events, time stamps in ticks; equal times keep the order given,
// as a file would store them.
using MidiTrackEvents = std::vector<juce::MidiMessage>;

// Writes a format 1 file over any file already at that path. A positive time
// format is ticks per quarter note; a negative one is SMPTE, as
// juce::MidiFile::getTimeFormat reports it (0xE728 is 25 fps, 40 ticks a frame).
inline bool writeMidiFixture(const juce::File& file, const std::vector<MidiTrackEvents>& tracks, int timeFormat)
{
    juce::MidiFile midiFile;

    if (timeFormat > 0)
        midiFile.setTicksPerQuarterNote(timeFormat);
    else
        midiFile.setSmpteTimeFormat(-(timeFormat >> 8), timeFormat & 0xff);

    for (const auto& events : tracks)
    {
        juce::MidiMessageSequence sequence;

        for (const auto& event : events)
            sequence.addEvent(event);

        midiFile.addTrack(sequence);
    }

    file.deleteFile(); // a FileOutputStream appends to an existing file
    juce::FileOutputStream stream(file);
    return stream.openedOk() && midiFile.writeTo(stream, 1) && stream.getStatus().wasOk();
}
} // namespace Dunvane::test

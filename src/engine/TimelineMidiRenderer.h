#pragma once

#include "engine/CompiledProject.h"
#include "model/PitchContext.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Renders one pass of a compiled timeline into a MIDI message sequence with
// time stamps in ticks, for writing a Standard MIDI File. It plays the
// timeline through a private MidiScheduler with one sample per tick, so a file
// holds exactly the notes, lengths, voice stealing, duplicate merging and
// pedal messages that live playback sends for one pass. Held notes end at
// their own ends, and every note and pedal hold is released inside the render
// even when it runs past the timeline's length.
//
// On success the sequence is replaced by the render, with note-ons matched to
// their note-offs; on failure it is left untouched. Failures:
// "MIDI render requires a positive timeline and tick resolution" and
// "MIDI render exceeds the supported timeline length".

namespace Dunvane
{
juce::Result renderTimelineMidi(const CompiledTimeline& timeline, const PitchContext& context,
                                juce::MidiMessageSequence& sequence, int ticksPerQuarterNote);
} // namespace Dunvane

#pragma once

#include "engine/CompiledProject.h"
#include "model/PitchContext.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>

// Turns windows of beats of a compiled timeline into MIDI messages at sample
// positions of one audio block, keeping the notes it started in 32 voices and
// the sustain pedal in one pedal state, so that note-offs land where notes end
// even when that is in a later block.
//
// The scheduler never looks at the host, the tempo or the Project: callers
// convert time to beats and pick the timeline. It belongs to one thread; the
// processor's schedulers run on the audio thread, so every call below takes
// no lock and allocates nothing. The MIDI buffer itself may grow, unless the
// scheduler is told to keep within its capacity.

namespace Dunvane
{
// Adds messages to a MidiBuffer with exactly the result of
// MidiBuffer::addEvent (messages of one sample stay in the order they were
// added), but appends in constant time when a message is not earlier than the
// buffer's last one. MidiBuffer::addEvent walks the buffer from its start on
// every insertion, which makes a block of n time-ordered messages cost n².
// The writer learns the buffer's last time once, on its first message (one
// walk over what the buffer already holds, so other writers between calls are
// safe), and tracks it from then on: nothing else may write to the buffer
// while a writer is in use.
//
// Within capacity, the writer never makes the buffer grow. Every release a
// block may still owe is paid for in advance: a message that will need a
// release later (a note-on, a pedal press) is written only while room for
// the reserve is left after it, and is dropped otherwise, so a note-off is
// never dropped. The reserve is the most releases a block can owe at any
// moment: both of the processor's schedulers (the song's and the
// preview's) share the host's buffer, each with 32 voices and one pedal,
// and a panic adds all-notes-off and all-sound-off.
class MidiBufferWriter
{
public:
    static constexpr int reservedEvents = 2 * (instrumentVoiceCount + 1) + 2;
    // An event in a MidiBuffer: its sample (4 bytes), its size (2) and a
    // channel message (3).
    static constexpr int bytesPerEvent = 4 + 2 + 3;

    // capacityBytes: the room the buffer is known to have; 0 lets it grow.
    explicit MidiBufferWriter(juce::MidiBuffer& target, int capacityBytes = 0) noexcept;

    // Writes the message; within capacity, only releases may be added this way.
    void add(const juce::MidiMessage& message, int sample);

    // Whether a message that owes a later release may be written now.
    bool hasRoomToStart() const noexcept;

private:
    juce::MidiBuffer& buffer;
    const int capacity;
    int lastSample = 0;
    bool lastKnown = false;
};

class MidiScheduler
{
public:
    static constexpr int voiceCount = instrumentVoiceCount;

    // Beat positions that are whole ticks come out of the division a hair
    // below the integer (10 beats at 960 ticks per quarter is 9599.9999...);
    // positions are rounded with this slack, in samples, so they stay on
    // their own sample.
    static constexpr double sampleTolerance = 1e-7;

    struct Voice
    {
        std::int32_t pitch = -1;
        std::int32_t channel = 1;
        double startBeat = 0.0;
        double endBeat = 0.0; // +infinity for a held note
        bool active = false;
        // The latest end contributed by Pattern notes [0] and progression
        // tones [1]; -infinity for a kind that does not sustain the voice.
        std::array<double, 2> endByKind{0.0, 0.0};
        bool hold = false;
        std::uint32_t holdKey = 0; // variationHash of the held note that owns the voice
    };

    struct PedalState
    {
        std::int32_t channel = 1;
        double endBeat = 0.0;
        bool down = false;
    };

    // The same as reset; the rate is not needed, since callers pass beats.
    void prepare(double sampleRate) noexcept;

    // On the audio thread the buffer must not grow: given the room the buffer
    // is known to have, messages that start something are dropped rather than
    // let the buffer outgrow it, while every release still fits (see
    // MidiBufferWriter). 0 (the default) lets the buffer grow.
    void keepWithinBufferCapacity(int capacityBytes) noexcept
    {
        bufferCapacity = capacityBytes;
    }

    // Every voice idle, pedal up. Sends nothing: a caller that may have
    // sounding notes calls allNotesOff first.
    void reset() noexcept;

    // Renders the beats [beginBeat, endBeat) into the samples
    // sampleOffset .. sampleOffset + sampleCount - 1. Windows normally lie in
    // one pass of the timeline; windows spanning several passes also work.
    void renderWindow(const CompiledTimeline& timeline, double beginBeat, double endBeat, int sampleCount,
                      const PitchContext& context, juce::MidiBuffer& buffer, int sampleOffset);

    // Starts, all at one sample, the Pattern notes that began in
    // [fromBeat, toBeat) and still sound at toBeat (playback starting mid-note).
    void chaseNotes(const CompiledTimeline& timeline, double fromBeat, double toBeat, const PitchContext& context,
                    juce::MidiBuffer& buffer, int sample);

    // After the playing timeline was replaced by an edit: keeps the voices the
    // new timeline still plays (with their new ends) and stops the rest; the
    // pedal likewise.
    void reconcileWithTimeline(const CompiledTimeline& timeline, double positionBeat, const PitchContext& context,
                               juce::MidiBuffer& buffer, int sample);

    // At a Section switch: stops every voice except held notes that the new
    // timeline holds on from beat 0, and lifts the pedal. channel is the
    // Project's MIDI channel.
    void changeSection(const CompiledTimeline& newTimeline, const PitchContext& context, juce::MidiBuffer& buffer,
                       int channel, int sample);

    // Note-offs for every sounding voice, then the pedal lifted.
    void allNotesOff(juce::MidiBuffer& buffer, int channel, int sample);

    // allNotesOff, then all-notes-off (CC123) and all-sound-off (CC120) on channel.
    void panic(juce::MidiBuffer& buffer, int channel, int sample);

    const std::array<Voice, voiceCount>& voices() const noexcept
    {
        return voiceList;
    }

    const PedalState& pedalState() const noexcept
    {
        return pedal;
    }

    int activeVoiceCount() const noexcept;

    // The sample within a window of n samples at which beat t falls:
    // floor(n * (t - begin) / (end - begin)) with a 1e-7 sample tolerance,
    // clamped to 0..n - 1; 0 for an empty window or n < 2.
    static int sampleOffsetFor(double t, double beginBeat, double endBeat, int sampleCount) noexcept;

private:
    struct Window
    {
        double begin = 0.0;
        double end = 0.0;
        int sampleCount = 0;
        int sampleOffset = 0;

        int sampleAt(double t) const noexcept;
    };

    void releaseDueNotes(const Window& window, double time, MidiBufferWriter& out);
    void releaseDuePedal(const Window& window, double time, MidiBufferWriter& out);
    void runSpanStep(const CompiledTimeline& timeline, const Window& window, double passStart, std::size_t& span,
                     double limit, MidiBufferWriter& out);
    void startNote(int pitch, int velocity, int channel, int kind, double start, double end, int sample, bool hold,
                   std::uint32_t key, MidiBufferWriter& out);
    void stopVoice(Voice& voice, int sample, MidiBufferWriter& out);
    void liftPedal(int channel, int sample, MidiBufferWriter& out);

    std::array<Voice, voiceCount> voiceList{};
    PedalState pedal;
    int bufferCapacity = 0;
};
} // namespace Dunvane

#pragma once

#include "engine/SnapshotSlot.h"
#include "model/ChordRecognition.h"
#include "model/SongRecords.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

// The state the block callback keeps from one audio block to the next: the
// keys the player holds, the block's chord-input events, where the host's
// transport stands and which Section plays where, and the records the editor
// reads without a lock. The processor holds one AudioBlockState.
//
// Threads:
// - The audio thread owns everything here and changes it only inside the block
//   callback. prepare() and the constructor run on the message thread while no
//   block runs.
// - HeldChordSummary and PlayPosition are the exceptions: the audio thread
//   writes them, and any thread (the editor's timer) reads them through the
//   functions marked "any thread".

namespace Dunvane
{
// One chord-input event taken from the block's MIDI input.
struct InputEvent
{
    enum Kind : std::int32_t
    {
        allNotesOff = 0, // controller 123 or 120
        noteOff = 1,     // also a note-on of velocity 0
        noteOn = 2
    };

    std::int32_t sampleOffset = 0; // clamped into the block
    std::int32_t note = 0;         // 0 for allNotesOff
    std::int32_t channel = 1;
    std::int32_t kind = noteOff;
};

// Which Section plays, and the switch waiting for it.
struct SectionCursor
{
    std::int32_t index = -1;        // -1: none
    std::int32_t switchTarget = -1; // -1: no switch
    double switchBeat = std::numeric_limits<double>::infinity();
    bool autoAdvance = false;

    // Plays Section i (clamped into a song of n Sections; -1 without one), with no switch.
    void reset(int i, int n, bool advance) noexcept;

    // Switches to Section i (clamped) at the host beat; nothing without Sections.
    void scheduleSwitch(int i, int n, double beat) noexcept;

    // The current pass is over: take the switch, move to the next Section in
    // Auto-Advance, or stay on the looping Section.
    void advance(int n) noexcept;

    // The host beat at which the pass that began at sectionStartBeat ends: its
    // length (at least 0.0001 beat, so even an empty Section moves on), or the
    // switch beat when that comes first.
    double passEnd(double sectionLengthBeats, double sectionStartBeat) const noexcept;
};

// The held keys as the editor shows them. Each value is a relaxed atomic: a
// reader may mix two successive updates, which only touches a display.
struct HeldChordSummary
{
    std::atomic<std::uint16_t> pitchClasses{0};
    std::atomic<std::int32_t> bass{0};
    std::atomic<std::int32_t> count{0};
    std::array<std::atomic<std::uint8_t>, HeldNotes::maxListed> pitches{};

    // Audio thread.
    void publish(const HeldNotes& held) noexcept;
    void clear() noexcept;

    // Any thread: copies the held pitches, ascending, and returns their count (0..16).
    int copyPitches(int* destination) const noexcept;
    // Any thread: "C", "Am7", "C/E"...; empty when no key is held. Allocates the text.
    juce::String chordName() const;
};

// Where the song plays, for the editor's play head. The audio thread writes it
// once per block; readers never block the writer. The sequence counter is odd
// while a write is in progress, and a reader that saw it change retries.
class PlayPosition
{
public:
    struct Values
    {
        std::int32_t sectionIndex = -1;
        double positionBeats = 0.0;  // from the start of the Section's pass to the block start
        double sectionLength = 0.0;  // beats
        double beatsPerSecond = 0.0; // tempo / 60
        double blockSeconds = 0.0;
        double timestampMs = 0.0; // juce::Time::getMillisecondCounterHiRes when written

        bool operator==(const Values&) const = default;
    };

    static constexpr int readAttempts = 8;

    // Audio thread.
    void write(const Values& values) noexcept;
    void reset() noexcept;

    // Any thread: a record the writer wrote whole, or false after readAttempts
    // tries that all overlapped a write.
    bool read(Values& out) const noexcept;

    std::uint32_t currentSequence() const noexcept
    {
        return sequence.load(std::memory_order_acquire);
    }

private:
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<std::int32_t> sectionIndex{-1};
    std::atomic<double> positionBeats{0.0};
    std::atomic<double> sectionLength{0.0};
    std::atomic<double> beatsPerSecond{0.0};
    std::atomic<double> blockSeconds{0.0};
    std::atomic<double> timestampMs{0.0};
};

struct AudioBlockState
{
    static constexpr int maxInputEvents = 512;
    static constexpr int passCounterCount = maxSectionsPerSong;
    static constexpr double defaultSampleRate = 44100.0;

    // The room a block's output gets. What one block writes has no useful
    // upper bound (a valid song may start thousands of short notes in one
    // block), so this is a budget: 8192 three-byte events, more than ten
    // times the densest valid song measured (609 events in a block). Within
    // it every message is written; beyond it the schedulers drop note-ons and
    // pedal presses and keep room for every release (see MidiBufferWriter).
    // JUCE's VST3 wrapper reserves only 2048 bytes (about 340 events).
    static constexpr int outputCapacityEvents = 8192;
    static constexpr int outputCapacityBytes = outputCapacityEvents * (4 + 2 + 3);

    // Chord input.
    HeldNotes heldNotes;
    std::array<InputEvent, maxInputEvents> inputEvents{};
    int inputEventCount = 0;
    HeldChordSummary heldChord;

    // Transport and Section state.
    double sampleRate = defaultSampleRate;
    bool wasPlaying = false;               // the previous block played the song
    bool lastBlockStartedPlayback = false; // the previous block was the first of playback
    double lastBlockStartBeat = 0.0;       // host beats
    int lastBlockSamples = 0;
    double lastBlockEndBeat = 0.0; // host beats
    std::int32_t lastRequestedSection = -1;
    SectionCursor cursor;
    double sectionStartBeat = 0.0; // host beat at which the current pass began
    std::int64_t passIndex = 0;    // play cycle of the current pass
    std::array<std::int64_t, passCounterCount> sectionPassCounts{};

    PlayPosition playPosition;

    // Empty, with outputCapacityBytes of room (after the last prepare). The
    // first block hands this storage to the host's buffer in exchange for the
    // host's own (MidiBuffer::swapWith moves no bytes and allocates nothing),
    // so the host keeps the larger buffer from then on. JUCE's arrays do not
    // tell their capacity, so the storage is known by its address.
    juce::MidiBuffer spareOutput;
    const juce::uint8* outputStorage = nullptr;

    AudioBlockState();

    // For a new sample rate, before the host starts processing again: the next
    // playing block starts afresh, and the spare output has its room again.
    void prepare(double newSampleRate);

    // Every Section pass counter back to 0 (a restart).
    void clearPassCounts() noexcept;

    // The play cycle of the next pass of Section index: its counter, taken and
    // incremented; 0 for an index without a counter.
    std::int64_t takePass(int index) noexcept;

    // Counts passes of Section index that went by unheard (none below 1).
    void skipPasses(int index, std::int64_t passes) noexcept;

    JUCE_DECLARE_NON_COPYABLE(AudioBlockState)
};

class MidiScheduler;
class PreviewPlayer;
class SectionParameter;
struct CompiledProject;
struct Project;
} // namespace Dunvane

namespace juce
{
class AudioPlayHead;
}

namespace tavrel
{
class TelemetryClient;
}

namespace Dunvane
{
// The processor's pieces that one audio block reads and writes, gathered so
// that the block algorithm can run against the processor's members (or a
// test's). The snapshot slots, the requests and the status values are the
// processor's; nothing here owns anything.
struct AudioBlockParts
{
    AudioBlockState& state;

    // Read inside a block of the processor's SnapshotReader.
    const SnapshotSlot<Project>& currentProject;
    const SnapshotSlot<CompiledProject>& committedCompiled;
    const SnapshotSlot<CompiledProject>& auditionCompiled;

    // Requests from the message thread; each is taken with an exchange.
    std::atomic<bool>& stopAllRequested;
    std::atomic<bool>& restartRequested;
    std::atomic<bool>& refreshRequested;
    std::atomic<bool>& resyncRequested;
    std::atomic<std::int32_t>& pendingSectionSwitch;
    std::atomic<std::int32_t>& pendingPlaybackMode;

    // Status for the editor.
    std::atomic<bool>& hostIsPlaying;
    std::atomic<bool>& notesCanSound;
    std::atomic<std::int32_t>& playingSectionIndex;
    std::atomic<std::int32_t>& playingPatternIndex;
    std::atomic<float>& sectionProgress;

    MidiScheduler& player;
    PreviewPlayer& preview;
    tavrel::TelemetryClient* telemetry;       // may be null
    const SectionParameter* sectionParameter; // may be null: the song's active Section is the choice
};

// One audio block: clears the audio, takes the MIDI input as chord input,
// replaces it with the song's MIDI for the host's transport, and publishes
// where the song plays. Audio thread only, inside a block of the reader that
// guards the slots: no lock, no allocation (the MIDI buffer must have room),
// and the snapshots it reads stay alive in the processor's retirement list
// until the block has ended.
void processAudioBlock(const AudioBlockParts& parts, juce::AudioPlayHead* playHead, juce::AudioBuffer<float>& audio,
                       juce::MidiBuffer& midi);
} // namespace Dunvane

#pragma once

#include "engine/CompiledProject.h"
#include "engine/MidiScheduler.h"
#include "engine/SnapshotSlot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

// Plays one compiled timeline once, from its start, at the host tempo, while
// the host transport stands: the editor uses it to let the user hear a single
// clip or idea on its own. While it plays it owns the plug-in's MIDI output,
// so the song is silenced.
//
// The message thread hands timelines over through `request`; the audio thread
// picks the request up at its next block and keeps playing it as `current`
// over many blocks. The audio thread must never free a timeline (that would
// run a deallocation in the block callback), so every timeline the player is
// given also stays in `retained`, and only the message thread drops entries
// from there: once the request no longer holds them, the audio thread no
// longer plays them, and it has left every block that could have picked them
// up (the SnapshotReader the player shares with the processor).
//
// Threads:
// - play, stop, purgeRetained: message thread.
// - reset: message thread, only while the audio thread is not rendering
//   (prepareToPlay, releaseResources); it touches the audio-thread fields.
// - render, dismiss: audio thread only, inside a block of the reader. No lock,
//   no allocation other than growth of the MIDI buffer, and never the last
//   owner of a timeline.
// - Fields: `retained` is message-thread only; `scheduler`, `position` and
//   `sampleRate` belong to the audio thread (set by reset while it is idle);
//   `current` is written by the audio thread and read by the message thread's
//   purge; `request`, `active`, `playing` and `progress` may be read by any
//   thread. The editor reads `playing` and `progress` for its display.

namespace Dunvane
{
class PreviewPlayer
{
public:
    static constexpr double defaultSampleRate = 44100.0;

    // A player of its own, whose caller marks its render calls as blocks of reader().
    PreviewPlayer();
    // The processor's player, sharing the processor's block count.
    explicit PreviewPlayer(SnapshotReader& audioReader);
    ~PreviewPlayer();

    // Drops the retained timelines nothing else shares, keeps a shared copy of
    // this one and asks the audio thread to play it from its start.
    void play(const CompiledTimeline& timeline);

    // The editor's and the commit's way to end a preview: the audio thread
    // releases the preview's notes at its next block.
    void stop();

    // The audio thread's way to end a preview (the host's transport started,
    // or a panic): the request is hidden unless a newer one has arrived; the
    // message thread still owns it.
    void dismiss() noexcept;

    // Drops, keeping the order of the rest, every retained timeline that only
    // the retained list holds and that the audio thread can no longer reach.
    void purgeRetained();

    SnapshotReader& reader() noexcept
    {
        return blocks;
    }

    // Back to idle for a new sample rate (at least 1): no request, no current
    // timeline, every preview voice idle without note-offs.
    void reset(double newSampleRate);

    // Renders the next sampleCount samples of the preview into buffer, at
    // tempo BPM (limited to 20..400). When a new request arrives, the song's
    // voices (mainScheduler, songChannel) and the old preview's voices are
    // released at sample 0 first. Returns true while the preview occupies the
    // output: while a timeline plays (also for an empty block), and in the
    // block that switches to a new or empty request.
    bool render(int sampleCount, double tempo, juce::MidiBuffer& buffer, MidiScheduler& mainScheduler, int songChannel);

    std::vector<std::shared_ptr<const CompiledTimeline>> retained;
    // A timeline goes in only through play, which keeps it in `retained` first.
    SnapshotSlot<CompiledTimeline> request;
    // What the audio thread plays; one of the retained timelines, or null.
    std::atomic<const CompiledTimeline*> current{nullptr};
    MidiScheduler scheduler;
    double sampleRate = defaultSampleRate;
    double position = 0.0; // beats of current played so far
    std::atomic<bool> playing{false};
    std::atomic<bool> active{false};
    std::atomic<double> progress{0.0};

private:
    void replaceRequest(std::shared_ptr<const CompiledTimeline> timeline);

    SnapshotReader ownReader;
    SnapshotReader& blocks;
    std::uint64_t lastReplacement = 0; // the reader's count when the request last changed

    JUCE_DECLARE_NON_COPYABLE(PreviewPlayer)
};
} // namespace Dunvane

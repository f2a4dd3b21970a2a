#pragma once

#include "engine/CompiledProject.h"
#include "engine/MidiScheduler.h"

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
// picks the request up at its next block. The audio thread must never free a
// timeline (that would run a deallocation in the block callback), so every
// timeline the player is given also stays in `retained`, and only the message
// thread drops entries from there, once nothing else shares them.
//
// Threads:
// - play, stop, purgeRetained: message thread.
// - reset: message thread, only while the audio thread is not rendering
//   (prepareToPlay, releaseResources); it touches the audio-thread fields.
// - render: audio thread only. No lock, no allocation other than growth of
//   the MIDI buffer, and never the last owner of a timeline.
// - Fields: `retained` is message-thread only; `current`, `scheduler`,
//   `position` and `sampleRate` belong to the audio thread (set by reset while
//   it is idle); `request`, `active`, `playing` and `progress` are atomics any
//   thread may read. The editor reads `playing` and `progress` for its display.

namespace Dunvane
{
class PreviewPlayer
{
public:
    static constexpr double defaultSampleRate = 44100.0;

    PreviewPlayer();
    ~PreviewPlayer();

    // Drops the retained timelines nothing else shares, keeps a shared copy of
    // this one and asks the audio thread to play it from its start.
    void play(const CompiledTimeline& timeline);

    // The editor's and the commit's way to end a preview: the audio thread
    // releases the preview's notes at its next block.
    void stop() noexcept;

    // Drops, keeping the order of the rest, every retained timeline whose only
    // owner is the retained list.
    void purgeRetained();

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
    // Others may store an empty pointer here to stop; a timeline goes in only
    // through play, which keeps it in `retained` first.
    std::atomic<std::shared_ptr<const CompiledTimeline>> request;
    std::shared_ptr<const CompiledTimeline> current;
    MidiScheduler scheduler;
    double sampleRate = defaultSampleRate;
    double position = 0.0; // beats of current played so far
    std::atomic<bool> playing{false};
    std::atomic<bool> active{false};
    std::atomic<double> progress{0.0};

private:
    JUCE_DECLARE_NON_COPYABLE(PreviewPlayer)
};
} // namespace Dunvane

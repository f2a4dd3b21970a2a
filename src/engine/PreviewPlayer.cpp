#include "engine/PreviewPlayer.h"

#include "engine/SnapshotLifetime.h"
#include "model/PitchContext.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Dunvane
{
namespace
{

// Beats are summed block by block, so the position carries a rounding error of
// a few ulps. Without this slack a preview that ends on a sample boundary
// would sometimes stop a few ulps short of its end and need one more block of
// one sample, or count one sample too many in its last block. It matches the
// sample tolerance of MidiScheduler::sampleOffsetFor.
} // namespace

PreviewPlayer::PreviewPlayer() : PreviewPlayer(ownReader) {}

PreviewPlayer::PreviewPlayer(SnapshotReader& audioReader) : blocks(audioReader)
{
    scheduler.prepare(defaultSampleRate);
}

PreviewPlayer::~PreviewPlayer() = default;

void PreviewPlayer::play(const CompiledTimeline& timeline)
{
    purgeRetained();

    auto copy = makeTimelineSnapshot(timeline);
    retained.push_back(copy);
    active.store(true);
    replaceRequest(std::move(copy));
}

void PreviewPlayer::stop()
{
    active.store(false);
    replaceRequest(nullptr);
}

void PreviewPlayer::dismiss() noexcept
{
    active.store(false);
    request.withdraw(request.read());
}

void PreviewPlayer::replaceRequest(std::shared_ptr<const CompiledTimeline> timeline)
{
    // The replaced request stays alive in `retained`.
    request.exchange(std::move(timeline));
    lastReplacement = blocks.stamp();
}

void PreviewPlayer::purgeRetained()
{
    // A block that began before the last replacement may still pick up any
    // replaced request and make it `current`; once the reader has left it,
    // `current` shows what it took, and later blocks see only the request.
    if (!blocks.hasLeftSince(lastReplacement))
        return;
    const auto* playing = current.load();
    std::erase_if(retained, [playing](const auto& timeline)
                  { return timeline.use_count() == 1 && timeline.get() != playing; });
}

void PreviewPlayer::reset(double newSampleRate)
{
    active.store(false);
    replaceRequest(nullptr);
    current.store(nullptr);
    scheduler.prepare(newSampleRate);
    sampleRate = newSampleRate >= 1.0 ? newSampleRate : 1.0;
    position = 0.0;
    playing.store(false);
    progress.store(0.0);
}

bool PreviewPlayer::render(int sampleCount, double tempo, juce::MidiBuffer& buffer, MidiScheduler& mainScheduler,
                           int songChannel)
{
    bool switched = false;

    const auto* timeline = current.load(std::memory_order_relaxed); // only this thread writes it

    if (const auto* requested = request.read(); requested != timeline)
    {
        mainScheduler.allNotesOff(buffer, songChannel, 0);

        if (timeline != nullptr)
            scheduler.allNotesOff(buffer, timeline->channel, 0);

        scheduler.reset();
        // Both timelines stay in `retained`: the message thread frees neither
        // while this block runs.
        timeline = requested;
        current.store(timeline);
        position = 0.0;
        switched = true;
    }

    if (timeline == nullptr || !(position < timeline->lengthBeats))
    {
        playing.store(false);
        progress.store(0.0);
        return switched;
    }

    const double length = timeline->lengthBeats;

    if (sampleCount > 0)
    {
        const double beatsPerSample = std::clamp(tempo, slowestTempoBpm, fastestTempoBpm) / (sampleRate * 60.0);
        double end = position + sampleCount * beatsPerSample;

        if (end >= length - MidiScheduler::sampleTolerance * beatsPerSample)
            end = length;

        const double samplesToEnd = std::ceil((end - position) / beatsPerSample - MidiScheduler::sampleTolerance);
        const int rendered = static_cast<int>(std::min(std::max(samplesToEnd, 1.0), static_cast<double>(sampleCount)));

        // No tones: only notes at fixed pitches sound in a preview.
        const PitchContext context;
        scheduler.renderWindow(*timeline, position, end, rendered, context, buffer, 0);
        position = end;

        if (end >= length)
            scheduler.allNotesOff(buffer, timeline->channel, rendered - 1);
    }

    playing.store(length > position);
    progress.store(position / length);
    return true;
}
} // namespace Dunvane

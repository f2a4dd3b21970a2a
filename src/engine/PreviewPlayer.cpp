#include "engine/PreviewPlayer.h"

#include "engine/DunvaneAudioProcessor.h"
#include "model/PitchContext.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Dunvane
{
namespace
{
constexpr double slowestTempo = 20.0;
constexpr double fastestTempo = 400.0;

// Beats are summed block by block, so the position carries a rounding error of
// a few ulps. Without this slack a preview that ends on a sample boundary
// would sometimes stop a few ulps short of its end and need one more block of
// one sample, or count one sample too many in its last block. It matches the
// sample tolerance of MidiScheduler::sampleOffsetFor.
constexpr double sampleTolerance = 1e-7;
} // namespace

PreviewPlayer::PreviewPlayer()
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
    request.store(std::move(copy));
}

void PreviewPlayer::stop() noexcept
{
    active.store(false);
    request.store(nullptr);
}

void PreviewPlayer::purgeRetained()
{
    // An entry the audio thread can still reach is also held by `request` or
    // `current`, so a use count of 1 means no other thread can pick it up again.
    std::erase_if(retained, [](const auto& timeline) { return timeline.use_count() == 1; });
}

void PreviewPlayer::reset(double newSampleRate)
{
    active.store(false);
    request.store(nullptr);
    current.reset();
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

    if (auto requested = request.load(); requested != current)
    {
        mainScheduler.allNotesOff(buffer, songChannel, 0);

        if (current != nullptr)
            scheduler.allNotesOff(buffer, current->channel, 0);

        scheduler.reset();
        // The old timeline is still in `retained`, so this is never its last reference.
        current = std::move(requested);
        position = 0.0;
        switched = true;
    }

    if (current == nullptr || !(position < current->lengthBeats))
    {
        playing.store(false);
        progress.store(0.0);
        return switched;
    }

    const double length = current->lengthBeats;

    if (sampleCount > 0)
    {
        const double beatsPerSample = std::clamp(tempo, slowestTempo, fastestTempo) / (sampleRate * 60.0);
        double end = position + sampleCount * beatsPerSample;

        if (end >= length - sampleTolerance * beatsPerSample)
            end = length;

        const double samplesToEnd = std::ceil((end - position) / beatsPerSample - sampleTolerance);
        const int rendered = static_cast<int>(std::min(std::max(samplesToEnd, 1.0), static_cast<double>(sampleCount)));

        // No tones: only notes at fixed pitches sound in a preview.
        const PitchContext context;
        scheduler.renderWindow(*current, position, end, rendered, context, buffer, 0);
        position = end;

        if (end >= length)
            scheduler.allNotesOff(buffer, current->channel, rendered - 1);
    }

    playing.store(length > position);
    progress.store(position / length);
    return true;
}
} // namespace Dunvane

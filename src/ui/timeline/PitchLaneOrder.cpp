#include "ui/timeline/PitchLaneOrder.h"

#include "model/Scales.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

bool pitchLaneLess(const DunvaneAudioProcessorEditor::TimelineCanvas::PitchLane& a,
                   const DunvaneAudioProcessorEditor::TimelineCanvas::PitchLane& b, int scaleStepCount)
{
    const auto steps = std::max(1, scaleStepCount);

    const auto sortKey = [steps](const DunvaneAudioProcessorEditor::TimelineCanvas::PitchLaneKey& key) {
        const auto groupsByOctave = key.basis == 0 || key.basis == 2;
        const auto octaveKey = groupsByOctave ? std::int64_t{key.octave} : std::int64_t{0};
        auto pitchKey = std::int64_t{key.value};

        if (key.basis == 1)
            pitchKey += std::int64_t{key.octave} * steps;
        else if (key.basis == 3)
            pitchKey += std::int64_t{key.chromaticOffset} + 12 * std::int64_t{key.octave};

        return std::make_tuple(key.basis, octaveKey, pitchKey, key.chromaticOffset, key.octave, key.value);
    };

    return sortKey(a.key) < sortKey(b.key);
}

bool isUnusedOffScaleLane(const DunvaneAudioProcessorEditor::TimelineCanvas::PitchLane& lane,
                          const DunvaneAudioProcessorEditor::TimelineCanvas& canvas)
{
    if (lane.key.basis != static_cast<std::int32_t>(Dunvane::TargetBasis::fixed))
        return false;

    const auto inScale = (canvas.scaleMask >> Dunvane::pitchClassOf(lane.key.value)) & 1;
    return inScale == 0 && !canvas.laneHasNotes(lane);
}

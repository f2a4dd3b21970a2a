/*
 * Turns notes into the pitch rows of the canvas. Each note is reduced to a key of basis, value,
 * chromatic offset and octave; notes with equal keys share a row, and the rows are then sorted by
 * a number worked out from the key. The key function and the ordering must be given the same scale
 * step count, because wrapped steps and their octaves are put back together with it when rows are
 * compared.
 */
#include "ui/timeline/PitchLaneOrder.h"

#include "model/Scales.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>

using Canvas = TimelineCanvas;

namespace
{
constexpr auto fixedBasis = static_cast<std::int32_t>(Dunvane::TargetBasis::fixed);

// Division rounding towards minus infinity, where C++ rounds towards zero: -1 / 7 gives 0 with
// remainder -1, so the result is -1. b must not be zero.
std::int32_t floorDiv(std::int32_t a, std::int32_t b)
{
    const auto q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The first note of a row decides what a note drawn into it receives.
Canvas::PitchLane laneOfFirstNote(const Dunvane::NoteEvent& note, const Canvas::PitchLaneKey& key)
{
    if (key.basis == fixedBasis)
        return laneForKey(key);

    Canvas::PitchLane lane;
    lane.key = key;
    lane.target = note.target;
    lane.octave = note.octave;
    return lane;
}
} // namespace

Canvas::PitchLaneKey pitchLaneKeyOf(const Dunvane::NoteEvent& note, int pitchSource, int scaleStepCount)
{
    const auto& target = note.target;

    if (target.basis == Dunvane::TargetBasis::fixed)
    {
        // Summed in 64 bits so that extreme offsets cannot overflow before the clamp. Note 60 with
        // offset 1 and octave -1 lands on 49.
        const auto pitch = std::clamp<std::int64_t>(
            std::int64_t{target.fixedMidiNote} + target.chromaticOffset + 12 * std::int64_t{note.octave}, 0, 127);
        return {fixedBasis, static_cast<std::int32_t>(pitch), 0, 0};
    }

    Canvas::PitchLaneKey key{static_cast<std::int32_t>(target.basis), target.index, target.chromaticOffset,
                             note.octave};

    if (pitchSource == 1)
    {
        // With 7 steps, index -1 gives octaves -1 and value 6, the top step one octave lower;
        // index 9 gives value 2 one octave higher. At least one step keeps the division defined.
        const auto steps = std::max(1, scaleStepCount);
        const auto octaves = floorDiv(target.index, steps);
        key.basis = static_cast<std::int32_t>(Dunvane::TargetBasis::scale);
        key.value = target.index - octaves * steps;
        key.octave = note.octave + octaves;
    }

    return key;
}

Canvas::PitchLane laneForKey(const Canvas::PitchLaneKey& key)
{
    Canvas::PitchLane lane;
    lane.key = key;
    lane.target.basis = static_cast<Dunvane::TargetBasis>(key.basis);
    lane.target.chromaticOffset = key.chromaticOffset;

    if (key.basis == fixedBasis)
    {
        lane.target.index = 0;
        lane.target.fixedMidiNote = key.value;
        lane.target.chromaticOffset = 0;
        lane.octave = 0;
    }
    else
    {
        lane.target.index = key.value;
        lane.octave = key.octave;
    }

    return lane;
}

bool pitchLaneLess(const Canvas::PitchLane& a, const Canvas::PitchLane& b, int scaleStepCount)
{
    const auto steps = std::max(1, scaleStepCount);

    const auto sortKey = [steps](const Canvas::PitchLaneKey& key)
    {
        // Chord and input rows put the octave ahead of the step, so a high step of one octave
        // still sorts before the root of the next.
        const auto groupsByOctave = key.basis == 0 || key.basis == 2;
        const auto octaveKey = groupsByOctave ? std::int64_t{key.octave} : std::int64_t{0};
        auto pitchKey = std::int64_t{key.value};

        // Scale rows run on across octaves: with 7 steps, value 6 in octave 0 counts 6 and value 0
        // in octave 1 counts 7.
        if (key.basis == 1)
            pitchKey += std::int64_t{key.octave} * steps;
        else if (key.basis == 3)
            pitchKey += std::int64_t{key.chromaticOffset} + 12 * std::int64_t{key.octave};

        // The last fields break ties between different keys of equal pitch, so two rows compare
        // equal only when their keys are the same.
        return std::make_tuple(key.basis, octaveKey, pitchKey, key.chromaticOffset, key.octave, key.value);
    };

    return sortKey(a.key) < sortKey(b.key);
}

std::vector<Canvas::PitchLane> lanesFromNotes(const std::vector<Dunvane::NoteEvent>& notes, int pitchSource,
                                              int scaleStepCount)
{
    std::vector<Canvas::PitchLane> lanes;
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>, size_t> laneOfKey;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto key = pitchLaneKeyOf(notes[i], pitchSource, scaleStepCount);
        // The size before the push is the index the new row is about to get; for a known key the
        // stored index stays.
        const auto [found, added] =
            laneOfKey.try_emplace(std::make_tuple(key.basis, key.value, key.chromaticOffset, key.octave), lanes.size());

        if (added)
            lanes.push_back(laneOfFirstNote(notes[i], key));

        auto& lane = lanes[found->second];
        lane.noteIndices.push_back(static_cast<int>(i));
        lane.noteIds.push_back(notes[i].id);
    }

    if (lanes.empty())
    {
        const auto home = pitchSource == 2   ? Canvas::PitchLaneKey{fixedBasis, 60, 0, 0}
                          : pitchSource == 1 ? Canvas::PitchLaneKey{1, 0, 0, 0}
                                             : Canvas::PitchLaneKey{0, 0, 0, 0};
        lanes.push_back(laneForKey(home));
    }

    // Sorting moves the rows, so the indices in laneOfKey no longer hold from here on. The note
    // indices inside each row refer to the note list and stay right.
    std::stable_sort(lanes.begin(), lanes.end(),
                     [scaleStepCount](const auto& a, const auto& b) { return pitchLaneLess(a, b, scaleStepCount); });
    return lanes;
}

bool isUnusedOffScaleLane(const Canvas::PitchLane& lane, const Canvas& canvas)
{
    if (lane.key.basis != fixedBasis)
        return false;

    const auto inScale = (canvas.scaleMask >> Dunvane::pitchClassOf(lane.key.value)) & 1;
    return inScale == 0 && !canvas.laneHasNotes(lane);
}

#include "model/ScaleChanges.h"

#include "model/ProjectValidation.h"
#include "model/Scales.h"

#include <algorithm>
#include <cstdint>

namespace Dunvane
{
namespace
{
// The pitch a written note sounds at before the Pattern's register offset.
// Wide arithmetic, because records from outside may hold any values.
int writtenPitch(const NoteEvent& event) noexcept
{
    const auto pitch = std::int64_t{event.target.fixedMidiNote} + 12 * std::int64_t{event.octave}
                       + std::int64_t{event.target.chromaticOffset};
    return static_cast<int>(std::clamp<std::int64_t>(pitch, 0, 127));
}

bool isSupportedScale(const ScaleSpec& scale)
{
    return scale.root >= 0 && scale.root <= 11 && isKnownScale(scale.name);
}

// The note keeps its degree and follows the root the shortest way; its
// position is kept in the new key's terms, so that it still names the note.
void moveToScale(NoteEvent& event, const ScaleSpec& oldScale, const ScaleSpec& newScale)
{
    const auto position =
        event.scalePosition ? *event.scalePosition : scalePositionForPitch(writtenPitch(event), oldScale);
    event.scalePosition = positionMovedToKey(position, oldScale, newScale);

    event.target.basis = TargetBasis::fixed;
    event.target.index = 0;
    event.target.fixedMidiNote = event.scalePosition->pitchIn(newScale);
    event.target.chromaticOffset = 0;
    event.octave = 0;
}

// Brings one event's position in line with its written pitch; true when the stored value changed.
bool refreshPosition(NoteEvent& event, const ScaleSpec& scale)
{
    if (!event.scalePosition || event.target.basis != TargetBasis::fixed)
        return false;

    const auto pitch = writtenPitch(event);

    if (event.scalePosition->pitchIn(scale) == pitch)
        return false;

    const auto fresh = scalePositionForPitch(pitch, scale);
    auto& stored = *event.scalePosition;

    // A pitch outside the scale never matches its nearest degree, so the
    // recomputed position can equal the stored one; that is no change.
    if (fresh.degree == stored.degree && fresh.degreeCount == stored.degreeCount && fresh.octave == stored.octave)
        return false;

    stored = fresh;
    return true;
}
} // namespace

void Section::transposeToScale(const ScaleSpec& oldScale, const ScaleSpec& newScale)
{
    // An unknown scale has no degrees: positions taken in it would be empty and
    // every note would collapse onto a single pitch.
    if (!isKnownScale(oldScale.name) || !isKnownScale(newScale.name))
        return;

    for (auto& pattern : sequence)
    {
        for (auto& note : pattern.notes)
            moveToScale(note, oldScale, newScale);

        for (auto& event : pattern.progression)
            moveToScale(event, oldScale, newScale);
    }
}

bool Project::refreshScalePositions()
{
    if (pitchSource != PitchSource::written)
        return false;

    bool changed = false;

    for (auto& section : sections)
    {
        const auto scale = sectionScale(*this, section);

        // Positions cannot be taken in an unknown scale; validation rejects such a song anyway.
        if (!isKnownScale(scale.name))
            continue;

        for (auto& pattern : section.sequence)
        {
            for (auto& note : pattern.notes)
                changed = refreshPosition(note, scale) || changed;

            for (auto& event : pattern.progression)
                changed = refreshPosition(event, scale) || changed;
        }
    }

    return changed;
}

juce::Result applyProjectScale(Project& project, const ScaleSpec& newScale)
{
    if (auto result = validateProject(project); result.failed())
        return result;

    if (!isSupportedScale(newScale))
        return juce::Result::fail("Unsupported project key or scale");

    if (sameScale(project.scale, newScale))
        return juce::Result::ok();

    auto copy = project;

    // Positions left stale by edited pitches would move notes to the wrong degrees.
    copy.refreshScalePositions();

    if (copy.pitchSource == PitchSource::written)
    {
        for (auto& section : copy.sections)
            if (!section.scale)
                section.transposeToScale(copy.scale, newScale);
    }

    copy.scale = newScale;

    if (auto result = validateProject(copy); result.failed())
        return result;

    project = std::move(copy);
    return juce::Result::ok();
}

juce::Result applySectionScale(Project& project, int sectionIndex, const std::optional<ScaleSpec>& newScale)
{
    if (sectionIndex < 0 || static_cast<std::size_t>(sectionIndex) >= project.sections.size())
        return juce::Result::fail("Choose an existing Section");

    if (auto result = validateProject(project); result.failed())
        return result;

    if (newScale && !isSupportedScale(*newScale))
        return juce::Result::fail("Unsupported Section key or scale");

    const auto index = static_cast<std::size_t>(sectionIndex);
    const auto& current = project.sections[index].scale;

    if (current.has_value() == newScale.has_value() && (!current || sameScale(*current, *newScale)))
        return juce::Result::ok();

    auto copy = project;
    copy.refreshScalePositions();

    auto& section = copy.sections[index];
    const auto oldEffective = section.scale ? *section.scale : copy.scale;
    const auto newEffective = newScale ? *newScale : copy.scale;

    if (copy.pitchSource == PitchSource::written && !sameScale(oldEffective, newEffective))
        section.transposeToScale(oldEffective, newEffective);

    section.scale = newScale;

    if (auto result = validateProject(copy); result.failed())
        return result;

    project = std::move(copy);
    return juce::Result::ok();
}
} // namespace Dunvane

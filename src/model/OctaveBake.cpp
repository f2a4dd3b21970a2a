/*
 * Writes a pattern's register shift into its notes, so that the shift can return to 0.
 * bakeOctaveIntoSection edits a copy of the project, passes each note and progression event of a
 * shifted pattern to bakeEvent, validates the copy and then moves it over the original. A failure
 * at any step therefore leaves the caller's project as it was, even if some events were already
 * converted.
 */
#include "model/OctaveBake.h"

#include "model/PitchContext.h"
#include "model/ProjectValidation.h"
#include "model/Scales.h"

#include <algorithm>

namespace Dunvane
{
namespace
{
constexpr int lowestStoredOctave = -4, highestStoredOctave = 4;
constexpr int lowestScaleOctave = -12, highestScaleOctave = 12;

bool isStorableOctave(int octave) noexcept
{
    return octave >= lowestStoredOctave && octave <= highestStoredOctave;
}

// The pitch a written note sounds at from the given octave.
int writtenPitchAt(const NoteEvent& event, int octave) noexcept
{
    return resolvePitch(event.target, octave, PitchContext{});
}

// Gives one event the octave it sounds at (its own plus the shift); false
// when a note that follows the harmony would leave the stored octave range.
bool bakeEvent(NoteEvent& event, int shift, const ScaleSpec& scale)
{
    // The sum is limited before the storage check: octave 4 with a shift of 3 gives 7, held to 6,
    // which still exceeds the storable 4.
    const auto sounding = std::clamp(shift + event.octave, -6, 6);

    // A target that follows the harmony has no pitch of its own to absorb extra octaves, so it is
    // refused.
    if (event.target.basis != TargetBasis::fixed)
    {
        if (!isStorableOctave(sounding))
            return false;
        event.octave = sounding;
        return true;
    }

    if (!isStorableOctave(sounding))
    {
        // Too far for the octave field: the shift goes into the pitch itself.
        const auto pitch = writtenPitchAt(event, sounding);
        // The pitch was resolved from the old target and octave, so it has to be computed before
        // these fields are reset.
        event.target.fixedMidiNote = pitch;
        event.target.index = 0;
        event.target.chromaticOffset = 0;
        event.octave = 0;
        if (event.scalePosition)
            event.scalePosition = scalePositionForPitch(pitch, scale);
        return true;
    }

    if (event.scalePosition)
    {
        // Reads the old octave, so event.octave is updated last. Octave 1 with a shift of 2 moves
        // the scale position up by 2.
        const auto movedOctave = event.scalePosition->octave + (sounding - event.octave);
        if (movedOctave >= lowestScaleOctave && movedOctave <= highestScaleOctave)
            event.scalePosition->octave = movedOctave;
        else
            event.scalePosition = scalePositionForPitch(writtenPitchAt(event, sounding), scale);
    }
    event.octave = sounding;
    return true;
}
} // namespace

bool hasRegisterOffset(const Section& section) noexcept
{
    return std::any_of(section.sequence.begin(), section.sequence.end(),
                       [](const Performance& pattern) { return pattern.modifiers.registerOffset != 0; });
}

juce::Result bakeOctaveIntoSection(Project& project, int sectionIndex)
{
    if (!juce::isPositiveAndBelow(sectionIndex, (int)project.sections.size()))
        return juce::Result::fail("Section no longer exists");
    if (!hasRegisterOffset(project.sections[(size_t)sectionIndex]))
        return juce::Result::fail("This Section plays at its written octave");

    auto copy = project;
    auto& section = copy.sections[(size_t)sectionIndex];
    const auto scale = sectionScale(copy, section);

    for (auto& pattern : section.sequence)
    {
        const auto shift = pattern.modifiers.registerOffset;
        if (shift == 0)
            continue;

        for (auto* events : {&pattern.notes, &pattern.progression})
            for (auto& event : *events)
                if (!bakeEvent(event, shift, scale))
                    return juce::Result::fail("A note in " + section.name
                                              + " would leave the octave range -4 to 4. Move it toward the middle, "
                                                "then bake the octave again.");
        // Cleared once both lists are converted; otherwise the shift would count twice.
        pattern.modifiers.registerOffset = 0;
    }

    if (auto result = validateProject(copy); result.failed())
        return result;
    project = std::move(copy);
    return juce::Result::ok();
}
} // namespace Dunvane

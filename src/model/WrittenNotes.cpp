/*
 * Rewrites a song's notes from one way of naming pitches to another. Both conversions work on a
 * copy of the Project, validate it and move it back near the end, so an early return leaves the
 * caller's song alone. The whole-song conversion builds a pitch context per Section and resolves
 * its events against it; the Section conversion first collects the distinct written pitches, then
 * gives each written note the rank of its pitch in that sorted set.
 */
#include "model/WrittenNotes.h"

#include "model/ChordSymbols.h"
#include "model/ProjectValidation.h"
#include "model/Scales.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>

namespace Dunvane
{
namespace
{
// 33 held-key indexes 0..32 fit the target index range.
constexpr std::size_t maxHeldKeyPitches = 33;

// The pitch a written note asks for, before the Pattern's register offset and
// without the clamp, so that the key stays distinct for every written value.
std::int64_t writtenPitchKey(const NoteEvent& note) noexcept
{
    // Fixed note 60 with octave 1 and offset -1 gives 60 + 12 - 1 = 71. The sum is taken in 64
    // bits, so extreme stored values cannot overflow it.
    return std::int64_t{note.target.fixedMidiNote} + 12 * std::int64_t{note.octave}
           + std::int64_t{note.target.chromaticOffset};
}

juce::Result fixOnReference(NoteEvent& event, int registerOffset, const PitchContext& context)
{
    // The register offset is folded into the octave and held to -6..6: octave 4 with offset 3
    // becomes 6, not 7.
    const auto octave = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{event.octave} + registerOffset, -6, 6));
    const auto pitch = resolvePitch(event.target, octave, context);

    // A negative pitch is the failure answer; the event is still unchanged at this point.
    if (pitch < 0)
        return juce::Result::fail("Cannot resolve note '" + event.id + "' on the reference harmony");

    event.target.basis = TargetBasis::fixed;
    event.target.fixedMidiNote = pitch;
    event.target.chromaticOffset = 0;
    event.octave = 0;
    return juce::Result::ok();
}
} // namespace

juce::Result referencePitchContext(const ScaleSpec& scale, const juce::String& referenceChord, bool useScale,
                                   PitchContext& context)
{
    if (useScale)
    {
        if (!isKnownScale(scale.name))
            return juce::Result::fail("Unsupported reference scale");

        context = pitchContextForScale(scale);
        return juce::Result::ok();
    }

    ChordSymbol chord;

    if (auto result = parseChordSymbol(referenceChord, chord); result.failed())
        return result;

    if (chord.isRest)
        return juce::Result::fail("The reference must be a playable chord");

    context = pitchContextForChord(chord, scale);
    return juce::Result::ok();
}

juce::Result convertProjectToWrittenNotes(Project& project, const juce::String& referenceChord, bool useScale)
{
    auto copy = project;

    for (auto& section : copy.sections)
    {
        PitchContext context;

        // Built per Section, because sectionScale can differ from one Section to the next.
        if (auto result = referencePitchContext(sectionScale(copy, section), referenceChord, useScale, context);
            result.failed())
            return result;

        for (auto& pattern : section.sequence)
        {
            const auto registerOffset = pattern.modifiers.registerOffset;

            for (auto& note : pattern.notes)
                if (auto result = fixOnReference(note, registerOffset, context); result.failed())
                    return result;

            for (auto& event : pattern.progression)
                if (auto result = fixOnReference(event, registerOffset, context); result.failed())
                    return result;

            // The offset now lives in the written pitches.
            pattern.modifiers.registerOffset = 0;
        }
    }

    copy.pitchSource = PitchSource::written;

    if (auto result = validateProject(copy); result.failed())
        return result;

    project = std::move(copy);
    return juce::Result::ok();
}

juce::Result convertSectionToHeldKeys(Project& project, int sectionIndex, std::int32_t* convertedCount)
{
    if (sectionIndex < 0 || static_cast<std::size_t>(sectionIndex) >= project.sections.size())
        return juce::Result::fail("Choose an existing Section");

    const auto index = static_cast<std::size_t>(sectionIndex);
    // A std::set drops duplicates and sorts ascending, so a pitch's position in it is its held-key
    // index: 60, 64 and 67 become 0, 1 and 2.
    std::set<std::int64_t> pitches;

    // Progression events stay as they are: they guide the harmony rather than play a key.
    for (const auto& pattern : project.sections[index].sequence)
        for (const auto& note : pattern.notes)
            if (note.target.basis == TargetBasis::fixed)
                pitches.insert(writtenPitchKey(note));

    if (pitches.empty())
        return juce::Result::fail("This Section has no written notes to convert");

    if (pitches.size() > maxHeldKeyPitches)
        return juce::Result::fail("This Section uses more than 33 different pitches");

    // Copied after the count checks, so a refused Section costs no Project copy.
    auto copy = project;

    for (auto& pattern : copy.sections[index].sequence)
    {
        for (auto& note : pattern.notes)
        {
            if (note.target.basis != TargetBasis::fixed)
                continue;

            // The lookup needs the note's old octave and target, so it comes before they are
            // reset. It always finds an entry, since the copy holds the same notes the set was
            // filled from.
            const auto key = pitches.find(writtenPitchKey(note));
            note.target.basis = TargetBasis::input;
            note.target.index = static_cast<std::int32_t>(std::distance(pitches.begin(), key));
            note.target.fixedMidiNote = 60;
            note.target.chromaticOffset = 0;
            note.octave = 0;
            note.scalePosition.reset();
        }
    }

    if (auto result = validateProject(copy); result.failed())
        return result;

    project = std::move(copy);

    if (convertedCount != nullptr)
        *convertedCount = static_cast<std::int32_t>(pitches.size());

    return juce::Result::ok();
}
} // namespace Dunvane

/*
 * Builds the lists of chord, scale and input tones that a note's target indexes, and turns a
 * target plus octave into a MIDI pitch. pitchContextForSection picks the builder: the bare scale,
 * the held keys, or the parsed preview chord when no key is held and a preview is allowed. The
 * three builders share fillScaleTones for the scale list, and resolvePitch then reads the finished
 * context without changing it. An empty context, with its counts at 0, is the usual answer when
 * there is no harmony; chord, scale and input targets then have no pitch, while fixed ones still
 * do.
 */
#include "model/PitchContext.h"

#include "model/ChordRecognition.h"
#include "model/Scales.h"

#include <algorithm>
#include <cstdint>

namespace Dunvane
{
namespace
{
// The first pitch at or above `from` whose pitch class is pitchClass.
int firstPitchOfClassFrom(int from, int pitchClass) noexcept
{
    // Needs pitchClassOf to give 0..11 for a negative difference too: from 50 to class 0 the
    // difference is -50, its class 10, and the result 60.
    return from + pitchClassOf(pitchClass - from);
}

int raiseToAtLeast(int pitch, int floor) noexcept
{
    if (pitch >= floor)
        return pitch;

    // Rounds the gap up to whole octaves: pitch 50 with floor 60 gives (10 + 11) / 12 = 1 and so
    // 62, while 47 needs two octaves and gives 71.
    const auto octaves = (floor - pitch + 11) / 12;
    return pitch + 12 * octaves;
}
} // namespace

void fillScaleTones(PitchContext& context, int startPitch, const ScaleSpec& spec, bool fullList) noexcept
{
    const auto* entry = findScaleEntry(spec.name);

    if (entry == nullptr || entry->intervals.empty())
        return;

    const auto& intervals = entry->intervals;
    const auto n = static_cast<int>(intervals.size());
    const auto count = fullList ? PitchContext::maxTones : std::min(n, PitchContext::maxTones);

    auto pitch = startPitch;

    for (int i = 0; i < count; ++i)
    {
        // The modulo starts the intervals over when the full list is longer than the scale.
        const auto pitchClass = spec.root + intervals[static_cast<size_t>(i % n)];
        // Searching from one above the last tone keeps the list strictly ascending and carries it
        // into the next octave: C major from 48 runs 48, 50, 52, 53, 55, 57, 59, then 60.
        pitch = firstPitchOfClassFrom(i == 0 ? startPitch : pitch + 1, pitchClass);
        context.scaleTones[static_cast<size_t>(i)] = pitch;
    }

    context.scaleToneCount = count;
}

PitchContext pitchContextForScale(const ScaleSpec& spec) noexcept
{
    PitchContext context;
    context.rootPitch = spec.root + 48;
    fillScaleTones(context, context.rootPitch, spec, false);

    context.chordTones = context.scaleTones;
    context.chordToneCount = context.scaleToneCount;
    context.inputTones = context.scaleTones;
    context.inputToneCount = context.scaleToneCount;
    return context;
}

PitchContext pitchContextForChord(const ChordSymbol& chord, const ScaleSpec& spec) noexcept
{
    PitchContext context;

    // A rest returns before the scale is filled, so scale targets are silent over it as well as
    // chord and input ones.
    if (chord.isRest)
        return context;

    context.rootPitch = chord.root + 48;

    // A separate bass sits below the root's octave.
    if (chord.bass >= 0 && chord.bass != chord.root)
        context.inputTones[static_cast<size_t>(context.inputToneCount++)] = chord.bass + 36;

    for (const auto interval : chord.intervals)
    {
        if (context.chordToneCount == PitchContext::maxTones)
            break;

        context.chordTones[static_cast<size_t>(context.chordToneCount++)] = context.rootPitch + interval;
    }

    // The bass, if there is one, already holds the first place, so C over E gives 40, 48, 52, 55
    // as input tones but only 48, 52, 55 as chord tones.
    for (int i = 0; i < context.chordToneCount && context.inputToneCount < PitchContext::maxTones; ++i)
        context.inputTones[static_cast<size_t>(context.inputToneCount++)] = context.chordTones[static_cast<size_t>(i)];

    fillScaleTones(context, context.rootPitch, spec, true);
    return context;
}

PitchContext pitchContextFromHeldNotes(const int* pitches, int count, const ScaleSpec& spec) noexcept
{
    PitchContext context;
    // A null list or a count of 0 or less gives the empty context, so pitches[0] below is read
    // only when there is a key.
    const auto n = pitches != nullptr ? std::clamp(count, 0, PitchContext::maxTones) : 0;

    if (n == 0)
        return context;

    std::copy(pitches, pitches + n, context.inputTones.begin());
    context.inputToneCount = n;

    // The root is the pitch of the recognised root class nearest the lowest key:
    // up to five semitones below it or six above.
    const auto rootClass = chordRootOf(pitches, n);
    const auto lowest = pitches[0];
    // With 64 as the lowest key and root class 0 the distance is 8, more than 6, so the root
    // becomes 64 + 8 - 12 = 60 rather than 72.
    const auto distance = pitchClassOf(rootClass - pitchClassOf(lowest));
    context.rootPitch = distance <= 6 ? lowest + distance : lowest + distance - 12;

    // Every key raised to the root or above, then the same an octave higher,
    // while room remains.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n && context.chordToneCount < PitchContext::maxTones; ++i)
            context.chordTones[static_cast<size_t>(context.chordToneCount++)] =
                raiseToAtLeast(pitches[i], context.rootPitch) + 12 * pass;

    // Raising a key can put it above the later ones: over root 65 the keys 60, 65, 69 become 72,
    // 65, 69 and need sorting.
    std::sort(context.chordTones.begin(), context.chordTones.begin() + context.chordToneCount);
    fillScaleTones(context, context.rootPitch, spec, true);
    return context;
}

PitchContext pitchContextForSection(const Project& project, const int* heldPitches, int heldCount, bool allowPreview,
                                    int sectionIndex)
{
    if (project.pitchSource != PitchSource::scale && project.pitchSource != PitchSource::chordInput)
        return {};

    const auto& spec = sectionScaleAt(project, sectionIndex);

    if (project.pitchSource == PitchSource::scale)
        return pitchContextForScale(spec);

    if (heldCount > 0)
        return pitchContextFromHeldNotes(heldPitches, heldCount, spec);

    if (!allowPreview)
        return {};

    ChordSymbol previewChord;

    if (parseChordSymbol(project.previewChord, previewChord).failed())
        return {};

    return pitchContextForChord(previewChord, spec);
}

int resolvePitch(const NoteTarget& target, int octave, const PitchContext& context) noexcept
{
    // Wide arithmetic: unchecked targets must not overflow before the clamp.
    std::int64_t pitch = 0;

    const auto fromList = [&](const std::array<int, PitchContext::maxTones>& tones, int count) -> bool
    {
        if (count < 1)
            return false;

        const auto c = std::min(count, PitchContext::maxTones);
        // Floor division, since C++ rounds towards zero: index -1 in a list of 4 must give
        // quotient -1 and remainder 3, the last tone an octave down.
        const std::int64_t index = target.index;
        auto quotient = index / c;

        if (index % c != 0 && index < 0)
            --quotient;

        const auto remainder = index - quotient * c;
        pitch = tones[static_cast<size_t>(remainder)] + 12 * (quotient + octave) + std::int64_t{target.chromaticOffset};
        return true;
    };

    switch (target.basis)
    {
    case TargetBasis::fixed:
        pitch = std::int64_t{target.fixedMidiNote} + 12 * std::int64_t{octave} + target.chromaticOffset;
        break;
    case TargetBasis::chord:
        if (!fromList(context.chordTones, context.chordToneCount))
            return -1;
        break;
    case TargetBasis::scale:
        if (!fromList(context.scaleTones, context.scaleToneCount))
            return -1;
        break;
    case TargetBasis::input:
        if (!fromList(context.inputTones, context.inputToneCount))
            return -1;
        break;
    default: return -1;
    }

    // The clamp keeps -1 free to mean "no pitch": a note that falls below 0 sounds as 0 instead.
    return static_cast<int>(std::clamp<std::int64_t>(pitch, 0, 127));
}

bool canSoundNotes(PitchSource pitchSource, int heldCount) noexcept
{
    // The preview chord does not count here: with chord input and no held key the answer is false,
    // even if pitchContextForSection could build a context from the preview.
    return pitchSource == PitchSource::scale || pitchSource == PitchSource::written || heldCount > 0;
}
} // namespace Dunvane

/*
 * Carries a pitch from one chord to another by way of the guide chord tone nearest it.
 * mapDictionaryNote checks its input, finds that tone, places the destination tone of the same
 * function, then adds back the distance between note and tone in scale steps and semitones. A
 * chords role is finally snapped to a chord tone. The helpers let intermediate pitches leave the
 * MIDI range, so the range test has to stay last, just before mappedPitch is written.
 */
#include "dictionary/NoteMapping.h"

#include "model/HarmonicPhrase.h"
#include "model/ChordSymbols.h"
#include "model/Scales.h"

#include <algorithm>
#include <cstdlib>

namespace Dunvane
{
namespace
{
// Fixes which octave holds step 0. mapDictionaryNote only subtracts one step number from another,
// so the choice cancels out there.
constexpr int scaleOctaveBase = 48;

bool isMidiPitch(int pitch) noexcept
{
    return pitch >= 0 && pitch <= 127;
}

bool isPitchClass(int value) noexcept
{
    return value >= 0 && value <= 11;
}

// When this is false the destination's bass is ignored, and a bass role's root follows the chord
// root instead.
bool bassIsPartOfHarmony(const Harmony& harmony, const HarmonicPhraseOptions& options) noexcept
{
    return options.bassMode == 1 || harmony.bassOverridden;
}

// A rest fails here, so callers must skip rests before mapping. The bass is checked only when the
// mapping would use it.
bool isValidMapping(int sourcePitch, const GuideChord& guide, const Harmony& destination, const ScaleSpec& sourceScale,
                    const ScaleSpec& destinationScale, const HarmonicPhraseOptions& options)
{
    return isMidiPitch(sourcePitch) && isMidiPitch(guide.rootNote) && isPitchClassList(guide.intervals)
           && guide.intervals.front() == 0 && !destination.isRest && isPitchClass(destination.root)
           && isPitchClassList(destination.intervals) && isPitchClass(sourceScale.root)
           && isPitchClass(destinationScale.root) && isKnownScale(sourceScale.name)
           && isKnownScale(destinationScale.name)
           && (!bassIsPartOfHarmony(destination, options) || isMidiPitch(destination.bass));
}

// Function 0 is refused because mapDictionaryNote takes 0 to mean "read it from the guide". An
// empty list passes, and every tone then falls back to the nearest chord tone.
bool hasValidFunctions(const Harmony& destination)
{
    return std::all_of(destination.functions.begin(), destination.functions.end(),
                       [](const auto& pair) { return pair.first != 0 && isPitchClass(pair.second); });
}

// One guide chord tone, where pitch = guide root + 12 * octave + interval. The octave therefore
// counts from the guide root and can be negative.
struct GuideTone
{
    int interval = 0;
    int octave = 0;
    int pitch = 0;
};

// The guide chord tone nearest the pitch in any octave, the lower on a tie.
GuideTone nearestGuideTone(int pitch, const GuideChord& guide)
{
    GuideTone best;
    int bestDistance = -1;

    // Candidates rise in pitch because the intervals ascend, and the strict comparison keeps the
    // first of two equals. Over C major at 60, pitch 62 is two from both 60 and 64 and takes 60.
    for (int octave = -12; octave <= 12; ++octave)
        for (const auto interval : guide.intervals)
        {
            const auto candidate = guide.rootNote + 12 * octave + interval;
            const auto distance = std::abs(pitch - candidate);

            if (bestDistance < 0 || distance < bestDistance)
            {
                bestDistance = distance;
                best = {interval, octave, candidate};
            }
        }

    return best;
}

// Reads the function from the whole chord first; the lone interval decides only when the chord's
// pairs do not list it.
int functionOfGuideInterval(const GuideChord& guide, int interval)
{
    for (const auto& [function, pairInterval] : functionPairsFor(guide.intervals))
        if (pairInterval == interval)
            return function;

    return functionalTone(interval);
}

// The shortest folded shift from a pitch to any of the classes root + interval;
// the downward one when an upward one is as short.
int shortestShiftToChordTone(int pitch, int root, const std::vector<int>& intervals)
{
    int best = 0;
    bool found = false;

    for (const auto interval : intervals)
    {
        const auto shift = pitchClassShift(pitch, root + interval);

        if (!found || std::abs(shift) < std::abs(best) || (std::abs(shift) == std::abs(best) && shift < best))
        {
            best = shift;
            found = true;
        }
    }

    return best;
}

// The scale's pitch classes with every chord tone outside the scale put in
// place of the scale tone nearest it.
PitchClassMask chordScaleMask(const ScaleSpec& scale, const Harmony& harmony, int destinationRoot)
{
    auto set = static_cast<PitchClassMask>(scalePitchClassMask(scale) & 0x0fff);

    for (const auto interval : harmony.intervals)
    {
        const auto tone = pitchClassOf(destinationRoot + interval);

        if (maskContains(set, tone))
            continue;

        int nearest = -1;
        int nearestShift = 0;

        for (int member = 0; member < 12; ++member)
        {
            if (!maskContains(set, member))
                continue;

            const auto shift = pitchClassShift(tone, member);

            // On a tie the higher scale tone gives way. In C major under an A major chord, C sharp
            // lies as near to C as to D and replaces D.
            if (nearest < 0 || std::abs(shift) < std::abs(nearestShift)
                || (std::abs(shift) == std::abs(nearestShift) && shift > nearestShift))
            {
                nearest = member;
                nearestShift = shift;
            }
        }

        // One tone leaves for each that enters, so the number of steps in an octave stays that of
        // the scale.
        if (nearest >= 0)
            set = static_cast<PitchClassMask>(set & ~(1u << nearest));

        set = static_cast<PitchClassMask>(set | (1u << tone));
    }

    return set;
}
} // namespace

int dictionaryRoleKind(const juce::String& roleName)
{
    if (roleName == "Bass")
        return bassRoleKind;
    if (roleName == "Chords")
        return chordsRoleKind;
    return otherRoleKind;
}

int nearestToneOfFunction(int interval, int function, int destinationRoot, const Harmony& destination)
{
    const std::pair<int, int>* nearest = nullptr;

    for (const auto& pair : destination.functions)
        if (pair.first == function
            && (nearest == nullptr || std::abs(pair.second - interval) < std::abs(nearest->second - interval)))
            nearest = &pair;

    if (nearest != nullptr)
        return destinationRoot + nearest->second;

    // No tone has this function, so the interval moves to the closest chord tone, possibly past
    // the octave: interval 10 over a plain major triad moves up 2 and gives root + 12.
    return destinationRoot + interval + shortestShiftToChordTone(interval, 0, destination.intervals);
}

ScaleStep nearestScaleStep(int pitch, const ScaleSpec& scale)
{
    const auto* entry = findScaleEntry(scale.name);

    if (entry == nullptr || entry->intervals.empty())
        return {};

    const auto degreeCount = static_cast<int>(entry->intervals.size());
    ScaleStep best;
    int bestDistance = -1;

    // In C major, 61 is tied between 60 and 62. The lower is met first, giving octave 1, degree 0,
    // so step 7 with a rest of 1.
    for (int octave = -24; octave <= 24; ++octave)
        for (int degree = 0; degree < degreeCount; ++degree)
        {
            const auto candidate =
                scale.root + 12 * octave + scaleOctaveBase + entry->intervals[static_cast<std::size_t>(degree)];
            const auto distance = std::abs(pitch - candidate);

            if (bestDistance < 0 || distance < bestDistance)
            {
                bestDistance = distance;
                best = {octave * degreeCount + degree, pitch - candidate};
            }
        }

    return best;
}

int stepAlongChordScale(int pitch, int steps, const ScaleSpec& scale, const Harmony& harmony, int destinationRoot)
{
    const auto set = chordScaleMask(scale, harmony, destinationRoot);

    if (steps == 0 || isEmptyMask(set))
        return pitch;

    const auto direction = steps > 0 ? 1 : -1;
    auto remaining = std::abs(steps);

    // Ends because the set is not empty, so a member turns up within twelve semitones. The
    // starting pitch is not counted, and it need not belong to the set.
    for (;;)
    {
        pitch += direction;

        if (maskContains(set, pitch) && --remaining == 0)
            return pitch;
    }
}

int snapToChordTone(int pitch, int destinationRoot, const std::vector<int>& intervals)
{
    return pitch + shortestShiftToChordTone(pitch, destinationRoot, intervals);
}

juce::Result mapDictionaryNote(juce::Result& result, int sourcePitch, const GuideChord& guide,
                               const Harmony& destination, const ScaleSpec& sourceScale,
                               const ScaleSpec& destinationScale, int roleKind, int& mappedPitch,
                               const HarmonicPhraseOptions& options, int function)
{
    if (!isValidMapping(sourcePitch, guide, destination, sourceScale, destinationScale, options))
        return result = juce::Result::fail("The harmonic phrase mapping has invalid source or destination harmony");

    if (!hasValidFunctions(destination))
        return result = juce::Result::fail("The harmonic phrase destination has an invalid functional tone");

    const auto guideRoot = guide.rootNote;
    // The new root is taken close to the guide root, which keeps the phrase near its register:
    // from 60 to an A chord the shift is -3, giving 57. An E at 64, the third, then lands on 60 if
    // the chord is minor.
    const auto destinationRoot = guideRoot + pitchClassShift(guideRoot, destination.root);
    const auto anchor = nearestGuideTone(sourcePitch, guide);
    const auto toneFunction = function != 0 ? function : functionOfGuideInterval(guide, anchor.interval);

    auto pitch =
        12 * anchor.octave + nearestToneOfFunction(anchor.interval, toneFunction, destinationRoot, destination);

    // Only the bass's pitch class counts here. It is placed near the guide root and then moved by
    // the anchor's octaves.
    if (roleKind == bassRoleKind && toneFunction == 1)
        pitch = bassIsPartOfHarmony(destination, options)
                    ? guideRoot + 12 * anchor.octave + pitchClassShift(guideRoot, destination.bass)
                    : destinationRoot + 12 * anchor.octave;

    // A passing tone keeps its distance in scale steps from its chord tone,
    // and any chromatic alteration on top.
    if (sourcePitch != anchor.pitch)
    {
        // With a C major guide at 60 and an F major destination, both in C major, D at 62 is one
        // step above 60 and becomes 67, one step above 65. C sharp at 61 has no step but a rest of
        // 1, so it becomes 66.
        const auto source = nearestScaleStep(sourcePitch, sourceScale);
        const auto chordTone = nearestScaleStep(anchor.pitch, sourceScale);
        pitch = stepAlongChordScale(pitch, source.step - chordTone.step, destinationScale, destination, destinationRoot)
                + (source.chromaticRest - chordTone.chromaticRest);
    }

    // Runs after the passing-tone move, so it overrides it: the 67 of that example would drop to
    // 65, being tied between F and A.
    if (roleKind == chordsRoleKind)
        pitch = snapToChordTone(pitch, destinationRoot, destination.intervals);

    if (!isMidiPitch(pitch))
        return result = juce::Result::fail("This progression maps a Dictionary note outside the MIDI range");

    mappedPitch = pitch;
    return result = juce::Result::ok();
}
} // namespace Dunvane

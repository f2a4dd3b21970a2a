/*
 * Flattens a Section's Patterns into one list of timed pitches and hands it to
 * analyseHarmonicPhrase. Limits are checked first, because the pass length is a division by the
 * repeat count and the loops run on the Pattern repeats. All tones share one pitch context.
 */
#include "dictionary/SectionProgression.h"

#include "model/HarmonicPhrase.h"
#include "model/PitchContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Dunvane
{
namespace
{
constexpr int maxRepeatCount = 8;
constexpr int lowestOctave = -6;
constexpr int highestOctave = 6;

bool isValidRepeatCount(int count) noexcept
{
    return count >= 1 && count <= maxRepeatCount;
}

// A Pattern's register offset moves its chord tones by whole octaves, as in playback.
int playedOctave(int octave, int registerOffset) noexcept
{
    // The sum is made in 64 bits so that it cannot overflow before the clamp: octave 5 with offset
    // 3 gives 6.
    return static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{octave} + registerOffset, lowestOctave, highestOctave));
}
} // namespace

juce::Result buildSectionProgression(juce::Result& result, const Project& project, int sectionIndex,
                                     std::vector<HarmonySpan>& spans, const std::vector<HarmonyOverride>& overrides,
                                     const HarmonicPhraseOptions& options)
{
    if (sectionIndex < 0 || static_cast<std::size_t>(sectionIndex) >= project.sections.size())
        return result = juce::Result::fail("Choose an existing Section for its progression");

    const auto& section = project.sections[static_cast<std::size_t>(sectionIndex)];

    if (!section.hasProgression)
        return result = juce::Result::fail("Add a progression to this Section first");

    if (!isValidRepeatCount(section.repeatCount) || section.sequence.size() > static_cast<std::size_t>(maxPatternsPerSection))
        return result = juce::Result::fail("The Section progression has invalid repeat or Pattern limits");

    // The finite test is needed beside the comparison, since NaN <= 0.0 is false and would pass.
    for (const auto& pattern : section.sequence)
        if (!std::isfinite(pattern.lengthBeats) || pattern.lengthBeats <= 0.0
            || !isValidRepeatCount(pattern.repeatCount))
            return result = juce::Result::fail("The Section progression has an invalid Pattern time or repeat count");

    // The Section's own repeats are divided out, so 32 beats at two repeats give a pass of 16.
    const auto passLength = sectionLengthBeats(section) / section.repeatCount;
    const auto context = pitchContextForSection(project, nullptr, 0, true, sectionIndex);

    std::vector<HarmonicPhraseNote> tones;
    double offset = 0.0;

    for (const auto& pattern : section.sequence)
        for (int repeat = 0; repeat < pattern.repeatCount; ++repeat)
        {
            for (const auto& event : pattern.progression)
            {
                // Tested before each tone is added, so a progression over the limit fails as a
                // whole instead of being cut short.
                if (tones.size() >= static_cast<std::size_t>(maxSectionProgressionTones))
                    return result = juce::Result::fail("The Section progression exceeds its event limit");

                const auto start = offset + event.startBeat;
                const auto octave = playedOctave(event.octave, pattern.modifiers.registerOffset);
                // An event may ring on into the next Pattern but not past the pass: in 16 beats,
                // one starting at 14 for 4 ends at 16.
                tones.push_back({start, std::min(start + event.durationBeats, passLength),
                                 resolvePitch(event.target, octave, context)});
            }

            // Advances even when the Pattern has no events, so an empty Pattern still takes up its
            // time.
            offset += pattern.lengthBeats;
        }

    return analyseHarmonicPhrase(result, tones, passLength, spans, overrides, options);
}
} // namespace Dunvane

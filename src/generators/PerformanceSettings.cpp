#include "generators/PerformanceSettings.h"

#include <cstdint>

namespace Dunvane
{
namespace
{
constexpr int variationLight = 1;
constexpr int variationEveryBar = 2;
constexpr int variationEndOfPhrases = 3;
constexpr int endingFillLastBar = 1;

// A Section no longer than one bar has no later bar for Every bar to thin.
constexpr double oneBarSectionBeats = 4.000000001;
} // namespace

bool rhythmHasTakeVariation(const Groove& groove, double sectionLengthBeats) noexcept
{
    const auto variation = groove.variation;

    // Only these three drop hits; any other value leaves every hit in place,
    // so no take can differ.
    if (variation != variationLight && variation != variationEveryBar && variation != variationEndOfPhrases)
        return false;

    if (variation == variationEveryBar && sectionLengthBeats <= oneBarSectionBeats)
        return false;

    // Light drops only off-beat hits, but a rhythm that restarts at every
    // chord can put any step off the beat.
    const auto anyPosition = variation != variationLight || groove.followsChords;

    const auto perBar = stepsPerBar(groove.rhythm.grid);

    // Wide enough that any bars value of an unchecked record multiplies safely.
    if (static_cast<std::int64_t>(perBar) * groove.rhythm.bars <= 0)
        return false;

    const auto& steps = groove.rhythm.steps;

    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        // Step i lies (i mod perBar) × 4 / perBar beats into its bar; whole
        // numbers keep the on-beat test and the second-half test exact.
        const auto quarterSteps = static_cast<int>(i % static_cast<std::size_t>(perBar)) * 4;
        const auto offBeat = quarterSteps % perBar != 0;
        const auto inSecondHalf = quarterSteps >= 2 * perBar;

        if (!anyPosition && !offBeat)
            continue;

        const auto level = steps[i];

        if (level == softLevel || level == hitLevel)
            return true;

        // Fill last bar turns rests in the second half of the last bar into hits.
        if (level == restLevel && groove.ending == endingFillLastBar && inSecondHalf)
            return true;
    }

    return false;
}
} // namespace Dunvane

/*
 * Looks up scales by name in a fixed table and does the pitch arithmetic built on them. Names are
 * trimmed and mapped from their long form before findScaleEntry supplies the intervals for masks
 * and positions. The set functions see only a mask and treat an empty one as no restriction.
 * Positions count from an anchor of 48 plus the root: scalePositionForPitch turns a pitch into
 * degree and octave, and pitchIn turns them back, if need be in another scale.
 */
#include "model/Scales.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Dunvane
{
namespace
{
struct ScaleAlias
{
    const char* longName;
    const char* catalogueName;
};

// Each right-hand name must be spelled exactly as in scaleCatalogue: once an alias matches,
// findScaleEntry compares with that name alone, so a misspelt one would make the long name
// unknown.
constexpr ScaleAlias scaleAliases[] = {{"Natural Minor", "Minor"},           {"Harmonic Minor", "Harm. Minor"},
                                       {"Pentatonic Minor", "Pent. Minor"},  {"Pentatonic Major", "Pent. Major"},
                                       {"Melodic Minor", "Melodic Min."},    {"Lydian Dominant", "Lydian Dom."},
                                       {"Hungarian Minor", "Hungarian Min."}};

// The name with white space removed at both ends, as a view into the original
// text, so that lookups allocate nothing.
struct TrimmedName
{
    // Both pointers refer to the text of the String given to the constructor, so that String must
    // outlive this object and stay unchanged.
    juce::String::CharPointerType start;
    juce::String::CharPointerType end;

    explicit TrimmedName(const juce::String& name) : start(name.getCharPointer()), end(name.getCharPointer())
    {
        start = start.findEndOfWhitespace();
        end = start;
        auto lastNonSpace = start;

        // end moves up to just behind each character that is not white space, so inner spaces stay
        // and only the tail is dropped. A blank name leaves an empty range.
        while (!end.isEmpty())
        {
            const auto c = end.getAndAdvance();

            if (!juce::CharacterFunctions::isWhitespace(c))
                lastNonSpace = end;
        }

        end = lastNonSpace;
    }

    bool equals(const char* ascii) const noexcept
    {
        auto p = start;

        for (; *ascii != 0; ++ascii)
        {
            if (p == end || p.getAndAdvance() != static_cast<juce::juce_wchar>(*ascii))
                return false;
        }

        return p == end;
    }
};

const char* canonicalCatalogueName(const TrimmedName& name) noexcept
{
    for (const auto& alias : scaleAliases)
        if (name.equals(alias.longName))
            return alias.catalogueName;

    return nullptr;
}
} // namespace

const std::vector<ScaleEntry>& scaleCatalogue()
{
    static const std::vector<ScaleEntry> catalogue{
        {"Major", {0, 2, 4, 5, 7, 9, 11}},       {"Minor", {0, 2, 3, 5, 7, 8, 10}},
        {"Dorian", {0, 2, 3, 5, 7, 9, 10}},      {"Mixolydian", {0, 2, 4, 5, 7, 9, 10}},
        {"Lydian", {0, 2, 4, 6, 7, 9, 11}},      {"Phrygian", {0, 1, 3, 5, 7, 8, 10}},
        {"Hirajoshi", {0, 2, 3, 7, 8}},          {"Pent. Minor", {0, 3, 5, 7, 10}},
        {"Pent. Major", {0, 2, 4, 7, 9}},        {"Blues", {0, 3, 5, 6, 7, 10}},
        {"Egyptian", {0, 2, 5, 7, 10}},          {"Lydian Ext.", {0, 2, 4, 6, 7, 9, 11}},
        {"Dorian Ext.", {0, 2, 3, 5, 7, 9, 10}}, {"Ionian Sus", {0, 2, 4, 5, 7, 9, 11}},
        {"Harm. Minor", {0, 2, 3, 5, 7, 8, 11}}, {"Melodic Min.", {0, 2, 3, 5, 7, 9, 11}},
        {"Lydian Dom.", {0, 2, 4, 6, 7, 9, 10}}, {"Locrian", {0, 1, 3, 5, 6, 8, 10}},
        {"Whole Tone", {0, 2, 4, 6, 8, 10}},     {"Hungarian Min.", {0, 2, 3, 6, 7, 8, 11}},
    };

    return catalogue;
}

juce::String canonicalScaleName(const juce::String& name)
{
    const TrimmedName trimmed(name);

    if (const auto* catalogueName = canonicalCatalogueName(trimmed))
        return catalogueName;

    return name.trim();
}

const ScaleEntry* findScaleEntry(const juce::String& name) noexcept
{
    const TrimmedName trimmed(name);
    const auto* aliasTarget = canonicalCatalogueName(trimmed);

    for (const auto& entry : scaleCatalogue())
    {
        const auto matches =
            aliasTarget != nullptr ? entry.name == aliasTarget : trimmed.equals(entry.name.toRawUTF8());
        if (matches)
            return &entry;
    }

    return nullptr;
}

std::vector<int> scaleIntervals(const juce::String& name)
{
    const auto* entry = findScaleEntry(name);
    return entry != nullptr ? entry->intervals : std::vector<int>{};
}

bool isKnownScale(const juce::String& name)
{
    return findScaleEntry(name) != nullptr;
}

// Sets one bit for each interval, moved up by the root and folded into an octave. D Minor (root 2)
// gives the classes 2, 4, 5, 7, 9, 10 and 0, so the mask is 0x6b5. An unknown scale gives 0.
PitchClassMask scalePitchClassMask(const ScaleSpec& spec)
{
    const auto* entry = findScaleEntry(spec.name);

    if (entry == nullptr)
        return 0;

    PitchClassMask mask = 0;

    for (const auto interval : entry->intervals)
        mask = static_cast<PitchClassMask>(mask | (1u << pitchClassOf(spec.root + interval)));

    return mask;
}

int nearestPitchInSet(int pitch, PitchClassMask mask) noexcept
{
    const auto p = std::clamp(pitch, 0, 127);

    if (isEmptyMask(mask))
        return p;

    // Tries the lower pitch first at each distance, which settles ties: 61 in C Major gives 60,
    // not 62. Distances up to 11 are enough even at the range ends, because twelve neighbouring
    // pitches contain every class.
    for (int d = 0; d < 12; ++d)
    {
        for (const auto candidate : {p - d, p + d})
            if (candidate >= 0 && candidate <= 127 && maskContains(mask, candidate))
                return candidate;
    }

    return p;
}

int stepInPitchClassSet(int pitch, int steps, PitchClassMask mask) noexcept
{
    if (isEmptyMask(mask))
        return std::clamp(pitch + steps, 0, 127);

    // An off-scale pitch is snapped before the first step is counted, so 61 moved up one step in C
    // Major goes to 60 and then 62.
    auto p = nearestPitchInSet(pitch, mask);
    const auto direction = steps > 0 ? 1 : -1;

    for (int remaining = std::abs(steps); remaining > 0; --remaining)
    {
        auto next = p + direction;

        while (next >= 0 && next <= 127 && !maskContains(mask, next))
            next += direction;

        if (next < 0 || next > 127)
            break;

        p = next;
    }

    return p;
}

int scaleStepDistance(int fromPitch, int toPitch, PitchClassMask mask) noexcept
{
    if (isEmptyMask(mask))
        return toPitch - fromPitch;

    const auto a = nearestPitchInSet(fromPitch, mask);
    const auto b = nearestPitchInSet(toPitch, mask);
    int count = 0;

    // Leaves out the lower pitch and includes the higher one: 60 to 67 in C Major counts 62, 64,
    // 65 and 67, so 4.
    for (int x = std::min(a, b) + 1; x <= std::max(a, b); ++x)
        if (maskContains(mask, x))
            ++count;

    return b >= a ? count : -count;
}

int ScalePosition::pitchIn(const ScaleSpec& spec) const
{
    const auto* entry = findScaleEntry(spec.name);

    if (entry == nullptr)
        return 0;

    const auto& intervals = entry->intervals;
    const auto n = static_cast<int>(intervals.size());

    // The degree is rescaled onto this scale's tone count; halves round to even.
    int index = 0;

    // Degree 3 of 7 on a six-tone scale gives 5 * 3 / 6 = 2.5 and so index 2. A degreeCount of 1
    // would divide by zero; below 2 the root is used.
    if (degreeCount >= 2)
        index = static_cast<int>(std::nearbyint(double(n - 1) * degree / double(degreeCount - 1)));

    index = std::clamp(index, 0, n - 1);

    const auto base = spec.root + 48;
    const auto target = std::clamp(intervals[static_cast<size_t>(index)] + 12 * octave + base, 0, 127);

    int best = target;
    int bestDistance = -1;

    // The clamp may have left the target off the scale, so the nearest scale tone in range is
    // taken. With root 1, Major, degree 0 and octave 7, 133 is clamped to 127 and the result is
    // 126.
    for (int k = -12; k <= 12; ++k)
    {
        for (const auto interval : intervals)
        {
            const auto candidate = base + 12 * k + interval;

            if (candidate < 0 || candidate > 127)
                continue;

            const auto distance = std::abs(candidate - target);

            if (bestDistance < 0 || distance < bestDistance)
            {
                best = candidate;
                bestDistance = distance;
            }
        }
    }

    return best;
}

ScalePosition scalePositionForPitch(int pitch, const ScaleSpec& spec)
{
    const auto* entry = findScaleEntry(spec.name);

    if (entry == nullptr)
        return {0, 0, 0};

    const auto& intervals = entry->intervals;
    ScalePosition best{0, static_cast<int>(intervals.size()), 0};
    long long bestDistance = -1;

    // Tones are tried from low to high and only a smaller distance replaces the best, so a tie
    // goes to the lower: 61 in C Major gives degree 0 in octave 1, which is 60.
    for (int k = -12; k <= 12; ++k)
    {
        for (size_t j = 0; j < intervals.size(); ++j)
        {
            const auto distance =
                std::llabs(static_cast<long long>(pitch) - (intervals[j] + spec.root + 12LL * k + 48));

            if (bestDistance < 0 || distance < bestDistance)
            {
                best.degree = static_cast<int>(j);
                best.octave = k;
                bestDistance = distance;
            }
        }
    }

    return best;
}

ScalePosition positionMovedToKey(const ScalePosition& position, const ScaleSpec& from, const ScaleSpec& to) noexcept
{
    // Both anchors sit at 48 + root; the shortest root move lands either on
    // the new anchor or an octave beside it.
    const auto fromRoot = pitchClassOf(from.root);
    const auto toRoot = pitchClassOf(to.root);
    // The sum differs from toRoot by a multiple of 12, so the division is exact and gives -1, 0 or
    // 1. C to B is (0 - 1 - 11) / 12 = -1; A to C is (9 + 3 - 0) / 12 = 1.
    const auto octaves = (fromRoot + pitchClassShift(fromRoot, toRoot) - toRoot) / 12;

    // Stored octaves stay within -12..12; there the pitch is clamped anyway.
    auto moved = position;
    moved.octave =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{position.octave} + octaves, -12, 12));
    return moved;
}
} // namespace Dunvane

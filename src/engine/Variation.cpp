#include "engine/Variation.h"

#include "engine/CompiledProject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace Dunvane
{
namespace
{

// Notes closer together than a 1/16 beat chain into one cluster, so a
// strummed chord moves as one instead of being torn apart.
constexpr double clusterChainBeats = 0.0625;

// A cluster this close to a pedal press or release stays put: moving it could
// take a note out of (or into) the pedal's hold.
constexpr double pedalGuardBeats = 0.010000001;

// How close a note's end must be to a cluster start to count as a legato join.
constexpr double joinToleranceBeats = 0.01;
constexpr double joinSearchBeats = 0.02;

constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;

std::uint64_t splitMix(std::uint64_t z) noexcept
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t signExtended(std::int32_t v) noexcept
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
}

double latestStart(double patternLengthBeats) noexcept
{
    return std::max(patternLengthBeats - 0.001, 0.0);
}

double clampedLength(double beats) noexcept
{
    return std::clamp(beats, shortestCompiledNoteBeats, longestCompiledNoteBeats);
}

int clampedVelocity(std::int32_t velocity) noexcept
{
    return std::clamp(static_cast<int>(velocity), 1, 127);
}

bool endsInsidePattern(const NoteEvent& note, double patternLengthBeats) noexcept
{
    return patternLengthBeats + 1e-9 >= note.startBeat + note.durationBeats;
}

// The compiled values of a note that does not drift.
DriftedNote undrifted(const NoteEvent& note, double humanized, double patternLengthBeats) noexcept
{
    DriftedNote out;
    out.startInPattern = humanized;
    out.durationBeats = clampedLength(note.durationBeats);

    if (endsInsidePattern(note, patternLengthBeats))
        out.durationBeats = clampedLength(std::min(out.durationBeats, patternLengthBeats - humanized));

    out.velocity = clampedVelocity(note.velocity);
    return out;
}

// Half the free room on one side, less a small margin, and never more than
// just under half of it, so that two neighbours moving towards each other
// still cannot meet.
double shiftLimit(double room) noexcept
{
    return std::min(std::max((room - 0.0125) * 0.5, 0.0), room * 0.49);
}

struct DriftItem
{
    const NoteEvent* note = nullptr;
    double humanized = 0.0;
    bool held = false;
};

struct ClusterSpan
{
    double writtenStart = 0.0;
    double lo = 0.0;
    double hi = 0.0;
};
} // namespace

std::uint32_t variationHash(const juce::String& id, std::uint32_t seed) noexcept
{
    std::uint32_t hash = seed ^ 0x811C9DC5u;

    for (auto* byte = id.toRawUTF8(); *byte != 0; ++byte)
        hash = (hash ^ static_cast<std::uint8_t>(*byte)) * 0x01000193u;

    return hash;
}

std::uint32_t xorshift32(std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The unit value of one step from x, not of x itself.
double xorshiftUnit(std::uint32_t x) noexcept
{
    return static_cast<double>(xorshift32(x)) / 4294967295.0;
}

double humanizedStart(const NoteEvent& note, const Performance& pattern) noexcept
{
    const auto latest = latestStart(pattern.lengthBeats);
    const auto amount = std::clamp(pattern.modifiers.humanize, 0.0, 1.0);
    auto start = note.startBeat;

    if (amount > 0.0)
    {
        const auto u = xorshiftUnit(variationHash(note.id, pattern.modifiers.variationSeed));
        start += (2.0 * u - 1.0) * amount * 0.04;
    }

    return std::min(latest, std::max(start, 0.0));
}

double variationNoise(std::uint32_t seed, std::uint64_t a, std::uint64_t b, std::int32_t c, std::int32_t d) noexcept
{
    auto z = splitMix(static_cast<std::uint64_t>(seed) + golden);

    for (const auto v : {a, b, signExtended(c), signExtended(d)})
        z = splitMix((z ^ v) + golden);

    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

bool passesChance(std::uint32_t noteHash, std::int64_t pass, double chance) noexcept
{
    // Note and pass go through one non-linear mix together. Folding the pass
    // into the hash and taking one xorshift step, which is linear, leaves the
    // top bits that decide the outcome nearly unchanged from pass to pass, and
    // ties every note's run of outcomes to every other note's.
    const auto key = (static_cast<std::uint64_t>(noteHash) << 32) ^ static_cast<std::uint64_t>(pass);
    const auto mixed = splitMix(key + golden);
    return static_cast<double>(mixed >> 32) / 4294967295.0 <= chance;
}

void DriftPlan::prepareOccurrence(std::uint32_t seed, std::int32_t occurrence, std::int32_t pass)
{
    if (pass < 0 || anchors.empty())
        return;

    shifts.assign(clusters.size(), 0.0);
    velocityScales.assign(clusters.size(), 1.0);

    for (size_t i = 0; i < clusters.size(); ++i)
    {
        const auto& cluster = clusters[i];
        const auto tick = static_cast<std::uint64_t>(cluster.tick);

        velocityScales[i] = (2.0 * variationNoise(seed, 999, tick, occurrence, pass) - 1.0) * 0.15 * drift + 1.0;

        if (cluster.movable)
        {
            const auto g = (2.0 * variationNoise(seed, 3141, tick, occurrence, pass) - 1.0) * drift * 0.03;
            shifts[i] = std::clamp(g, cluster.minShift, cluster.maxShift);
        }
    }
}

DriftPlan buildDriftPlan(const Section& section, const Performance& pattern,
                         const std::function<bool(const NoteEvent&)>& isHeldThroughSection)
{
    DriftPlan plan;
    plan.drift = std::clamp(pattern.modifiers.drift, 0.0, 1.0);

    if (!(plan.drift > 0.0))
        return plan;

    // Items in compile order, so that anchor n belongs to the n-th compiled note.
    std::vector<DriftItem> items;
    items.reserve(pattern.notes.size() + (section.progressionSound ? pattern.progression.size() : 0));

    for (const auto& note : pattern.notes)
    {
        const bool held = note.hold && isHeldThroughSection && isHeldThroughSection(note);
        items.push_back({&note, humanizedStart(note, pattern), held});
    }

    if (section.progressionSound)
        for (const auto& tone : pattern.progression)
            items.push_back({&tone, humanizedStart(tone, pattern), false});

    if (items.empty())
        return plan;

    std::vector<size_t> order;
    order.reserve(items.size());

    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].held)
            order.push_back(i);

    std::stable_sort(order.begin(), order.end(),
                     [&items](size_t x, size_t y)
                     {
                         const auto& a = *items[x].note;
                         const auto& b = *items[y].note;

                         if (a.startBeat != b.startBeat)
                             return a.startBeat < b.startBeat;

                         return std::strcmp(a.id.toRawUTF8(), b.id.toRawUTF8()) < 0;
                     });

    std::vector<ClusterSpan> spans;
    std::vector<std::int32_t> clusterOfItem(items.size(), -1);
    const NoteEvent* previous = nullptr;

    for (const auto index : order)
    {
        const auto& item = items[index];

        if (previous == nullptr || item.note->startBeat - previous->startBeat >= clusterChainBeats)
            spans.push_back({item.note->startBeat, item.humanized, item.humanized});
        else
        {
            spans.back().lo = std::min(spans.back().lo, item.humanized);
            spans.back().hi = std::max(spans.back().hi, item.humanized);
        }

        clusterOfItem[index] = static_cast<std::int32_t>(spans.size() - 1);
        previous = item.note;
    }

    std::vector<double> pedalBoundaries;
    pedalBoundaries.reserve(pattern.pedal.size() * 2);

    for (const auto& pedal : pattern.pedal)
    {
        pedalBoundaries.push_back(pedal.startBeat);
        pedalBoundaries.push_back(pedal.startBeat + pedal.durationBeats);
    }

    std::sort(pedalBoundaries.begin(), pedalBoundaries.end());

    // A held note's start is a barrier no cluster may cross.
    auto barriers = pedalBoundaries;

    for (const auto& item : items)
        if (item.held)
            barriers.push_back(item.humanized);

    std::sort(barriers.begin(), barriers.end());

    const auto count = spans.size();
    std::vector<double> before(count, 0.0);
    std::vector<double> after(count, pattern.lengthBeats);

    for (size_t i = 1; i < count; ++i)
        before[i] = std::max(before[i - 1], spans[i - 1].hi);

    for (size_t k = count; k-- > 1;)
        after[k - 1] = std::min(after[k], spans[k].lo);

    plan.clusters.resize(count);

    for (size_t k = 0; k < count; ++k)
    {
        const auto& span = spans[k];
        auto& cluster = plan.clusters[k];
        cluster.tick = std::llround(span.writtenStart * songTicksPerBeat);

        if (std::abs(span.writtenStart) <= 1e-9)
            continue;

        const auto nearPedal =
            std::any_of(pedalBoundaries.begin(), pedalBoundaries.end(),
                        [&span](double boundary) { return std::abs(boundary - span.writtenStart) <= pedalGuardBeats; });

        if (nearPedal)
            continue;

        const auto firstAfterLo = std::upper_bound(barriers.begin(), barriers.end(), span.lo);
        const auto barrierAfter =
            firstAfterLo != barriers.end() ? std::optional<double>(*firstAfterLo) : std::optional<double>();
        const auto barrierBefore =
            firstAfterLo != barriers.begin() ? std::optional<double>(*(firstAfterLo - 1)) : std::optional<double>();

        // A barrier inside the cluster pins it: either way it moves, it would cross.
        if (barrierAfter && *barrierAfter < span.hi)
            continue;

        const auto roomBefore = span.lo - std::max(before[k], barrierBefore.value_or(before[k]));
        const auto roomAfter = std::min(after[k], barrierAfter.value_or(after[k])) - span.hi;

        if (roomBefore <= 0.0 || roomAfter <= 0.0)
            continue;

        cluster.movable = true;
        cluster.minShift = -shiftLimit(roomBefore);
        cluster.maxShift = shiftLimit(roomAfter);
    }

    plan.anchors.resize(items.size());

    for (size_t i = 0; i < items.size(); ++i)
    {
        if (items[i].held)
            continue;

        auto& anchor = plan.anchors[i];
        anchor.startCluster = clusterOfItem[i];

        const auto end = items[i].note->startBeat + items[i].note->durationBeats;
        const auto firstNear =
            std::partition_point(spans.begin(), spans.end(),
                                 [end](const ClusterSpan& span) { return span.writtenStart < end - joinSearchBeats; });
        auto m = std::max(static_cast<size_t>(firstNear - spans.begin()), static_cast<size_t>(anchor.startCluster) + 1);

        for (; m < count && spans[m].writtenStart <= end + joinToleranceBeats; ++m)
        {
            if (std::abs(spans[m].writtenStart - end) <= joinToleranceBeats)
            {
                anchor.endCluster = static_cast<std::int32_t>(m);
                break;
            }
        }
    }

    plan.shifts.assign(count, 0.0);
    plan.velocityScales.assign(count, 1.0);
    return plan;
}

DriftedNote applyDrift(const DriftPlan& plan, const DriftPlan::NoteAnchor& anchor, const NoteEvent& note,
                       double humanized, double patternLengthBeats) noexcept
{
    const auto s = anchor.startCluster;

    // A held note, or an anchor the plan has no occurrence values for, keeps
    // its undrifted values instead of reading past the plan's arrays.
    if (s < 0 || static_cast<size_t>(s) >= plan.shifts.size() || static_cast<size_t>(s) >= plan.velocityScales.size())
        return undrifted(note, humanized, patternLengthBeats);

    const auto d = note.durationBeats;
    const auto start =
        std::clamp(humanized + plan.shifts[static_cast<size_t>(s)], 0.0, latestStart(patternLengthBeats));

    // The end stays where it was written, unless it joins a cluster that moved.
    auto length = clampedLength(d) - (start - humanized);

    if (anchor.endCluster >= 0 && static_cast<size_t>(anchor.endCluster) < plan.shifts.size())
        length += plan.shifts[static_cast<size_t>(anchor.endCluster)];

    DriftedNote out;
    out.startInPattern = start;
    out.durationBeats = clampedLength(std::max(length, std::max(d * 0.5, shortestCompiledNoteBeats)));

    if (endsInsidePattern(note, patternLengthBeats))
        out.durationBeats = clampedLength(std::min(out.durationBeats, patternLengthBeats - start));

    const auto scaled =
        static_cast<double>(clampedVelocity(note.velocity)) * plan.velocityScales[static_cast<size_t>(s)];
    out.velocity = static_cast<int>(std::clamp(std::llround(scaled), 1ll, 127ll));
    return out;
}
} // namespace Dunvane

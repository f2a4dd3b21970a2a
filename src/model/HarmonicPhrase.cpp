/*
 * Splits a phrase at the times where notes start or end or an override begins or stops, and names
 * the chord between neighbouring cuts. analyseHarmonicPhrase validates its input, sweeps the
 * sorted boundaries while counting the sounding notes per pitch, and hands the sounding pitches to
 * harmonyFromPitches. That function compares pitch-class masks with the quality table;
 * applyOverride may then reshape the chord, and sameHarmony with mergeInto may fold it into the
 * span before it. Spans gather in a local list, which replaces the caller's list once the sweep
 * has succeeded.
 */
#include "model/HarmonicPhrase.h"

#include "model/ChordSymbols.h"
#include "model/Scales.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace Dunvane
{
namespace
{
// In beats. Boundaries this close are handled as one, so rounding in the times does not produce
// sliver spans.
constexpr double timeTolerance = 1e-9;
constexpr PitchClassMask allPitchClasses = 0x0fff;

// Above any partial match, which scores at most 10 x 12.
constexpr int exactScore = 1000;

// The quality table as pitch-class masks, so that recognition compares sets
// without building a list per root and quality. A mask matches a quality's
// interval list exactly because the list is distinct and ascending in 0..11.
struct QualityMask
{
    PitchClassMask mask = 0;
    int count = 0;
};

// Built on first use and kept for the life of the program. Rows stay in the order of
// chordQualityTable, because harmonyFromPitches uses an index found here to look up the row there.
const std::vector<QualityMask>& qualityMasks()
{
    static const std::vector<QualityMask> masks = []
    {
        std::vector<QualityMask> rows;

        for (const auto& quality : chordQualityTable())
        {
            QualityMask row;

            for (const auto pitchClass : quality.pitchClasses)
                row.mask = static_cast<PitchClassMask>(row.mask | (1u << pitchClassOf(pitchClass)));

            row.count = static_cast<int>(quality.pitchClasses.size());
            rows.push_back(row);
        }

        return rows;
    }();

    return masks;
}

// The set measured above root: bit k stands for the interval k.
PitchClassMask maskAbove(PitchClassMask mask, int root) noexcept
{
    // Rotates within twelve bits. For pitch classes 0, 4 and 7 and root 4, the right shift gives
    // bits 0 and 3, and the left shift by 8 brings pitch class 0 round to bit 8: the intervals 0,
    // 3 and 8. For root 0 the left-shifted copy falls wholly outside the mask.
    const auto bits = static_cast<unsigned>(mask & allPitchClasses);
    return static_cast<PitchClassMask>(((bits >> root) | (bits << (12 - root))) & allPitchClasses);
}

// The result is ascending, which lets it be compared directly with a quality's pitchClasses. Given
// a mask that has not been rotated, it lists the pitch classes themselves, as the root candidates
// need.
std::vector<int> intervalsOfMask(PitchClassMask mask)
{
    std::vector<int> intervals;

    for (int interval = 0; interval < 12; ++interval)
        if (((mask >> interval) & 1u) != 0)
            intervals.push_back(interval);

    return intervals;
}

// Returns a pointer into the static table, so the caller does not own it, or null when no row has
// exactly this list.
const ChordQuality* tableQualityWithIntervals(const std::vector<int>& intervals)
{
    const auto& table = chordQualityTable();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const auto& quality) { return quality.pitchClasses == intervals; });
    return found != table.end() ? &*found : nullptr;
}

// A start must lie strictly inside the phrase, while an end may overshoot by the tolerance and is
// clipped later. The pitch range also keeps the index into the sweep's counts within bounds.
bool isValidNote(const HarmonicPhraseNote& note, double lengthBeats)
{
    return std::isfinite(note.start) && std::isfinite(note.end) && note.start >= 0.0 && note.start < lengthBeats
           && note.start < note.end && note.end <= lengthBeats + timeTolerance && note.pitch >= 0 && note.pitch <= 127;
}

// Comparing the start with the previous end enforces both time order and no overlap. Overrides
// that touch, such as 0 to 2 and 2 to 4, pass.
bool isValidOverride(const HarmonyOverride& o, double previousEnd, double lengthBeats)
{
    return std::isfinite(o.start) && std::isfinite(o.end) && o.start >= previousEnd && o.start < o.end
           && o.end <= lengthBeats + timeTolerance && o.root >= 0 && o.root <= 11
           && (o.intervals.empty() || isPitchClassList(o.intervals)) && (!o.hasBass || (o.bass >= 0 && o.bass <= 11));
}

void applyOverride(Harmony& harmony, const HarmonyOverride& o)
{
    // With the same root and no intervals the recognised chord stands, and just the bass and the
    // flags below can change. A new root without intervals re-measures the sounding pitches: 60,
    // 64 and 67 over root 9 become 3, 7 and 10.
    if (o.root != harmony.root || !o.intervals.empty())
    {
        harmony.root = o.root;
        harmony.intervals = o.intervals.empty() ? relativePitchClasses(harmony.pitches, o.root) : o.intervals;

        if (const auto* quality = tableQualityWithIntervals(harmony.intervals))
        {
            harmony.functions = quality->tones;
            harmony.qualityName = quality->name;
        }
        else
        {
            harmony.functions = defaultFunctionPairs(harmony.intervals);
            harmony.qualityName = "Override";
        }
    }

    if (o.hasBass)
    {
        harmony.bassOverridden = true;
        // Starts from the present bass pitch, so the imposed pitch class stays in that register.
        // The result need not be one of the sounding pitches.
        auto bass = harmony.bass + pitchClassShift(harmony.bass, o.bass);

        // A step of one octave keeps the pitch class: a bass shifted to 129 becomes 117, and both
        // are pitch class 9.
        if (bass < 0)
            bass += 12;
        else if (bass > 127)
            bass -= 12;

        harmony.bass = bass;
    }

    harmony.confidence = 1.0;
    harmony.ambiguous = false;
    harmony.named = true;
    harmony.overridden = true;
    harmony.rootCandidates = {o.root};
}

// Expects two harmonies that sameHarmony found equal. The earlier one keeps its pitches and chord,
// while the doubts of both survive: the lower confidence, either one's ambiguity, and a name only
// if both had one.
void mergeInto(Harmony& last, const Harmony& next)
{
    last.confidence = std::min(last.confidence, next.confidence);
    last.ambiguous = last.ambiguous || next.ambiguous;
    last.overridden = last.overridden || next.overridden;
    last.named = last.named && next.named;

    // Must run before bassOverridden is combined below, since the test needs to know whether the
    // earlier span had an imposed bass of its own.
    if (next.bassOverridden && !last.bassOverridden)
        last.bass = next.bass;

    last.bassOverridden = last.bassOverridden || next.bassOverridden;

    for (const auto root : next.rootCandidates)
        if (std::find(last.rootCandidates.begin(), last.rootCandidates.end(), root) == last.rootCandidates.end())
            last.rootCandidates.push_back(root);

    std::sort(last.rootCandidates.begin(), last.rootCandidates.end());
}

// The condition groups as (overridden or mode 1). Otherwise the root stands in for the bass, so a
// chord and its inversion compare equal. sameHarmony deals with rests first, so a bass of -1 does
// not get here.
int effectiveBass(const Harmony& harmony, const HarmonicPhraseOptions& options)
{
    return harmony.bassOverridden || options.bassMode == 1 ? pitchClassOf(harmony.bass) : harmony.root;
}

struct BoundaryEvent
{
    double time = 0.0;
    int pitch = 0;
    int change = 0; // +1 a note starts, -1 it ends, 0 only cuts
};
} // namespace

FunctionPairs defaultFunctionPairs(const std::vector<int>& intervals)
{
    FunctionPairs pairs;
    pairs.reserve(intervals.size());

    for (const auto interval : intervals)
        pairs.emplace_back(functionalTone(interval), interval);

    return pairs;
}

FunctionPairs functionPairsFor(const std::vector<int>& intervals)
{
    // The lists must agree in order too: 0, 7, 4 would miss a row that holds 0, 4, 7.
    if (const auto* quality = tableQualityWithIntervals(intervals))
        return quality->tones;

    return defaultFunctionPairs(intervals);
}

bool isPitchClassList(const std::vector<int>& values)
{
    // An empty list fails here, which is why isValidOverride accepts one through a separate test.
    if (values.empty() || values.size() > 12)
        return false;

    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] < 0 || values[i] > 11 || (i > 0 && values[i] <= values[i - 1]))
            return false;

    return true;
}

// Relies on ascending input, since the first pitch is taken as the bass. Octave doublings collapse
// in the mask but stay in pitches.
Harmony harmonyFromPitches(const std::vector<int>& pitches)
{
    Harmony harmony;

    if (pitches.empty())
        return harmony;

    harmony.isRest = false;
    harmony.bass = pitches.front();
    harmony.pitches = pitches;

    PitchClassMask sounding = 0;

    for (const auto pitch : pitches)
        sounding = static_cast<PitchClassMask>(sounding | (1u << pitchClassOf(pitch)));

    const auto soundingCount = std::popcount(static_cast<unsigned>(sounding));
    const auto& qualities = qualityMasks();

    // Only candidates at the best score are kept, and of those only the first
    // quality found for each root can be chosen.
    std::array<int, 12> firstQualityOfRoot{};
    firstQualityOfRoot.fill(-1);
    int bestScore = -1;

    for (int root = 0; root < 12; ++root)
    {
        // A root has to sound itself, so bit 0 is set in each rotated mask compared below.
        if (((sounding >> root) & 1u) == 0)
            continue;

        const auto above = maskAbove(sounding, root);

        for (std::size_t q = 0; q < qualities.size(); ++q)
        {
            const auto& quality = qualities[q];
            int score = -1;

            // A partial match needs at least three tones, all of them sounding, and loses 4 points
            // per sounding pitch class it leaves out. Among five pitch classes, a four-tone
            // quality scores 40 - 4 = 36 and a triad 30 - 8 = 22, so the fuller reading wins.
            if (above == quality.mask)
                score = exactScore;
            else if (quality.count >= 3 && (quality.mask & ~above) == 0)
                score = 10 * quality.count + 4 * (quality.count - soundingCount);

            // A negative score also drops a real subset: a triad among eleven pitch classes gives
            // 30 - 32 = -2.
            if (score < 0 || score < bestScore)
                continue;

            if (score > bestScore)
            {
                bestScore = score;
                firstQualityOfRoot.fill(-1);
            }

            if (firstQualityOfRoot[static_cast<std::size_t>(root)] < 0)
                firstQualityOfRoot[static_cast<std::size_t>(root)] = static_cast<int>(q);
        }
    }

    if (bestScore < 0)
    {
        // The lowest sounding pitch class, not the bass's.
        harmony.root = std::countr_zero(static_cast<unsigned>(sounding));
        // The harmony stays unnamed with confidence 0, and each sounding pitch class is listed as
        // a possible root.
        harmony.intervals = intervalsOfMask(maskAbove(sounding, harmony.root));
        harmony.functions = defaultFunctionPairs(harmony.intervals);
        harmony.rootCandidates = intervalsOfMask(sounding);
        harmony.ambiguous = soundingCount > 1;
        return harmony;
    }

    for (int root = 0; root < 12; ++root)
        if (firstQualityOfRoot[static_cast<std::size_t>(root)] >= 0)
            harmony.rootCandidates.push_back(root);

    const auto bassClass = pitchClassOf(harmony.bass);
    // Among tied roots the bass decides, otherwise the lowest candidate. With roots 0, 4 and 8
    // tied and bass 64, the root is 4. Either choice has a quality index of at least 0, which the
    // table lookup below depends on.
    harmony.root =
        firstQualityOfRoot[static_cast<std::size_t>(bassClass)] >= 0 ? bassClass : harmony.rootCandidates.front();
    const auto exact = bestScore == exactScore;
    const auto& quality =
        chordQualityTable()[static_cast<std::size_t>(firstQualityOfRoot[static_cast<std::size_t>(harmony.root)])];

    harmony.named = true;
    harmony.ambiguous = harmony.rootCandidates.size() > 1;
    // A partial match with a single root (0.6) outranks an exact match shared by several roots
    // (0.5).
    harmony.confidence = exact ? (harmony.ambiguous ? 0.5 : 1.0) : (harmony.ambiguous ? 0.25 : 0.6);
    harmony.qualityName = quality.name;
    harmony.intervals = intervalsOfMask(maskAbove(sounding, harmony.root));
    harmony.functions = quality.tones;

    // Intervals cover all that sounds, but a partially matched quality names just some of them.
    // The rest are appended, so 2 is added when 0, 2, 4 and 7 sound over a quality of 0, 4 and 7.
    for (const auto interval : harmony.intervals)
    {
        const auto named = std::any_of(quality.tones.begin(), quality.tones.end(),
                                       [&](const auto& pair) { return pair.second == interval; });

        if (!named)
            harmony.functions.emplace_back(functionalTone(interval), interval);
    }

    return harmony;
}

bool sameHarmony(const Harmony& a, const Harmony& b, const HarmonicPhraseOptions& options)
{
    if (a.isRest || b.isRest)
        return a.isRest && b.isRest;

    if (a.root != b.root || a.intervals != b.intervals)
        return false;

    if (a.functions.size() != b.functions.size())
        return false;

    // Searches instead of comparing by position, because the same pairs can come in a different
    // order: harmonyFromPitches appends extra tones after those of the quality.
    for (const auto& pair : a.functions)
        if (std::find(b.functions.begin(), b.functions.end(), pair) == b.functions.end())
            return false;

    return effectiveBass(a, options) == effectiveBass(b, options);
}

// The outcome is both stored in result and returned.
juce::Result analyseHarmonicPhrase(juce::Result& result, const std::vector<HarmonicPhraseNote>& notes,
                                   double lengthBeats, std::vector<HarmonySpan>& spans,
                                   const std::vector<HarmonyOverride>& overrides, const HarmonicPhraseOptions& options)
{
    if (!std::isfinite(lengthBeats) || lengthBeats <= 0.0 || notes.size() > maxHarmonicPhraseEvents
        || overrides.size() > maxHarmonicPhraseEvents)
        return result = juce::Result::fail("The harmonic phrase input exceeds its time or event limits");

    for (const auto& note : notes)
        if (!isValidNote(note, lengthBeats))
            return result = juce::Result::fail("A harmonic phrase input note has an invalid time or MIDI pitch");

    double previousEnd = 0.0;

    for (const auto& o : overrides)
    {
        if (!isValidOverride(o, previousEnd, lengthBeats))
            return result = juce::Result::fail("A harmonic phrase override is invalid or overlaps another override");

        previousEnd = o.end;
    }

    std::vector<BoundaryEvent> events;
    events.reserve(2 * (notes.size() + overrides.size()) + 2);
    // These two cuts give silence at either end its own rest span. Their change of 0 leaves the
    // counts alone, so the pitch of 0 has no effect.
    events.push_back({0.0, 0, 0});
    events.push_back({lengthBeats, 0, 0});

    for (const auto& note : notes)
    {
        events.push_back({note.start, note.pitch, +1});
        events.push_back({std::min(note.end, lengthBeats), note.pitch, -1});
    }

    for (const auto& o : overrides)
    {
        events.push_back({o.start, 0, 0});
        events.push_back({std::min(o.end, lengthBeats), 0, 0});
    }

    // Order among equal times does not matter, since a whole group is applied before the counts
    // are read again.
    std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.time < b.time; });

    // Indexed by pitch, so the sounding pitches come out ascending by a plain scan.
    std::array<int, 128> counts{};
    std::vector<int> sounding;
    sounding.reserve(128);
    std::vector<HarmonySpan> built;
    std::size_t overrideCursor = 0;
    double h = 0.0;

    for (std::size_t i = 0; i < events.size();)
    {
        const auto g = events[i].time;
        auto groupEnd = i + 1;

        while (groupEnd < events.size() && events[groupEnd].time - g <= timeTolerance)
            ++groupEnd;

        // The counts still describe the time before g, so the span from h to g is built first and
        // the group applied afterwards. Notes 60 over 0 to 2 and 64 over 1 to 2 in a phrase of 4
        // beats give spans at 0 to 1, 1 to 2 and a rest at 2 to 4.
        if (g > h + timeTolerance)
        {
            sounding.clear();

            for (int pitch = 0; pitch < 128; ++pitch)
                if (counts[static_cast<std::size_t>(pitch)] > 0)
                    sounding.push_back(pitch);

            auto harmony = harmonyFromPitches(sounding);

            // Boundaries within the tolerance were applied together, so an
            // override edge may sit a hair after h and still own this span.
            while (overrideCursor < overrides.size() && overrides[overrideCursor].end <= h + timeTolerance)
                ++overrideCursor;

            // An override shapes sounding notes; a rest under it remains a rest.
            if (!harmony.isRest && overrideCursor < overrides.size()
                && overrides[overrideCursor].start <= h + timeTolerance)
                applyOverride(harmony, overrides[overrideCursor]);

            // Compared after the override is applied, so an imposed chord can merge with an equal
            // neighbour.
            if (options.mergeEqualSpans && !built.empty() && sameHarmony(built.back().harmony, harmony, options))
            {
                built.back().end = g;
                mergeInto(built.back().harmony, harmony);
            }
            else
            {
                built.push_back({h, g, std::move(harmony)});
            }

            if (built.size() > static_cast<std::size_t>(maxHarmonySpans))
                return result = juce::Result::fail("The harmonic phrase needs too many distinct harmony spans");
        }

        // Counting lets overlapping notes of one pitch sound until the last one ends. A count may
        // dip below zero inside a group, when an end is applied before the start it belongs to.
        for (auto e = i; e < groupEnd; ++e)
            counts[static_cast<std::size_t>(events[e].pitch)] += events[e].change;

        h = g;
        i = groupEnd;
    }

    spans = std::move(built);
    return result = juce::Result::ok();
}
} // namespace Dunvane

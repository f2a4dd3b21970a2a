/*
 * Decides whether a song section carries the same harmony as a section that Canthera published.
 * Both sides are reduced to segments, stretches of time with one pitch-class set and one bass: the
 * song's from its fixed progression events, Canthera's from its layer notes or, without any, from
 * its chord tokens. Notes go through the sweep in harmonySegments, tokens become segments
 * directly, and both merge equal neighbours, so a re-struck chord does not count as a change. The
 * two lists are then compared pair by pair, with the exact and bassMatters flags setting how
 * strict each pair is.
 */
#include "midi/CantheraHarmony.h"

#include "model/PitchContext.h"
#include "model/Scales.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace Dunvane::CantheraImport
{
namespace
{
constexpr double tolerance = 1e-6;

// One bit per pitch class, so OR joins chords and AND gives their common tones: {0, 4, 7} is 1 +
// 16 + 128 = 145.
std::uint16_t pitchClassBit(int pitch) noexcept
{
    return static_cast<std::uint16_t>(1u << pitchClassOf(pitch));
}

// Times where what sounds may change, sorted, each kept only when it lies
// clearly after the last one kept.
std::vector<double> boundariesOf(const std::vector<HarmonyInterval>& intervals, double totalBeats)
{
    std::vector<double> times;
    times.reserve(2 * intervals.size() + 2);
    times.push_back(0.0);
    times.push_back(totalBeats);

    for (const auto& interval : intervals)
    {
        times.push_back(interval.startBeat);
        times.push_back(interval.endBeat);
    }

    std::sort(times.begin(), times.end());

    std::vector<double> kept;
    kept.reserve(times.size());

    // Measured from the last time kept, not the last one seen, so a chain of tiny steps cannot
    // swallow a real distance. The first of a cluster survives.
    for (const auto time : times)
        if (kept.empty() || time > kept.back() + tolerance)
            kept.push_back(time);

    return kept;
}

// Appends a segment, or extends the last one when it sounds the same.
void appendOrExtend(std::vector<HarmonySegment>& segments, const HarmonySegment& segment)
{
    if (!segments.empty() && segments.back().pitchClasses == segment.pitchClasses
        && segments.back().bassPitchClass == segment.bassPitchClass)
    {
        auto& last = segments.back();
        last.endBeat = segment.endBeat;
        // A flag set on either part holds for the whole, so merging can make the later comparison
        // stricter but not looser.
        last.exact = last.exact || segment.exact;
        last.bassMatters = last.bassMatters || segment.bassMatters;
        return;
    }

    segments.push_back(segment);
}

double sectionBeats(const Section& section)
{
    return section.lengthTicks / ticksPerBeat;
}

bool hasLayerNotes(const Section& section)
{
    return std::any_of(section.layers.begin(), section.layers.end(), [](const auto& layer) { return !layer.empty(); });
}

bool sameSegment(const HarmonySegment& mine, const HarmonySegment& theirs)
{
    if (std::abs(mine.startBeat - theirs.startBeat) > tolerance || std::abs(mine.endBeat - theirs.endBeat) > tolerance)
        return false;

    // In an exact segment neither the pitch classes nor the bass may differ, whatever bassMatters
    // says.
    if (mine.exact)
        return mine.pitchClasses == theirs.pitchClasses && mine.bassPitchClass == theirs.bassPitchClass;

    if (mine.pitchClasses != theirs.pitchClasses)
    {
        // Otherwise one set may contain the other as long as two tones are shared: {0, 4, 7}
        // against {0, 4, 7, 10} passes, {0, 4, 7} against {0, 3, 7} fails as neither contains the
        // other, and {0} against {0, 4, 7} fails with one shared tone.
        const auto shared = static_cast<std::uint16_t>(mine.pitchClasses & theirs.pitchClasses);
        const bool nested = shared == mine.pitchClasses || shared == theirs.pitchClasses;

        if (!nested || std::popcount(shared) < 2)
            return false;
    }

    return !theirs.bassMatters || mine.bassPitchClass == theirs.bassPitchClass;
}
} // namespace

// One sweep: each interval covers a run of stretches that two binary searches
// find, so the work grows with the number of intervals and stretches rather
// than their product.
std::vector<HarmonySegment> harmonySegments(const std::vector<HarmonyInterval>& intervals, double totalBeats)
{
    const auto boundaries = boundariesOf(intervals, totalBeats);
    const auto stretchCount = boundaries.size() - 1;

    // Interval indices that start or stop covering at each stretch.
    std::vector<std::vector<std::size_t>> starting(stretchCount + 1);
    // The one extra slot takes intervals that stop at the last boundary; the sweep ends before
    // reaching it.
    std::vector<std::vector<std::size_t>> stopping(stretchCount + 1);

    for (std::size_t i = 0; i < intervals.size(); ++i)
    {
        const auto& interval = intervals[i];

        if (interval.pitch < 0 || interval.pitch > 127)
            continue;

        // Covering stretches [a, b] satisfy start <= a + tol and end >= b - tol.
        const auto first = static_cast<std::size_t>(
            std::lower_bound(boundaries.begin(), boundaries.end(), interval.startBeat - tolerance) - boundaries.begin());
        const auto lastBoundary = static_cast<std::size_t>(
            std::upper_bound(boundaries.begin(), boundaries.end(), interval.endBeat + tolerance) - boundaries.begin());

        // With boundaries 0, 1, 2, 4, an interval from 1 to 4 has first 1 and lastBoundary 4: it
        // starts at stretch 1 and stops at 3, so it sounds in stretches 1 and 2. One too short to
        // cover a stretch is dropped here, and testing lastBoundary < 2 first keeps the unsigned
        // subtraction from wrapping.
        if (lastBoundary < 2 || first > lastBoundary - 2)
            continue;

        starting[first].push_back(i);
        stopping[lastBoundary - 1].push_back(i);
    }

    // Counts rather than flags, because overlapping intervals may hold the same pitch and it
    // sounds until the last of them stops.
    std::array<int, 128> soundingByPitch{};
    int sounding = 0;
    int soundingNotImported = 0;
    std::vector<HarmonySegment> segments;

    for (std::size_t k = 0; k < stretchCount; ++k)
    {
        for (const auto i : stopping[k])
        {
            --soundingByPitch[static_cast<std::size_t>(intervals[i].pitch)];
            --sounding;
            soundingNotImported -= intervals[i].imported ? 0 : 1;
        }

        for (const auto i : starting[k])
        {
            ++soundingByPitch[static_cast<std::size_t>(intervals[i].pitch)];
            ++sounding;
            soundingNotImported += intervals[i].imported ? 0 : 1;
        }

        const double a = boundaries[k];
        const double b = boundaries[k + 1];

        if (b - a <= tolerance)
            continue;

        HarmonySegment segment;
        segment.startBeat = a;
        segment.endBeat = b;

        if (sounding > 0)
        {
            for (int pitch = 0; pitch < 128; ++pitch)
            {
                if (soundingByPitch[static_cast<std::size_t>(pitch)] == 0)
                    continue;

                // Pitches are visited upwards, so the first one found sounding is the bass.
                if (segment.bassPitchClass < 0)
                    segment.bassPitchClass = pitchClassOf(pitch);

                segment.pitchClasses = static_cast<std::uint16_t>(segment.pitchClasses | pitchClassBit(pitch));
            }

            segment.exact = soundingNotImported == 0;
        }

        appendOrExtend(segments, segment);
    }

    return segments;
}

std::vector<HarmonySegment> segmentsOfSection(const Dunvane::Section& section)
{
    const double length = sectionLengthBeats(section);
    const PitchContext noHarmony;
    std::vector<HarmonyInterval> intervals;
    double offset = 0.0;

    for (int sectionRepeat = 0; sectionRepeat < section.repeatCount; ++sectionRepeat)
    {
        for (const auto& pattern : section.sequence)
        {
            const int octaveShift = pattern.modifiers.registerOffset;

            for (int patternRepeat = 0; patternRepeat < pattern.repeatCount; ++patternRepeat)
            {
                for (const auto& event : pattern.progression)
                {
                    if (event.target.basis != TargetBasis::fixed)
                        continue;

                    const double start = offset + event.startBeat;
                    const double end = std::min(start + event.durationBeats, length);

                    if (!(end - start > tolerance))
                        continue;

                    const int pitch = resolvePitch(event.target, std::clamp(event.octave + octaveShift, -6, 6), noHarmony);

                    if (pitch < 0)
                        continue;

                    // The id prefix is what marks an event as imported and thereby decides whether
                    // its segments can be exact.
                    intervals.push_back({start, end, pitch, event.id.startsWith("canthera-")});
                }

                // Advances by the pattern's length, not by its last note: with a 4-beat pattern
                // played twice, an event at beat 1 lands on 1 and 5.
                offset += pattern.lengthBeats;
            }
        }
    }

    return harmonySegments(intervals, length);
}

std::vector<HarmonySegment> segmentsFromLayers(const Section& section)
{
    std::vector<HarmonyInterval> intervals;

    for (const auto& layer : section.layers)
        for (const auto& note : layer)
            intervals.push_back({note.startBeat, note.startBeat + note.lengthBeats, note.pitch, true});

    auto segments = harmonySegments(intervals, sectionBeats(section));

    for (auto& segment : segments)
    {
        segment.bassMatters = segment.bassPitchClass >= 0;
        // The sweep marks these as exact because each note is passed as imported; sameSegment
        // reads that flag from the song's side alone, so it is cleared here.
        segment.exact = false;
    }

    return segments;
}

std::vector<HarmonySegment> segmentsFromChords(const Section& section)
{
    std::vector<HarmonySegment> segments;

    for (const auto& token : section.chords)
    {
        HarmonySegment segment;
        segment.startBeat = token.startTicks / ticksPerBeat;
        segment.endBeat = segment.startBeat + token.lengthTicks / ticksPerBeat;

        if (!(segment.endBeat - segment.startBeat > tolerance))
            continue;

        // Any other kind of token keeps an empty set and so stands for silence of that length.
        if (token.kind == ChordKind::chord)
        {
            for (const auto interval : token.intervals)
                segment.pitchClasses = static_cast<std::uint16_t>(segment.pitchClasses | pitchClassBit(token.root + interval));

            const bool hasBass = token.bass >= 0;

            if (hasBass)
                segment.pitchClasses = static_cast<std::uint16_t>(segment.pitchClasses | pitchClassBit(token.bass));

            // Without a written bass the root is filled in but bassMatters stays false, so an
            // inversion in the song can still match unless its segment is exact.
            segment.bassPitchClass = hasBass ? token.bass : token.root;
            segment.bassMatters = hasBass;
        }

        appendOrExtend(segments, segment);
    }

    return segments;
}

bool matchesCantheraSection(const Dunvane::Section& songSection, const Section& cantheraSection)
{
    if (!songSection.hasProgression)
        return false;

    if (std::abs(sectionLengthBeats(songSection) - sectionBeats(cantheraSection)) > tolerance)
        return false;

    const auto mine = segmentsOfSection(songSection);
    const auto theirs = hasLayerNotes(cantheraSection) ? segmentsFromLayers(cantheraSection)
                                                       : segmentsFromChords(cantheraSection);

    // Equal sizes are also what lets the loop below index both lists with one counter.
    if (mine.size() != theirs.size())
        return false;

    for (std::size_t i = 0; i < mine.size(); ++i)
        if (!sameSegment(mine[i], theirs[i]))
            return false;

    return true;
}
} // namespace Dunvane::CantheraImport

/*
 * Ranks the scales that best fit a set of notes, from how long each pitch class sounds and which
 * chord roots carry the music. The notes are first reduced to pitch, start and end; their starts
 * cut time into slices, and a sweep over the slices takes one chord root from each slice in which
 * something sounds. Each distinct scale of the catalogue is then scored on all twelve roots, where
 * the slice roots help to separate scales made of the same notes.
 */
#include "model/ScaleDetection.h"

#include "model/ChordRecognition.h"
#include "model/Scales.h"

#include <algorithm>
#include <array>

namespace Dunvane
{
namespace detail
{
namespace
{
constexpr double sliceTolerance = 1.0e-6;

// A note sounds at a slice boundary m when it has started (allowing for the
// tolerance) and does not end within the tolerance after m. Both tests are
// monotonic in m, which is what lets the sweep find each note's run of slices
// by binary search.
bool hasStartedAt(double m, const SoundingNote& note) noexcept
{
    return m + sliceTolerance >= note.start;
}

bool stillSoundsAt(double m, const SoundingNote& note) noexcept
{
    return m < note.end - sliceTolerance;
}

struct PitchChange
{
    // Equals the number of slices when a note lasts through the final one; the sweep ends before
    // such an entry, so it needs no special case.
    int slice;
    int pitch;
    int delta;
};
} // namespace

std::vector<double> sliceBoundaries(const std::vector<SoundingNote>& notes)
{
    std::vector<double> starts;
    starts.reserve(notes.size());

    for (const auto& note : notes)
        starts.push_back(note.start);

    std::sort(starts.begin(), starts.end());

    std::vector<double> boundaries;
    boundaries.reserve(starts.size());

    // Compares with the last kept boundary, not the previous start, so a chain of close starts
    // cannot stretch one slice: 0, 0.0000008 and 0.0000016 give boundaries at 0 and 0.0000016.
    for (const auto start : starts)
        if (boundaries.empty() || start - boundaries.back() > sliceTolerance)
            boundaries.push_back(start);

    return boundaries;
}

// Cuts at starts only, so a slice lasts until the next start even when its notes end sooner: a
// note from 0 to 1 followed by one at 4 gives its root a weight of 4. Pitches must lie in 0 to
// 127, because they index the count table.
SliceRoots sliceRoots(const std::vector<SoundingNote>& notes)
{
    SliceRoots roots;
    const auto boundaries = sliceBoundaries(notes);

    if (boundaries.empty())
        return roots;

    double maxEnd = 0.0;

    for (const auto& note : notes)
        maxEnd = std::max(maxEnd, note.end);

    // Each note sounds in one contiguous run of slices, [firstSlice, endSlice).
    std::vector<PitchChange> changes;
    changes.reserve(2 * notes.size());

    for (const auto& note : notes)
    {
        const auto firstSlice = std::partition_point(boundaries.begin(), boundaries.end(),
                                                     [&](double m) { return !hasStartedAt(m, note); });
        const auto endSlice = std::partition_point(boundaries.begin(), boundaries.end(),
                                                   [&](double m) { return stillSoundsAt(m, note); });

        // The run can be empty for a note about as short as the tolerance; it then adds no pitch
        // to any slice.
        if (firstSlice < endSlice)
        {
            changes.push_back({static_cast<int>(firstSlice - boundaries.begin()), note.pitch, +1});
            changes.push_back({static_cast<int>(endSlice - boundaries.begin()), note.pitch, -1});
        }
    }

    // The order within one slice is free, since the sweep applies all changes of a slice before it
    // reads the counts.
    std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.slice < b.slice; });

    // Counts instead of flags, so that a pitch held by two overlapping notes keeps sounding when
    // the first of them ends.
    std::array<int, 128> soundingCount{};
    auto nextChange = changes.begin();
    const auto sliceCount = static_cast<int>(boundaries.size());

    for (int h = 0; h < sliceCount; ++h)
    {
        for (; nextChange != changes.end() && nextChange->slice == h; ++nextChange)
            soundingCount[static_cast<size_t>(nextChange->pitch)] += nextChange->delta;

        // Pitch classes in the order of their lowest sounding pitch, bass first.
        std::array<int, 12> classes{};
        int classCount = 0;
        PitchClassMask seen = 0;

        // Sounding pitches 52, 55, 60 and 64 give the classes 4, 7, 0; the second E is already in
        // the mask.
        for (int pitch = 0; pitch < 128 && classCount < 12; ++pitch)
        {
            if (soundingCount[static_cast<size_t>(pitch)] > 0 && !maskContains(seen, pitch))
            {
                seen = static_cast<PitchClassMask>(seen | (1u << pitchClassOf(pitch)));
                classes[static_cast<size_t>(classCount++)] = pitchClassOf(pitch);
            }
        }

        if (classCount == 0)
            continue;

        const auto m = boundaries[static_cast<size_t>(h)];
        const auto sliceEnd = h + 1 < sliceCount ? boundaries[static_cast<size_t>(h + 1)] : maxEnd;
        const auto root = chordRootOf(classes.data(), classCount);

        roots.weight[static_cast<size_t>(root)] += sliceEnd - m;
        roots.total += sliceEnd - m;

        if (roots.first < 0)
            roots.first = root;

        roots.last = root;
    }

    return roots;
}
} // namespace detail

// The returned weight is the share of sounding time the scale covers, not the score that orders
// the list, so weights need not descend.
std::vector<ScaleCandidate> detectScales(const std::vector<NoteEvent>& notes, int maxCount)
{
    std::array<double, 12> classWeight{};
    double total = 0.0;
    std::vector<detail::SoundingNote> analysed;
    analysed.reserve(notes.size());

    for (const auto& note : notes)
    {
        // The negated comparison also drops a NaN duration, which would otherwise spoil every sum.
        if (note.target.basis != TargetBasis::fixed || !(note.durationBeats > 0.0))
            continue;

        const auto pitch =
            std::clamp(note.target.fixedMidiNote + note.target.chromaticOffset + 12 * note.octave, 0, 127);
        classWeight[static_cast<size_t>(pitchClassOf(pitch))] += note.durationBeats;
        total += note.durationBeats;
        analysed.push_back({pitch, note.startBeat, note.startBeat + note.durationBeats});
    }

    if (analysed.empty() || !(total > 0.0) || maxCount <= 0)
        return {};

    const auto roots = detail::sliceRoots(analysed);

    struct Scored
    {
        ScaleCandidate candidate;
        double score;
    };

    std::vector<Scored> scored;
    const auto& catalogue = scaleCatalogue();

    for (size_t c = 0; c < catalogue.size(); ++c)
    {
        const auto& entry = catalogue[c];

        // Entries that only rename an earlier scale would crowd out real alternatives.
        const auto duplicate = std::any_of(catalogue.begin(), catalogue.begin() + static_cast<long>(c),
                                           [&](const auto& earlier) { return earlier.intervals == entry.intervals; });
        if (duplicate)
            continue;

        const auto n = static_cast<double>(entry.intervals.size());

        for (int k = 0; k < 12; ++k)
        {
            double covered = 0.0;
            int missing = 0;

            for (const auto interval : entry.intervals)
            {
                const auto w = classWeight[static_cast<size_t>(pitchClassOf(k + interval))];
                covered += w;

                if (!(w > 0.0))
                    ++missing;
            }

            const auto weight = covered / total;
            // Reaches 1 when a single root opens, closes and fills all slices. The check on the
            // total avoids dividing by zero when no slice had a root.
            const auto rootBonus =
                ((k == roots.last ? 0.2 : 0.0) + (k == roots.first ? 0.5 : 0.0))
                + (roots.total > 0.0 ? roots.weight[static_cast<size_t>(k)] * 0.3 / roots.total : 0.0);
            // Take C, E and G of one beat each as one chord with root 0. A seven-note scale on C
            // holding all three gets 1 - 4 * 0.12 / 7 + 0.15 + 0.01, about 1.091, less 0.001 per
            // catalogue position.
            const auto score = weight - (missing * 0.12) / n + rootBonus * 0.15
                               + (classWeight[static_cast<size_t>(k)] * 0.03) / total
                               - (entry.intervals.size() == 7 ? 0.0 : 0.06) - static_cast<double>(c) * 0.001;

            scored.push_back({{k, entry.name, weight}, score});
        }
    }

    // Stable, so equal scores stay in catalogue order, then by ascending root.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.score > b.score; });

    std::vector<ScaleCandidate> result;
    const auto count = std::min(static_cast<size_t>(maxCount), scored.size());
    result.reserve(count);

    for (size_t i = 0; i < count; ++i)
        result.push_back(scored[i].candidate);

    return result;
}
} // namespace Dunvane

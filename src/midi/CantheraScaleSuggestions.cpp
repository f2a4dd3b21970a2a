/*
 * Suggests song scales that suit chosen Canthera Sections. The notes of those Sections are
 * gathered and handed to detectScales, and pickSuggestions then filters the candidates. The two
 * public functions differ in the filter they pass and in when they give up early.
 */
#include "midi/CantheraScaleSuggestions.h"

#include "midi/CantheraSectionImport.h"
#include "model/ScaleDetection.h"
#include "model/Scales.h"

#include <algorithm>
#include <functional>

namespace Dunvane::CantheraImport
{
namespace
{
// The filters run after detection, so a low limit could drop candidates they would have accepted.
constexpr int candidateLimit = 768;

std::vector<ScaleCandidate> scaleCandidatesFor(const Snapshot& snapshot, const std::vector<int>& indices)
{
    const ScaleSpec reference{0, "Major"};
    std::vector<NoteEvent> events;

    for (const auto index : indices)
    {
        // Unknown indices are passed over, as are Sections too long to import; the rest still give
        // suggestions.
        if (index < 0 || static_cast<std::size_t>(index) >= snapshot.sections.size())
            continue;

        const auto& source = snapshot.sections[static_cast<std::size_t>(index)];

        if (source.lengthTicks / ticksPerBeat > maxSectionBeats)
            continue;

        auto played = guideNotesFromLayers(source, reference);

        // Chords stand in only when the layers give no notes, so a Section is not counted twice.
        if (played.empty())
            played = chordVoicingNotes(source.chords, reference);

        events.insert(events.end(), std::make_move_iterator(played.begin()), std::make_move_iterator(played.end()));
    }

    if (events.empty())
        return {};

    return detectScales(events, candidateLimit);
}

// Keeps the candidates' order. Names are made canonical before comparing, so two spellings of one
// scale cannot both be picked.
std::vector<ScaleSpec> pickSuggestions(const std::vector<ScaleCandidate>& candidates,
                                       const std::vector<ScaleSpec>& leaveOut, int maxCount,
                                       const std::function<bool(const ScaleSpec&)>& accepts)
{
    std::vector<ScaleSpec> picked;

    if (maxCount <= 0)
        return picked;

    const auto among = [](const std::vector<ScaleSpec>& list, const ScaleSpec& spec)
    { return std::any_of(list.begin(), list.end(), [&spec](const ScaleSpec& other) { return sameScale(other, spec); }); };

    for (const auto& candidate : candidates)
    {
        const ScaleSpec spec{candidate.root, canonicalScaleName(candidate.scaleName)};

        if (!accepts(spec) || among(leaveOut, spec) || among(picked, spec))
            continue;

        picked.push_back(spec);

        if (static_cast<int>(picked.size()) == maxCount)
            break;
    }

    return picked;
}
} // namespace

std::vector<ScaleSpec> fullerScaleSuggestions(const Snapshot& snapshot, const std::vector<int>& indices,
                                              const ScaleSpec& current, const std::vector<ScaleSpec>& leaveOut,
                                              int maxCount)
{
    const auto currentIntervals = scaleIntervals(current.name);

    // Only a scale of one to seven notes can be filled up to seven.
    if (currentIntervals.empty() || currentIntervals.size() > 7 || maxCount <= 0)
        return {};

    const auto currentMask = scalePitchClassMask(current);

    return pickSuggestions(scaleCandidatesFor(snapshot, indices), leaveOut, maxCount,
                           [&current, currentMask](const ScaleSpec& spec)
                           {
                               // The mask test leaves the notes of the current scale that the
                               // candidate lacks. From C, D, E, G, A, C major passes with nothing
                               // left over, while C minor fails for want of E and A. The last mask
                               // drops the high bits that the inversion sets.
                               return spec.root == current.root && scaleIntervals(spec.name).size() == 7
                                      && (currentMask & ~scalePitchClassMask(spec) & 0x0fffu) == 0;
                           });
}

std::vector<ScaleSpec> pentatonicSuggestions(const Snapshot& snapshot, const std::vector<int>& indices,
                                             const std::vector<ScaleSpec>& leaveOut, int maxCount)
{
    if (maxCount <= 0)
        return {};

    // Any root is accepted here, unlike the fuller scales, which keep the current one.
    return pickSuggestions(scaleCandidatesFor(snapshot, indices), leaveOut, maxCount, [](const ScaleSpec& spec)
                           { return spec.name == "Pent. Minor" || spec.name == "Pent. Major"; });
}
} // namespace Dunvane::CantheraImport

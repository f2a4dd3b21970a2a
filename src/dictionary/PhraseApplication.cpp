/*
 * Writes the chosen roles of a one-Section idea into the Patterns of a destination Section, mapped
 * onto its chords or kept as scale positions. The idea is first flattened into sorted source
 * notes. These are laid out in cycles over every pass of each Pattern, joined where they share a
 * key, compared between passes and given new ids. All writing goes into a copy of the project,
 * which replaces the caller's only after it has been validated, compiled and held to the polyphony
 * limit. A failure before that leaves project, newIds and origins untouched.
 */
#include "dictionary/PhraseApplication.h"

#include "dictionary/NoteMapping.h"
#include "dictionary/SectionProgression.h"
#include "engine/SectionCompiler.h"
#include "engine/Variation.h"
#include "model/EventIds.h"
#include "model/HarmonicPhrase.h"
#include "model/PitchContext.h"
#include "model/ProjectValidation.h"
#include "model/Scales.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace Dunvane
{
namespace
{
// Slack for beats that are sums and products of doubles, so that a rounding error is not taken for
// an overlap or a note.
constexpr double beatTolerance = 1e-9;
// Bounds the work for one pass of one Pattern, summed over all source notes.
constexpr double maxCyclesPerWindow = 32768.0;
// From 2^53 on, adding 1.0 to a double can leave it unchanged, and the loop over cycles would stop
// advancing.
constexpr double largestExactCycle = 9007199254740991.0; // 2^53 - 1
constexpr double shortestSourceBeats = 0.001;
constexpr double longestSourceBeats = 256.0;
constexpr double rollBeats = 0.0625; // note starts this close sound as one chord

const char* const noRhythmMessage =
    "The selected Dictionary rhythm does not meet the progression. Choose another phrase or role.";

juce::Result fail(juce::Result& result, const juce::String& message)
{
    return result = juce::Result::fail(message);
}

// The sum is made in 64 bits so that two large ints cannot overflow before the clamp brings them
// to -6..6.
int heldOctave(int octave, int registerOffset) noexcept
{
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{octave} + registerOffset, -6, 6));
}

// Returns nullptr for a valid guide. Chords must come in order without overlapping and end within
// the pass; gaps are allowed. An empty guide passes, so the caller tests for that itself.
const char* checkGuide(const std::vector<GuideChord>& guide, double passLength)
{
    auto previousEnd = 0.0;

    for (const auto& chord : guide)
    {
        // The finite tests are needed because every comparison with NaN is false, so a NaN start
        // or length would slip through the others.
        if (!std::isfinite(chord.startBeat) || !std::isfinite(chord.lengthBeats)
            || chord.startBeat < previousEnd - beatTolerance || chord.lengthBeats <= 0.0
            || chord.startBeat + chord.lengthBeats > passLength + beatTolerance || chord.rootNote < 0
            || chord.rootNote > 127 || chord.intervals.empty() || chord.intervals.front() != 0)
            return "The Dictionary harmonic guide is invalid";

        // Strictly ascending intervals also rule out duplicates, and nearestGuideTone depends on
        // the order to pick the lower tone on a tie.
        for (std::size_t i = 0; i < chord.intervals.size(); ++i)
            if (chord.intervals[i] < 0 || chord.intervals[i] > 11
                || (i > 0 && chord.intervals[i] <= chord.intervals[i - 1]))
                return "The Dictionary harmonic guide needs ordered pitch-class intervals";

        previousEnd = chord.startBeat + chord.lengthBeats;
    }

    return nullptr;
}

// The end is exclusive, so a note exactly on a chord change belongs to the later chord. A note in
// a gap gets nullptr. The pointer looks into the given guide, which must outlive it.
const GuideChord* coveringGuide(const std::vector<GuideChord>& guide, double start)
{
    for (const auto& chord : guide)
        if (chord.startBeat <= start && start < chord.startBeat + chord.lengthBeats)
            return &chord;

    return nullptr;
}

// Orders by start, role, pitch and then id, so the result does not hang on the order the notes
// were read in. Starts are compared exactly, since a tolerance would not give a consistent sort
// order.
bool sourceNoteBefore(const DictionarySourceNote& a, const DictionarySourceNote& b) noexcept
{
    if (a.start != b.start)
        return a.start < b.start;
    if (a.role != b.role)
        return a.role < b.role;
    if (a.writtenPitch != b.writtenPitch)
        return a.writtenPitch < b.writtenPitch;
    return idBytesBefore(a.note.id, b.note.id);
}

// Start comes first because joinNotesOnOneKey needs to meet notes in time order.
bool placedNoteBefore(const PlacedDictionaryNote& a, const PlacedDictionaryNote& b) noexcept
{
    if (a.note.startBeat != b.note.startBeat)
        return a.note.startBeat < b.note.startBeat;
    if (a.role != b.role)
        return a.role < b.role;
    if (a.note.target.fixedMidiNote != b.note.target.fixedMidiNote)
        return a.note.target.fixedMidiNote < b.note.target.fixedMidiNote;
    return idBytesBefore(a.note.id, b.note.id);
}

// Ids are not compared: two passes of a Pattern can be filled by different source notes that sound
// the same.
bool samePlacement(const PlacedDictionaryNote& a, const PlacedDictionaryNote& b) noexcept
{
    return std::abs(a.note.startBeat - b.note.startBeat) <= beatTolerance
           && std::abs(a.note.durationBeats - b.note.durationBeats) <= beatTolerance
           && a.note.target.fixedMidiNote == b.note.target.fixedMidiNote && a.role == b.role
           && a.note.velocity == b.note.velocity && a.note.chance == b.note.chance;
}

// Two notes of a role can land on one key while the first still sounds: the
// notes of a rolled chord a few hundredths of a beat apart, or a note struck
// again before the one on its key has ended. Within the roll of a chord (1/16
// beat) they are one note, which the editor would show stacked and playback
// would strike twice: the later joins the sounding note, which lasts to the
// later end. A later note strikes the key again, as playback does, so the
// sounding note ends there. Expects the notes in placedNoteBefore order.
void joinNotesOnOneKey(std::vector<PlacedDictionaryNote>& placed)
{
    std::vector<PlacedDictionaryNote> kept;
    kept.reserve(placed.size());
    std::map<std::pair<int, int>, std::size_t> lastOnKey; // (role, pitch) -> index in kept

    for (auto& note : placed)
    {
        // Notes of different roles never join, even on the same pitch.
        const std::pair key{note.role, note.note.target.fixedMidiNote};
        if (const auto found = lastOnKey.find(key); found != lastOnKey.end())
        {
            auto& sounding = kept[found->second].note;
            const auto soundingEnd = sounding.startBeat + sounding.durationBeats;
            if (note.note.startBeat < soundingEnd - beatTolerance)
            {
                // The roll is measured from the kept note's start, so a chain of close notes
                // cannot stretch it: after 0 and 0.05, a note at 0.1 strikes again.
                const auto rolled = note.note.startBeat - sounding.startBeat <= rollBeats + beatTolerance;
                // With a note sounding from 0 to 1, one at 0.03125 lasting 1.5 makes a single note
                // of 1.53125 beats. One at 0.5 instead cuts the first to half a beat and is kept
                // as well.
                sounding.durationBeats =
                    rolled ? std::max(soundingEnd, note.note.startBeat + note.note.durationBeats) - sounding.startBeat
                           : note.note.startBeat - sounding.startBeat;
                // The origin reports this length, so it has to follow the join or the cut.
                kept[found->second].sourceDuration = sounding.durationBeats;
                // The joined note is dropped and the map still points to the sounding note, which
                // can then take in the next one.
                if (rolled)
                    continue;
            }
        }

        lastOnKey[key] = kept.size();
        kept.push_back(std::move(note));
    }

    placed = std::move(kept);
}

// A Pattern repeated in the idea plays its note ids more than once; later
// occurrences get names of their own so that each written note traces back
// to exactly one source occurrence.
void nameRepeatedSources(std::vector<DictionarySourceNote>& sources)
{
    std::unordered_set<juce::String> used;
    // All original ids are collected before any is made up, so a new name cannot match a source
    // that comes later.
    for (const auto& source : sources)
        used.insert(source.note.id);

    std::unordered_set<juce::String> seen;

    for (auto& source : sources)
    {
        // The first occurrence keeps its id. An id "a" played three times becomes "a", then "a"
        // with the suffix ending in 2, then 3. The sources must already be sorted for this
        // numbering to follow the beat.
        if (seen.insert(source.note.id).second)
            continue;

        const auto base = source.note.id + "-dictionary-source-repeat-";
        auto n = 2;
        while (used.count(base + juce::String(n)) != 0)
            ++n;

        source.note.id = base + juce::String(n);
        used.insert(source.note.id);
        seen.insert(source.note.id);
    }
}

// Every chosen role, once each; an empty result with a message on a bad list.
const char* chooseRoles(const std::optional<std::vector<int>>& roles, std::size_t roleCount, std::vector<bool>& chosen)
{
    // No list at all means every role, while an empty list is an error.
    chosen.assign(roleCount, !roles.has_value());

    if (!roles.has_value())
        return nullptr;

    if (roles->empty())
        return "Choose at least one Dictionary role";

    for (const auto role : *roles)
    {
        // An entry that is already true was named earlier in the list, so the flags serve as the
        // duplicate test too.
        if (role < 0 || static_cast<std::size_t>(role) >= roleCount || chosen[static_cast<std::size_t>(role)])
            return "Dictionary roles must be unique existing roles";

        chosen[static_cast<std::size_t>(role)] = true;
    }

    return nullptr;
}
} // namespace

bool idBytesBefore(const juce::String& a, const juce::String& b) noexcept
{
    // Compares raw UTF-8 bytes, so the order does not change with the user's locale.
    return std::strcmp(a.toRawUTF8(), b.toRawUTF8()) < 0;
}

std::vector<double> harmonyRunEnds(const std::vector<HarmonySpan>& spans, const HarmonicPhraseOptions& options)
{
    std::vector<double> ends(spans.size());

    // Walks backwards so that each span can copy the end its successor already has. Spans ending
    // at 4, 8 and 12, the first two with the same harmony, give 8, 8 and 12.
    for (auto k = spans.size(); k-- > 0;)
        ends[k] = k + 1 < spans.size() && sameHarmony(spans[k].harmony, spans[k + 1].harmony, options) ? ends[k + 1]
                                                                                                       : spans[k].end;

    return ends;
}

// Gives the last span starting at or before the beat, or -1 when the beat precedes them all. Spans
// must be sorted by start. The end is not looked at, so the caller has to test it.
int spanIndexAt(const std::vector<HarmonySpan>& spans, double beat)
{
    const auto after = std::upper_bound(spans.begin(), spans.end(), beat,
                                        [](double value, const HarmonySpan& span) { return value < span.start; });
    return static_cast<int>(after - spans.begin()) - 1;
}

// Without a roles list every role is written. origins may be null and is filled only in the mode
// that follows the progression. A single note that cannot be mapped fails the whole call.
juce::Result applyDictionaryPhrase(juce::Result& result, Project& project, int sectionIndex,
                                   const DictionaryIdeas::Idea& idea, const std::optional<std::vector<int>>& roles,
                                   std::vector<juce::String>& newIds, unsigned int harmonyMode, unsigned int writeMode,
                                   bool repeatPhrase, const std::vector<HarmonyOverride>& overrides,
                                   const HarmonicPhraseOptions& spanOptions, std::vector<DictionaryNoteOrigin>* origins)
{
    if (auto valid = validateProject(project); valid.failed())
        return result = valid;

    if (auto valid = validateProject(idea.content); valid.failed())
        return result = valid;

    if (sectionIndex < 0 || static_cast<std::size_t>(sectionIndex) >= project.sections.size())
        return fail(result, "Choose an existing Section for this Dictionary phrase");

    if (harmonyMode > keepScalePositionMode)
        return fail(result, "Choose a supported Dictionary harmony mode");

    if (writeMode > replaceNotesMode)
        return fail(result, "Choose Add notes or Replace notes for this Dictionary phrase");

    const auto followsProgression = harmonyMode == followProgressionMode;
    // Refers to the caller's project, not the copy made later, so it shows the Section as it was
    // until the final move.
    const auto& destination = project.sections[static_cast<std::size_t>(sectionIndex)];

    if (followsProgression && !destination.hasProgression)
        return fail(result, "Add a progression to this Section first");

    if (project.pitchSource != PitchSource::written || idea.content.pitchSource != PitchSource::written)
        return fail(result, "Use Written Notes before applying a Dictionary phrase to a progression");

    // A guide is required only for following the progression; keeping scale positions works
    // without one.
    if (idea.content.sections.size() != 1 || (followsProgression && idea.guide.empty()))
        return fail(result, "This Dictionary phrase has no authored harmonic guide for progression adaptation");

    std::vector<bool> chosen;
    if (const auto* message = chooseRoles(roles, idea.roles.size(), chosen))
        return fail(result, message);

    // An id may appear twice within one role, but not in two roles, because the role decides how
    // the note is mapped.
    std::unordered_map<juce::String, int> roleOfNote;
    for (std::size_t role = 0; role < idea.roles.size(); ++role)
        for (const auto& id : idea.roles[role].noteIds)
            if (const auto [it, inserted] = roleOfNote.emplace(id, static_cast<int>(role));
                !inserted && it->second != static_cast<int>(role))
                return fail(result, "A Dictionary note belongs to more than one role");

    const auto phraseLength = DictionaryIdeas::passLength(idea);

    if (followsProgression)
        if (const auto* message = checkGuide(idea.guide, phraseLength))
            return fail(result, message);

    // The idea's notes, one per occurrence in its pass.
    const auto& ideaSection = idea.content.sections.front();
    const auto& ideaScale = sectionScaleAt(idea.content, 0);
    const PitchContext noHarmony;
    std::vector<DictionarySourceNote> sources;
    std::vector<bool> roleHasNotes(idea.roles.size(), false);
    auto offset = 0.0;

    for (const auto& pattern : ideaSection.sequence)
        for (int repeat = 0; repeat < pattern.repeatCount; ++repeat)
        {
            for (const auto& note : pattern.notes)
            {
                // Looked up before the test for chosen roles, so a note without a role fails the
                // call whichever roles were picked.
                const auto found = roleOfNote.find(note.id);
                if (found == roleOfNote.end())
                    return fail(result, "A Dictionary note has no role");

                const auto role = found->second;
                if (!chosen[static_cast<std::size_t>(role)])
                    continue;

                DictionarySourceNote source;
                source.role = role;
                // The start is the humanized one, counted from the beginning of the idea's pass.
                // The guide chord is looked up at that beat, not at the written one.
                source.start = offset + humanizedStart(note, pattern);
                source.guide = coveringGuide(idea.guide, source.start);

                if (followsProgression && source.guide == nullptr)
                    return fail(result, "A Dictionary note is missing its authored harmonic guide");

                source.note = note;
                source.note.durationBeats = std::clamp(note.durationBeats, shortestSourceBeats, longestSourceBeats);
                source.note.velocity = std::clamp(note.velocity, 1, 127);
                // The idea Pattern's register and the note's octave are folded into the pitch
                // here, which is why the written note later gets octave 0.
                source.writtenPitch =
                    resolvePitch(note.target, heldOctave(note.octave, pattern.modifiers.registerOffset), noHarmony);

                sources.push_back(std::move(source));
                roleHasNotes[static_cast<std::size_t>(role)] = true;
            }

            offset += pattern.lengthBeats;
        }

    // Only chosen roles can have been marked, so a difference means that a chosen role has no
    // notes.
    if (sources.empty() || roleHasNotes != chosen)
        return fail(result, "Every selected Dictionary role must contain notes");

    // Has to come before nameRepeatedSources, which leaves the original id to the first occurrence
    // in this order.
    std::stable_sort(sources.begin(), sources.end(), sourceNoteBefore);

    const auto wantsOrigins = followsProgression && origins != nullptr;
    if (wantsOrigins)
        nameRepeatedSources(sources);

    // The destination's harmony.
    const auto destinationPass = sectionLengthBeats(destination) / destination.repeatCount;
    const auto& destinationScale = sectionScaleAt(project, sectionIndex);
    std::vector<HarmonySpan> spans;
    std::vector<double> runEnds;

    if (followsProgression)
    {
        auto built = juce::Result::ok();
        if (buildSectionProgression(built, project, sectionIndex, spans, overrides, spanOptions).failed())
            return result = built;

        // Over rests alone every note would be skipped, so this case gets a message of its own.
        if (std::all_of(spans.begin(), spans.end(), [](const HarmonySpan& span) { return span.harmony.isRest; }))
            return fail(result, "This Section's progression has no notes");

        runEnds = harmonyRunEnds(spans, spanOptions);
    }

    auto copy = project;
    auto& target = copy.sections[static_cast<std::size_t>(sectionIndex)];

    // Clears notes and pedal events but leaves the progression. It comes before the room for new
    // events is counted, so cleared events do not use any of it.
    if (writeMode == replaceNotesMode)
        for (auto& pattern : target.sequence)
        {
            pattern.notes.clear();
            pattern.pedal.clear();
        }

    // Gathered from the project before clearing, so a new note never takes the id of one it
    // replaces.
    std::set<juce::String> takenIds;
    for (const auto& section : project.sections)
        insertEventIds(section, takenIds);

    if (target.sequence.empty())
        return fail(result, noRhythmMessage);

    // Holds pointers into sources, which must not change from here on. The ids are unique thanks
    // to nameRepeatedSources; otherwise emplace would keep only the first of each.
    std::unordered_map<juce::String, const DictionarySourceNote*> sourceById;
    if (wantsOrigins)
        for (const auto& source : sources)
            sourceById.emplace(source.note.id, &source);

    std::vector<juce::String> writtenIds;
    std::vector<DictionaryNoteOrigin> writtenOrigins;
    std::vector<bool> rolePlaced(idea.roles.size(), false);
    auto patternStart = 0.0;

    for (std::size_t patternIndex = 0; patternIndex < target.sequence.size(); ++patternIndex)
    {
        auto& pattern = target.sequence[patternIndex];
        const auto length = pattern.lengthBeats;
        // Signed, because a Pattern already over the limit gives a negative room, which an
        // unsigned difference would turn into a huge one.
        const auto room =
            dictionaryPatternEventLimit
            - static_cast<long long>(pattern.notes.size() + pattern.progression.size() + pattern.pedal.size());
        std::vector<PlacedDictionaryNote> kept;

        // Every pass is laid out, though only the first is stored, because the phrase may meet
        // other beats or chords in a later one.
        for (int repeat = 0; repeat < pattern.repeatCount; ++repeat)
        {
            const auto windowStart = patternStart + repeat * length;
            const auto windowEnd = windowStart + length;
            std::vector<PlacedDictionaryNote> placed;
            auto windowCycles = 0.0;

            for (const auto& source : sources)
            {
                // Finds the cycles whose copy of this note starts in the window. With a phrase of
                // 4 beats, a note at 1 and a window from 8 to 12, ceil(7/4) = 2 and ceil(11/4) =
                // 3, so only cycle 2 plays, at beat 9.
                const auto firstCycle = std::max(std::ceil((windowStart - source.start) / phraseLength), 0.0);
                auto endCycle = std::ceil((windowEnd - source.start) / phraseLength);
                // Leaves cycle 0 alone, so the phrase sounds once from the start of the Section.
                if (!repeatPhrase)
                    endCycle = std::min(endCycle, 1.0);

                const auto count = std::max(endCycle - firstCycle, 0.0);
                windowCycles += count;

                // Tested before the loop runs, so an infinite or enormous count is refused instead
                // of being walked through.
                if (!std::isfinite(firstCycle) || !std::isfinite(count) || firstCycle > largestExactCycle
                    || count > maxCyclesPerWindow || windowCycles > maxCyclesPerWindow)
                    return fail(result, "The Dictionary phrase is too dense for this Pattern");

                for (auto cycle = firstCycle; cycle < endCycle; cycle += 1.0)
                {
                    const auto t = cycle * phraseLength + source.start;
                    // The division above can round a cycle across a window edge, so the beat
                    // itself is tested again.
                    if (t < windowStart || t >= windowEnd - beatTolerance)
                        continue;

                    // Without a progression a note may ring past its Pattern, but not past one
                    // pass of the Section.
                    auto endLimit = destinationPass;
                    int pitch = 0;
                    ScalePosition position;

                    if (followsProgression)
                    {
                        const auto k = spanIndexAt(spans, t);
                        // A note over a rest or a gap is left out without an error;
                        // mapDictionaryNote would refuse the rest and fail the call.
                        if (k < 0 || spans[static_cast<std::size_t>(k)].harmony.isRest
                            || t >= spans[static_cast<std::size_t>(k)].end)
                            continue;

                        // A note may ring on through neighbouring spans of the same harmony and is
                        // cut where the harmony changes.
                        endLimit = runEnds[static_cast<std::size_t>(k)];
                        auto mapped = juce::Result::ok();
                        const auto roleKind =
                            dictionaryRoleKind(idea.roles[static_cast<std::size_t>(source.role)].role);

                        if (mapDictionaryNote(mapped, source.writtenPitch, *source.guide,
                                              spans[static_cast<std::size_t>(k)].harmony, ideaScale, destinationScale,
                                              roleKind, pitch, spanOptions, 0)
                                .failed())
                            return result = mapped;

                        if (pitch < 0 || pitch > 127)
                            return fail(result, "This progression maps a Dictionary note outside the MIDI range");

                        position = scalePositionForPitch(pitch, destinationScale);
                    }
                    else
                    {
                        // The stored position counts only if it still gives the resolved pitch. If
                        // it gives 60 while the register made the note 72, a new position is
                        // worked out from 72.
                        const auto& stored = source.note.scalePosition;
                        position = stored.has_value() && stored->pitchIn(ideaScale) == source.writtenPitch
                                       ? *stored
                                       : scalePositionForPitch(source.writtenPitch, ideaScale);
                        pitch = position.pitchIn(destinationScale);

                        if (pitch < 0 || pitch > 127)
                            return fail(result, "This progression maps a Dictionary note outside the MIDI range");
                    }

                    // Keeps the source's length beside the note, because the next lines may
                    // shorten the note itself.
                    PlacedDictionaryNote note{source.note, source.role, source.note.durationBeats};
                    note.note.startBeat = t - windowStart;
                    // A 2-beat note at beat 3 with a limit at 4 is written with 1 beat, while
                    // sourceDuration stays 2.
                    note.note.durationBeats = std::min(endLimit - t, source.note.durationBeats);

                    if (note.note.durationBeats <= beatTolerance)
                        continue;

                    note.note.target = {TargetBasis::fixed, 0, pitch, 0};
                    note.note.octave = 0;
                    note.note.scalePosition = position;
                    note.note.freeTiming = true;
                    placed.push_back(std::move(note));

                    // Checked as notes are added, so a dense phrase stops early. Notes that would
                    // be joined afterwards still count.
                    if (static_cast<long long>(placed.size()) > room)
                        return fail(result,
                                    pattern.name + ": adding this phrase would exceed 2048 notes and pedal events");
                }
            }

            // Notes were added source by source and cycle by cycle, so they are not yet in time
            // order.
            std::stable_sort(placed.begin(), placed.end(), placedNoteBefore);
            joinNotesOnOneKey(placed);

            if (repeat == 0)
            {
                kept = std::move(placed);
                continue;
            }

            // A Pattern stores one list of notes for all its passes, so the passes must agree. A
            // 3-beat phrase in a 4-beat Pattern played twice starts at 0 and 3, then at 2, and is
            // refused. The sizes are compared first because std::equal reads as many notes from
            // kept as placed has.
            if (placed.size() != kept.size() || !std::equal(placed.begin(), placed.end(), kept.begin(), samePlacement))
                return fail(result,
                            pattern.name
                                + ": Unroll this repeated Pattern to preserve the Dictionary phrase across every pass");
        }

        const auto idBase =
            "dictionary-base-" + juce::String(sectionIndex) + "-" + juce::String(static_cast<int>(patternIndex)) + "-";
        auto n = 1;

        for (auto& placedNote : kept)
        {
            // The first note in the second Pattern of the first Section becomes
            // "dictionary-base-0-1-1". If that is taken, "-2", "-3" and so on are tried at its
            // end.
            auto id = idBase + juce::String(n++);
            if (takenIds.count(id) != 0)
            {
                auto k = 2;
                while (takenIds.count(id + "-" + juce::String(k)) != 0)
                    ++k;
                id = id + "-" + juce::String(k);
            }

            takenIds.insert(id);
            writtenIds.push_back(id);

            if (wantsOrigins)
            {
                // Must run before the id is replaced below, since the source is found by the old
                // one. The guide cannot be null here: origins are wanted only when following the
                // progression, where a note without a guide has already failed.
                const auto& source = *sourceById.at(placedNote.note.id);
                writtenOrigins.push_back({id, source.writtenPitch, *source.guide,
                                          dictionaryRoleKind(idea.roles[static_cast<std::size_t>(source.role)].role),
                                          placedNote.sourceDuration});
            }

            rolePlaced[static_cast<std::size_t>(placedNote.role)] = true;
            placedNote.note.id = id;
            pattern.notes.push_back(std::move(placedNote.note));
        }

        // Moves past all passes of this Pattern, so the next one continues the phrase where this
        // one ends.
        patternStart += pattern.repeatCount * length;
    }

    // Only chosen roles are ever marked as placed, so equal counts mean that each chosen role left
    // at least one note. A role can lose all its notes to rests, or to a Section that ends before
    // they start.
    if (writtenIds.empty()
        || std::count(rolePlaced.begin(), rolePlaced.end(), true) != std::count(chosen.begin(), chosen.end(), true))
        return fail(result, noRhythmMessage);

    if (auto valid = validateProject(copy); valid.failed())
        return result = valid;

    std::shared_ptr<const CompiledProject> compiled;
    if (auto compiledResult = compileProjectUnchecked(copy, compiled); compiledResult.failed())
        return result = compiledResult;

    // Measured on the compiled copy, so notes that were already there count along with the new
    // ones.
    if (compiled->song.maxPolyphony() > dictionaryPolyphonyLimit)
        return fail(result, "The Dictionary phrase would exceed the instrument's 32-note polyphony limit");

    // Nothing can fail the call after this point. The move replaces the project's contents, so the
    // references taken into it earlier must not be used any more.
    project = std::move(copy);
    newIds = std::move(writtenIds);
    // When scale positions were kept this list is empty, which clears whatever the caller had in
    // it.
    if (origins != nullptr)
        *origins = std::move(writtenOrigins);

    return result = juce::Result::ok();
}
} // namespace Dunvane

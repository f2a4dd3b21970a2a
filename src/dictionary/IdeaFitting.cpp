/*
 * Fits an idea's phrase into one Section of a song and produces both the changed song and a
 * preview of the new notes. prepare works on copies: the phrase is first written into a
 * one-Section song, then merged under new ids, validated and compiled. Between merge and
 * validation, fitDestinationExpression remaps the notes to the chords they really sound over when
 * the progression is followed. For a song driven by held keys, followHeldKeys comes last and turns
 * fixed pitches into chord-relative ones. Each step reports through its result argument, and the
 * output is replaced only on success.
 */
#include "dictionary/IdeaFitting.h"

#include "dictionary/NoteMapping.h"
#include "dictionary/SectionProgression.h"
#include "engine/SectionCompiler.h"
#include "engine/Variation.h"
#include "model/EventIds.h"
#include "model/ProjectValidation.h"
#include "model/Scales.h"
#include "model/SectionCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <unordered_map>

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Slack for comparing beat values, so that rounding in sums of lengths does not count as a
// difference.
constexpr double beatTolerance = 1e-9;
// A note that would start with less than this left in its harmony run is treated as falling into a
// rest.
constexpr double shortestRunBeats = 0.000999999;
// The 16th sweep that still changes something ends the fitting with an error; at most 15 may
// change the Section before a quiet one.
constexpr int maxChangedSweeps = 16;

// Stores the failure in the caller's result and returns it too, so that an error exit is a single
// return statement.
juce::Result fail(juce::Result& result, const juce::String& message)
{
    return result = juce::Result::fail(message);
}

// The sign is tested first because -1 cast to size_t would become a huge number.
bool isValidSectionIndex(const Project& project, int sectionIndex) noexcept
{
    return sectionIndex >= 0 && static_cast<std::size_t>(sectionIndex) < project.sections.size();
}

// A copy of the song holding only the chosen Section, made without copying the others.
Project oneSectionSong(Project& working, int sectionIndex)
{
    // The sections are moved out so that the copy on the next line takes only the song's other
    // fields. They must be back in working before the chosen one is indexed, and the caller finds
    // its song whole again.
    auto sections = std::move(working.sections);
    Project single = working;
    working.sections = std::move(sections);
    single.sections.push_back(working.sections[static_cast<std::size_t>(sectionIndex)]);
    single.activeSectionIndex = 0;
    return single;
}

// Where one written note lands in one repeat of its Pattern.
struct Landing
{
    // Stays false over a rest, outside every span or too near a run's end; pitch and duration mean
    // something only when it is true.
    bool placed = false;
    int pitch = 0;
    double duration = 0.0;
};

// The reference root of a guide chord: its pitch class placed within 55..66.
int referenceRoot(int rootNote) noexcept
{
    // Adding 12 brings negative remainders into 0..11. Root 36 gives class 0 and so 60; class 6
    // gives 66, class 7 gives 55, and root -1 gives class 11 and so 59.
    const auto pitchClass = ((rootNote % 12) + 12) % 12;
    return pitchClass <= 6 ? 60 + pitchClass : 48 + pitchClass;
}

// Rounds down where C++ division rounds toward zero: -7 by 12 gives -1, not 0. Holds for positive
// divisors.
int floorDivide(int value, int divisor) noexcept
{
    const auto quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}
} // namespace

// The song is read only, and prepared is written in the last lines, so a failure leaves it as the
// caller passed it.
juce::Result prepare(juce::Result& result, const Project& song, int sectionIndex, const Idea& idea,
                     const FitOptions& options, Prepared& prepared)
{
    // Comes before everything else because the code below relies on a valid song, for instance
    // when it divides by the Section's repeat count.
    if (auto valid = validateProject(song); valid.failed())
        return result = valid;

    if (!isValidSectionIndex(song, sectionIndex))
        return fail(result, "Choose an existing Section.");

    if (options.roles.empty())
        return fail(result, "Choose at least one role to include.");

    auto working = song;
    // With held keys as the pitch source the chosen harmony mode is set aside: the phrase keeps
    // its scale positions here and gets its relation to the chord in followHeldKeys.
    const auto live = song.pitchSource == PitchSource::chordInput;
    const auto harmonyMode = live ? keepScalePositionMode : static_cast<unsigned int>(options.harmonyMode);
    const auto index = static_cast<std::size_t>(sectionIndex);

    if (options.extendSection)
    {
        const auto& section = working.sections[index];
        const auto ideaPass = passLength(idea);

        // Compares single passes. A Section of 32 beats with 4 repeats has a pass of 8, so an idea
        // of 16 beats extends it and one of 8 does not.
        if (ideaPass > sectionLengthBeats(section) / section.repeatCount + beatTolerance)
            if (auto extended = sectionWithDuration(working, sectionIndex, ideaPass); extended.failed())
                return result = extended;
    }

    // Taken after the extension, so that the phrase is written into the Section at its new length.
    auto single = oneSectionSong(working, sectionIndex);

    // Puts the phrase into its own scale, with the Section's notes and chords out of the way.
    // followHeldKeys later reads the resulting fixed pitches against the idea's own guide.
    if (live)
    {
        single.pitchSource = PitchSource::written;
        single.scale = idea.content.sections.empty() ? idea.content.scale : sectionScaleAt(idea.content, 0);
        auto& section = single.sections.front();
        section.hasProgression = false;

        for (auto& pattern : section.sequence)
        {
            pattern.notes.clear();
            pattern.progression.clear();
        }
    }

    std::vector<juce::String> writtenIds;
    std::vector<DictionaryNoteOrigin> writtenOrigins;
    auto applied = juce::Result::ok();

    // Always asks for replacement, whatever keepExistingNotes says; this song is a scratch copy,
    // and the merge below decides whether the real Section's notes stay.
    if (applyDictionaryPhrase(applied, single, 0, idea, options.roles, writtenIds, harmonyMode, replaceNotesMode,
                              options.repeatPhrase, options.overrides, options.spanOptions, &writtenOrigins)
            .failed())
        return result = applied;

    // Merge the written notes into the song under the idea's own ids.
    std::set<juce::String> takenIds;
    // Collects ids from all Sections, and before any notes are cleared. Ids of notes about to be
    // removed therefore still count as taken.
    for (const auto& section : working.sections)
        insertEventIds(section, takenIds);

    std::unordered_map<juce::String, std::size_t> originByWrittenId;
    // Stores positions in writtenOrigins, keyed by the temporary ids that the merge is about to
    // replace.
    for (std::size_t i = 0; i < writtenOrigins.size(); ++i)
        originByWrittenId.emplace(writtenOrigins[i].id, i);

    std::unordered_set<juce::String> newIds;
    std::vector<DictionaryNoteOrigin> origins;
    auto& destination = working.sections[index];
    const auto& written = single.sections.front();

    for (std::size_t k = 0; k < destination.sequence.size() && k < written.sequence.size(); ++k)
    {
        auto& pattern = destination.sequence[k];
        // Clears the notes only; the Pattern's progression stays in place.
        if (!options.keepExistingNotes)
            pattern.notes.clear();

        const auto idBase = idea.id + "-" + juce::String(sectionIndex) + "-" + juce::String(static_cast<int>(k)) + "-";

        for (const auto& note : written.sequence[k].notes)
        {
            // The number grows as notes are appended. For idea "tin-roof", Section 2 and Pattern 0
            // with three kept notes and two progression entries, the first id is "tin-roof-2-0-5".
            const auto plain =
                idBase + juce::String(static_cast<int>(pattern.notes.size() + pattern.progression.size()));
            auto id = plain;
            // On a clash the suffix starts at 2, so the example would become "tin-roof-2-0-5-2",
            // then "-3" and so on until one is free.
            for (auto j = 2; takenIds.count(id) != 0; ++j)
                id = plain + "-" + juce::String(j);

            takenIds.insert(id);
            newIds.insert(id);

            // The origin is carried over to the new id, since fitDestinationExpression finds its
            // notes by the ids now in the song.
            if (const auto found = originByWrittenId.find(note.id); found != originByWrittenId.end())
            {
                origins.push_back(writtenOrigins[found->second]);
                origins.back().id = id;
            }

            pattern.notes.push_back(note);
            pattern.notes.back().id = id;
        }
    }

    if (harmonyMode == followProgressionMode)
    {
        auto fitted = juce::Result::ok();
        if (fitDestinationExpression(fitted, working, sectionIndex, sectionScaleAt(idea.content, 0), origins, options)
                .failed())
            return result = fitted;
    }

    // Checked again now that the merged notes are in, before they go to the unchecked compile
    // call.
    if (auto valid = validateProject(working); valid.failed())
        return result = valid;

    std::shared_ptr<const CompiledProject> compiled;
    if (auto compiledResult = compileProjectUnchecked(working, compiled); compiledResult.failed())
        return result = compiledResult;

    // Measured on the whole compiled song, so kept notes count along with new ones.
    if (compiled->song.maxPolyphony() > dictionaryPolyphonyLimit)
        return fail(result, "This combination exceeds the 32-note polyphony limit.");

    // The preview plays the new notes only; pedal and spans stay as compiled.
    const auto& sectionTimeline = compiled->sections[index];
    CompiledTimeline preview;
    preview.channel = sectionTimeline.channel;
    preview.lengthBeats = sectionTimeline.lengthBeats;
    preview.pedals = sectionTimeline.pedals;
    preview.spans = sectionTimeline.spans;

    for (const auto& note : sectionTimeline.notes)
        if (newIds.count(note.id) != 0)
            preview.notes.push_back(note);

    // Happens after the preview is taken, so the preview holds the phrase at fixed pitches and
    // needs no held keys, while the stored song follows them.
    if (live)
    {
        auto followed = juce::Result::ok();
        if (followHeldKeys(followed, working, sectionIndex, idea, newIds, options.repeatPhrase).failed())
            return result = followed;
    }

    prepared.project = std::move(working);
    prepared.preview = std::move(preview);
    return result = juce::Result::ok();
}

// Moves each fitted note to the pitch and length that suit the chord under its played start, which
// can differ from its written start. One stored note serves all repeats of its Pattern, so every
// repeat has to agree. Notes without an origin pass through unchanged.
juce::Result fitDestinationExpression(juce::Result& result, Project& project, int sectionIndex,
                                      const ScaleSpec& ideaScale, const std::vector<DictionaryNoteOrigin>& origins,
                                      const FitOptions& options)
{
    std::vector<HarmonySpan> spans;
    auto built = juce::Result::ok();
    if (buildSectionProgression(built, project, sectionIndex, spans, options.overrides, options.spanOptions).failed())
        return result = built;

    const auto runEnds = harmonyRunEnds(spans, options.spanOptions);
    const auto& destinationScale = sectionScaleAt(project, sectionIndex);

    std::unordered_map<juce::String, const DictionaryNoteOrigin*> originById;
    for (const auto& origin : origins)
        originById.emplace(origin.id, &origin);

    // A copy, so that the project keeps its Section if any sweep fails.
    auto section = project.sections[static_cast<std::size_t>(sectionIndex)];

    // Returns false only when the pitch mapping fails. A note with nowhere to sound is a normal
    // outcome: it returns true with placed left false.
    const auto land = [&](juce::Result& mapped, const DictionaryNoteOrigin& origin, double t, Landing& landing)
    {
        landing = {};
        const auto k = spanIndexAt(spans, t);
        if (k < 0)
            return true;

        const auto& span = spans[static_cast<std::size_t>(k)];
        const auto runEnd = runEnds[static_cast<std::size_t>(k)];
        if (span.harmony.isRest || t >= span.end || runEnd - t < shortestRunBeats)
            return true;

        if (mapDictionaryNote(mapped, origin.sourcePitch, origin.guide, span.harmony, ideaScale, destinationScale,
                              origin.roleKind, landing.pitch, options.spanOptions, 0)
                .failed())
            return false;

        landing.placed = true;
        // The note ends with the harmony run or after its authored length, whichever is sooner. At
        // beat 6.5 in a run ending at 8, a 2-beat note gets 1.5. The clamp then keeps it within
        // what can be compiled.
        landing.duration = std::clamp(std::min(runEnd - t, origin.sourceDuration), shortestCompiledNoteBeats,
                                      longestCompiledNoteBeats);
        return true;
    };

    // Each sweep starts from the notes the last one left and asks for their played starts again.
    // Fitting is done when a full sweep changes nothing.
    for (auto changedSweeps = 0;;)
    {
        auto changed = false;
        auto keptAny = false;
        auto offset = 0.0;

        for (auto& pattern : section.sequence)
        {
            std::vector<NoteEvent> notes;
            notes.reserve(pattern.notes.size());

            for (const auto& note : pattern.notes)
            {
                const auto found = originById.find(note.id);
                if (found == originById.end())
                {
                    notes.push_back(note);
                    continue;
                }

                // The start within the whole Section pass: offset holds the length of the Patterns
                // before this one, repeats included.
                const auto played = humanizedStart(note, pattern) + offset;
                Landing first;

                for (int repeat = 0; repeat < pattern.repeatCount; ++repeat)
                {
                    Landing landing;
                    auto mapped = juce::Result::ok();
                    if (!land(mapped, *found->second, played + repeat * pattern.lengthBeats, landing))
                        return result = mapped;

                    if (landing.placed)
                    {
                        const auto octave = std::clamp(note.octave + pattern.modifiers.registerOffset, -6, 6);
                        // The mapped pitch is tested with the octave shifts that will be added in
                        // playing. A pitch of 110 with a shift of two octaves would sound at 134
                        // and is refused.
                        const auto sounding = landing.pitch + 12 * octave;
                        if (sounding < 0 || sounding > 127)
                            return fail(result, "Destination register maps this phrase outside the MIDI range.");
                    }

                    // The first repeat sets the pattern for the rest. In a 4-beat Pattern played
                    // twice, a note at beat 1 also sounds at 5; if the chord there calls for
                    // another pitch or length, one stored note cannot serve both.
                    if (repeat == 0)
                        first = landing;
                    else if (landing.placed != first.placed
                             || (landing.placed
                                 && (landing.pitch != first.pitch
                                     || std::abs(landing.duration - first.duration) > beatTolerance)))
                        return fail(result, pattern.name
                                                + ": Unroll this repeated Pattern to fit destination expression "
                                                  "across every pass.");
                }

                // Dropping the note counts as a change, so at least one more sweep follows.
                if (!first.placed)
                {
                    changed = true;
                    continue;
                }

                auto refitted = note;
                if (refitted.target.fixedMidiNote != first.pitch
                    || std::abs(refitted.durationBeats - first.duration) > beatTolerance)
                    changed = true;

                refitted.target.fixedMidiNote = first.pitch;
                refitted.durationBeats = first.duration;
                refitted.scalePosition = scalePositionForPitch(first.pitch, destinationScale);
                notes.push_back(std::move(refitted));
                keptAny = true;
            }

            pattern.notes = std::move(notes);
            // All repeats count: 4 beats played twice move the next Pattern's start by 8.
            offset += pattern.lengthBeats * pattern.repeatCount;
        }

        // Tested before the settling check, so that a phrase with no fitted note left is an error
        // rather than a finished result.
        if (!keptAny)
            return fail(result, "Destination timing moves this phrase entirely into progression rests.");

        if (!changed)
            break;

        if (++changedSweeps >= maxChangedSweeps)
            return fail(result, "Destination timing cannot settle on this progression. Unroll the Pattern.");
    }

    project.sections[static_cast<std::size_t>(sectionIndex)] = std::move(section);
    return result = juce::Result::ok();
}

// Rewrites the new fixed notes as a chord-note index plus octave and semitone offset, so that they
// can follow whatever chord is held. Works on a copy and replaces the project only after it
// validates.
juce::Result followHeldKeys(juce::Result& result, Project& project, int sectionIndex, const Idea& idea,
                            const std::unordered_set<juce::String>& newIds, bool repeatPhrase)
{
    if (!isValidSectionIndex(project, sectionIndex))
        return fail(result, "Choose an existing Section.");

    const auto phraseLength = passLength(idea);
    auto followed = project;
    auto& section = followed.sections[static_cast<std::size_t>(sectionIndex)];
    auto offset = 0.0;

    for (auto& pattern : section.sequence)
    {
        for (auto& note : pattern.notes)
        {
            // Notes that were in the song before, or that are not fixed pitches, keep their
            // targets.
            if (note.target.basis != TargetBasis::fixed || newIds.count(note.id) == 0)
                continue;

            // Finds the place within the phrase. When an 8-beat phrase repeats, beat 10 reads the
            // guide at beat 2.
            auto phraseBeat = offset + note.startBeat;
            if (repeatPhrase && phraseLength > 0.0)
                phraseBeat = std::fmod(phraseBeat, phraseLength);

            const auto& chord = idea.guideChordAt(phraseBeat);
            // An empty chord would leave best without a value, and it is dereferenced after the
            // search.
            if (chord.intervals.empty())
                return fail(result, "This phrase has no harmonic guide to follow held keys.");

            const auto root = referenceRoot(chord.rootNote);
            // The pitch as written, with the note's own octave and offset folded in, because both
            // are replaced below.
            const auto pitch = note.target.fixedMidiNote + 12 * note.octave + note.target.chromaticOffset;
            std::optional<std::size_t> best;
            auto bestU = 0;
            auto bestV = 0;

            for (std::size_t i = 0; i < chord.intervals.size(); ++i)
            {
                // Splits the distance into whole octaves and a remainder from -5 to 6. For pitch
                // 69 over C, E, G from 60, the remainders are -3, 5 and 2, so G wins with octave 0
                // and offset 2.
                const auto distance = pitch - root - chord.intervals[i];
                const auto u = floorDivide(distance + 5, 12);
                const auto v = distance - 12 * u;

                // The smallest remainder wins. On a tie a note above the chord note is preferred
                // to one below, and otherwise the earlier interval stays.
                if (!best.has_value() || std::abs(v) < std::abs(bestV) || (std::abs(v) == std::abs(bestV) && v > bestV))
                {
                    best = i;
                    bestU = u;
                    bestV = v;
                }
            }

            // Offsets beyond two semitones are cut to two, so a note far from every chord note
            // moves closer to the nearest one.
            note.target = {TargetBasis::input, static_cast<std::int32_t>(*best), 60, std::clamp(bestV, -2, 2)};
            note.octave = std::clamp(bestU, -4, 4);
            // The old scale position described a fixed pitch, which the note no longer has.
            note.scalePosition.reset();
        }

        offset += pattern.lengthBeats * pattern.repeatCount;
    }

    if (auto valid = validateProject(followed); valid.failed())
        return result = valid;

    project = std::move(followed);
    return result = juce::Result::ok();
}
} // namespace Dunvane::DictionaryIdeas

/*
 * Lays a clip of notes over one Section of a song, starting at a chosen Pattern, either as the
 * Section's progression or among its ordinary notes. An import checks the target, then edits a
 * copy of the project, and the caller's project is replaced after the last step has succeeded. The
 * edit lists where each Pattern starts, adds Patterns if the clip runs past the Section, clears or
 * splits what lies under the clip, places the clip's notes, and for a progression trims the
 * Section. The list of spans is shared by these steps and must stay in the same order as the
 * Section's Patterns. An optional last step validates and compiles the result to check its
 * polyphony.
 */
#include "midi/MidiClipImport.h"

#include "engine/SectionCompiler.h"
#include "engine/Variation.h"
#include "model/EventIds.h"
#include "model/ProjectValidation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>

namespace Dunvane
{
namespace
{
// Absorbs rounding in sums of beats, so that two positions meant to be equal do not count as a gap
// or an overlap.
constexpr double beatTolerance = 1e-9;

// A crossing note must leave a head or tail at least this long: anything
// shorter would be a sliver no grid or player can handle.
constexpr double minimumKeptPart = 0.001;

const juce::String unrollPatternsMessage = "Unroll affected repeated Patterns before overlaying a MIDI clip";

// Ids already in the song, including those of events this overlay removes:
// an id that disappears here may still be named by an undo step or a peer.
class UsedIds
{
public:
    explicit UsedIds(const Project& project)
    {
        for (const auto& section : project.sections)
            insertEventIds(section, ids);
    }

    // Returns base when it is free, otherwise the first free numbered form: with "n1" and "n1-2"
    // taken, it gives "n1-3". The result is recorded at once, so two clip notes that arrive with
    // the same id still end up different.
    juce::String claim(const juce::String& base)
    {
        auto id = base;

        for (int n = 2; ids.count(id) != 0; ++n)
            id = base + "-" + juce::String(n);

        ids.insert(id);
        return id;
    }

private:
    std::set<juce::String> ids;
};

// Where each Pattern of the Section starts and how many beats it fills.
struct PatternSpans
{
    std::vector<double> start;
    std::vector<double> length;
    double total = 0.0;

    // Call once per Pattern, in sequence order, since the index here is the index in the Section.
    // A 4-beat Pattern repeated twice after 8 beats gets start 8 and length 8, and total becomes
    // 16.
    void append(const Performance& pattern)
    {
        const double filled = pattern.repeatCount * pattern.lengthBeats;
        start.push_back(total);
        length.push_back(filled);
        total += filled;
    }

    // The first Pattern holding beat u, or -1.
    int patternAt(double u) const
    {
        // Spans are half-open: a beat on a boundary belongs to the later Pattern, and the beat
        // equal to total belongs to none.
        for (std::size_t i = 0; i < start.size(); ++i)
            if (start[i] <= u && u < start[i] + length[i])
                return static_cast<int>(i);

        return -1;
    }
};

// Compared exactly, without tolerance, because a tail moved into another Pattern comes under that
// Pattern's modifiers.
bool sameModifiers(const PerformanceModifiers& a, const PerformanceModifiers& b)
{
    return a.registerOffset == b.registerOffset && a.spread == b.spread && a.humanize == b.humanize
           && a.drift == b.drift && a.variationSeed == b.variationSeed;
}

// A note whose kept part would play differently once cut: its timing or
// chance would no longer match what the user heard.
bool isNeutralCrossing(const NoteEvent& note, const Performance& pattern, double a, double z, double clipStart,
                       double clipEnd)
{
    // Clamped first, so a chance of 1.5 counts as certain and one below 0 as silent; anything
    // strictly between 0 and 1 is refused.
    const double chance = std::clamp(note.chance, 0.0, 1.0);

    // The last two conditions look at the pieces that would remain. With the clip starting at beat
    // 4, a note starting at 3.9995 would leave a head of 0.0005 beats and is refused, while one
    // starting at 3.5 passes.
    return pattern.modifiers.humanize == 0.0 && pattern.modifiers.drift == 0.0 && (chance == 0.0 || chance == 1.0)
           && std::abs(humanizedStart(note, pattern) - note.startBeat) <= beatTolerance
           && (a >= clipStart || clipStart - a >= minimumKeptPart) && (z <= clipEnd || z - clipEnd >= minimumKeptPart);
}

// A tail waits here until all old Patterns have been walked. Added straight away, it would be lost
// when its Pattern's notes are replaced by the kept ones, or be examined again as if it were an
// old note.
struct QueuedTail
{
    std::int64_t pattern = 0;
    NoteEvent note;
};

// Replaces the notes of the Patterns that existed before appending with their
// parts outside the clip [clipStart, clipEnd).
juce::Result replaceNotesUnderClip(Section& section, std::size_t oldPatternCount, const PatternSpans& spans,
                                   double clipStart, double clipEnd, UsedIds& ids)
{
    // For a note from beat 2 to 8 and a clip from 4 to 6, the head keeps the note's id and lasts 2
    // beats, and a tail with a new id starts at 6 and lasts 2.
    std::vector<QueuedTail> tails;

    for (std::size_t o = 0; o < oldPatternCount; ++o)
    {
        auto& pattern = section.sequence[o];
        std::vector<NoteEvent> kept;
        kept.reserve(pattern.notes.size());

        for (const auto& note : pattern.notes)
        {
            const double s = note.startBeat;
            const double d = note.durationBeats;
            bool underClip = false;

            // Each repeat is tested, since a note may reach the clip in one pass alone. Both
            // comparisons are strict: a note that ends exactly at clipStart or starts exactly at
            // clipEnd is left whole.
            for (int k = 0; k < pattern.repeatCount && !underClip; ++k)
            {
                const double occurrence = spans.start[o] + k * pattern.lengthBeats + s;
                underClip = clipEnd > occurrence && occurrence + d > clipStart;
            }

            if (!underClip)
            {
                kept.push_back(note);
                continue;
            }

            // One stored note sounds in all passes, so it cannot be cut for one of them.
            // overlayMidiClip has already refused repeated Patterns that overlap the clip; this
            // catches a note that rings into the clip from an earlier one.
            if (pattern.repeatCount > 1)
                return juce::Result::fail(unrollPatternsMessage);

            const double a = spans.start[o] + s;
            const double z = a + d;

            // Applies just to notes with a part left over; a note wholly under the clip is dropped
            // whatever its timing or chance.
            if ((a < clipStart || z > clipEnd) && !isNeutralCrossing(note, pattern, a, z, clipStart, clipEnd))
                return juce::Result::fail("A note crossing the import boundary has timing or chance processing. "
                                          "Make the crossing note neutral before replacing it.");

            if (a < clipStart)
            {
                auto head = note;
                head.durationBeats = clipStart - a;
                kept.push_back(std::move(head));
            }

            if (z > clipEnd)
            {
                // The tail belongs to the Pattern that holds clipEnd, which may be a later one
                // than the note's own. There is none when the clip ends exactly at the Section's
                // end.
                const int j = spans.patternAt(clipEnd);

                if (j < 0)
                    return juce::Result::fail("This replacement would split a note beyond the Section end. Shorten "
                                              "the MIDI clip or the existing note tail first.");

                const auto& tailPattern = section.sequence[static_cast<std::size_t>(j)];

                if (tailPattern.repeatCount > 1)
                    return juce::Result::fail(unrollPatternsMessage);

                if (static_cast<std::size_t>(j) != o && !sameModifiers(tailPattern.modifiers, pattern.modifiers))
                    return juce::Result::fail("A preserved note tail crosses different Pattern settings. Match those "
                                              "settings or shorten the existing tail before importing.");

                auto tail = note;
                // From Section beats to beats within the receiving Pattern.
                tail.startBeat = clipEnd - spans.start[static_cast<std::size_t>(j)];
                tail.durationBeats = z - clipEnd;
                tail.freeTiming = true;
                tail.id = ids.claim(note.id + "-after-import");
                tails.push_back({j, std::move(tail)});
            }
        }

        // Replaced after the loop, because the loop is still reading the old list.
        pattern.notes = std::move(kept);
    }

    for (auto& tail : tails)
        section.sequence[static_cast<std::size_t>(tail.pattern)].notes.push_back(std::move(tail.note));

    return juce::Result::ok();
}

// Appends Patterns until the Section reaches the clip's end.
juce::Result appendPatternsForClip(Section& section, PatternSpans& spans, double clipEnd, double epsilon)
{
    // The sequence must not be empty, as the last Pattern serves as the model for the new ones;
    // the caller's patternIndex check ensures that.
    const int freeSlots = maxPatternsPerSection - static_cast<int>(section.sequence.size());
    const double missing = clipEnd - spans.total;

    // 16 beats is the longest step used below, so this is the smallest number of Patterns that
    // could cover the gap.
    if (freeSlots < 1 || std::ceil(missing / 16.0) > freeSlots)
        return juce::Result::fail("The complete MIDI clip does not fit within this Section's 16 Pattern slots");

    // New Patterns take the last one's length if enough slots are free, else 16 beats. With 40
    // beats missing, a last length of 4 and 5 free slots, 10 Patterns would not fit, so 16, 16 and
    // 8 are added.
    double step = std::clamp(section.sequence.back().lengthBeats, 0.25, 16.0);

    if (std::ceil(missing / step) > freeSlots)
        step = 16.0;

    // Copying the last Pattern carries over its modifiers and other settings; its events and
    // repeats are reset.
    auto appended = section.sequence.back();
    appended.notes.clear();
    appended.progression.clear();
    appended.pedal.clear();
    appended.repeatCount = 1;

    // The last Pattern is shortened to end at clipEnd. A nonzero epsilon stops a rounding
    // remainder from becoming a tiny Pattern of its own.
    while (clipEnd - epsilon > spans.total)
    {
        appended.name = "Imported " + juce::String(section.sequence.size() + 1);
        appended.lengthBeats = std::min(clipEnd - spans.total, step);
        section.sequence.push_back(appended);
        spans.append(appended);
    }

    return juce::Result::ok();
}

// A progression decides where the Section ends.
juce::Result cutSectionAfterProgression(Section& section, const PatternSpans& spans, double clipEnd, bool exactLength)
{
    // Without exactLength the end is rounded up to a multiple of 4 beats: 13 gives 16, and 16
    // stays 16. The tolerance keeps a hair above 16 from giving 20.
    const double end = exactLength ? clipEnd : std::ceil((clipEnd - beatTolerance) / 4.0) * 4.0;

    // A Section that is already shorter than the end is not lengthened.
    if (spans.total > end + beatTolerance)
    {
        for (std::size_t k = 0; k < section.sequence.size(); ++k)
        {
            // Starts only increase, so this Pattern and all after it lie past the end. The loop
            // must stop here, since the sequence has just shrunk.
            if (spans.start[k] >= end - beatTolerance)
            {
                section.sequence.resize(k);
                break;
            }

            if (spans.start[k] + spans.length[k] <= end + beatTolerance)
                continue;

            auto& pattern = section.sequence[k];

            if (pattern.repeatCount > 1)
                return juce::Result::fail(unrollPatternsMessage);

            // The one Pattern that straddles the end is shortened: from 8 to 16 with an end of 12,
            // it becomes 4 beats long and loses events that start at 4 or later. Its entry in
            // spans keeps the old length, but the code below reads just the starts, which still
            // hold.
            pattern.lengthBeats = end - spans.start[k];
            const double limit = pattern.lengthBeats - beatTolerance;
            std::erase_if(pattern.notes, [limit](const NoteEvent& note) { return note.startBeat >= limit; });
            std::erase_if(pattern.pedal, [limit](const PedalEvent& pedal) { return pedal.startBeat >= limit; });
        }
    }

    if (!exactLength)
        return juce::Result::ok();

    // Whatever still sounds past the exact end would ring into the next Section.
    for (std::size_t k = 0; k < section.sequence.size(); ++k)
    {
        auto& pattern = section.sequence[k];
        // The last pass is the one that reaches furthest, so testing it covers the earlier ones.
        const double lastPass = spans.start[k] + (pattern.repeatCount - 1) * pattern.lengthBeats;
        const double keep = end - spans.start[k];

        // Returns false when the event would have to be cut in a repeated Pattern, where the cut
        // would change all passes. Otherwise, in a Pattern starting at 8 with an end of 12, an
        // event at 3 lasting 2 is cut to 1.
        auto shorten = [&](auto& event)
        {
            if (lastPass + event.startBeat + event.durationBeats <= end + beatTolerance)
                return true;

            if (pattern.repeatCount > 1)
                return false;

            event.durationBeats = keep - event.startBeat;
            return true;
        };

        for (auto& note : pattern.notes)
            if (!shorten(note))
                return juce::Result::fail(unrollPatternsMessage);

        for (auto& pedal : pattern.pedal)
            if (!shorten(pedal))
                return juce::Result::fail(unrollPatternsMessage);
    }

    return juce::Result::ok();
}

bool isKnownKind(std::int32_t kind)
{
    return kind == midiImportProgression || kind == midiImportNotes;
}
} // namespace

// overlayMidiClip repeats the kind and index checks but not those for Written pitch or a repeated
// Section, so a direct caller must run this first. With validate false, the validation of the
// whole project is skipped.
juce::Result checkMidiImportTarget(const Project& project, const MidiImportTarget& target, bool validate)
{
    if (!isKnownKind(target.kind))
        return juce::Result::fail("Unknown MIDI import destination");

    if (validate)
        if (const auto result = validateProject(project); result.failed())
            return result;

    if (project.pitchSource != PitchSource::written)
        return juce::Result::fail("Switch the song to Written before importing MIDI");

    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (target.sectionIndex < 0 || static_cast<std::size_t>(target.sectionIndex) >= project.sections.size())
        return juce::Result::fail("The destination Section has changed; import the file again");

    const auto& section = project.sections[static_cast<std::size_t>(target.sectionIndex)];

    if (target.patternIndex < 0 || static_cast<std::size_t>(target.patternIndex) >= section.sequence.size())
        return juce::Result::fail("The destination Pattern has changed; import the file again");

    if (section.repeatCount > 1)
        return juce::Result::fail("Unroll the repeated Section before overlaying a MIDI clip");

    return juce::Result::ok();
}

juce::Result overlayMidiClip(Project& project, std::vector<NoteEvent> clip, double clipLengthBeats,
                             const MidiImportTarget& target, bool checkPolyphony)
{
    if (!std::isfinite(clipLengthBeats) || clipLengthBeats > maxMidiClipBeats)
        return juce::Result::fail("The complete MIDI clip exceeds 256 beats; import a shorter passage");

    if (clip.empty() || clip.size() > static_cast<std::size_t>(maxMidiClipNotes))
        return juce::Result::fail("The complete MIDI clip must contain 1 to 2048 notes; nothing was imported");

    // Callers check the target first; an unchecked one must still not index past the song.
    if (!isKnownKind(target.kind))
        return juce::Result::fail("Unknown MIDI import destination");

    if (target.sectionIndex < 0 || static_cast<std::size_t>(target.sectionIndex) >= project.sections.size())
        return juce::Result::fail("The destination Section has changed; import the file again");

    if (target.patternIndex < 0
        || static_cast<std::size_t>(target.patternIndex)
               >= project.sections[static_cast<std::size_t>(target.sectionIndex)].sequence.size())
        return juce::Result::fail("The destination Pattern has changed; import the file again");

    // All edits go to this copy, so any failure below leaves the caller's project as it was.
    auto copy = project;
    auto& section = copy.sections[static_cast<std::size_t>(target.sectionIndex)];
    const bool asProgression = target.kind == midiImportProgression;

    if (asProgression)
    {
        // Must run before hasProgression is set: the old sound setting is kept only if the Section
        // already had a progression.
        section.progressionSound = target.keepProgressionSound && section.hasProgression && section.progressionSound;
        section.hasProgression = true;

        // The new progression replaces the old one in the whole Section, not just from the target
        // Pattern on.
        for (auto& pattern : section.sequence)
        {
            pattern.progression.clear();

            if (target.clearNotes)
                pattern.notes.clear();
        }
    }

    PatternSpans spans;

    for (const auto& pattern : section.sequence)
        spans.append(pattern);

    const double clipStart = spans.start[static_cast<std::size_t>(target.patternIndex)];
    const double clipEnd = clipStart + clipLengthBeats;
    const double epsilon = asProgression && target.exactLength ? beatTolerance : 0.0;

    // A repeated Pattern is stored once and cannot hold the clip in a single pass. With such a
    // Pattern starting at beat 4, a clip from 0 to 4 is accepted and one from 0 to 5 is refused.
    for (std::size_t i = 0; i < section.sequence.size(); ++i)
        if (section.sequence[i].repeatCount > 1 && clipEnd > spans.start[i]
            && spans.start[i] + spans.length[i] > clipStart)
            return juce::Result::fail(unrollPatternsMessage);

    const auto oldPatternCount = section.sequence.size();

    if (clipEnd - epsilon > spans.total)
        if (const auto result = appendPatternsForClip(section, spans, clipEnd, epsilon); result.failed())
            return result;

    // Built from project, not copy, because copy may already have lost its progression and notes
    // above.
    UsedIds ids(project);

    // Must come before the clip's notes are placed, or they would be cut away as notes under the
    // clip.
    if (!asProgression && !target.keepExistingNotes)
        if (const auto result = replaceNotesUnderClip(section, oldPatternCount, spans, clipStart, clipEnd, ids);
            result.failed())
            return result;

    // Start times go from clip to Section to Pattern: with clipStart 4 and 8-beat Patterns, a note
    // at 5 falls on Section beat 9 and is stored at beat 1 of the second Pattern. Its length is
    // not cut at the Pattern's end.
    for (auto& note : clip)
    {
        const double u = clipStart + note.startBeat;
        const int i = spans.patternAt(u);

        if (i < 0)
            return juce::Result::fail("A MIDI note falls outside the complete import span");

        note.startBeat = u - spans.start[static_cast<std::size_t>(i)];
        note.id = ids.claim(note.id);
        auto& pattern = section.sequence[static_cast<std::size_t>(i)];
        (asProgression ? pattern.progression : pattern.notes).push_back(std::move(note));
    }

    // Comes after placing, since it may remove Patterns that spans still lists, and patternAt
    // could then return an index past the sequence.
    if (asProgression)
        if (const auto result = cutSectionAfterProgression(section, spans, clipEnd, target.exactLength);
            result.failed())
            return result;

    if (checkPolyphony)
        if (const auto result = checkClipPolyphony(copy); result.failed())
            return result;

    project = std::move(copy);
    return juce::Result::ok();
}

// target.validate governs both ends: the check of the project before the edit and the validation
// and polyphony check of the result.
juce::Result importMidiClip(Project& project, std::vector<NoteEvent> clip, double clipLengthBeats,
                            const MidiImportTarget& target)
{
    if (const auto result = checkMidiImportTarget(project, target, target.validate); result.failed())
        return result;

    // Written as a negation so that a NaN length is refused too.
    if (!(clipLengthBeats > 0.0))
        return juce::Result::fail("The clip has no length; nothing was imported");

    return overlayMidiClip(project, std::move(clip), clipLengthBeats, target, target.validate);
}

// The whole project is compiled, not the clip alone, so existing notes count towards the limit
// along with imported ones. Validation runs first, because the compile call used here is the
// unchecked one.
juce::Result checkClipPolyphony(const Project& project)
{
    if (const auto result = validateProject(project); result.failed())
        return result;

    std::shared_ptr<const CompiledProject> compiled;

    if (const auto result = compileProjectUnchecked(project, compiled); result.failed())
        return result;

    // Exactly instrumentVoiceCount notes at once is still accepted.
    if (compiled->song.maxPolyphony() > instrumentVoiceCount)
        return juce::Result::fail("The imported clip would exceed the instrument's 32-note polyphony limit");

    return juce::Result::ok();
}
} // namespace Dunvane

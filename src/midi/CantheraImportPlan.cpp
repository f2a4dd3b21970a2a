/*
 * Plans the import of Canthera Sections into a song and then carries it out. planImport pairs both
 * sides through matchSections and judges each pair with a trial import into a scratch song.
 * importPlannedSections checks the caller's choice against that plan and works on a copy of the
 * Project, which replaces the original only after the last check has passed. Entry indices point
 * into the Snapshot and match indices into project.sections, so a plan holds only for the pair it
 * was made from.
 */
#include "midi/CantheraImportPlan.h"

#include "midi/CantheraHarmony.h"
#include "midi/CantheraSectionImport.h"
#include "midi/MidiClipImport.h"
#include "model/ProjectValidation.h"
#include "model/Scales.h"

#include <algorithm>

namespace Dunvane::CantheraImport
{
namespace
{
// In beats. Lengths come from divided ticks and summed offsets, so a note that ends right at the
// cut may overshoot it by a rounding error and must not count as cut.
constexpr double cutTolerance = 1e-9;

const juce::String sectionsChangedMessage = "Canthera's Sections have changed; check the import again";

// Case and outer spaces do not count when names are matched: " Verse" and "verse" are the same
// Section.
juce::String comparedName(const juce::String& name)
{
    return name.trim().toLowerCase();
}

bool hasLayerNotes(const Section& source)
{
    return std::any_of(source.layers.begin(), source.layers.end(), [](const auto& layer) { return !layer.empty(); });
}

bool hasAnyNotes(const Dunvane::Section& section)
{
    return std::any_of(section.sequence.begin(), section.sequence.end(),
                       [](const Performance& pattern) { return !pattern.notes.empty(); });
}

// Zero rather than negative for a song already over the limit. checkChosenEntries compares a fresh
// result with the plan's to notice a song that gained or lost Sections.
int freeSlotsIn(const Project& project)
{
    return std::max(0, maxSectionsPerSong - static_cast<int>(project.sections.size()));
}

std::vector<ChordSpan> chordSpansOf(const Section& source)
{
    std::vector<ChordSpan> spans;
    spans.reserve(source.chords.size());

    for (const auto& token : source.chords)
        spans.push_back({token.kind == ChordKind::rest ? juce::String("R") : token.name,
                         token.startTicks / ticksPerBeat, token.lengthTicks / ticksPerBeat,
                         static_cast<int>(token.kind)});

    return spans;
}

// Whether a note or pedal hold of the Section, over all its repeats, ends
// after the imported length.
bool endsAfter(const Dunvane::Section& section, double lengthBeats)
{
    const double limit = lengthBeats + cutTolerance;
    // Events are timed from their pattern's start, so offset adds up the patterns already played.
    // With a limit of 8, a 4-beat pattern played twice and a note at beat 3 lasting 1.5 beats, the
    // first pass ends at 4.5 and the second at 8.5, which is past the limit.
    double offset = 0.0;

    for (int sectionRepeat = 0; sectionRepeat < section.repeatCount; ++sectionRepeat)
    {
        for (const auto& pattern : section.sequence)
        {
            for (int patternRepeat = 0; patternRepeat < pattern.repeatCount; ++patternRepeat)
            {
                for (const auto& note : pattern.notes)
                    if (note.startBeat + note.durationBeats + offset > limit)
                        return true;

                for (const auto& pedal : pattern.pedal)
                    if (pedal.startBeat + pedal.durationBeats + offset > limit)
                        return true;

                offset += pattern.lengthBeats;
            }
        }
    }

    return false;
}

// Imports the Canthera Section alone into a one-Section song, as the import
// would with the default choices, and says why that fails.
juce::String trialImportReason(const Project& scratch, const Project& project, const Section& source, int matchIndex,
                               double lengthBeats)
{
    auto trial = scratch;
    // The scratch song has no Sections, so the trial Section lands at index 0, the destination
    // passed below. A new Section is still built with the song's Section count, the index it would
    // get if it were the next one added.
    trial.sections.push_back(matchIndex >= 0
                                 ? project.sections[static_cast<std::size_t>(matchIndex)]
                                 : newSectionFor(source, static_cast<int>(project.sections.size()), lengthBeats));

    if (auto reason = importCantheraSection(trial, 0, source, ImportOptions{}, std::nullopt, std::nullopt);
        reason.isNotEmpty())
        return reason;

    // Covers this Section alone; importPlannedSections repeats the check on the finished song.
    if (checkClipPolyphony(trial).failed())
        return "too many notes";

    return {};
}

// Works in a fixed order: first the status from the match and its harmony, then the reason, then
// the status again if the reason blocks the entry.
ImportPlan::SectionEntry entryFor(const Project& project, const Project& scratch, const Section& source, int index,
                                  int matchIndex, const ImportPlan& plan)
{
    ImportPlan::SectionEntry entry;
    entry.index = index;
    entry.name = source.name;
    entry.lengthBeats = source.lengthTicks / ticksPerBeat;
    entry.unreadableChordCount = source.unreadableChordCount;
    entry.hasNotes = hasLayerNotes(source);
    entry.chords = chordSpansOf(source);
    entry.matchIndex = matchIndex;

    const Dunvane::Section* matched =
        matchIndex >= 0 ? &project.sections[static_cast<std::size_t>(matchIndex)] : nullptr;
    entry.adaptableNotes = matched != nullptr && matched->hasProgression && hasAnyNotes(*matched);

    // Leaves before any reason is sought; the status alone already keeps such an entry from being
    // importable.
    if (!hasChords(source))
    {
        entry.status = EntryStatus::noChords;
        return entry;
    }

    if (matched == nullptr)
        entry.status = EntryStatus::newSection;
    else
        entry.status = matchesCantheraSection(*matched, source) ? EntryStatus::unchanged : EntryStatus::changed;

    // The first reason found wins, and the trial import runs last, only when nothing simpler has
    // ruled the entry out and the plan is not blocked. Slots are judged per entry: with one slot
    // free, three new Sections all pass here, and importPlannedSections checks their sum.
    if (entry.status == EntryStatus::newSection && plan.freeSectionSlots == 0)
        entry.reason = "too many Sections";
    else if (entry.lengthBeats > maxSectionBeats)
        entry.reason = "too long";
    else if (matched != nullptr && matched->repeatCount > 1)
        entry.reason = "repeats";
    else if (plan.blockingMessage.isEmpty())
        entry.reason = trialImportReason(scratch, project, source, matchIndex, entry.lengthBeats);

    // An unchanged entry keeps its status beside a reason, for example a repeated Section that
    // already has the harmony. isUpToDate can then still count it, while isImportable refuses it.
    if (entry.reason.isNotEmpty() && entry.status != EntryStatus::unchanged)
        entry.status = EntryStatus::blocked;

    if (entry.reason.isEmpty() && matched != nullptr && endsAfter(*matched, entry.lengthBeats))
    {
        entry.cutsExistingNotes = true;
        entry.cutBeat = entry.lengthBeats;
        // Counts bars of four beats from 1: a length of 16 gives 4 + 1, so the cut falls at the
        // start of bar 5. The small addition keeps a length just under 16 through rounding from
        // landing in bar 4.
        entry.cutBar = static_cast<int>(entry.lengthBeats / 4.0 + 1e-9) + 1;
    }

    return entry;
}

// Checks the chosen entries against the plan and the Snapshot.
juce::Result checkChosenEntries(const Project& project, const Snapshot& snapshot, const ImportPlan& plan,
                                const std::vector<int>& indices, const ImportOptions& options)
{
    // A plan made for another song could name Sections that are not there.
    const bool samePlan = plan.sections.size() == snapshot.sections.size()
                          && plan.freeSectionSlots == freeSlotsIn(project);

    for (const auto index : indices)
    {
        // Tested before the plan is indexed, so a stale plan or an index out of range ends here.
        if (!samePlan || index < 0 || static_cast<std::size_t>(index) >= plan.sections.size())
            return juce::Result::fail(sectionsChangedMessage);

        const auto& entry = plan.sections[static_cast<std::size_t>(index)];

        if (entry.index != index || entry.matchIndex >= static_cast<int>(project.sections.size()))
            return juce::Result::fail(sectionsChangedMessage);

        if (entry.status == EntryStatus::noChords)
            return juce::Result::fail(sectionLabel(entry) + " has no chords to import");

        // The separate test of the reason catches unchanged entries, which keep their status when
        // they have one.
        if (entry.status == EntryStatus::blocked || entry.reason.isNotEmpty())
            return juce::Result::fail(sectionLabel(entry) + " cannot be imported: " + entry.reason);

        if (const auto missing = missingNotesReason(entry, options); missing.isNotEmpty())
            return juce::Result::fail(sectionLabel(entry) + " cannot be imported: " + missing);
    }

    return juce::Result::ok();
}
} // namespace

// Unchanged entries count too, so a Section whose harmony is already there can still be chosen,
// for instance for its layer notes.
bool ImportPlan::SectionEntry::isImportable() const
{
    return (status == EntryStatus::newSection || status == EntryStatus::unchanged || status == EntryStatus::changed)
           && reason.isEmpty();
}

// Needs no look at the reason: entryFor turns a new or changed entry that has one into a blocked
// entry.
bool ImportPlan::SectionEntry::changesSong() const
{
    return status == EntryStatus::newSection || status == EntryStatus::changed;
}

bool ImportPlan::hasChanges() const
{
    return blockingMessage.isEmpty()
           && (scaleChange.has_value()
               || std::any_of(sections.begin(), sections.end(), [](const SectionEntry& e) { return e.changesSong(); }));
}

// all_of holds for an empty list and for Sections without chords, so at least one unchanged
// Section is required as well.
bool ImportPlan::isUpToDate() const
{
    return blockingMessage.isEmpty() && !scaleChange.has_value()
           && std::any_of(sections.begin(), sections.end(),
                          [](const SectionEntry& e) { return e.status == EntryStatus::unchanged; })
           && std::all_of(sections.begin(), sections.end(), [](const SectionEntry& e)
                          { return e.status == EntryStatus::noChords || e.status == EntryStatus::unchanged; });
}

// Matches by name first and by position second. The taken flags ensure that no song Section is
// given to two Canthera Sections; without them one import would overwrite the other.
std::vector<int> matchSections(const Project& project, const Snapshot& snapshot)
{
    const auto songCount = project.sections.size();
    std::vector<int> matches(snapshot.sections.size(), -1);
    std::vector<bool> taken(songCount, false);
    std::vector<juce::String> songNames;
    songNames.reserve(songCount);

    for (const auto& section : project.sections)
        songNames.push_back(comparedName(section.name));

    juce::StringArray namedInCanthera;

    for (std::size_t i = 0; i < snapshot.sections.size(); ++i)
    {
        const auto name = comparedName(snapshot.sections[i].name);

        if (name.isEmpty())
            continue;

        // Recorded even when no song Section is found, for the second pass. With "Verse, Verse" in
        // the song and "Verse, Bridge" in Canthera, Bridge must not replace the second Verse just
        // because it stands in the same place; it stays at -1.
        namedInCanthera.addIfNotAlreadyThere(name);

        for (std::size_t j = 0; j < songCount; ++j)
        {
            // Taking the first free one pairs repeated names in order: the second "Verse" of
            // Canthera gets the second "Verse" of the song.
            if (!taken[j] && songNames[j] == name)
            {
                matches[i] = static_cast<int>(j);
                taken[j] = true;
                break;
            }
        }
    }

    // Position decides only where the name pass left both sides free, which lets unnamed or
    // renamed Sections keep their place. Canthera Sections beyond the song's end stay at -1 and
    // are added.
    for (std::size_t j = 0; j < std::min(songCount, snapshot.sections.size()); ++j)
    {
        if (matches[j] < 0 && !taken[j] && !namedInCanthera.contains(songNames[j]))
        {
            matches[j] = static_cast<int>(j);
            taken[j] = true;
        }
    }

    return matches;
}

ImportPlan planImport(const Project& project, const Snapshot& snapshot)
{
    ImportPlan plan;

    if (project.pitchSource != PitchSource::written)
        plan.blockingMessage = "Convert to Written Notes to import";

    plan.freeSectionSlots = freeSlotsIn(project);

    // Keeps everything of the song but its Sections, so each trial judges one Section without the
    // others' notes.
    auto scratch = project;
    scratch.sections.clear();
    scratch.activeSectionIndex = 0;
    scratch.scale = snapshot.scale.value_or(project.scale);

    const auto matches = matchSections(project, snapshot);
    plan.sections.reserve(snapshot.sections.size());

    // entryFor reads blockingMessage and freeSectionSlots from the plan, so both must be set
    // before this loop.
    for (std::size_t i = 0; i < snapshot.sections.size(); ++i)
        plan.sections.push_back(entryFor(project, scratch, snapshot.sections[i], static_cast<int>(i), matches[i], plan));

    // Only Sections that can be imported vote on the key; a blocked one must not move the song to
    // a scale that its notes never reach.
    std::vector<ScaleSpec> keys;

    for (const auto& entry : plan.sections)
        if (entry.isImportable())
            if (auto key = sectionKey(snapshot.sections[static_cast<std::size_t>(entry.index)]))
                keys.push_back(std::move(*key));

    plan.cantheraScale = mostVotedKey(keys);

    // cantheraScale stays set even when the song already has that scale, because
    // importPlannedSections takes its target from there; scaleChange reports only a real
    // difference.
    if (plan.blockingMessage.isEmpty() && plan.cantheraScale.has_value() && !sameScale(*plan.cantheraScale, project.scale))
        plan.scaleChange = plan.cantheraScale;

    return plan;
}

// Depends on the dialog's options, which planning does not know, so this is asked at import time
// and not stored in the entry's reason.
juce::String missingNotesReason(const ImportPlan::SectionEntry& entry, const ImportOptions& options)
{
    if (options.content == ImportOptions::notesOnly && !entry.hasNotes)
        return "no notes from Canthera";

    return {};
}

juce::String moreSectionsFitText(int count)
{
    if (count <= 0)
        return "The song has no room for more Sections";

    if (count == 1)
        return "Only " + juce::String(count) + " more Section fits" + " in the song";

    return "Only " + juce::String(count) + " more Sections fit" + " in the song";
}

juce::String sectionLabel(const ImportPlan::SectionEntry& entry)
{
    const auto name = entry.name.isEmpty() ? "Section " + juce::String(entry.index + 1) : entry.name;
    return name.quoted();
}

// Plans from the very Project and Snapshot it passes on, which meets the precondition of
// importPlannedSections.
juce::Result importSections(Project& project, const Snapshot& snapshot, const std::vector<int>& indices,
                            const ImportOptions& options, ImportReport* report)
{
    if (const auto valid = validateProject(project); valid.failed())
        return valid;

    return importPlannedSections(project, snapshot, planImport(project, snapshot), indices, options, report);
}

juce::Result importPlannedSections(Project& project, const Snapshot& snapshot, const ImportPlan& plan,
                                   const std::vector<int>& indices, const ImportOptions& options,
                                   ImportReport* report)
{
    if (plan.blockingMessage.isNotEmpty())
        return juce::Result::fail(plan.blockingMessage);

    // Choosing {3, 1, 3} becomes {1, 3}. A repeated index would otherwise add a new Section twice,
    // and sorting appends new Sections in Snapshot order.
    auto chosen = indices;
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());

    if (const auto checked = checkChosenEntries(project, snapshot, plan, chosen, options); checked.failed())
        return checked;

    // Indexes the plan without a check of its own, so it must follow checkChosenEntries.
    const auto added = std::count_if(chosen.begin(), chosen.end(), [&plan](int index)
                                     { return plan.sections[static_cast<std::size_t>(index)].matchIndex < 0; });

    if (added > plan.freeSectionSlots)
        return juce::Result::fail(moreSectionsFitText(plan.freeSectionSlots));

    auto working = project;
    ImportReport done;
    // Stays empty when the song keeps its scale or when no Canthera key was found; the song's
    // scale is then left alone.
    std::optional<ScaleSpec> target;

    if (options.scaleSource == ImportOptions::fromCanthera)
    {
        target = plan.cantheraScale;
    }
    else if (options.scaleSource == ImportOptions::chosenScale)
    {
        if (!isKnownScale(options.scale.name) || options.scale.root < 0 || options.scale.root > 11)
            return juce::Result::fail("Choose a song scale Dunvane knows");

        target = ScaleSpec{options.scale.root, canonicalScaleName(options.scale.name)};
    }

    if (target.has_value() && !sameScale(*target, working.scale))
    {
        // The new scale and its positions are in place before any Section is imported, since the
        // imports below work on this song.
        working.scale = *target;
        working.refreshScalePositions();
        done.scaleChanged = true;
    }

    for (const auto index : chosen)
    {
        const auto& entry = plan.sections[static_cast<std::size_t>(index)];
        const auto& source = snapshot.sections[static_cast<std::size_t>(index)];
        int destination = entry.matchIndex;

        // New Sections go only to the end of the list, so the match indices taken from the plan
        // stay valid throughout the loop.
        if (destination >= 0)
        {
            if (source.name.isNotEmpty())
                working.sections[static_cast<std::size_t>(destination)].name =
                    importedSectionName(source.name, destination);

            ++done.updatedCount;
        }
        else
        {
            destination = static_cast<int>(working.sections.size());
            working.sections.push_back(newSectionFor(source, destination, entry.lengthBeats));
            ++done.addedCount;
        }

        done.sectionIndices.push_back(destination);
        const auto ownKey = sectionKey(source);

        // A Section in G inside a song in C gets its own scale; one that agrees with the song, or
        // has no key, loses any override. The other scale choices leave the Section's scale
        // untouched.
        if (options.scaleSource == ImportOptions::fromCanthera && target.has_value())
        {
            auto& section = working.sections[static_cast<std::size_t>(destination)];

            if (ownKey.has_value() && !sameScale(*ownKey, working.scale))
                section.scale = ownKey;
            else
                section.scale.reset();
        }

        const auto sourceKey = ownKey.has_value() ? ownKey : snapshot.scale;
        // Read from project, not working, because working may already have the new scale and this
        // must be the one in force before the import.
        const auto fitScale = entry.matchIndex >= 0 ? sectionScaleAt(project, entry.matchIndex) : project.scale;

        if (const auto reason = importCantheraSection(working, destination, source, options, sourceKey, fitScale);
            reason.isNotEmpty())
            return juce::Result::fail(sectionLabel(entry) + " cannot be imported: " + reason);
    }

    // Needed again because the loop has added notes and changed Section scales since the first
    // refresh.
    working.refreshScalePositions();

    if (checkClipPolyphony(working).failed())
        return juce::Result::fail("Too many notes to import; nothing was changed");

    // Must come before the move below, which empties working.
    done.scale = working.scale;
    project = std::move(working);

    if (report != nullptr)
        *report = std::move(done);

    return juce::Result::ok();
}
} // namespace Dunvane::CantheraImport

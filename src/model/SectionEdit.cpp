/*
 * Maps an edited one-pass copy of a Section back onto its sequence of Patterns. applySectionEdit
 * flattens the stored Section afresh, and a SectionRebuild compares the result with the edited
 * copy, matching events by flattened id. The differences decide which Patterns are unrolled. In a
 * copy of the project, notes first and pedals after them, changed events are taken out before they
 * or new ones go in, which frees their ids for reuse. The slots table ties each old Pattern repeat
 * to its rebuilt Pattern. The copy replaces the project as the last step, once validateProject has
 * accepted it.
 */
#include "model/SectionEdit.h"

#include "model/PitchContext.h"
#include "model/ProjectValidation.h"
#include "model/ReferenceOrder.h"
#include "model/Retouch.h"
#include "model/Scales.h"
#include "model/SectionFlattening.h"
#include "model/SectionLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Dunvane
{
namespace
{
constexpr std::int64_t lowestStoredOctave = -4;
constexpr std::int64_t highestStoredOctave = 4;

const char* const noSectionMessage = "Section no longer exists";
const char* const lengthChangedMessage = "Change the Section duration from Length";
const char* const duplicateNoteMessage = "Duplicate note ID";
const char* const noteOutsideMessage = "A note starts outside this Section";
const char* const duplicatePedalMessage = "Duplicate pedal ID";
const char* const pedalOutsideMessage = "A pedal event starts outside this Section";
const char* const noteChangedMessage = "Note changed while editing";
const char* const tooManyPatternsMessage =
    "This repeated Section needs more editing blocks than the saved format allows";

using IdSet = std::unordered_set<juce::String>;

// What became of one flattened event, matched by id. A move counts as changed, and none means the
// rebuild leaves the stored event alone.
enum class Change : std::uint8_t
{
    none,
    deleted,
    changed
};

// The range is half open: in a Section of 16 beats a start at 15.5 passes and one at 16 fails. NaN
// and infinities fail too.
bool startsInside(double startBeat, double lengthBeats) noexcept
{
    return std::isfinite(startBeat) && startBeat >= 0.0 && startBeat < lengthBeats;
}

int saturatedOctave(std::int64_t octave) noexcept
{
    return static_cast<int>(std::clamp<std::int64_t>(octave, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

// The ids of one Pattern's notes, progression events and pedal events, kept
// current while events are taken out and put back, so that making an id
// unique costs a lookup rather than a scan of the Pattern.
class PatternIds
{
public:
    explicit PatternIds(const Performance& pattern)
    {
        ids.reserve(pattern.notes.size() + pattern.progression.size() + pattern.pedal.size());

        for (const auto& note : pattern.notes)
            ids.insert(note.id);

        for (const auto& chord : pattern.progression)
            ids.insert(chord.id);

        for (const auto& pedal : pattern.pedal)
            ids.insert(pedal.id);
    }

    // Only proposes an id. Nothing is reserved, so a caller that stores the event must also call
    // add, or the next request could get the same id. With n1 and n1:1 present, base n1 gives
    // n1:2.
    juce::String unique(const juce::String& base) const
    {
        if (!ids.contains(base))
            return base;

        for (int n = 1;; ++n)
            if (auto candidate = base + ":" + juce::String(n); !ids.contains(candidate))
                return candidate;
    }

    void add(const juce::String& id)
    {
        ids.insert(id);
    }

    void remove(const juce::String& id)
    {
        ids.erase(id);
    }

private:
    IdSet ids;
};

// Notes, progression events and pedal events must each be placeable before
// anything is rebuilt.
juce::Result checkEditedEvents(const Performance& edited)
{
    // Notes and progression events share one id set, so an id found in both lists is a duplicate.
    // Pedal events get a set of their own below and may repeat a note's id.
    IdSet noteIds;
    noteIds.reserve(edited.notes.size() + edited.progression.size());

    for (const auto* list : {&edited.notes, &edited.progression})
    {
        for (const auto& event : *list)
        {
            if (!noteIds.insert(event.id).second)
                return juce::Result::fail(duplicateNoteMessage);

            if (!startsInside(event.startBeat, edited.lengthBeats))
                return juce::Result::fail(noteOutsideMessage);
        }
    }

    IdSet pedalIds;
    pedalIds.reserve(edited.pedal.size());

    for (const auto& pedal : edited.pedal)
        if (!pedalIds.insert(pedal.id).second)
            return juce::Result::fail(duplicatePedalMessage);

    for (const auto& pedal : edited.pedal)
        if (!startsInside(pedal.startBeat, edited.lengthBeats))
            return juce::Result::fail(pedalOutsideMessage);

    return juce::Result::ok();
}

// emplace keeps the first position when an id occurs twice. The positions hold only while the
// vector isn't reordered or resized.
template <typename Event>
std::unordered_map<juce::String, size_t> indexById(const std::vector<Event>& events)
{
    std::unordered_map<juce::String, size_t> index;
    index.reserve(events.size());

    for (size_t i = 0; i < events.size(); ++i)
        index.emplace(events[i].id, i);

    return index;
}

// One of the two note lists (notes, progression) of an edit: they are mapped
// back by the same steps, one list after the other.
struct NoteListEdit
{
    std::vector<NoteEvent> Performance::*list;
    const std::vector<FlatSection::NoteOrigin>& origins;
    const std::vector<NoteEvent>& edited;
    std::unordered_map<juce::String, size_t> editedById;
    IdSet flatIds;
    std::vector<Change> changes;                    // one per origin
    std::vector<std::optional<NoteEvent>> takenOut; // the Pattern event of each changed or deleted origin

    NoteListEdit(std::vector<NoteEvent> Performance::*listToEdit,
                 const std::vector<FlatSection::NoteOrigin>& flatOrigins, const std::vector<NoteEvent>& editedEvents)
        : list(listToEdit), origins(flatOrigins), edited(editedEvents), editedById(indexById(editedEvents)),
          changes(flatOrigins.size(), Change::none), takenOut(flatOrigins.size())
    {
        flatIds.reserve(origins.size());

        for (const auto& origin : origins)
            flatIds.insert(origin.event.id);
    }

    const NoteEvent* editedEventOf(const FlatSection::NoteOrigin& origin) const
    {
        const auto found = editedById.find(origin.event.id);
        return found != editedById.end() ? &edited[found->second] : nullptr;
    }
};

// Carries out one edit. run appends to slots and newPedals without clearing them, so an object
// serves a single run. It holds references to the project, the FlatSection and the edited
// Performance, which must outlive it, and it indexes the Section unchecked, so the caller must
// have checked the range.
class SectionRebuild
{
public:
    SectionRebuild(const Project& projectToEdit, int indexOfSection, const FlatSection& flatSection,
                   const Performance& editedFlat)
        : project(projectToEdit), sectionIndex(indexOfSection), flat(flatSection), edited(editedFlat),
          before(projectToEdit.sections[static_cast<size_t>(indexOfSection)]), touched(before.sequence.size(), false),
          notes(&Performance::notes, flatSection.noteOrigins, editedFlat.notes),
          progression(&Performance::progression, flatSection.progressionOrigins, editedFlat.progression)
    {
    }

    // Steps: find what changed, rebuild the sequence, take out, put back,
    // apply the grid, restore the order, validate.
    juce::Result run(Project& result)
    {
        findChangedNotes(notes);
        findChangedNotes(progression);
        findChangedPedals();

        // A pedal event deleted from all repeats sets only pedalChanged, and a new grid sets
        // neither flag, so all three conditions are needed before the edit can count as empty.
        if (std::none_of(touched.begin(), touched.end(), [](bool t) { return t; }) && !pedalChanged
            && edited.quantization == flat.performance.quantization)
            return juce::Result::ok();

        copy = project;

        if (auto r = rebuildSequence(); r.failed())
            return r;

        // Both lists lose their changed events before either is refilled. idsOf builds its sets on
        // first use, which comes later in putBackChanged, so they no longer hold the ids taken out
        // and a changed event can get its own id back.
        if (auto r = takeOut(notes); r.failed())
            return r;

        if (auto r = takeOut(progression); r.failed())
            return r;

        // Changed events go back before new ones, so an existing event has first claim on its
        // stored id and a newcomer takes the suffix.
        for (auto* listEdit : {&notes, &progression})
            if (auto r = putBackChanged(*listEdit); r.failed())
                return r;

        for (auto* listEdit : {&notes, &progression})
            if (auto r = addNew(*listEdit); r.failed())
                return r;

        if (auto r = rebuildPedals(); r.failed())
            return r;

        // The flattened grid is that of the first Pattern, but a new one is written to every
        // Pattern of the sequence. This waits until all events are in place, so that
        // markOffGridAsFreeTiming sees moved and new ones as well.
        if (edited.quantization != flat.performance.quantization)
        {
            for (auto& pattern : rebuiltSequence())
            {
                pattern.quantization = edited.quantization;
                markOffGridAsFreeTiming(pattern);
            }
        }

        restoreOrders();

        if (auto r = validateProject(copy); r.failed())
            return r;

        // Called from applySectionEdit, result is the same object that project and before refer
        // to, so nothing may read them after this move. Nothing is written to result earlier,
        // which is why a failed step leaves the caller's project as it was.
        result = std::move(copy);
        return juce::Result::ok();
    }

private:
    const Project& project;
    const int sectionIndex;
    const FlatSection& flat;
    const Performance& edited;
    const Section& before;

    std::vector<bool> touched; // per Pattern of the Section before the edit
    bool pedalChanged = false;
    NoteListEdit notes;
    NoteListEdit progression;

    Project copy;
    std::vector<std::vector<size_t>> slots;     // [Pattern][repeat] -> index of its rebuilt Pattern
    std::vector<std::optional<PatternIds>> ids; // per rebuilt Pattern, made on first use
    std::vector<bool> modified;                 // per rebuilt Pattern

    Section& rebuiltSection()
    {
        return copy.sections[static_cast<size_t>(sectionIndex)];
    }

    std::vector<Performance>& rebuiltSequence()
    {
        return rebuiltSection().sequence;
    }

    void touchPatternAt(double beat)
    {
        if (const auto location = locatePattern(before, beat); location.patternIndex >= 0)
            touched[static_cast<size_t>(location.patternIndex)] = true;
    }

    void findChangedNotes(NoteListEdit& listEdit)
    {
        for (size_t i = 0; i < listEdit.origins.size(); ++i)
        {
            const auto& origin = listEdit.origins[i];
            const auto* editedEvent = listEdit.editedEventOf(origin);

            if (editedEvent == nullptr)
                listEdit.changes[i] = Change::deleted;
            else if (!sameNoteEvent(*editedEvent, origin.event))
                listEdit.changes[i] = Change::changed;
            else
                continue;

            // A moved event marks two Patterns, the one it leaves and the one it lands in, since
            // both need separate copies of their repeats. Dragging a note from Pattern 0 to
            // Pattern 2 sets touched[0] and touched[2].
            touched[static_cast<size_t>(origin.patternIndex)] = true;

            if (editedEvent != nullptr)
                touchPatternAt(editedEvent->startBeat);
        }

        for (const auto& event : listEdit.edited)
            if (!listEdit.flatIds.contains(event.id))
                touchPatternAt(event.startBeat);
    }

    void findChangedPedals()
    {
        auto editedById = indexById(edited.pedal);
        IdSet flatIds;
        flatIds.reserve(flat.pedalOrigins.size());
        // Counted in full before the second loop reads it, since a deletion is known to cover all
        // repeats only after every origin has been seen.
        std::map<std::pair<int, juce::String>, int> deletedRepeats;

        for (const auto& origin : flat.pedalOrigins)
        {
            flatIds.insert(origin.event.id);

            if (!editedById.contains(origin.event.id))
                ++deletedRepeats[{origin.patternIndex, origin.sourceId}];
        }

        pedalChanges.assign(flat.pedalOrigins.size(), Change::none);

        for (size_t i = 0; i < flat.pedalOrigins.size(); ++i)
        {
            const auto& origin = flat.pedalOrigins[i];
            const auto pattern = static_cast<size_t>(origin.patternIndex);
            const auto found = editedById.find(origin.event.id);

            if (found == editedById.end())
            {
                // With repeatCount 4, a pedal event missing from all four repeats counts 4 and the
                // Pattern stays one block; missing from three, it counts 3 and the Pattern is
                // unrolled. Notes have no such shortcut: findChangedNotes marks the Pattern either
                // way.
                pedalChanges[i] = Change::deleted;

                // Gone from every repeat: the shared Pattern loses it without unrolling.
                if (deletedRepeats[{origin.patternIndex, origin.sourceId}] == before.sequence[pattern].repeatCount)
                    pedalChanged = true;
                else
                    touched[pattern] = true;
            }
            else if (const auto& editedPedal = edited.pedal[found->second]; !samePedalEvent(editedPedal, origin.event))
            {
                pedalChanges[i] = Change::changed;
                touched[pattern] = true;
                touchPatternAt(editedPedal.startBeat);
            }
        }

        for (const auto& pedal : edited.pedal)
        {
            if (!flatIds.contains(pedal.id))
            {
                newPedals.push_back(&pedal);
                touchPatternAt(pedal.startBeat);
            }
        }

        editedPedalsById = std::move(editedById);
    }

    std::vector<Change> pedalChanges; // one per pedal origin
    std::vector<const PedalEvent*> newPedals;
    std::unordered_map<juce::String, size_t> editedPedalsById;

    // Fills the new sequence and the slots table together. With Pattern 0 untouched at two repeats
    // and Pattern 1 touched at three, the sequence gets four Patterns and slots holds {0, 0} and
    // {1, 2, 3}. An untouched Pattern is copied once even when it has no repeats.
    juce::Result rebuildSequence()
    {
        std::vector<Performance> sequence;
        slots.resize(before.sequence.size());

        for (size_t p = 0; p < before.sequence.size(); ++p)
        {
            const auto& pattern = before.sequence[p];
            const auto repeats = static_cast<size_t>(std::max(pattern.repeatCount, 0));

            if (touched[p])
            {
                for (size_t r = 0; r < repeats; ++r)
                {
                    slots[p].push_back(sequence.size());
                    sequence.push_back(pattern);
                    sequence.back().repeatCount = 1;
                }
            }
            else
            {
                slots[p].assign(repeats, sequence.size());
                sequence.push_back(pattern);
            }

            if (sequence.size() > static_cast<size_t>(maxPatternsPerSection))
                return juce::Result::fail(tooManyPatternsMessage);
        }

        rebuiltSequence() = std::move(sequence);
        ids.resize(rebuiltSequence().size());
        modified.assign(rebuiltSequence().size(), false);
        return juce::Result::ok();
    }

    size_t slotOf(int patternIndex, int repeatIndex) const
    {
        return slots[static_cast<size_t>(patternIndex)][static_cast<size_t>(repeatIndex)];
    }

    // The set is read from the Pattern at the first call, so later changes to the Pattern's events
    // must be matched by add or remove.
    PatternIds& idsOf(size_t rebuiltIndex)
    {
        auto& patternIds = ids[rebuiltIndex];

        if (!patternIds)
            patternIds.emplace(rebuiltSequence()[rebuiltIndex]);

        return *patternIds;
    }

    // Removes the Pattern event of every changed or deleted origin from the
    // Pattern copy of its repeat, remembering it as it was.
    juce::Result takeOut(NoteListEdit& listEdit)
    {
        std::vector<std::vector<size_t>> requests(rebuiltSequence().size()); // origin indices per rebuilt Pattern

        for (size_t i = 0; i < listEdit.origins.size(); ++i)
            if (listEdit.changes[i] != Change::none)
                requests[slotOf(listEdit.origins[i].patternIndex, listEdit.origins[i].repeatIndex)].push_back(i);

        for (size_t k = 0; k < requests.size(); ++k)
        {
            if (requests[k].empty())
                continue;

            auto& events = rebuiltSequence()[k].*(listEdit.list);
            const auto positions = indexById(events);
            std::vector<bool> erased(events.size(), false);

            for (const auto originIndex : requests[k])
            {
                const auto found = positions.find(listEdit.origins[originIndex].sourceId);

                // A missing id, or one already claimed by another origin, means origins and stored
                // events don't match one to one, and the edit stops.
                if (found == positions.end() || erased[found->second])
                    return juce::Result::fail(noteChangedMessage);

                erased[found->second] = true;
                // Copied before the compaction below moves events about. putBackChanged needs the
                // stored octave, which a clamped flattened octave may not give back.
                listEdit.takenOut[originIndex] = events[found->second];
            }

            size_t kept = 0;

            for (size_t j = 0; j < events.size(); ++j)
                if (!erased[j])
                    events[kept++] = std::move(events[j]);

            events.resize(kept);
            modified[k] = true;
        }

        return juce::Result::ok();
    }

    // The stored octave of a note that sounds at sectionOctave in a Pattern
    // with the given register offset. A fixed-pitch note that would leave the
    // storable octaves carries the octaves in its pitch instead, so that it
    // sounds the same.
    void setOctaveInPattern(NoteEvent& event, std::int64_t sectionOctave, int targetRegisterOffset) const
    {
        // A section octave is the stored octave plus the register offset, so the offset is
        // subtracted: octave 2 in a Pattern with offset -1 is stored as 3. The 64-bit type keeps
        // extreme values from overflowing.
        const auto stored = sectionOctave - targetRegisterOffset;
        event.octave = saturatedOctave(stored);

        if (event.target.basis != TargetBasis::fixed || (stored >= lowestStoredOctave && stored <= highestStoredOctave))
            return;

        // Uses the same limits as flattenedOctave. For section octave 5 and register offset -1,
        // stored would be 6; the pitch is resolved at octave 5 instead, and the octave written
        // below is 1, which adds up to 0 with the offset. The target must be resolved before its
        // offset and index are cleared.
        const auto soundingOctave = static_cast<int>(std::clamp<std::int64_t>(sectionOctave, -6, 6));
        event.target.fixedMidiNote = resolvePitch(event.target, soundingOctave, PitchContext{});
        event.target.chromaticOffset = 0;
        event.target.index = 0;
        event.octave = -targetRegisterOffset;

        if (event.scalePosition)
            event.scalePosition = scalePositionForPitch(resolvePitch(event.target, event.octave, PitchContext{}),
                                                        sectionScaleAt(project, sectionIndex));
    }

    // Looks the beat up in the rebuilt sequence. Unrolled copies fill the same stretch of time as
    // the Pattern they replace, so flattened beats still fit. The two outputs are set only on
    // success.
    juce::Result placeAt(double startBeat, const char* outsideMessage, size_t& rebuiltIndex, double& offset)
    {
        const auto position = patternPositionAt(rebuiltSection(), startBeat);

        if (position.patternIndex < 0)
            return juce::Result::fail(outsideMessage);

        rebuiltIndex = static_cast<size_t>(position.patternIndex);
        offset = position.offsetBeats;
        return juce::Result::ok();
    }

    void append(std::vector<NoteEvent> Performance::*list, size_t rebuiltIndex, NoteEvent event)
    {
        idsOf(rebuiltIndex).add(event.id);
        (rebuiltSequence()[rebuiltIndex].*list).push_back(std::move(event));
        modified[rebuiltIndex] = true;
    }

    juce::Result putBackChanged(NoteListEdit& listEdit)
    {
        for (size_t i = 0; i < listEdit.origins.size(); ++i)
        {
            if (listEdit.changes[i] != Change::changed)
                continue;

            const auto& origin = listEdit.origins[i];
            // Neither dereference can meet an empty value: findChangedNotes sets changed only
            // where an edited event exists, and takeOut has filled takenOut for such origins or
            // ended the run.
            const auto& editedEvent = *listEdit.editedEventOf(origin);
            const auto& previous = *listEdit.takenOut[i];
            size_t target = 0;
            double offset = 0.0;

            if (auto r = placeAt(editedEvent.startBeat, noteOutsideMessage, target, offset); r.failed())
                return r;

            auto event = editedEvent;
            event.id = idsOf(target).unique(origin.sourceId);
            event.startBeat = offset;

            const auto octaveEdited = editedEvent.octave != origin.event.octave;

            // The flattened octave is clamped, so subtracting the offset may not give the stored
            // one: stored 4 with register offset 3 shows as 6, and 6 - 3 is 3. Within the same
            // repeat the old value is copied back instead.
            if (target == slotOf(origin.patternIndex, origin.repeatIndex) && !octaveEdited)
            {
                event.octave = previous.octave;
            }
            else
            {
                // A move to another Pattern uses the unclamped sum, such as 3 + 4 = 7, so a target
                // that also has offset 3 stores 4 again. An edited octave is taken as the section
                // octave itself.
                const auto sourceRegister =
                    before.sequence[static_cast<size_t>(origin.patternIndex)].modifiers.registerOffset;
                const auto sectionOctave =
                    octaveEdited ? std::int64_t{editedEvent.octave} : std::int64_t{sourceRegister} + previous.octave;
                setOctaveInPattern(event, sectionOctave, rebuiltSequence()[target].modifiers.registerOffset);
            }

            append(listEdit.list, target, std::move(event));
        }

        return juce::Result::ok();
    }

    juce::Result addNew(NoteListEdit& listEdit)
    {
        for (const auto& editedEvent : listEdit.edited)
        {
            if (listEdit.flatIds.contains(editedEvent.id))
                continue;

            size_t target = 0;
            double offset = 0.0;

            if (auto r = placeAt(editedEvent.startBeat, noteOutsideMessage, target, offset); r.failed())
                return r;

            auto event = editedEvent;
            event.id = idsOf(target).unique(storedIdOfNewEvent(editedEvent.id));
            event.startBeat = offset;
            // A new event has no stored original, so its flattened octave serves as the section
            // octave.
            setOctaveInPattern(event, editedEvent.octave, rebuiltSequence()[target].modifiers.registerOffset);
            append(listEdit.list, target, std::move(event));
        }

        return juce::Result::ok();
    }

    // Serves changed and new pedal events, which differ only in baseId: the stored id for the
    // former, the edited event's own id for the latter.
    juce::Result putPedal(const PedalEvent& editedPedal, const juce::String& baseId)
    {
        size_t target = 0;
        double offset = 0.0;

        if (auto r = placeAt(editedPedal.startBeat, pedalOutsideMessage, target, offset); r.failed())
            return r;

        auto pedal = editedPedal;
        pedal.id = idsOf(target).unique(baseId);
        pedal.startBeat = offset;
        idsOf(target).add(pedal.id);
        rebuiltSequence()[target].pedal.push_back(std::move(pedal));
        modified[target] = true;
        return juce::Result::ok();
    }

    // Old versions are removed in a full pass before anything is put back, so a pedal event moved
    // into a Pattern doesn't get a suffix because of one that is about to leave.
    juce::Result rebuildPedals()
    {
        for (size_t i = 0; i < flat.pedalOrigins.size(); ++i)
        {
            if (pedalChanges[i] == Change::none)
                continue;

            const auto& origin = flat.pedalOrigins[i];
            const auto k = slotOf(origin.patternIndex, origin.repeatIndex);
            auto& pedals = rebuiltSequence()[k].pedal;
            const auto oldSize = pedals.size();
            // For a pedal event deleted from all repeats of a Pattern that wasn't unrolled, slotOf
            // gives the same k each time. The first round erases it and the others find nothing,
            // so a missing id isn't an error here.
            pedals.erase(std::remove_if(pedals.begin(), pedals.end(),
                                        [&](const PedalEvent& pedal) { return pedal.id == origin.sourceId; }),
                         pedals.end());

            if (pedals.size() != oldSize)
            {
                // The id set may have been built while notes were put back, and would then still
                // hold this id.
                idsOf(k).remove(origin.sourceId);
                modified[k] = true;
            }
        }

        for (size_t i = 0; i < flat.pedalOrigins.size(); ++i)
        {
            if (pedalChanges[i] != Change::changed)
                continue;

            const auto& origin = flat.pedalOrigins[i];

            if (auto r = putPedal(edited.pedal[editedPedalsById.at(origin.event.id)], origin.sourceId); r.failed())
                return r;
        }

        for (const auto* pedal : newPedals)
            if (auto r = putPedal(*pedal, pedal->id); r.failed())
                return r;

        return juce::Result::ok();
    }

    // Unrolled copies and Patterns that took events back follow the order of
    // the Pattern they came from, so that an edit in one place leaves the
    // rest of the Pattern's lists as they were.
    void restoreOrders()
    {
        std::vector<bool> done(rebuiltSequence().size(), false);

        for (size_t p = 0; p < slots.size(); ++p)
        {
            for (const auto k : slots[p])
            {
                // Repeats of a Pattern that wasn't unrolled share one slot, and done keeps it from
                // being sorted again. Patterns that lost or gained no events skip the sort.
                if (done[k] || !modified[k])
                    continue;

                done[k] = true;
                auto& pattern = rebuiltSequence()[k];
                const auto& original = before.sequence[p];
                sortInReferenceOrder(pattern.notes, original.notes);
                sortInReferenceOrder(pattern.progression, original.progression);
                sortInReferenceOrder(pattern.pedal, original.pedal);
            }
        }
    }
};
} // namespace

bool sameNoteEvent(const NoteEvent& a, const NoteEvent& b) noexcept
{
    const auto samePosition = [](const std::optional<ScalePosition>& x, const std::optional<ScalePosition>& y)
    {
        if (x.has_value() != y.has_value())
            return false;

        return !x.has_value() || (x->degree == y->degree && x->degreeCount == y->degreeCount && x->octave == y->octave);
    };

    // Exact comparison of doubles fits, because flattenSection computes the same values again from
    // an unchanged project, so an event handed back unedited compares equal.
    return a.id == b.id && a.startBeat == b.startBeat && a.durationBeats == b.durationBeats && a.velocity == b.velocity
           && a.chance == b.chance && a.octave == b.octave && a.target.basis == b.target.basis
           && a.target.index == b.target.index && a.target.fixedMidiNote == b.target.fixedMidiNote
           && a.target.chromaticOffset == b.target.chromaticOffset && a.freeTiming == b.freeTiming && a.hold == b.hold
           && samePosition(a.scalePosition, b.scalePosition);
}

bool samePedalEvent(const PedalEvent& a, const PedalEvent& b) noexcept
{
    return a.id == b.id && a.startBeat == b.startBeat && a.durationBeats == b.durationBeats && a.value == b.value;
}

juce::String storedIdOfNewEvent(const juce::String& flatId)
{
    if (!flatId.startsWith("section:"))
        return flatId;

    // JUCE hashes in unsigned 64-bit arithmetic (h = 101 h + code point) and
    // converts at the end, so the wrap-around is well defined.
    return "edit:" + juce::String(flatId.hashCode64());
}

PatternPosition patternPositionAt(const Section& section, double beat) noexcept
{
    PatternPosition position;

    // Written as a negation so that NaN is refused along with negative beats.
    if (!(beat >= 0.0))
        return position;

    double start = 0.0;

    for (size_t i = 0; i < section.sequence.size(); ++i)
    {
        const auto& pattern = section.sequence[i];
        // The end beat belongs to the next Pattern. With no repeats, end equals start and the
        // Pattern is passed over.
        const auto end = start + pattern.lengthBeats * pattern.repeatCount;

        if (beat < end)
        {
            if (!(pattern.lengthBeats > 0.0))
                return position;

            position.patternIndex = static_cast<int>(i);
            // Folds the beat into one repeat without telling which. For a Pattern that starts at 8
            // with 4 beats and three repeats, beat 17 gives fmod(9, 4) = 1.
            position.offsetBeats = std::fmod(beat - start, pattern.lengthBeats);
            return position;
        }

        start = end;
    }

    return position;
}

// Reads the whole Pattern on each call and reserves nothing, so with several events each must be
// stored before the next id is asked for.
juce::String uniqueIdInPattern(const Performance& pattern, const juce::String& base)
{
    return PatternIds(pattern).unique(base);
}

juce::Result applySectionEdit(Project& project, int sectionIndex, const Performance& editedFlat)
{
    if (sectionIndex < 0 || sectionIndex >= static_cast<int>(project.sections.size()))
        return juce::Result::fail(noSectionMessage);

    // Flattened anew, so the edit is compared with what the project holds now, not with the state
    // the editor started from. An edited event whose id has since vanished from the Section counts
    // as new.
    const auto flat = flattenSection(project, sectionIndex);

    if (flat.performance.lengthBeats != editedFlat.lengthBeats)
        return juce::Result::fail(lengthChangedMessage);

    if (auto r = checkEditedEvents(editedFlat); r.failed())
        return r;

    SectionRebuild rebuild(project, sectionIndex, flat, editedFlat);
    return rebuild.run(project);
}
} // namespace Dunvane

/*
 * Applies length, velocity, copy, paste, duplicate and delete commands to the shown note list, and
 * supplies the beat and row calculations that place notes. A command that changes notes first
 * checks that editing is allowed and, when it adds notes, that they fit under the limit. It then
 * fires onEditBegin before the first change, edits the list in place, and ends in
 * finishNoteCommand. Selection is held as note ids, so commands turn it into a mask or id set over
 * the current list. Added notes must become the selection before freeOffGridNotes runs, because
 * that step looks at selected notes only.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "model/Scales.h"
#include "ui/timeline/NewNoteIds.h"
#include "ui/timeline/PitchLaneOrder.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

// The canvas's note commands and the rules every edit keeps: the grid, the
// Section's end, the event limit, new note ids and the rows notes land in.

namespace
{
using Canvas = TimelineCanvas;

constexpr double beatTolerance = 1e-9;
constexpr double gridTolerance = 1e-6;
constexpr double shortestNote = 0.001;
// Room in beats that a start keeps before the Section's end. With no grid, a 16-beat Section takes
// starts up to 15.875.
constexpr double shortestStartRoom = 0.125;
constexpr double lengthChoices[] = {0.25, 0.5, 1.0, 2.0, 4.0};
constexpr auto fixedBasis = static_cast<std::int32_t>(Dunvane::TargetBasis::fixed);
} // namespace

//==============================================================================
// Grid and limits

double Canvas::snapToGrid(double beat) const
{
    const auto clamped = std::clamp(beat, 0.0, std::max(0.0, shown.lengthBeats));
    const auto step = snapStepBeats();
    // Rounding can pass the Section's end: length 4 with step 1.5 gives 4.5 for beat 4. clampStart
    // brings such a result back.
    return step > 0.0 ? std::round(clamped / step) * step : clamped;
}

double Canvas::lastStart() const
{
    const auto last = std::max(0.0, shown.lengthBeats - shortestStartRoom);
    const auto step = snapStepBeats();
    // Rounds down to a grid line that still leaves the room: 16 beats with step 0.25 gives 15.875
    // / 0.25 = 63.5, so 63 steps or 15.75. The tolerance keeps a quotient just under a whole
    // number from losing a step.
    return step > 0.0 ? std::floor(last / step + beatTolerance) * step : last;
}

double Canvas::clampStart(double beat) const
{
    return std::min(lastStart(), std::max(0.0, snapToGrid(beat)));
}

double Canvas::snappedStartAt(float x) const
{
    auto beat = beatAtX(x);
    const auto step = snapStepBeats();
    // Rounds down so that the start is that of the cell under the pointer: with step 0.25, beat
    // 0.49 gives 0.25, where rounding to the nearest line would give 0.5.
    if (step > 0.0)
        beat = std::floor(beat / step + gridTolerance) * step;
    return clampStart(beat);
}

double Canvas::chosenLengthBeats() const
{
    const auto length = lengthChoices[std::clamp(lengthChoice, 0, 4)];
    // On the canvas's own grid a choice of 0.5 beats becomes 0.333, three notes in the time of
    // two.
    return ownSnapBeats.has_value() && *ownSnapBeats > 0.0 ? length * 2.0 / 3.0 : length;
}

size_t Canvas::eventCount() const noexcept
{
    return shown.notes.size() + shown.progression.size() + shown.pedal.size();
}

juce::String Canvas::newNoteId()
{
    return NewNoteIds(shown).next();
}

bool Canvas::stayInScaleActive() const
{
    return stayInScale && !Dunvane::isEmptyMask(scaleMask) && !editingProgression && pitchSource == 2;
}

void Canvas::beginEditOnce()
{
    if (editBegun)
        return;
    // Set before the callback, so a nested call cannot fire it a second time.
    editBegun = true;
    if (onEditBegin)
        onEditBegin();
}

bool Canvas::isSelected(const juce::String& id) const
{
    return std::find(selectedNoteIds.begin(), selectedNoteIds.end(), id) != selectedNoteIds.end();
}

std::vector<bool> Canvas::selectionMask() const
{
    // The mask's positions also fit notesToEdit(), which picks the same list. It holds only until
    // notes are added, removed or reordered.
    const std::unordered_set<juce::String> ids(selectedNoteIds.begin(), selectedNoteIds.end());
    const auto& notes = shownNotes();
    std::vector<bool> mask(notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
        mask[i] = ids.count(notes[i].id) != 0;
    return mask;
}

std::vector<juce::String> Canvas::getSelectedNoteIds() const
{
    if (!selectedNoteIds.empty())
        return selectedNoteIds;
    const auto& notes = shownNotes();
    if (juce::isPositiveAndBelow(focusedNoteIndex, notes.size()))
        return {notes[(size_t)focusedNoteIndex].id};
    return {};
}

void Canvas::freeOffGridNotes()
{
    const auto gridStep = Dunvane::quantizationStepBeats(shown.quantization);
    if (!ownSnapBeats.has_value() || !(*ownSnapBeats > 0.0) || !(gridStep > 0.0))
        return;

    const auto selected = selectionMask();
    auto& notes = notesToEdit();
    for (size_t i = 0; i < notes.size(); ++i)
        if (selected[i])
        {
            auto& note = notes[i];
            // Signed distance to the nearest line of the Pattern's grid. With a 0.25 grid, a start
            // at 1.333 lies 0.083 off and is marked free, while 1.5 lies on a line and keeps its
            // flag.
            const auto offset = note.startBeat - std::round(note.startBeat / gridStep) * gridStep;
            if (std::abs(offset) > gridTolerance)
                note.freeTiming = true;
        }
}

bool Canvas::refusedAtEventLimit(size_t adding)
{
    // Reaching the limit exactly is allowed: 2040 events plus 8 pass, 2041 plus 8 do not. Callers
    // ask before onEditBegin, so a refusal leaves no edit begun.
    if (eventCount() + adding <= eventLimit)
        return false;
    if (onMessage)
        onMessage("This Section view has reached its event limit");
    return true;
}

void Canvas::appendAsSelection(std::vector<Dunvane::NoteEvent> added)
{
    NewNoteIds ids(shown);
    auto& notes = notesToEdit();
    selectedNoteIds.clear();
    for (auto& note : added)
    {
        note.id = ids.next();
        selectedNoteIds.push_back(note.id);
        notes.push_back(std::move(note));
    }
    focusedNoteIndex = static_cast<int>(notes.size()) - 1;
}

void Canvas::finishNoteCommand(bool selectionChanged)
{
    ++generation;
    // The rows are rebuilt before the callbacks, so the owner finds rows that match the edited
    // notes.
    rebuildPitchLanes();
    if (selectionChanged && onSelectionChanged)
        onSelectionChanged();
    if (onNotesEdited)
        onNotesEdited();
    repaint();
}

//==============================================================================
// Rows

void Canvas::assignRowFromY(Dunvane::NoteEvent& note, float y) const
{
    if (lanes.empty())
    {
        // Without rows there is no pitch to take over, so only the basis follows the pitch source.
        note.target.basis = pitchSource == 2   ? Dunvane::TargetBasis::fixed
                            : pitchSource == 1 ? Dunvane::TargetBasis::scale
                                               : Dunvane::TargetBasis::chord;
        return;
    }

    const auto& lane = lanes[(size_t)laneIndexAtY(y)];
    note.target = lane.target;
    note.octave = lane.octave;

    if (stayInScaleActive() && note.target.basis == Dunvane::TargetBasis::fixed)
    {
        // The scale can move the note away from the row under the pointer. Offset and octave are
        // cleared because the fixed MIDI note then holds the whole pitch.
        const auto pitch = pitchLaneKeyOf(note, pitchSource, scaleStepCount).value;
        note.target.fixedMidiNote = Dunvane::nearestPitchInSet(pitch, scaleMask);
        note.target.chromaticOffset = 0;
        note.octave = 0;
    }
}

void Canvas::moveNoteToRow(Dunvane::NoteEvent& note, const PitchLane& lane) const
{
    // A note already in this row keeps its target and scalePosition untouched.
    if (pitchLaneKeyOf(note, pitchSource, scaleStepCount) == lane.key)
        return;

    if (lane.key.basis == fixedBasis)
    {
        note.target.basis = Dunvane::TargetBasis::fixed;
        note.target.fixedMidiNote = lane.key.value;
        note.target.chromaticOffset = 0;
        note.octave = 0;
        note.scalePosition.reset();
        return;
    }

    // In the scale source, a note that is not fixed keeps its own basis and takes only the row's
    // index, offset and octave. Otherwise it takes the row's basis too.
    if (!(pitchSource == 1 && note.target.basis != Dunvane::TargetBasis::fixed))
        note.target.basis = lane.target.basis;
    note.target.index = lane.target.index;
    note.target.chromaticOffset = lane.target.chromaticOffset;
    note.octave = lane.octave;
    note.scalePosition.reset();
}

//==============================================================================
// Length, velocity and the clipboard

bool Canvas::chooseLength(int index)
{
    if (!juce::isPositiveAndBelow(index, 5))
        return false;

    lengthChoice = index;
    // Only a real selection counts here; a note that is merely focused keeps its length. The
    // choice is stored either way.
    if (selectedNoteIds.empty() || !mayBeEdited())
    {
        repaint();
        return false;
    }

    if (onEditBegin)
        onEditBegin();
    const auto length = chosenLengthBeats();
    const auto selected = selectionMask();
    auto& notes = notesToEdit();
    // The length is cut at the Section's end: a note at 15.5 of 16 beats gets 0.5 from the 4-beat
    // choice.
    for (size_t i = 0; i < notes.size(); ++i)
        if (auto& note = notes[i]; selected[i])
            note.durationBeats = std::max(shortestNote, std::min(shown.lengthBeats - note.startBeat, length));
    finishNoteCommand(false);
    return true;
}

bool Canvas::chooseVelocity(int velocity)
{
    if (selectedNoteIds.empty() || !mayBeEdited())
    {
        // Changed only on this path, so giving selected notes a velocity leaves that of the next
        // drawn notes alone.
        velocityLevel = velocity;
        repaint();
        return false;
    }

    if (onEditBegin)
        onEditBegin();
    const auto selected = selectionMask();
    auto& notes = notesToEdit();
    for (size_t i = 0; i < notes.size(); ++i)
        if (selected[i])
            notes[i].velocity = velocity;
    finishNoteCommand(true);
    return true;
}

bool Canvas::copySelectedNotes()
{
    std::vector<Dunvane::NoteEvent> copied;
    const auto selected = selectionMask();
    const auto& notes = shownNotes();
    for (size_t i = 0; i < notes.size(); ++i)
        if (selected[i])
            copied.push_back(notes[i]);
    // Returning here keeps the earlier clipboard and paste position.
    if (copied.empty())
        return false;

    std::stable_sort(copied.begin(), copied.end(),
                     [](const Dunvane::NoteEvent& a, const Dunvane::NoteEvent& b) { return a.startBeat < b.startBeat; });
    const auto earliest = copied.front().startBeat;
    auto latestEnd = earliest;
    for (auto& note : copied)
    {
        // The end must be read before the start becomes relative to the clip.
        latestEnd = std::max(latestEnd, note.startBeat + note.durationBeats);
        note.startBeat -= earliest;
    }

    // Whole bars past two beats, so repeated pastes keep the bar lines.
    const auto span = latestEnd - earliest;
    // A span of 0.5 gives 1 beat, 1.5 gives 2, 3 gives 4 and 5 gives 8.
    const auto clipLength = span <= 1.0 + gridTolerance   ? 1.0
                            : span <= 2.0 + gridTolerance ? 2.0
                                                          : 4.0 * std::max(1.0, std::ceil(span / 4.0 - gridTolerance));

    clipboard = std::move(copied);
    copiedLengthBeats = clipLength;
    // Notes from beat 4 to 7 span 3 beats, so the clip is 4 long and the first paste starts at 8.
    pasteBeat = earliest + clipLength;
    return true;
}

void Canvas::pasteNotes()
{
    if (!editable || clipboard.empty() || (canEdit && !canEdit()))
        return;

    const auto length = shown.lengthBeats;
    std::vector<Dunvane::NoteEvent> placed;
    placed.reserve(clipboard.size());
    for (auto note : clipboard)
    {
        note.startBeat += pasteBeat;
        // Notes are dropped one by one, so a clip that straddles the Section's end is pasted in
        // part.
        if (note.startBeat < -beatTolerance || note.startBeat > length - shortestStartRoom + beatTolerance)
            continue;
        note.startBeat = std::max(0.0, note.startBeat);
        note.durationBeats = std::max(shortestNote, std::min(note.durationBeats, length - note.startBeat));
        placed.push_back(std::move(note));
    }

    if (placed.empty())
    {
        if (onMessage)
            onMessage("No room left in this Section. Lengthen it, or select notes earlier and copy again.");
        return;
    }
    if (refusedAtEventLimit(placed.size()))
        return;

    if (onEditBegin)
        onEditBegin();
    appendAsSelection(std::move(placed));
    // Moves on by the whole clip even when some notes were dropped, so repeated pastes line up end
    // to end.
    pasteBeat += copiedLengthBeats;
    freeOffGridNotes();
    finishNoteCommand(true);
}

void Canvas::duplicateSelectedNotes()
{
    const auto ids = getSelectedNoteIds();
    if (!editable || ids.empty() || (canEdit && !canEdit()))
        return;
    if (refusedAtEventLimit(ids.size()))
        return;

    if (onEditBegin)
        onEditBegin();
    const auto step = snapStepBeats() > 0.0 ? snapStepBeats() : 0.25;
    const std::unordered_set<juce::String> idSet(ids.begin(), ids.end());
    std::vector<Dunvane::NoteEvent> copies;
    for (const auto& note : shownNotes())
    {
        if (idSet.count(note.id) == 0)
            continue;
        auto copy = note;
        const auto later = clampStart(copy.startBeat + step);
        // At the last start the step forward is clamped back onto the original, so the copy goes
        // one step earlier: in 16 beats with step 0.25, a note at 15.75 is copied to 15.5.
        copy.startBeat = std::abs(later - copy.startBeat) > beatTolerance ? later : clampStart(copy.startBeat - step);
        copies.push_back(std::move(copy));
    }
    // Appended after the loop, since growing the list while iterating over it would invalidate the
    // iteration.
    appendAsSelection(std::move(copies));
    freeOffGridNotes();
    finishNoteCommand(true);
}

void Canvas::deleteSelectedNotes()
{
    const auto ids = getSelectedNoteIds();
    if (!editable || ids.empty() || (canEdit && !canEdit()))
        return;

    if (onEditBegin)
        onEditBegin();
    auto& notes = notesToEdit();
    const std::unordered_set<juce::String> idSet(ids.begin(), ids.end());
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [&idSet](const Dunvane::NoteEvent& note) { return idSet.count(note.id) != 0; }),
                notes.end());
    selectedNoteIds.clear();
    // Hover and focus are list positions, which no longer fit after the erase, so both are reset
    // before the callbacks run.
    hoverNoteIndex = -1;
    focusedNoteIndex = -1;
    finishNoteCommand(true);
}

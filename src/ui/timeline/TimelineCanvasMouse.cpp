/*
 * Each press picks a drag mode from what lies under the pointer and from the modifier keys; drag
 * events are sent on by that mode, and the release clears it. Notes change while the pointer
 * moves, but onNotesEdited fires only at the release, and only if dragChangedNotes was set. The
 * focused index and the snapshot refer to the same note list, so a gesture that adds notes has to
 * refresh both before it goes on. The cursor is worked out from the same mode and hit test as the
 * gestures.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "model/Scales.h"
#include "ui/timeline/PitchLaneOrder.h"
#include "ui/widgets/DrawnCursors.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

// The canvas's pointer gestures: selecting, the marquee, drawing, moving,
// resizing and Alt-drag copies. A gesture runs from the press to the release;
// every drag step recomputes the notes from the list as it was at the press.

namespace
{
using Canvas = TimelineCanvas;

// The pointer must travel this far before an Alt copy is made or a drawn note changes its length,
// so a slightly unsteady click does neither.
constexpr float travelPixels = 3.0f;
constexpr double beatTolerance = 1e-9;
// The floor for a note being drawn or resized directly. The smaller shortestNote applies to notes
// that merely follow the grabbed one and to notes cut by the end of the Section.
constexpr double shortestDrawn = 0.125;
constexpr double shortestNote = 0.001;
constexpr double longestNote = 256.0;

enum CursorKind
{
    normalCursor = 0,
    crosshairCursor = 1,
    resizeCursor = 2,
    handCursor = 3,
    copyCursor = 4
};

enum class Edge
{
    none,
    start,
    end
};

// Which edge of a note's rectangle the pointer grabs; the end edge wins.
Edge edgeAt(const juce::Rectangle<float>& r, juce::Point<float> p)
{
    if (!r.expanded(2.0f, 3.0f).contains(p))
        return Edge::none;
    // The grab zone is 35 percent of the width, held between 2 and 8 pixels. A note 10 pixels wide
    // has zones of 3.5, and one 40 wide is limited to 8, which leaves its middle free for moving.
    // Outside the note the zone ends after 2 pixels, because of the test above.
    const auto tolerance = std::min(8.0f, std::max(2.0f, 0.35f * r.getWidth()));
    if (std::abs(p.x - r.getRight()) <= tolerance)
        return Edge::end;
    if (std::abs(p.x - r.getX()) <= tolerance)
        return Edge::start;
    return Edge::none;
}

int fixedPitchOf(const Dunvane::NoteEvent& note)
{
    return pitchLaneKeyOf(note, 2, 7).value;
}
} // namespace

//==============================================================================
// Press

void Canvas::mouseDown(const juce::MouseEvent& event)
{
    mouseInside = true;
    lastMousePosition = event.position;
    altHeld = event.mods.isAltDown();

    // When a listener takes part in the selection gesture, presses without the left button end
    // here, before hit testing.
    if (onSelectionGestureBegin)
    {
        if (!event.mods.isLeftButtonDown())
            return;
        onSelectionGestureBegin();
    }

    const auto hit = noteIndexAt(event.position);
    const auto& notes = shownNotes();

    if (event.mods.isPopupMenu())
    {
        if (hit < 0)
        {
            if (onEmptyContextMenu)
                onEmptyContextMenu(event.getScreenPosition());
            return;
        }
        if (getWantsKeyboardFocus())
            grabKeyboardFocus();
        // A note that is already selected keeps the whole group, so the menu acts on all of it.
        // Another note replaces the selection.
        if (!isSelected(notes[(size_t)hit].id))
            selectedNoteIds = {notes[(size_t)hit].id};
        focusedNoteIndex = hit;
        activeLaneKey = pitchLaneKeyOf(notes[(size_t)hit], pitchSource, scaleStepCount);
        syncLaneLabels();
        if (onSelectionChanged)
            onSelectionChanged();
        repaint();
        // The menu comes last because its handler remembers the generation now and later checks
        // the focus set above. No drag starts from this branch.
        showNoteMenu(hit, event.getScreenPosition());
        return;
    }

    // If canEdit refuses, a left press does not change the selection either.
    if (!event.mods.isLeftButtonDown() || (canEdit && !canEdit()))
        return;

    if (getWantsKeyboardFocus())
        grabKeyboardFocus();
    // The code below relies on dragMode being 0 until a branch sets it.
    resetDragState();
    pressPosition = event.position;

    const auto toggling = event.mods.isShiftDown() || event.mods.isCtrlDown();
    const auto dropBars = [this]
    {
        if (!barSelection.has_value())
            return;
        barSelection.reset();
        if (onBarSelectionChanged)
            onBarSelectionChanged();
    };

    if (hit >= 0 && toggling)
    {
        // The selection is rebuilt in list order and the focus goes to the last selected note, not
        // to the clicked one. With A and C selected, toggling B gives A, B, C and focuses C. The
        // drag mode stays 0, so a toggling press cannot move notes.
        auto ids = getSelectedNoteIds();
        const auto& id = notes[(size_t)hit].id;
        if (const auto found = std::find(ids.begin(), ids.end(), id); found != ids.end())
            ids.erase(found);
        else
            ids.push_back(id);
        selectedNoteIds.clear();
        focusedNoteIndex = -1;
        for (size_t i = 0; i < notes.size(); ++i)
            if (std::find(ids.begin(), ids.end(), notes[i].id) != ids.end())
            {
                selectedNoteIds.push_back(notes[i].id);
                focusedNoteIndex = static_cast<int>(i);
            }
        if (onSelectionChanged)
            onSelectionChanged();
        repaint();
        return;
    }

    const auto insideArea = timelineArea().contains(event.position);
    if (hit < 0)
    {
        // A single click on empty ground starts a marquee, while Alt or a second click draws a
        // note instead. With Shift or Ctrl held the earlier selection becomes the base that the
        // marquee adds to; without them the base is empty and the bar selection goes.
        if (event.getNumberOfClicks() == 1 && !event.mods.isAltDown() && insideArea)
        {
            marqueeBase = toggling ? getSelectedNoteIds() : std::vector<juce::String>{};
            if (marqueeBase.empty())
                dropBars();
            selectedNoteIds = marqueeBase;
            if (selectedNoteIds.empty())
                focusedNoteIndex = -1;
            marqueeStart = event.position;
            marqueeRect = {};
            dragMode = marqueeDrag;
        }
        else if (editable && insideArea && !lanes.empty() && drawNoteAt(event.position))
        {
            dropBars();
            dragMode = drawDrag;
            // drawNoteAt has focused the new note, whose start becomes the fixed point of the
            // drag. The changed flag is set at once, so a click without movement is still
            // published at the release.
            drawAnchor = notes[(size_t)focusedNoteIndex].startBeat;
            dragChangedNotes = true;
        }
        else
        {
            selectedNoteIds.clear();
            focusedNoteIndex = -1;
            dropBars();
        }
        refreshCursor();
        if (onSelectionChanged)
            onSelectionChanged();
        repaint();
        return;
    }

    const auto& note = notes[(size_t)hit];
    // Pressing a note of a selected group keeps the group for dragging. With a selection gesture
    // listener the press narrows it to the one note.
    if (onSelectionGestureBegin || !isSelected(note.id))
    {
        selectedNoteIds = {note.id};
        dropBars();
    }
    focusedNoteIndex = hit;
    // Drag steps calculate from this copy, so rounding and limits do not add up and dragging back
    // restores the old values.
    dragSnapshot = notes;
    if (dragMode == 0)
    {
        const auto key = pitchLaneKeyOf(note, pitchSource, scaleStepCount);
        if (activeLaneKey != key)
        {
            activeLaneKey = key;
            // A new active row raises the generation, which also retires note and row menus opened
            // before it.
            ++generation;
        }
    }

    if (editable)
    {
        const auto edge = edgeAt(noteRect(note), event.position);
        dragMode = edge == Edge::end ? resizeEndDrag : edge == Edge::start ? resizeStartDrag : moveDrag;
        altDuplicatePending = dragMode == moveDrag && event.mods.isAltDown();
        // Keeps the note from jumping to the pointer. A note at beat 5 grabbed at 5.5 gives 0.5,
        // so a pointer at 8.5 asks for a start of 8.
        grabOffset = beatAtX(event.position.x) - note.startBeat;
    }
    refreshCursor();
    if (onSelectionChanged)
        onSelectionChanged();
    syncLaneLabels();
    repaint();
}

Dunvane::NoteEvent Canvas::noteToDrawAt(juce::Point<float> position) const
{
    // The hover preview and the real drawing both use this note, so what is previewed is what gets
    // drawn. It has no id yet; drawNoteAt gives it one.
    Dunvane::NoteEvent note;
    note.startBeat = snappedStartAt(position.x);
    // The chosen length is cut at the end of the Section: with a length of 16 and a start of 15.5,
    // a chosen length of 1 becomes 0.5. The max keeps the duration positive when the start lies at
    // the very end.
    note.durationBeats = std::max(shortestNote, std::min(shown.lengthBeats - note.startBeat, chosenLengthBeats()));
    note.velocity = velocityLevel;
    note.chance = 1.0;
    note.octave = 0;
    assignRowFromY(note, position.y);
    return note;
}

std::optional<Dunvane::NoteEvent> Canvas::drawPreviewNote() const
{
    // A preview appears only where a press could draw, so a running gesture or a note under the
    // pointer suppresses it.
    if (!editable || !mouseInside || dragMode != 0 || hoverNoteIndex >= 0 || lanes.empty()
        || !timelineArea().contains(lastMousePosition) || (canEdit && !canEdit()))
        return std::nullopt;
    return noteToDrawAt(lastMousePosition);
}

juce::Rectangle<int> Canvas::drawPreviewArea() const
{
    const auto preview = drawPreviewNote();
    return preview.has_value() ? noteRect(*preview).getSmallestIntegerContainer().expanded(2) : juce::Rectangle<int>();
}

bool Canvas::drawNoteAt(juce::Point<float> position)
{
    // The limit is checked before the edit opens, so a refused note leaves no edit behind.
    if (refusedAtEventLimit(1))
        return false;

    beginEditOnce();
    auto note = noteToDrawAt(position);
    note.id = newNoteId();

    auto& notes = notesToEdit();
    notes.push_back(note);
    focusedNoteIndex = static_cast<int>(notes.size()) - 1;
    selectedNoteIds = {note.id};
    // The note may need a row that was not shown before, so the lanes are rebuilt before the
    // labels are synchronised with the active row.
    ++generation;
    rebuildPitchLanes();
    activeLaneKey = pitchLaneKeyOf(note, pitchSource, scaleStepCount);
    syncLaneLabels();
    return true;
}

//==============================================================================
// Drag

void Canvas::mouseDrag(const juce::MouseEvent& event)
{
    lastMousePosition = event.position;
    altHeld = event.mods.isAltDown();

    if (dragMode == marqueeDrag)
    {
        if (event.mods.isLeftButtonDown())
            dragMarquee(event.position);
        return;
    }

    // The drag helpers index the list with focusedNoteIndex without checking it again, so the
    // range is tested here.
    if (dragMode == 0 || !event.mods.isLeftButtonDown()
        || !juce::isPositiveAndBelow(focusedNoteIndex, shownNotes().size()))
        return;

    if (dragMode == moveDrag && altDuplicatePending)
    {
        if (event.position.getDistanceFrom(pressPosition) < travelPixels)
            return;
        altDuplicatePending = false;
        // If the copies are refused the gesture ends, which keeps the originals from being moved
        // in their place. Otherwise the same event goes on to dragMove and moves the copies.
        if (!startAltDuplicate())
        {
            resetDragState();
            refreshCursor();
            return;
        }
    }

    if (dragMode == drawDrag)
        dragDrawn(event);
    else if (dragMode == resizeEndDrag || dragMode == resizeStartDrag)
        dragResize(event);
    else if (dragMode == moveDrag)
        dragMove(event);
    refreshCursor();
}

void Canvas::dragMarquee(juce::Point<float> position)
{
    // Built from two corners, so the marquee may be dragged in any direction.
    marqueeRect = juce::Rectangle<float>(marqueeStart, position);
    const auto& notes = shownNotes();
    // The base is added back on every step while the rest is worked out afresh. Shrinking the
    // marquee therefore drops the notes it had picked up, but not those selected before the press.
    const std::unordered_set<juce::String> base(marqueeBase.begin(), marqueeBase.end());
    selectedNoteIds.clear();
    focusedNoteIndex = -1;
    const auto area = timelineArea();
    const auto compact = isKeyboardView() || pitchZoomActive;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto r = rectInLane(notes[i], laneIndexOf(notes[i]), area, compact);
        // The comparisons are strict, so a note that only touches the border is not selected, and
        // a marquee without width or height selects nothing new.
        const auto overlaps = !marqueeRect.isEmpty() && !r.isEmpty() && marqueeRect.getX() < r.getRight()
                              && r.getX() < marqueeRect.getRight() && marqueeRect.getY() < r.getBottom()
                              && r.getY() < marqueeRect.getBottom();
        if (overlaps || base.count(notes[i].id) != 0)
        {
            selectedNoteIds.push_back(notes[i].id);
            focusedNoteIndex = static_cast<int>(i);
        }
    }
    if (onSelectionChanged)
        onSelectionChanged();
    repaint();
}

bool Canvas::startAltDuplicate()
{
    std::vector<size_t> chosen;
    const auto selected = selectionMask();
    for (size_t i = 0; i < dragSnapshot.size() && i < selected.size(); ++i)
        if (selected[i])
            chosen.push_back(i);

    // Checked for the whole group at once, so that either every selected note is copied or none
    // is.
    if (refusedAtEventLimit(chosen.size()))
        return false;

    beginEditOnce();
    const auto firstCopy = notesToEdit().size();
    // The id is read before the loop because the loop changes focusedNoteIndex.
    const auto focusedId = dragSnapshot[(size_t)focusedNoteIndex].id;
    std::vector<Dunvane::NoteEvent> copies;
    for (const auto i : chosen)
    {
        // Copies go behind the existing notes, and the focus moves to the copy of the grabbed one.
        // With 10 notes, copies of 2 and 5 and note 5 grabbed, the copy has index 10 + 1 = 11.
        if (dragSnapshot[i].id == focusedId)
            focusedNoteIndex = static_cast<int>(firstCopy + copies.size());
        copies.push_back(dragSnapshot[i]);
    }
    const auto focusedCopy = focusedNoteIndex;
    appendAsSelection(std::move(copies));
    // Set again after appending, so that the grabbed note's copy leads the drag whichever one
    // appendAsSelection focused.
    focusedNoteIndex = focusedCopy;
    // The list has grown, and dragMove does nothing while the snapshot and the list differ in
    // size.
    dragSnapshot = notesToEdit();
    dragChangedNotes = true;
    ++generation;
    rebuildPitchLanes();
    if (onSelectionChanged)
        onSelectionChanged();
    return true;
}

void Canvas::dragDrawn(const juce::MouseEvent& event)
{
    // Once the pointer has travelled, coming back near the press still changes the length.
    if (!drawTravelled && event.position.getDistanceFrom(pressPosition) < travelPixels)
        return;
    drawTravelled = true;

    auto& note = notesToEdit()[(size_t)focusedNoteIndex];
    const auto b = snapToGrid(beatAtX(event.position.x));
    // Dragging left of the anchor moves the start and leaves the end on the anchor. With the
    // anchor at 4, a pointer at 3 gives start 3 and length 1, a pointer at 6 gives start 4 and
    // length 2, and one at 4 gives the minimum of 0.125.
    const auto start = b < drawAnchor ? clampStart(b) : drawAnchor;
    note.startBeat = start;
    note.durationBeats = std::max(shortestDrawn, std::max(drawAnchor, b) - start);
    repaint();
}

void Canvas::dragResize(const juce::MouseEvent& event)
{
    auto& notes = notesToEdit();
    // Notes and snapshot are paired by index, which holds only while their sizes agree.
    if (dragSnapshot.size() != notes.size())
        return;
    const auto& focusedBefore = dragSnapshot[(size_t)focusedNoteIndex];
    const auto b = snapToGrid(beatAtX(event.position.x));
    const auto selected = selectionMask();

    if (dragMode == resizeEndDrag)
    {
        // The pointer sets the grabbed note's length and the others change by the same amount. If
        // it goes from 1 to 0.25, a note of 2 becomes 1.25, while a note of 0.5 stops at 0.001.
        const auto d = std::max(shortestDrawn, b - focusedBefore.startBeat);
        if (std::abs(d - notes[(size_t)focusedNoteIndex].durationBeats) <= beatTolerance)
            return;
        beginEditOnce();
        for (size_t i = 0; i < notes.size(); ++i)
            if (selected[i])
                notes[i].durationBeats = std::clamp(
                    dragSnapshot[i].durationBeats + (d - focusedBefore.durationBeats), shortestNote, longestNote);
    }
    else
    {
        auto k = b - focusedBefore.startBeat;
        for (size_t i = 0; i < notes.size(); ++i)
            if (selected[i])
            {
                const auto& before = dragSnapshot[i];
                // The shared shift may not take a start below 0 or a length below 0.125; a note
                // already shorter than that allows no shift to the right. For a note at 2 with
                // length 1 the largest shift is 0.875.
                k = std::clamp(k, -before.startBeat,
                               std::max(-before.startBeat, std::max(0.0, before.durationBeats - shortestDrawn)));
            }
        if (std::abs(focusedBefore.startBeat + k - notes[(size_t)focusedNoteIndex].startBeat) <= beatTolerance)
            return;
        beginEditOnce();
        for (size_t i = 0; i < notes.size(); ++i)
            if (selected[i])
            {
                notes[i].startBeat = dragSnapshot[i].startBeat + k;
                // The length gives up what the start gains, so the end stays where it was.
                notes[i].durationBeats = dragSnapshot[i].durationBeats - k;
            }
    }
    dragChangedNotes = true;
    repaint();
}

void Canvas::dragMove(const juce::MouseEvent& event)
{
    auto& notes = notesToEdit();
    if (dragSnapshot.size() != notes.size() || lanes.empty())
        return;

    const auto focus = (size_t)focusedNoteIndex;
    const auto& focusedBefore = dragSnapshot[focus];
    const auto s = clampStart(beatAtX(event.position.x) - grabOffset);
    auto moved = focusedBefore;
    moveNoteToRow(moved, lanes[(size_t)laneIndexAtY(event.position.y)]);

    // Stay in scale: a fixed note moves by scale steps, never onto a pitch off the scale.
    auto scaleStepCountMoved = 0;
    const auto bothFixed = moved.target.basis == Dunvane::TargetBasis::fixed
                           && focusedBefore.target.basis == Dunvane::TargetBasis::fixed;
    const auto byScaleSteps = stayInScaleActive() && bothFixed && fixedPitchOf(moved) != fixedPitchOf(focusedBefore);
    if (byScaleSteps)
    {
        // The distance to the row under the pointer is turned into scale steps from the grabbed
        // note. The loop below applies the same count to the other selected fixed notes, so their
        // spacing follows the scale and may change in semitones.
        scaleStepCountMoved = Dunvane::scaleStepDistance(fixedPitchOf(focusedBefore), fixedPitchOf(moved), scaleMask);
        moved.target.fixedMidiNote =
            Dunvane::stepInPitchClassSet(fixedPitchOf(focusedBefore), scaleStepCountMoved, scaleMask);
        moved.target.chromaticOffset = 0;
        moved.octave = 0;
    }

    const auto& current = notes[focus];
    const auto keyNow = pitchLaneKeyOf(current, pitchSource, scaleStepCount);
    // The comparison is with the note as it is now, not with the snapshot, so dragging back to the
    // starting place still restores it.
    if (std::abs(s - current.startBeat) <= beatTolerance
        && pitchLaneKeyOf(moved, pitchSource, scaleStepCount) == keyNow)
        return;

    beginEditOnce();
    const auto length = shown.lengthBeats;
    const auto selected = selectionMask();
    auto k = s - focusedBefore.startBeat;
    for (size_t i = 0; i < notes.size(); ++i)
        if (selected[i])
        {
            const auto& before = dragSnapshot[i];
            const auto end = before.startBeat + before.durationBeats;
            const auto latest = end > length ? length - shortestNote - before.startBeat : length - end;
            // The tightest limit in the group wins. With notes at 1 and 3, a shift of -2 becomes
            // -1 for both, which keeps their distance in time.
            k = std::clamp(k, -before.startBeat, std::max(-before.startBeat, latest));
        }

    const auto semitones = bothFixed ? fixedPitchOf(moved) - fixedPitchOf(focusedBefore) : 0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (!selected[i])
            continue;
        auto note = i == focus ? moved : dragSnapshot[i];
        note.startBeat = dragSnapshot[i].startBeat + k;
        const auto fixed = note.target.basis == Dunvane::TargetBasis::fixed;
        // Only the grabbed note takes the row under the pointer. Other notes change pitch if they
        // are fixed and the move runs by scale steps, or by semitones with pitch source 2; the
        // rest move in time only.
        if (i != focus && fixed && (byScaleSteps || (pitchSource == 2 && semitones != 0)))
        {
            const auto pitch = fixedPitchOf(dragSnapshot[i]);
            note.target.fixedMidiNote = byScaleSteps
                                            ? Dunvane::stepInPitchClassSet(pitch, scaleStepCountMoved, scaleMask)
                                            : std::clamp(pitch + semitones, 0, 127);
            note.target.chromaticOffset = 0;
            note.octave = 0;
            note.scalePosition.reset();
        }
        notes[i] = std::move(note);
    }
    dragChangedNotes = true;
    repaint();
}

//==============================================================================
// Release and cursor

void Canvas::mouseUp(const juce::MouseEvent& event)
{
    // Both values are read first, because resetDragState ends the gesture they describe.
    const auto mode = dragMode;
    const auto changed = dragChangedNotes;
    resetDragState();
    lastMousePosition = event.position;

    // Resizing the end is left out, since it does not move a start.
    if (changed && (mode == moveDrag || mode == resizeStartDrag || mode == drawDrag))
        freeOffGridNotes();
    if (mode == marqueeDrag && onSelectionChanged)
        onSelectionChanged();
    if (changed)
    {
        ++generation;
        rebuildPitchLanes();
        if (onNotesEdited)
            onNotesEdited();
    }
    else
        syncLaneLabels();

    // The hit test follows the rebuild, because the rows may have shifted under a pointer that has
    // not moved.
    hoverNoteIndex = mouseInside ? noteIndexAt(lastMousePosition) : -1;
    refreshCursor();
    repaint();
    if (onSelectionGestureEnd)
        onSelectionGestureEnd();
    if (onMouseReleased)
        onMouseReleased();
}

void Canvas::refreshCursor()
{
    auto kind = normalCursor;
    // While a drag runs, its mode decides the cursor, so it does not flicker as the pointer
    // crosses other notes.
    if (dragMode == resizeEndDrag || dragMode == resizeStartDrag)
        kind = resizeCursor;
    else if (dragMode == moveDrag)
        kind = altHeld ? copyCursor : handCursor;
    else if (dragMode == drawDrag)
        kind = crosshairCursor;
    else if (dragMode == 0 && mouseInside)
    {
        const auto hit = noteIndexAt(lastMousePosition);
        if (hit < 0)
            kind = altHeld && timelineArea().contains(lastMousePosition) ? crosshairCursor : normalCursor;
        else if (edgeAt(noteRect(shownNotes()[(size_t)hit]), lastMousePosition) != Edge::none)
            kind = resizeCursor;
        else
            kind = altHeld ? copyCursor : handCursor;
    }

    // This runs on every drag event, so the cursor is set only when its kind changes.
    if (kind == cursorKind)
        return;
    cursorKind = kind;
    switch (kind)
    {
    case crosshairCursor: setMouseCursor(juce::MouseCursor::CrosshairCursor); break;
    case resizeCursor: setMouseCursor(juce::MouseCursor::LeftRightResizeCursor); break;
    case handCursor: setMouseCursor(DunvaneTheme::draggingHandCursor()); break;
    case copyCursor: setMouseCursor(DunvaneTheme::copyingCursor()); break;
    default: setMouseCursor(juce::MouseCursor::NormalCursor); break;
    }
}

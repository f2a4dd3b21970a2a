/*
 * Turns key presses into selection changes and note edits, and reports by its return value whether
 * a key was consumed. Select all and Escape come first and need no editable canvas; the keys after
 * them need one, and a valid focused note as well. The arrows share one nudge routine that settles
 * a common time shift and a single yes or no for pitch before it changes a note, so the selected
 * notes move together.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "model/Scales.h"
#include "ui/timeline/PitchLaneOrder.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

// The canvas's own keys: select all, Escape, Delete and the arrows that nudge
// the selected notes through time and pitch.

namespace
{
using Canvas = TimelineCanvas;

// The part of a note that must stay inside the Section when the note already runs past its end.
constexpr double shortestNote = 0.001;
constexpr double beatTolerance = 1e-9;
constexpr std::int32_t largestIndex = 32;
constexpr std::int32_t largestOctave = 4;

// The sounding pitch of a fixed note.
int fixedPitchOf(const Dunvane::NoteEvent& note)
{
    return pitchLaneKeyOf(note, 2, 7).value;
}

// Puts the whole pitch in fixedMidiNote and zeroes the offset and octave, because callers work
// from the sounding pitch and not from its stored parts.
void setFixedPitch(Dunvane::NoteEvent& note, int pitch)
{
    note.target.fixedMidiNote = pitch;
    note.target.chromaticOffset = 0;
    note.octave = 0;
    note.scalePosition.reset();
}
} // namespace

bool Canvas::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    if (mods.isCommandDown() && !mods.isAltDown()
        && juce::CharacterFunctions::toUpperCase((juce::juce_wchar)code) == 'A')
    {
        const auto& notes = shownNotes();
        selectedNoteIds.clear();
        for (const auto& note : notes)
            selectedNoteIds.push_back(note.id);
        // With no notes this gives -1, the value that stands for no focus.
        focusedNoteIndex = static_cast<int>(notes.size()) - 1;
        if (barSelection.has_value())
        {
            barSelection.reset();
            if (onBarSelectionChanged)
                onBarSelectionChanged();
        }
        if (onSelectionChanged)
            onSelectionChanged();
        repaint();
        return true;
    }

    if (code == juce::KeyPress::escapeKey)
    {
        clearSelection();
        return true;
    }

    if (!editable || !juce::isPositiveAndBelow(focusedNoteIndex, shownNotes().size()))
        return false;

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        if (!mayBeEdited())
            return false;
        deleteSelectedNotes();
        return true;
    }

    if (mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto octave = mods.isShiftDown() ? 12 : 1;
    if (code == juce::KeyPress::leftKey)
        return nudgeSelection(0, -1);
    if (code == juce::KeyPress::rightKey)
        return nudgeSelection(0, 1);
    if (code == juce::KeyPress::upKey)
        return nudgeSelection(octave, 0);
    if (code == juce::KeyPress::downKey)
        return nudgeSelection(-octave, 0);
    return false;
}

bool Canvas::nudgeSelection(int pitchSteps, int timeSteps)
{
    const auto ids = getSelectedNoteIds();
    if (!editable || ids.empty() || (canEdit && !canEdit()))
        return false;

    const std::unordered_set<juce::String> idSet(ids.begin(), ids.end());
    const auto selected = [&idSet](const Dunvane::NoteEvent& note) { return idSet.count(note.id) != 0; };
    auto& notes = notesToEdit();
    const auto length = shown.lengthBeats;
    // A move of 12 keeps the pitch class, so only single steps need to walk the scale.
    const auto scaleSteps = stayInScaleActive() && std::abs(pitchSteps) == 1;

    // 1. Time: the whole group stops where its first note would leave the Section.
    const auto step = snapStepBeats() > 0.0 ? snapStepBeats() : 0.25;
    auto delta = timeSteps * step;
    for (const auto& note : notes)
        if (selected(note))
        {
            // Each selected note narrows the shared shift. With a step of 1 and notes at 0.5 and
            // 3, a left nudge gives -0.5, and both move by that. The inner max keeps the upper
            // bound from falling below the lower one, which std::clamp requires.
            const auto end = note.startBeat + note.durationBeats;
            const auto latest = end > length ? length - shortestNote - note.startBeat : length - end;
            delta = std::clamp(delta, -note.startBeat, std::max(-note.startBeat, latest));
        }

    // 2. Pitch: all notes move, or none.
    auto pitchMoves = pitchSteps != 0;
    for (const auto& note : notes)
    {
        // One note without room turns pitchMoves off for the group: fixed notes at 110 and 118
        // raised by 12 both stay, since 130 is above 127. Other bases change their index on a
        // single step and their octave on a step of 12.
        if (!pitchMoves || !selected(note))
            continue;
        if (note.target.basis == Dunvane::TargetBasis::fixed)
        {
            const auto pitch = fixedPitchOf(note);
            const auto moved = scaleSteps ? Dunvane::stepInPitchClassSet(pitch, pitchSteps, scaleMask) : pitch + pitchSteps;
            pitchMoves = moved >= 0 && moved <= 127 && moved != pitch;
        }
        else if (std::abs(pitchSteps) == 1)
            pitchMoves = std::abs(note.target.index + pitchSteps) <= largestIndex;
        else
            pitchMoves = std::abs(note.octave + pitchSteps / 12) <= largestOctave;
    }

    // A nudge with no room still consumes the key, but opens no edit.
    if (!pitchMoves && std::abs(delta) <= beatTolerance)
        return true;

    if (onEditBegin)
        onEditBegin();
    for (auto& note : notes)
    {
        if (!selected(note))
            continue;
        note.startBeat += delta;
        if (!pitchMoves)
            continue;
        if (note.target.basis == Dunvane::TargetBasis::fixed)
        {
            const auto pitch = fixedPitchOf(note);
            setFixedPitch(note,
                          scaleSteps ? Dunvane::stepInPitchClassSet(pitch, pitchSteps, scaleMask) : pitch + pitchSteps);
        }
        else if (std::abs(pitchSteps) == 1)
            note.target.index += pitchSteps;
        else
            note.octave += pitchSteps / 12;
    }

    freeOffGridNotes();
    finishNoteCommand(false);
    return true;
}

/*
 * Builds menus from the present canvas state and turns the chosen item number back into canvas
 * calls. A pitch choice travels as one packed number, which the row handler unpacks into a target,
 * turns into a lane and hands to the row edit or adds as a custom row. Row edits change the notes
 * and the custom rows first, then raise the generation and rebuild the lanes, and only then tell
 * the listeners. Raising the generation is also what makes a note or row menu that is still open
 * lose its effect.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/PopupMenuPlacement.h"
#include "model/Scales.h"
#include "ui/timeline/PitchLaneOrder.h"
#include "ui/timeline/PitchLaneTexts.h"

#include <algorithm>

// The canvas's three pop-up menus (note, pitch row, view) and the row edits
// they lead to. Each result handler holds a safe pointer to the canvas and
// does nothing once the canvas is gone; the note and row menus also do nothing
// once the shown content changed since they opened.

namespace
{
using Canvas = TimelineCanvas;

// Lane keys and item ids hold the basis as a plain number, so the enum values are converted once
// here.
constexpr std::int32_t fixedBasis = static_cast<std::int32_t>(Dunvane::TargetBasis::fixed);
constexpr std::int32_t inputBasis = static_cast<std::int32_t>(Dunvane::TargetBasis::input);
constexpr std::int32_t chordBasis = static_cast<std::int32_t>(Dunvane::TargetBasis::chord);
constexpr std::int32_t scaleBasis = static_cast<std::int32_t>(Dunvane::TargetBasis::scale);

// Row commands lie above 1024, the largest result that the row handler reads as a packed pitch.
constexpr int octaveDownItem = 2001;
constexpr int octaveUpItem = 2002;
constexpr int deleteRowItem = 2003;
constexpr int largestOctave = 4;

// The character is made from its code point, so the text does not depend on the encoding of the
// source file.
const juce::String dot = juce::String(" ") + juce::String::charToString((juce::juce_wchar)0xb7) + " ";

// Packs a basis and a value into one menu id. Relative values are raised by 32 so that -32 becomes
// 0, and the final 1 keeps ids off 0, which JUCE reports for a dismissed menu. A relative value of
// -5 becomes basis * 256 + 28; the handler takes off 1, finds 27 as the remainder and gets -5
// back. Fixed values must lie in 0 to 127.
int pitchItemId(std::int32_t basis, int value)
{
    return basis * 256 + (basis == fixedBasis ? value : value + 32) + 1;
}

// Eleven submenus of twelve MIDI notes each.
void addFixedNoteMenus(juce::PopupMenu& menu)
{
    for (int first = 0; first < 128; first += 12)
    {
        // The last group starts at 120 and is cut at 127, so it holds eight notes instead of
        // twelve.
        const auto last = std::min(127, first + 11);
        juce::PopupMenu notes;
        for (int note = first; note <= last; ++note)
            notes.addItem(pitchItemId(fixedBasis, note),
                          "Fixed" + dot + midiNoteName(note) + "  MIDI " + juce::String(note));
        menu.addSubMenu(midiNoteName(first) + " - " + midiNoteName(last), notes);
    }
}

juce::PopupMenu::Item item(int id, const juce::String& text, bool enabled, bool ticked = false,
                           const juce::String& shortcut = {})
{
    juce::PopupMenu::Item entry(text);
    entry.setID(id).setEnabled(enabled).setTicked(ticked);
    // This is display text only. The menu does not bind the key, so the text has to agree with the
    // code that handles the key press.
    entry.shortcutKeyDescription = shortcut;
    return entry;
}

juce::PopupMenu::Options placedAt(juce::Component& anchor)
{
    return tavrel::PopupMenuPlacement::place(juce::PopupMenu::Options().withTargetComponent(&anchor));
}
} // namespace

//==============================================================================
// Note menu

juce::PopupMenu Canvas::buildNoteMenu() const
{
    // Without a canStretch callback either factor is offered as long as the canvas is editable.
    const auto stretchable = [this](double factor) { return editable && (!canStretch || canStretch(factor)); };

    juce::PopupMenu menu;
    menu.addItem(item(1, "Duplicate Note", editable, false, "Cmd/Ctrl+D"));
    menu.addItem(item(2, "Delete Note", editable, false, "Delete"));
    // Copy leaves the notes as they are, so it is offered on a read-only canvas too.
    menu.addItem(item(6, "Copy", true, false, "Cmd/Ctrl+C"));
    menu.addItem(item(7, "Paste after copied notes", editable && !clipboard.empty(), false, "Cmd/Ctrl+V"));
    menu.addSeparator();
    menu.addItem(item(3, "Quantize...", editable));
    menu.addItem(item(4, "Strum...", editable));
    menu.addItem(item(5, "Note length...", editable));
    menu.addItem(item(11, "Section x0.5 (twice as fast)", stretchable(0.5)));
    menu.addItem(item(12, "Section x2 (twice as slow)", stretchable(2.0)));
    return menu;
}

// Remembers the note by id, since its index may stand for another note by the time the menu
// answers.
std::function<void(int)> Canvas::noteMenuHandler(int noteIndex)
{
    const auto& notes = shownNotes();
    const auto noteId = juce::isPositiveAndBelow(noteIndex, notes.size()) ? notes[(size_t)noteIndex].id : juce::String();

    return [safe = juce::Component::SafePointer<Canvas>(this), openedAt = generation, noteId](int result)
    {
        auto* canvas = safe.getComponent();
        // A result of 0 means the menu was dismissed. The canEdit callback is asked again here
        // because its answer may have changed while the menu was open.
        if (result == 0 || canvas == nullptr || canvas->generation != openedAt || (canvas->canEdit && !canvas->canEdit()))
            return;
        // The commands below work on the current selection and not on the remembered note. Select
        // all or a Shift click can move the focus without raising the generation, so the focused
        // note is compared by id as well.
        const auto& shownList = canvas->shownNotes();
        if (!juce::isPositiveAndBelow(canvas->focusedNoteIndex, shownList.size())
            || shownList[(size_t)canvas->focusedNoteIndex].id != noteId)
            return;

        switch (result)
        {
        case 1: canvas->duplicateSelectedNotes(); break;
        case 2: canvas->deleteSelectedNotes(); break;
        case 6: canvas->copySelectedNotes(); break;
        case 7: canvas->pasteNotes(); break;
        case 3:
        case 4:
        case 5:
            // The listener gets 0 for Quantize, 1 for Strum and 2 for Note length.
            if (canvas->onRetouchRequested)
                canvas->onRetouchRequested(result - 3);
            break;
        case 11:
        case 12:
            if (canvas->onStretchRequested)
                canvas->onStretchRequested(result == 11 ? 0.5 : 2.0);
            break;
        default: break;
        }
    };
}

void Canvas::showNoteMenu(int noteIndex, juce::Point<int> screenPosition)
{
    // The caller must have selected and focused the note already, because the handler ignores the
    // result when another note has the focus. The menu opens asynchronously, so this returns
    // before a choice is made.
    auto menu = buildNoteMenu();
    menu.setLookAndFeel(&getLookAndFeel());
    const auto options = tavrel::PopupMenuPlacement::place(
        juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea({screenPosition.x, screenPosition.y, 1, 1}));
    menu.showMenuAsync(options, noteMenuHandler(noteIndex));
}

//==============================================================================
// Pitch-row menu

bool Canvas::isLaneActionable(int laneIndex) const
{
    // Tells whether the row commands may act on a lane. A lane that lists notes qualifies at once;
    // an empty one qualifies only if nothing else keeps it on screen, as the tests below work out.
    if (!juce::isPositiveAndBelow(laneIndex, lanes.size()))
        return false;
    const auto& lane = lanes[(size_t)laneIndex];
    if (!lane.noteIndices.empty())
        return true;

    const auto& key = lane.key;
    // With pitch source 0 the first four input rows, without offset or octave, are permanent. An
    // empty row with value 2 is held in place by this, while the same value one octave up is not.
    const auto permanentInput = pitchSource == 0 && key.basis == inputBasis && key.value >= 0 && key.value < 4
                                && key.chromaticOffset == 0 && key.octave == 0;
    const auto otherOnly = std::find(otherOnlyLaneKeys.begin(), otherOnlyLaneKeys.end(), key) != otherOnlyLaneKeys.end();
    const auto custom = std::any_of(customLanes.begin(), customLanes.end(),
                                    [&key](const PitchLane& row) { return row.key == key; });
    // guideSpans runs parallel to lanes but may be shorter, so the index is checked against it
    // separately.
    const auto guided = juce::isPositiveAndBelow(laneIndex, guideSpans.size()) && !guideSpans[(size_t)laneIndex].empty();

    return !isKeyboardView() && !guided && !permanentInput && !otherOnly && (!laneHasNotes(lane) || custom);
}

// An index outside the lanes, such as the -1 passed by the view menu, gives the bare pitch list
// used for adding a row. A valid index wraps that list in a menu with the row commands.
juce::PopupMenu Canvas::buildPitchLaneMenu(int laneIndex) const
{
    const auto* lane = juce::isPositiveAndBelow(laneIndex, lanes.size()) ? &lanes[(size_t)laneIndex] : nullptr;

    juce::PopupMenu pitches;
    if (pitchSource == 2)
        addFixedNoteMenus(pitches);
    else if (pitchSource == 1)
    {
        // Degrees are shown from 1 and stored from 0. The max keeps one entry in the list when the
        // scale has no steps.
        for (int n = 1; n <= std::max(1, scaleStepCount); ++n)
            pitches.addItem(pitchItemId(scaleBasis, n - 1), "Scale" + dot + "Degree " + juce::String(n));
        juce::PopupMenu fixed;
        addFixedNoteMenus(fixed);
        pitches.addSubMenu("Fixed MIDI note", fixed);
    }
    else
    {
        for (int n = 1; n <= 8; ++n)
        {
            // The octave is left out of the comparison, so a row with value 2 ticks "Note 3" in
            // whichever octave it lies. A chromatic offset prevents the tick.
            const auto ticked = lane != nullptr && lane->key.basis == inputBasis && lane->key.value == n - 1
                                && lane->key.chromaticOffset == 0;
            pitches.addItem(item(pitchItemId(inputBasis, n - 1),
                                 "Note " + juce::String(n) + (n == 1 ? " (lowest key)" : ""), true, ticked));
        }
        pitches.addSeparator();
        juce::PopupMenu fixed;
        addFixedNoteMenus(fixed);
        pitches.addSubMenu("Fixed note", fixed);
    }

    if (lane == nullptr)
        return pitches;

    const auto& key = lane->key;
    const auto actionable = isLaneActionable(laneIndex);
    const auto fixed = key.basis == fixedBasis;
    const auto inputRow = pitchSource == 0 && key.basis == inputBasis;

    juce::PopupMenu menu;
    menu.addSectionHeader((inputRow ? shortLaneText(key) : longLaneText(key)) + dot + "Section notes");
    menu.addSubMenu(pitchSource == 0 ? "Move notes to" : "Change pitch", pitches, actionable);
    // The limits match those in changeLaneOctave, so an enabled item has room to move. A fixed row
    // may go up from 115 at most, since 115 + 12 is 127, and down from 12 at least, which gives 0.
    // Other rows stay within octaves -4 to 4.
    menu.addItem(item(octaveUpItem, "Octave up", actionable && (fixed ? key.value < 116 : key.octave < largestOctave)));
    menu.addItem(
        item(octaveDownItem, "Octave down", actionable && (fixed ? key.value > 11 : key.octave >= 1 - largestOctave)));
    menu.addSeparator();
    menu.addItem(item(deleteRowItem, "Delete row", actionable));
    return menu;
}

Canvas::PitchLane Canvas::laneForTarget(const Dunvane::NoteTarget& target, int octave) const
{
    // A temporary note carries the target so that the lane key comes from the same function that
    // sorts real notes into rows. Fixed targets lose their octave and offset first, which gives
    // one pitch one key however it was described.
    Dunvane::NoteEvent probe;
    probe.target = target;
    probe.octave = target.basis == Dunvane::TargetBasis::fixed ? 0 : octave;
    if (target.basis == Dunvane::TargetBasis::fixed)
        probe.target.chromaticOffset = 0;
    return laneForKey(pitchLaneKeyOf(probe, pitchSource, scaleStepCount));
}

void Canvas::addCustomLane(const PitchLane& lane)
{
    // Rows are unique by key here: a second row with the same key is dropped and the first one
    // stays.
    if (std::none_of(customLanes.begin(), customLanes.end(),
                     [&lane](const PitchLane& row) { return row.key == lane.key; }))
        customLanes.push_back(lane);
}

std::function<void(int)> Canvas::pitchLaneMenuHandler(int laneIndex)
{
    const auto hasRow = juce::isPositiveAndBelow(laneIndex, lanes.size());
    // The row is copied, because lanes may be rebuilt before the handler runs and a reference into
    // it would then dangle.
    const auto row = hasRow ? lanes[(size_t)laneIndex] : PitchLane{};

    return [safe = juce::Component::SafePointer<Canvas>(this), openedAt = generation, row, laneIndex,
            hasRow](int result)
    {
        auto* canvas = safe.getComponent();
        if (canvas == nullptr || canvas->generation != openedAt)
            return;

        // A dismissed or refused menu skips this block but does not return, since the clean-up at
        // the end has to run for it too.
        if (result != 0 && (!canvas->canEdit || canvas->canEdit()))
        {
            if (hasRow && (result == octaveDownItem || result == octaveUpItem))
                canvas->changeLaneOctave(laneIndex, result == octaveUpItem ? 1 : -1);
            else if (hasRow && result == deleteRowItem)
                canvas->deleteLane();
            else if (result > 0 && result <= 4 * 256)
            {
                // Undoes pitchItemId. A fixed basis accepts remainders 0 to 127 and the others 0
                // to 64, which stand for -32 to 32; the rest of each block of 256 is refused.
                const auto basis = (result - 1) / 256;
                const auto raw = (result - 1) % 256;
                const auto valid = basis == fixedBasis ? raw < 128 : raw - 32 >= -32 && raw - 32 <= 32;
                if (valid)
                {
                    // The new pitch keeps the row's octave unless it is fixed, and that octave is
                    // held within -4 to 4. Chord and input targets are refused when this would
                    // change it, because they have no other place to carry the lost octaves.
                    const auto oldOctave = hasRow && basis != fixedBasis ? row.key.octave : 0;
                    const auto octave = std::clamp(oldOctave, -largestOctave, largestOctave);
                    if ((basis == chordBasis || basis == inputBasis) && octave != oldOctave)
                    {
                        if (canvas->onMessage)
                            canvas->onMessage(
                                "This pitch cannot keep the row's current octave. Lower its octave first.");
                        return;
                    }

                    Dunvane::NoteTarget target;
                    target.basis = static_cast<Dunvane::TargetBasis>(basis);
                    if (basis == fixedBasis)
                        target.fixedMidiNote = raw;
                    else
                    {
                        target.index = raw - 32;
                        // A scale target carries the octaves lost to the limit in its index. With
                        // seven steps and an old octave of 6, the octave becomes 4 and the index
                        // grows by (6 - 4) * 7 = 14.
                        if (basis == scaleBasis)
                            target.index += (oldOctave - octave) * canvas->scaleStepCount;
                        target.chromaticOffset = hasRow ? row.key.chromaticOffset : 0;
                    }
                    const auto newLane = canvas->laneForTarget(target, octave);

                    if (hasRow)
                        canvas->editLane(row, newLane);
                    else
                    {
                        // On an empty canvas the rows on screen are first made custom rows, so
                        // that they stand beside the added one. This is skipped once lanesCurated
                        // is set, since the user has then deleted rows on purpose.
                        if (canvas->shown.notes.empty() && canvas->shown.progression.empty()
                            && canvas->customLanes.empty() && !canvas->lanesCurated)
                            canvas->customLanes = canvas->lanes;
                        const auto exists =
                            std::any_of(canvas->lanes.begin(), canvas->lanes.end(),
                                        [&newLane](const PitchLane& lane) { return lane.key == newLane.key; });
                        // Choosing a pitch whose row is already shown changes nothing further.
                        if (!exists)
                        {
                            canvas->addCustomLane(newLane);
                            // The new row holds no notes, so the note selection gives way to it as
                            // the active row.
                            canvas->selectedNoteIds.clear();
                            canvas->focusedNoteIndex = -1;
                            canvas->activeLaneKey = newLane.key;
                            ++canvas->generation;
                            canvas->rebuildPitchLanes();
                            if (canvas->onSelectionChanged)
                                canvas->onSelectionChanged();
                            canvas->repaint();
                        }
                    }
                }
            }
        }

        // With no note selected, the row was active only for the sake of its menu, so it is
        // released when the menu closes, chosen from or not.
        if (hasRow && canvas->selectedNoteIds.empty())
        {
            canvas->activeLaneKey.reset();
            canvas->syncLaneLabels();
            canvas->repaint();
        }
    };
}

void Canvas::showPitchLaneMenu(int laneIndex, juce::Component& anchor)
{
    // A drag in progress works with the present lanes, which a row edit would rebuild under it.
    if (!editable || dragMode != 0)
        return;
    auto menu = buildPitchLaneMenu(laneIndex);
    menu.setLookAndFeel(&getLookAndFeel());
    menu.showMenuAsync(placedAt(anchor), pitchLaneMenuHandler(laneIndex));
}

void Canvas::changeLaneOctave(int laneIndex, int direction)
{
    if (!juce::isPositiveAndBelow(laneIndex, lanes.size()))
        return;
    const auto old = lanes[(size_t)laneIndex];

    if (old.key.basis == fixedBasis)
    {
        // A fixed row has no octave of its own, so the step goes into the pitch. A row at 120
        // moved up would reach 132 and is left alone.
        const auto pitch = old.key.value + 12 * direction;
        if (pitch < 0 || pitch > 127)
            return;
        Dunvane::NoteTarget target;
        target.basis = Dunvane::TargetBasis::fixed;
        target.fixedMidiNote = pitch;
        editLane(old, laneForTarget(target, 0));
        return;
    }

    const auto octave = old.key.octave + direction;
    if (octave < -largestOctave || octave > largestOctave)
        return;
    auto moved = laneForKey(old.key);
    // The octave is kept both in the key and in the row itself, and the two have to agree.
    moved.key.octave = octave;
    moved.octave = octave;
    editLane(old, moved);
}

// Moves a row's notes to another row and replaces its custom entry. It works for an empty row too,
// where only the rows change and no edit is opened.
void Canvas::editLane(const PitchLane& oldLane, const PitchLane& newLane)
{
    if (!editable || dragMode != 0 || (canEdit && !canEdit()) || oldLane.key == newLane.key)
        return;

    // This copy gives the loop over customLanes an entry to replace when the rows on screen were
    // not custom ones yet.
    if (shown.notes.empty() && shown.progression.empty() && customLanes.empty())
        customLanes = lanes;

    auto moved = false;
    for (auto& note : notesToEdit())
    {
        // A note moves only if the row listed it and it still has the row's key. A note that has
        // changed row since the lane was copied is left alone.
        const auto inRow = std::find(oldLane.noteIds.begin(), oldLane.noteIds.end(), note.id) != oldLane.noteIds.end()
                           && pitchLaneKeyOf(note, pitchSource, scaleStepCount) == oldLane.key;
        if (!inRow)
            continue;
        // The edit opens at the first note that really moves, before that note is changed.
        if (!moved && onEditBegin)
            onEditBegin();
        moved = true;
        moveNoteToRow(note, newLane);
    }

    for (auto& row : customLanes)
        if (row.key == oldLane.key)
            row = newLane;
    // If the loop above has already replaced the old entry, addCustomLane finds the key and adds
    // nothing.
    if (!moved && oldLane.noteIds.empty())
        addCustomLane(newLane);

    activeLaneKey = newLane.key;
    ++generation;
    // The lanes are rebuilt before the callbacks, so a listener that reads them sees the rows as
    // they are after the move.
    rebuildPitchLanes();
    if (moved)
    {
        if (onNotesEdited)
            onNotesEdited();
        if (onSelectionChanged)
            onSelectionChanged();
    }
    repaint();
}

void Canvas::deleteLane()
{
    // Works on the active row and does nothing when there is none. It removes the notes in that
    // row whether they are selected or not.
    const auto laneIndex = activeLaneIndex();
    if (!editable || dragMode != 0 || (canEdit && !canEdit()) || laneIndex < 0)
        return;

    // The rows on screen become custom ones first, so that removing one below leaves the others in
    // the list.
    if (shown.notes.empty() && shown.progression.empty() && customLanes.empty() && !lanesCurated)
        customLanes = lanes;

    const auto key = lanes[(size_t)laneIndex].key;
    auto& notes = notesToEdit();
    const auto inRow = [this, &key](const Dunvane::NoteEvent& note)
    { return pitchLaneKeyOf(note, pitchSource, scaleStepCount) == key; };
    const auto removed = std::any_of(notes.begin(), notes.end(), inRow);
    if (removed)
    {
        if (onEditBegin)
            onEditBegin();
        notes.erase(std::remove_if(notes.begin(), notes.end(), inRow), notes.end());
    }

    customLanes.erase(std::remove_if(customLanes.begin(), customLanes.end(),
                                     [&key](const PitchLane& row) { return row.key == key; }),
                      customLanes.end());
    // With the last note gone, the flag records that the remaining rows are the user's choice,
    // which stops the copying of rows here and in the row menu handler.
    if (notes.empty())
        lanesCurated = true;

    // Erasing notes shifts the ones behind them, so stored indices no longer point to the same
    // notes and are cleared before a listener can use them.
    selectedNoteIds.clear();
    focusedNoteIndex = -1;
    hoverNoteIndex = -1;
    activeLaneKey.reset();
    ++generation;
    rebuildPitchLanes();
    if (onSelectionChanged)
        onSelectionChanged();
    if (removed && onNotesEdited)
        onNotesEdited();
    repaint();
}

//==============================================================================
// View menu

juce::PopupMenu Canvas::buildViewMenu() const
{
    const auto boxEnabled = timelineControls.pitchViewBox.isEnabled();
    const auto view = pitchViewId();
    const auto zoomedRows = pitchZoomActive || isKeyboardView();
    // Zoomed rows have their own height. Otherwise the first laid-out row gives it, or
    // laneHeight() when no row has been laid out yet.
    const auto rowHeight = zoomedRows ? zoomedLaneHeight : laneRects.empty() ? laneHeight() : laneRects[0].getHeight();
    const auto hasRows = !lanes.empty();
    // A zoom of zero bars or less stands for fitting the whole length, which is the value the
    // first Time item sets.
    const auto fit = timeZoomBars <= 0.0;

    juce::PopupMenu menu;
    menu.addSectionHeader("Pitches");
    menu.addItem(item(6, "Scale notes", boxEnabled && !Dunvane::isEmptyMask(scaleMask), view == scaleNotesView));
    menu.addItem(item(1, "All notes", boxEnabled, view == allNotesView));
    menu.addItem(item(2, "Used pitches", boxEnabled, view == usedPitchesView));
    menu.addItem(item(8, "Add pitch row" + juce::String::charToString((juce::juce_wchar)0x2026),
                      editable && !isKeyboardView()));
    menu.addSeparator();
    menu.addItem(item(5, "Stay in scale", pitchSource == 2 && !Dunvane::isEmptyMask(scaleMask), stayInScale));
    menu.addSeparator();
    // The limits are 72 and 12, set a little inside so that a height rounded just short of a limit
    // counts as having reached it.
    menu.addItem(item(3, "Zoom pitch in", hasRows && rowHeight < 71.999f));
    menu.addItem(item(4, "Zoom pitch out", hasRows && zoomedRows && rowHeight > 12.001f));
    menu.addSectionHeader("Time");
    menu.addItem(item(201, "Fit all bars", true, fit));
    // From the fitted view one can only zoom in; otherwise zooming in stops at a quarter of a bar.
    menu.addItem(item(301, "Zoom time in", fit || timeZoomBars > 0.25));
    menu.addItem(item(302, "Zoom time out", !fit));
    if (!referenceNotes.empty())
    {
        menu.addSectionHeader("Chords");
        menu.addItem(item(7, "Show chords in the grid", true, showChordsInGrid));
    }
    return menu;
}

std::function<void(int)> Canvas::viewMenuHandler()
{
    // There is no generation check here, because these commands act on the view as it is when
    // chosen and hold no note or row from the time of opening.
    return [safe = juce::Component::SafePointer<Canvas>(this)](int result)
    {
        auto* canvas = safe.getComponent();
        if (canvas == nullptr)
            return;
        auto& controls = canvas->timelineControls;
        switch (result)
        {
        case 6: canvas->setPitchView(scaleNotesView); break;
        case 1: canvas->setPitchView(allNotesView); break;
        case 2: canvas->setPitchView(usedPitchesView); break;
        case 3:
        case 4:
        {
            // Going through the button's own handler keeps the menu item and the button doing the
            // same thing.
            auto& button = result == 3 ? controls.pitchZoomInButton : controls.pitchZoomOutButton;
            if (button.onClick)
                button.onClick();
            break;
        }
        case 5:
            canvas->stayInScale = !canvas->stayInScale;
            if (canvas->onStayInScaleChanged)
                canvas->onStayInScaleChanged(canvas->stayInScale);
            break;
        case 7:
            canvas->showChordsInGrid = !canvas->showChordsInGrid;
            canvas->repaint();
            break;
        // Opens a second menu with no row, so the pitch chosen there is added as a new row.
        case 8: canvas->showPitchLaneMenu(-1, controls.viewButton); break;
        case 201: canvas->setTimeZoom(0.0, -1.0f); break;
        case 301: canvas->zoomTimeBy(2.0f, -1.0f); break;
        case 302: canvas->zoomTimeBy(0.5f, -1.0f); break;
        default: break;
        }
    };
}

void Canvas::showViewMenu()
{
    auto menu = buildViewMenu();
    menu.setLookAndFeel(&getLookAndFeel());
    menu.showMenuAsync(placedAt(timelineControls.viewButton), viewMenuHandler());
}

/*
 * Turns movements of the Feel sliders and note knobs into previews while the pointer is down and
 * into undoable edits afterwards. For Feel, the pending flags tell which slider moved,
 * feelSectionIndex tells which Section the change belongs to, and the feelTxn fields decide
 * whether the next change joins the last undo step. The settling methods finish or discard a
 * gesture that an undo, a refresh or a Section change interrupts. They share these flags with the
 * gesture callbacks, so the order of reading, clearing and committing matters throughout.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/DunvaneAudioProcessor.h"
#include "ui/timeline/TimelineCanvas.h"
#include "ui/widgets/ValueTexts.h"

#include <cstdint>
#include <utility>

// The inspector's edits: the Feel sliders' gesture and undo step, the note
// knobs, and the settling of pending edits before an undo, a refresh or the
// window's close.

namespace
{
// Serves both as the longest pause within one wheel step and as the delay before that step is
// closed.
constexpr int feelWheelGapMs = 400;
} // namespace

//==============================================================================
// Feel gesture
void DunvaneAudioProcessorEditor::feelDragStarted(FeelSlider& slider)
{
    // Set before beginFeelTransaction, which reads it to tell a press from a wheel move.
    feelDragActive = true;
    beginFeelTransaction(slider);
    feelBaseline.reset();
    if (!slider.pointerPressActive)
        return;
    // Keeps the Section as it was at the press. settlePendingKnobEdits compares against it before
    // writing to a Section that is no longer active.
    const auto snapshot = processor.getProjectSnapshot();
    if (snapshot != nullptr && feelSectionIndex >= 0 && feelSectionIndex < (int)snapshot->sections.size())
        feelBaseline = snapshot->sections[(size_t)feelSectionIndex];
}

void DunvaneAudioProcessorEditor::feelValueChanged(FeelSlider& slider)
{
    if (syncInProgress)
        return;
    // A drag opened its step in feelDragStarted; wheel and typed changes have to open theirs here.
    if (!feelDragActive)
        beginFeelTransaction(slider);
    (&slider == &humanizeSlider ? humanizePending : driftPending) = true;

    // While the pointer is down the change is only heard and the project stays as it is. A preview
    // already waiting is not requested again, since previewFeel reads the sliders when it runs and
    // so picks up the latest values.
    if (feelDragActive && slider.pointerPressActive)
    {
        if (!feelPreviewUpdate.isTimerRunning())
            feelPreviewUpdate.request(true);
        return;
    }

    feelCommitUpdate.request(false);
    if (feelDragActive)
        return;
    // A typed change is complete at once, so its step closes here. The wheel sends no end signal,
    // so each notch restarts the timer that closes the step.
    if (!feelTxnByWheel)
    {
        closeFeelTransaction();
        return;
    }
    feelTransactionCloser.startTimer(feelWheelGapMs);
}

void DunvaneAudioProcessorEditor::feelDragEnded(FeelSlider& slider)
{
    // Stopped first, so that a late preview cannot start the audition again after it is cancelled
    // below.
    feelPreviewUpdate.stopTimer();
    if (humanizePending || driftPending)
    {
        feelCommitUpdate.request(false);
        processor.cancelAudition();
    }
    feelDragActive = false;

    const auto snapshot = processor.getProjectSnapshot();
    // The active Section changed during the gesture, so the sliders have to be loaded from the new
    // one.
    if (snapshot == nullptr || feelSectionIndex != snapshot->currentSectionIndex())
        syncFromProject();

    // Only a click that made an edit keeps its step open. A click that changed nothing goes on to
    // close the step straight away.
    if (slider.releasedWithoutDrag && feelTxnLastAction != nullptr)
    {
        // The second click of a double-click joins this step.
        feelTransactionCloser.startTimer(juce::MouseEvent::getDoubleClickTimeout());
        return;
    }
    feelTransactionCloser.stopTimer();
    processor.undoManager.beginNewTransaction();
    feelTxnLastAction = nullptr;
    feelTxnTime = {};
}

void DunvaneAudioProcessorEditor::previewFeel()
{
    // The sliders are applied to a copy that is only auditioned. If nothing is pending, or the
    // gesture belongs to another Section, the audition is cancelled instead.
    auto copy = processor.getProject();
    const auto active = copy.currentSectionIndex();
    if (active >= 0 && feelSectionIndex == active && (humanizePending || driftPending))
    {
        applyFeel(copy.sections[(size_t)active], humanizePending, driftPending);
        if (const auto result = processor.setAuditionProject(copy); result.failed())
        {
            processor.cancelAudition();
            showError(result.getErrorMessage());
        }
        return;
    }
    processor.cancelAudition();
}

void DunvaneAudioProcessorEditor::applyFeel(Dunvane::Section& section, bool humanize, bool drift) const
{
    // Feel holds for the whole Section, so every pattern gets the same values. The flags keep the
    // slider that did not move from overwriting its stored value. Drift is rounded to two
    // decimals, so 0.126 is stored as 0.13.
    for (auto& pattern : section.sequence)
    {
        if (humanize)
            pattern.modifiers.humanize = humanizeSlider.getValue();
        if (drift)
            pattern.modifiers.drift = roundHalfEven(driftSlider.getValue() * 100.0) / 100.0;
    }
}

void DunvaneAudioProcessorEditor::beginFeelTransaction(FeelSlider& slider)
{
    // The time is cut to 32 bits. Unsigned subtraction wraps as well, so the gap stays right
    // across the rollover: from 4294967290 to 10 is 16 ms.
    const auto now = (juce::uint32)(std::int64_t)nowMs();
    const auto snapshot = processor.getProjectSnapshot();
    const auto active = snapshot != nullptr ? snapshot->currentSectionIndex() : -1;
    const auto byWheel = !feelDragActive && slider.wheelActive;

    // A change joins the last step only on the same slider, in the same active Section, and while
    // that step's action is still the newest. A wheel move also needs a wheel step less than 400
    // ms old, so 399 joins and 400 does not. A press joins only as a further click of a
    // multi-click, and not after a wheel step.
    const auto continues =
        &slider == feelTxnSlider && feelSectionIndex == active && feelActionIsLatest()
        && ((byWheel && feelTxnByWheel && now - lastFeelChangeMs < (juce::uint32)feelWheelGapMs)
            || (!byWheel && feelDragActive && !feelTxnByWheel && slider.multiClickPress));
    // Updated for joined changes too, so the gap counts from the latest notch: notches at 0, 300
    // and 600 ms make one step.
    lastFeelChangeMs = now;
    feelTransactionCloser.stopTimer();
    if (continues)
        return;

    feelTxnSlider = &slider;
    feelTxnByWheel = byWheel;
    feelTxnLastAction = nullptr;
    feelTxnTime = {};
    feelSectionIndex = active;
    processor.undoManager.beginNewTransaction("Feel");
}

void DunvaneAudioProcessorEditor::closeFeelTransaction()
{
    feelTransactionCloser.stopTimer();
    // Keeps the next edit out of the Feel step. JUCE starts the new transaction when an action
    // arrives, so this leaves no empty undo step. Clearing the last action makes
    // feelActionIsLatest false, so the next Feel change opens its own step.
    processor.undoManager.beginNewTransaction();
    feelTxnLastAction = nullptr;
    feelTxnTime = {};
}

bool DunvaneAudioProcessorEditor::feelActionIsLatest() const
{
    if (feelTxnLastAction == nullptr)
        return false;
    // Any other edit in the same transaction, or an undo, changes the last entry and so ends the
    // joining. The stored pointer is only compared, not followed.
    juce::Array<const juce::UndoableAction*> actions;
    processor.undoManager.getActionsInCurrentTransaction(actions);
    return !actions.isEmpty() && actions.getLast() == feelTxnLastAction;
}

//==============================================================================
// Note knobs
void DunvaneAudioProcessorEditor::noteKnobDragStarted(int index)
{
    beginNoteKnobGesture(index == 0 ? "Change note velocity" : "Change note chance");
}

void DunvaneAudioProcessorEditor::noteKnobValueChanged(int index)
{
    if (syncInProgress)
        return;
    auto& knob = index == 0 ? velocitySlider : chanceSlider;
    // A pointer drag is previewed here and finished by noteKnobDragEnded; other changes go on to
    // be committed at once.
    if (knob.pointerPressActive)
    {
        scheduleNoteKnobPreview(index);
        return;
    }

    if (!knob.isMouseButtonDown())
        processor.undoManager.beginNewTransaction(index == 0 ? "Change note velocity" : "Change note chance");
    const auto value = knob.getValue();
    timelineCanvas->editSelectedNotes(
        [index, value](Dunvane::NoteEvent& note)
        {
            if (index == 0)
                note.velocity = (int)value;
            else
                note.chance = value;
        });
    commitSectionEdit(timelineCanvas->shown);
}

void DunvaneAudioProcessorEditor::noteKnobDragEnded(int)
{
    finishNoteKnobGesture();
}

void DunvaneAudioProcessorEditor::applyNoteKnobs()
{
    // Flags and values are read once, so every selected note gets the same ones. A knob that was
    // not moved leaves that property alone, which matters when the selected notes differ in it.
    const auto velocity = velocityPending, chance = chancePending;
    const auto velocityValue = (int)velocitySlider.getValue();
    const auto chanceValue = chanceSlider.getValue();
    timelineCanvas->editSelectedNotes(
        [=](Dunvane::NoteEvent& note)
        {
            if (velocity)
                note.velocity = velocityValue;
            if (chance)
                note.chance = chanceValue;
        });
}

//==============================================================================
// Settling pending edits
void DunvaneAudioProcessorEditor::flushPendingKnobEdits()
{
    if (feelDragActive && (humanizePending || driftPending))
    {
        feelPreviewUpdate.stopTimer();
        feelCommitUpdate.request(false);
    }
    // noteKnobCommitted keeps an edit settled here from being written a second time. The preview
    // timer and candidate go first, so the commit is not followed by an outdated preview.
    if (!noteKnobCommitted && (velocityPending || chancePending))
    {
        noteKnobPreviewUpdate.stopTimer();
        dropNoteKnobCandidate();
        applyNoteKnobs();
        commitSectionEdit(timelineCanvas->shown);
        noteKnobCommitted = true;
        velocityPending = chancePending = false;
    }
}

void DunvaneAudioProcessorEditor::settleKnobEditsForUndo()
{
    // Both values are read before the flush, which clears the note knob flags they depend on.
    const auto noteKnobPending = velocityPending || chancePending;
    const auto hadPreview = (feelDragActive && (humanizePending || driftPending)) || noteKnobPending;
    flushPendingKnobEdits();

    feelCommitUpdate.stopTimer();
    feelPreviewUpdate.stopTimer();
    // No Section has index -1, so a preview that still arrives cancels the audition, and a further
    // change cannot join the old step.
    feelSectionIndex = -1;
    humanizePending = driftPending = false;

    feelTransactionCloser.stopTimer();
    feelTxnLastAction = nullptr;
    feelTxnTime = {};

    noteKnobPreviewUpdate.stopTimer();
    dropNoteKnobCandidate();
    if (noteKnobPending)
        noteKnobCommitted = true;
    velocityPending = chancePending = false;

    if (hadPreview)
        processor.cancelAudition();
}

void DunvaneAudioProcessorEditor::settlePendingKnobEdits()
{
    const auto snapshot = processor.getProjectSnapshot();
    if (snapshot == nullptr)
        return;
    const auto active = snapshot->currentSectionIndex();

    // A value field left open belongs to the Section shown before. One that is already closing is
    // skipped, so it is not closed twice.
    if (active != lastSyncedSectionIndex)
        for (auto* slider : std::initializer_list<DunvaneTheme::TypedValueSlider*>{&humanizeSlider, &driftSlider,
                                                                                   &velocitySlider, &chanceSlider})
            if (slider->getValueField().isVisible() && !slider->isValueFieldClosing())
                slider->closeValueField();

    if (feelDragActive && feelSectionIndex >= 0 && feelSectionIndex != active && (humanizePending || driftPending))
    {
        feelPreviewUpdate.stopTimer();
        // The flags are cleared before the commit, so anything that runs during it finds nothing
        // pending and cannot write the values again.
        const auto humanize = std::exchange(humanizePending, false);
        const auto drift = std::exchange(driftPending, false);
        // Writes only if the Section at that index still matches its state at the press. If it was
        // edited, moved or removed meanwhile, the slider values are dropped and do not land on
        // other content.
        if (feelBaseline.has_value() && feelSectionIndex < (int)snapshot->sections.size()
            && Dunvane::sameSection(snapshot->sections[(size_t)feelSectionIndex], *feelBaseline, false, false))
        {
            auto copy = *snapshot;
            applyFeel(copy.sections[(size_t)feelSectionIndex], humanize, drift);
            if (songEdit.commit(copy, {.reportFailure = false, .refresh = SongEdit::Refresh::never}).wasOk())
                processor.undoManager.setCurrentTransactionName("Feel");
        }
        feelSectionIndex = -1;
        processor.cancelAudition();
    }

    if (!noteKnobCommitted && (velocityPending || chancePending) && active != lastSyncedSectionIndex)
    {
        noteKnobPreviewUpdate.stopTimer();
        dropNoteKnobCandidate();
        // The flags are copied for the write and cleared first, for the same reason as the Feel
        // flags above.
        const bool flags[2] = {velocityPending, chancePending};
        velocityPending = chancePending = false;
        noteKnobCommitted = true;
        writeNoteKnobsToProject(flags);
        processor.cancelAudition();
    }
}

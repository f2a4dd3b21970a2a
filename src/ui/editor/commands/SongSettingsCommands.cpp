/*
 * Handles changes to song-wide settings. A handler that edits takes a copy of the project, changes
 * the copy and passes it to songEdit.commit, so the processor's own project stays as it was if a
 * check or the commit fails. The scale box works from scaleCandidates, which refreshScaleMenu
 * refills and onScaleChosen checks again before use. A switch to Written with adaptive notes goes
 * through the reference dialog, and the conversion runs in that dialog's result handler.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "dictionary/SectionChords.h"
#include "engine/DunvaneAudioProcessor.h"
#include "engine/SectionCompiler.h"
#include "kit/ui/Theme.h"
#include "model/ScaleDetection.h"
#include "model/Scales.h"
#include "model/WrittenNotes.h"
#include "ui/timeline/TimelineCanvas.h"
#include "ui/widgets/ThemePainting.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Song settings commands: the song scale box with the scales the active
// Section's notes suggest, the instance name, the Live/Written switch with the
// dialog that fixes adaptive notes at the pitches of one reference harmony,
// and the commit of the Feel sliders.

namespace
{
namespace theme = tavrel::theme;

// Item ids from here up stand for detected scales, the id minus 1000 being the index in
// scaleCandidates. Catalogue entries use their index plus 1, so the two ranges stay apart only
// while the catalogue holds fewer than 1000 scales.
constexpr int firstDetectedScaleId = 1000;

// The events the active Section's harmony is detected from: its progression,
// else its notes, laid end to end as its Patterns follow each other (each
// Pattern once, after the full length of the ones before it).
std::vector<Dunvane::NoteEvent> scaleDetectionEvents(const Dunvane::Section& section)
{
    // The flag alone is not enough: some Pattern must hold progression events, or the notes are
    // used. The choice holds for the whole Section, so beside a filled progression a Pattern with
    // an empty one adds nothing, not its notes.
    const auto hasProgression =
        section.hasProgression
        && std::any_of(section.sequence.begin(), section.sequence.end(),
                       [](const Dunvane::Performance& pattern) { return !pattern.progression.empty(); });
    std::vector<Dunvane::NoteEvent> events;
    auto offset = 0.0;
    for (const auto& pattern : section.sequence)
    {
        for (const auto& event : hasProgression ? pattern.progression : pattern.notes)
        {
            events.push_back(event);
            events.back().startBeat += offset;
        }
        // A 4-beat Pattern with a repeatCount of 2 puts the next Pattern's events at beat 8
        // onward, although its own events were added once, from beat 0.
        offset += pattern.lengthBeats * pattern.repeatCount;
    }
    return events;
}

juce::String detectedScaleText(const Dunvane::ScaleCandidate& candidate)
{
    // The double modulo brings negative roots into 0 to 11 too: -1 % 12 is -1, plus 12 is 11, and
    // 11 % 12 stays 11.
    const auto root = pitchClassNames()[(size_t)((candidate.root % 12 + 12) % 12)];
    const auto percent = (int)std::lround(candidate.weight * 100.0);
    return root + " " + candidate.scaleName + " " + juce::String::charToString((juce::juce_wchar)0x00b7) + " "
           + juce::String(percent) + "% of notes";
}

// True as soon as one note of any Section is not fixed. Progression events are not looked at.
// choosePitchSource asks this to decide whether a switch to Written needs the reference dialog.
bool hasAdaptiveNotes(const Dunvane::Project& project)
{
    for (const auto& section : project.sections)
        for (const auto& pattern : section.sequence)
            for (const auto& note : pattern.notes)
                if (note.target.basis != Dunvane::TargetBasis::fixed)
                    return true;
    return false;
}
} // namespace

//==============================================================================
// Song scale

void DunvaneAudioProcessorEditor::refreshScaleMenu()
{
    // A null snapshot or one without a current Section leaves scaleCandidates empty, and the box
    // then lists the catalogue alone, without headings.
    const auto snapshot = processor.getProjectSnapshot();
    const auto* section = snapshot != nullptr ? snapshot->currentSection() : nullptr;
    scaleCandidates.clear();
    if (section != nullptr && snapshot->pitchSource == Dunvane::PitchSource::written)
        scaleCandidates = Dunvane::detectScales(scaleDetectionEvents(*section), 4);

    // onScaleChosen returns while this flag is set, so the rebuild is not taken for a choice by
    // the user. The former value is put back at the end, not false, so that a caller in the middle
    // of its own sync stays guarded.
    const auto wasSyncing = std::exchange(syncInProgress, true);
    // clear() drops the selection, so the id is kept here and set again once the items are back.
    const auto selected = songScaleBox.getSelectedId();
    songScaleBox.clear(juce::dontSendNotification);
    if (!scaleCandidates.empty())
    {
        songScaleBox.addSectionHeading("Detected in this Section");
        for (size_t i = 0; i < scaleCandidates.size(); ++i)
            songScaleBox.addItem(detectedScaleText(scaleCandidates[i]), firstDetectedScaleId + (int)i);
        songScaleBox.addSectionHeading("All scales");
    }
    const auto& catalogue = Dunvane::scaleCatalogue();
    // Ids start at 1 because a JUCE ComboBox keeps 0 for "nothing selected".
    for (size_t i = 0; i < catalogue.size(); ++i)
        songScaleBox.addItem(catalogue[i].name, (int)i + 1);
    songScaleBox.setSelectedId(selected, juce::dontSendNotification);
    syncInProgress = wasSyncing;
}

// Applies the item picked in the scale box. A detected scale sets both root and name and leaves
// the notes where they are; a catalogue entry changes the name only, keeps the root and asks for
// the written notes to move with the scale.
void DunvaneAudioProcessorEditor::onScaleChosen()
{
    const auto id = songScaleBox.getSelectedId();
    if (syncInProgress || id == 0)
        return;

    auto project = processor.getProject();
    const auto detectedIndex = id - firstDetectedScaleId;
    if (detectedIndex >= 0 && detectedIndex < (int)scaleCandidates.size())
    {
        // The notes may have changed since the list was built: only a scale
        // they still suggest is taken.
        const auto chosen = scaleCandidates[(size_t)detectedIndex];
        // This call clears and refills scaleCandidates, so chosen has to be a copy; a reference
        // into the list would dangle. The old index is not used again either, since the same scale
        // may now stand at another place.
        refreshScaleMenu();
        // Root and canonical name decide, not the weight, so a scale whose share of the notes has
        // changed still counts as detected.
        const auto stillDetected = std::any_of(scaleCandidates.begin(), scaleCandidates.end(),
                                               [&chosen](const Dunvane::ScaleCandidate& candidate)
                                               {
                                                   return candidate.root == chosen.root
                                                          && Dunvane::canonicalScaleName(candidate.scaleName)
                                                                 == Dunvane::canonicalScaleName(chosen.scaleName);
                                               });
        if (!stillDetected)
        {
            syncFromProject();
            return;
        }

        project.scale = {chosen.root, chosen.scaleName};
        project.refreshScalePositions();
        // moveWrittenNotesWithScale is left out here, unlike in the catalogue branch below: the
        // scale was read from the notes, so they must keep their pitches.
        songEdit.commit(
            project,
            {.undoStep = "Set detected scale",
             .refresh = SongEdit::Refresh::always,
             .doneText = "Song scale set from the notes; no note was moved. Undo restores the previous scale."});
        return;
    }

    const auto& catalogue = Dunvane::scaleCatalogue();
    // A detected id beyond the candidate list also ends up here: 1003 with two candidates fails
    // the index test above and is then larger than a catalogue of fewer than 1000 scales.
    if (id < 1 || id > (int)catalogue.size())
        return;
    project.scale.name = catalogue[(size_t)id - 1].name;
    songEdit.commit(project, {.undoStep = "Change song scale",
                              .moveWrittenNotesWithScale = true,
                              .refresh = SongEdit::Refresh::always});
}

//==============================================================================
// Instance name

void DunvaneAudioProcessorEditor::commitInstanceName()
{
    // Trimmed before the checks, so a name made of spaces alone counts as empty.
    const auto name = instanceNameEditor.getText().trim();
    if (name.isEmpty())
    {
        showError("Instance Name cannot be empty");
        return;
    }
    // The limit counts UTF-8 bytes, not characters: 128 letters of two bytes each just fit, 129 do
    // not.
    if (name.getNumBytesAsUTF8() > 256)
    {
        showError("Instance Name must be at most 256 bytes");
        return;
    }

    auto project = processor.getProject();
    if (project.name == name)
    {
        // An unchanged name makes no undo step. The field is still rewritten to drop the spaces
        // trimmed above, with false so that no text change message goes out.
        instanceNameEditor.setText(name, false);
        return;
    }
    project.name = name;
    if (songEdit
            .commit(project, {.undoStep = "Rename instance",
                              .moveWrittenNotesWithScale = true,
                              .refresh = SongEdit::Refresh::always,
                              .doneText = "Instance renamed to " + name})
            .wasOk())
        instanceNameEditor.setText(name, false);
}

//==============================================================================
// Live and Written

void DunvaneAudioProcessorEditor::choosePitchSource(int source)
{
    // The switch offers Live and Written only.
    if (source != (int)Dunvane::PitchSource::chordInput && source != (int)Dunvane::PitchSource::written)
        return;
    auto project = processor.getProject();
    // A project can also hold PitchSource::scale, which equals neither choice of the switch, so
    // picking Live then goes on and sets chordInput.
    if ((int)project.pitchSource == source)
    {
        syncFromProject();
        return;
    }

    // Adaptive notes take their pitches from a reference harmony first.
    const auto toWritten = source == (int)Dunvane::PitchSource::written;
    if (toWritten && hasAdaptiveNotes(project))
    {
        // Nothing is committed on this path. The conversion waits for the dialog's result, so
        // cancelling leaves the project as it was.
        syncFromProject();
        showReferenceDialog(true);
        return;
    }

    project.pitchSource = toWritten ? Dunvane::PitchSource::written : Dunvane::PitchSource::chordInput;
    // Refresh::onFailure leaves the refresh after a success to the code below, because going Live
    // must first turn off progression editing on the canvas.
    if (songEdit
            .commit(project, {.undoStep = toWritten ? "Switch to Written" : "Switch to Live",
                              .moveWrittenNotesWithScale = true,
                              .refresh = SongEdit::Refresh::onFailure})
            .failed())
        return;

    if (toWritten)
    {
        syncFromProject();
        showStatus("Written: Dunvane plays its own notes and ignores incoming MIDI notes.");
        return;
    }
    // Read before the next line resets it; the inspector is refreshed only if the progression was
    // being edited.
    const auto progressionWasShown = timelineCanvas->editingProgression;
    timelineCanvas->setEditingProgression(false);
    syncFromProject();
    if (progressionWasShown)
        refreshInspector();
    showStatus("Live: notes follow the keys you hold. Written notes keep their pitch; right-click the grid > Follow "
               "held keys converts them.");
}

void DunvaneAudioProcessorEditor::showReferenceDialog(bool show)
{
    // A dialog already on screen is left alone, so that what the user has entered in it is not
    // lost.
    if (!show || (referenceDialog != nullptr && referenceDialog->isVisible()))
        return;
    const auto project = processor.getProject();
    if (project.pitchSource == Dunvane::PitchSource::written)
        return;
    // Kept for onReferenceDialogResult, which converts only if the project is still the same when
    // the dialog closes.
    referenceDialogOpening = project;

    auto dialog = std::make_unique<juce::AlertWindow>(
        "Write fixed notes",
        "Choose the reference harmony used to fix the song's pitches. Undo restores the adaptive notes.",
        juce::MessageBoxIconType::NoIcon);
    auto& shown = *dialog;
    // The member owns the dialog, and this destroys any earlier one. The reference taken above
    // stays valid, because only the pointer moves, not the window.
    referenceDialog = std::move(dialog);
    shown.setTitle("Reference harmony dialog");
    // A window of its own would be opaque; inside the editor its rounded
    // corners show the backdrop.
    shown.setOpaque(false);
    // In the editor before its controls are added, so that they take the
    // editor's look and the dialog sizes itself for the editor.
    contentWrapper.addChildComponent(shown);
    shown.addComboBox("source", {"Reference chord", "Project scale"}, "Harmony");
    // Index 1 is "Project scale"; onReferenceDialogResult tests for the same index, so the order
    // of the two items matters.
    shown.getComboBoxComponent("source")->setSelectedItemIndex(
        project.pitchSource == Dunvane::PitchSource::scale ? 1 : 0, juce::dontSendNotification);
    shown.addTextEditor("chord", project.previewChord, "Reference chord");
    // The button values reach onReferenceDialogResult as its result: 1 converts, anything else
    // cancels.
    shown.addButton("Convert song", 1);
    shown.addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));

    shown.setVisible(true);
    shown.toFront(false);
    // Must come after the chord field has been added, since it looks the field up by name and does
    // nothing without it.
    applyChordFieldColours();
    // Adding controls resizes an AlertWindow, so it is centred only after the last one is in.
    shown.setCentrePosition(contentWrapper.getLocalBounds().getCentre());
    dialogBackdrop.showBehind(shown);

    juce::Component::SafePointer<DunvaneAudioProcessorEditor> safeEditor(this);
    juce::Component::SafePointer<juce::Component> safeDialog(&shown);
    // The callback can run after the editor or the dialog is gone, hence the safe pointers; its
    // last test drops a result from a dialog that has since been replaced. The final false stops
    // JUCE from deleting the dialog on dismissal, since referenceDialog owns it.
    shown.enterModalState(true,
                          juce::ModalCallbackFunction::create(
                              [safeEditor, safeDialog](int result)
                              {
                                  if (safeEditor == nullptr || safeDialog == nullptr
                                      || safeEditor->referenceDialog.get() != safeDialog.getComponent())
                                      return;
                                  safeEditor->onReferenceDialogResult(result);
                              }),
                          false);
}

void DunvaneAudioProcessorEditor::onReferenceDialogResult(int result)
{
    auto* dialog = dynamic_cast<juce::AlertWindow*>(referenceDialog.get());
    if (dialog == nullptr)
        return;
    auto* source = dialog->getComboBoxComponent("source");
    const auto useScale = source != nullptr && source->getSelectedItemIndex() == 1;
    const auto chord = dialog->getTextEditorContents("chord").trim();
    dialog->setVisible(false);
    // Taking the saved project also clears it, so it serves one result only.
    const auto opening = std::exchange(referenceDialogOpening, std::nullopt);

    auto project = processor.getProject();
    // A project that changed while the dialog was open is not converted, because the harmony was
    // chosen for the song as it stood then.
    if (result != 1 || !opening.has_value() || !Dunvane::sameProject(project, *opening, false))
    {
        syncFromProject();
        return;
    }

    // The conversion works on the local copy, so a failure leaves the processor's project
    // untouched.
    if (const auto converted = Dunvane::convertProjectToWrittenNotes(project, chord, useScale); converted.failed())
    {
        showError(converted.getErrorMessage());
        syncFromProject();
        return;
    }
    songEdit.commit(project, {.undoStep = "Write fixed notes",
                              .moveWrittenNotesWithScale = true,
                              .refresh = SongEdit::Refresh::always,
                              .doneText = "Song converted to Written Notes; Undo restores adaptive pitches"});
}

void DunvaneAudioProcessorEditor::applyChordFieldColours()
{
    auto* dialog = dynamic_cast<juce::AlertWindow*>(referenceDialog.get());
    auto* field = dialog != nullptr ? dialog->getTextEditor("chord") : nullptr;
    if (field == nullptr)
        return;

    auto background = field->findColour(juce::TextEditor::backgroundColourId);
    if (background.getAlpha() == 254)
        background = background.withAlpha((juce::uint8)255);
    const auto fill = DunvaneTheme::textEditorFill(*field, true);
    auto& lookAndFeel = field->getLookAndFeel();

    field->removeColour(juce::TextEditor::textColourId);
    // Starts from the look and feel's colour, not the field's own, so repeated calls do not build
    // on an already adjusted colour. The contrast is raised against the background first and
    // against the fill last.
    const auto text = theme::improveContrast(
        theme::improveContrast(lookAndFeel.findColour(juce::TextEditor::textColourId), background, 4.5f), fill, 4.5f);
    field->setColour(juce::TextEditor::textColourId, text);
    // In a JUCE TextEditor, setColour affects only text added later; text already in the field
    // needs this call.
    field->applyColourToAllText(text, true);
    field->setColour(juce::TextEditor::outlineColourId,
                     theme::improveContrast(lookAndFeel.findColour(juce::ComboBox::outlineColourId), background, 3.0f));
}

//==============================================================================
// Feel

void DunvaneAudioProcessorEditor::commitFeel()
{
    // Both flags are taken and cleared before any early return, so a change given up below is not
    // tried again by the next call.
    const auto humanize = std::exchange(humanizePending, false);
    const auto drift = std::exchange(driftPending, false);
    auto project = processor.getProject();
    const auto active = project.currentSectionIndex();
    // The pending values belong to the Section at feelSectionIndex. If another Section is active
    // by now, or none, they are dropped instead of landing in the wrong one.
    if (active < 0 || active != feelSectionIndex)
    {
        feelSectionIndex = -1;
        return;
    }

    applyFeel(project.sections[(size_t)active], humanize, drift);
    // Reporting is off because the message is chosen below, and the refresh is left to
    // syncFromProject at the end, which runs after success and failure alike.
    if (const auto result = songEdit.commit(project, {.reportFailure = false, .refresh = SongEdit::Refresh::never});
        result.failed())
    {
        // The compiler says why, such as too much Drift for the instrument.
        std::shared_ptr<const Dunvane::CompiledProject> compiled;
        // Compiled again only for its error text. If this compile succeeds, the commit failed for
        // another reason and its own message is shown.
        const auto compiledResult = Dunvane::compileProject(project, compiled);
        showError(compiledResult.failed() ? compiledResult.getErrorMessage() : result.getErrorMessage());
    }
    else
    {
        auto& undo = processor.undoManager;
        // The commit above was given no undoStep, so the transaction gets its name here.
        undo.setCurrentTransactionName("Feel");
        juce::Array<const juce::UndoableAction*> actions;
        undo.getActionsInCurrentTransaction(actions);
        // The UndoManager owns its actions, so this pointer must not be deleted and may outlive
        // what it points to. It is null when the transaction is empty.
        feelTxnLastAction = actions.isEmpty() ? nullptr : const_cast<juce::UndoableAction*>(actions.getLast());
        feelTxnTime = undo.getTimeOfUndoTransaction();
    }
    syncFromProject();
}

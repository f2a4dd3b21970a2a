/*
 * Turns a MIDI file into a change of one Section, decided in a dialog. showMidiImport copies the
 * file, offers scales that fit it and gives the dialog two callbacks. buildPreview works out a
 * complete candidate project from the current choices without touching the song, and onClose
 * commits the last successful candidate. Both compare the live project with the one seen at
 * opening and refuse if it has changed, so an import cannot overwrite later edits. The dialog owns
 * the callbacks and, through them, the private copy of the file.
 */
#include "engine/DunvaneAudioProcessor.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include "dictionary/SectionChords.h"
#include "generators/NoteToolRecords.h"
#include "kit/FileNames.h"
#include "kit/PlatformFiles.h"
#include "midi/MidiClipImport.h"
#include "midi/MidiFiles.h"
#include "midi/SectionMidiExport.h"
#include "model/Scales.h"
#include "ui/dialogs/MidiImportDialog.h"

// The MIDI file import command: a dropped MIDI file becomes, through the
// import dialog, one undoable change of a Section. The dropped file is outside
// input: it is read once, without blocking, into a private copy, and only the
// copy is read afterwards.

namespace
{
// The private copy of one imported file, shared by the callbacks of its
// dialog; the last owner deletes the copy and then its folder.
struct ImportFile
{
    // Both stay empty until the step that makes them has succeeded, so the destructor removes just
    // a folder this import created.
    juce::File folder, copy;

    ~ImportFile()
    {
        if (folder != juce::File())
            tavrel::removeEntry(folder);
    }
};

// The text doubles as the identity of a scale: the root is reduced to a pitch class and the name
// to its canonical form, so two spellings of one scale compare equal.
juce::String scaleText(int root, const juce::String& name)
{
    return pitchClassNames()[(size_t)Dunvane::pitchClassOf(root)] + " " + Dunvane::canonicalScaleName(name);
}

// Looks through the whole Section, not just the Pattern being imported into, and stops at the
// first Pattern with notes.
bool sectionHasNotes(const Dunvane::Section& section)
{
    for (const auto& pattern : section.sequence)
        if (!pattern.notes.empty())
            return true;
    return false;
}

// Reads the dropped file once into a new private folder of the temporary
// folder; the copy, or an error text.
std::shared_ptr<ImportFile> makePrivateCopy(const juce::File& file, juce::String& error)
{
    juce::MemoryBlock bytes;
    tavrel::ReadOptions options;
    options.followLinks = true; // the user chose this path
    auto failure = tavrel::ReadFailure::none;
    if (tavrel::readRegularFile(file, (size_t)Dunvane::maxMidiFileBytes, bytes, options, &failure).failed())
    {
        error = failure == tavrel::ReadFailure::missing || failure == tavrel::ReadFailure::tooLarge
                    ? "Choose a MIDI file up to 16 MB."
                    : "Could not read the MIDI file.";
        return nullptr;
    }

    // This is the sole owner until it is returned, so an early return below runs the destructor,
    // which clears away a folder already made.
    auto import = std::make_shared<ImportFile>();
    const auto temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    const auto folder = temp.getChildFile("dunvane-midi-import-" + juce::Uuid().toString());
    if (tavrel::createNewPrivateFolder(folder).failed())
    {
        error = "Could not prepare MIDI import.";
        return nullptr;
    }
    import->folder = folder;
    // The copy keeps the dropped file's name, which the dialog is later given without its
    // extension. An empty File here means the name was not accepted.
    const auto copy = tavrel::directChildFile(folder, file.getFileName());
    if (copy == juce::File() || tavrel::writeFileAtomically(copy, bytes.getData(), bytes.getSize()).failed())
    {
        error = "Could not read the MIDI file.";
        return nullptr;
    }
    import->copy = copy;
    return import;
}
} // namespace

void DunvaneAudioProcessorEditor::showMidiImport(const juce::File& file, int sectionIndex, int patternIndex)
{
    // A drop is ignored while one of these dialogs is modal. Opening another import would replace
    // midiImportDialog and destroy a dialog still in use.
    auto* modal = juce::Component::getCurrentlyModalComponent();
    if (modal != nullptr
        && (modal == midiImportDialog.get() || modal == cantheraImportDialog.get() || modal == activeToolPanel.get()))
        return;

    const auto project = processor.getProject();
    // The indices come from the caller and are used unchecked later on, also inside the callbacks,
    // so both must be in range before anything is written to disk.
    if (!juce::isPositiveAndBelow(sectionIndex, (int)project.sections.size()))
        return;
    const auto& section = project.sections[(size_t)sectionIndex];
    if (!juce::isPositiveAndBelow(patternIndex, (int)section.sequence.size()))
        return;

    juce::String error;
    const auto import = makePrivateCopy(file, error);
    if (import == nullptr)
    {
        showError(error);
        return;
    }

    const auto hadProgression = section.hasProgression;
    const auto hadNotes = sectionHasNotes(section);

    // The keep entry, then the file's candidates that differ from the song
    // scale, the first of them marked as the suggestion.
    const auto current = scaleText(project.scale.root, project.scale.name);
    juce::StringArray choices{"Keep " + current};
    // Runs one entry behind choices: choice 0 keeps the scale, choice n is entry n - 1 here. With
    // candidates X, the current scale and Y, the choices are Keep, X, Y and this holds X, Y, so
    // choice 2 gives Y. When the best candidate is already the song scale, Keep stands alone.
    auto suggested = std::make_shared<std::vector<Dunvane::ScaleSpec>>();
    std::vector<Dunvane::ScaleCandidate> candidates;
    if (Dunvane::suggestMidiFileScales(import->copy, candidates).wasOk() && !candidates.empty()
        && scaleText(candidates.front().root, candidates.front().scaleName) != current)
        for (const auto& candidate : candidates)
        {
            const auto text = scaleText(candidate.root, candidate.scaleName);
            if (text == current)
                continue;
            choices.add(suggested->empty() ? text + "  (suggested)" : text);
            suggested->push_back({candidate.root, Dunvane::canonicalScaleName(candidate.scaleName)});
        }

    auto dialog = std::make_unique<MidiImportDialog>(import->copy.getFileNameWithoutExtension(), section.name,
                                                     hadProgression, hadNotes, choices);
    std::vector<Dunvane::NoteEvent> notes;
    double length = 0.0;
    // A failed read still opens the dialog, just without a clip; buildPreview reads the copy again
    // and returns the failure.
    if (Dunvane::readAllMidiNotes(import->copy, notes, length).wasOk())
        dialog->setClip(std::move(notes), length);

    juce::StringArray everyScale;
    for (const auto& entry : Dunvane::scaleCatalogue())
        everyScale.add(entry.name);
    juce::StringArray roots;
    for (const auto& name : pitchClassNames())
        roots.add(name);
    dialog->setScaleSection(everyScale, roots, project.scale.root, Dunvane::canonicalScaleName(project.scale.name));

    // Carries the candidate from buildPreview to onClose, which is why it is shared. The raw
    // pointer to the dialog is enough for both, since the dialog holds them.
    auto preview = std::make_shared<NoteToolPreview>();
    const auto opened = std::make_shared<const Dunvane::Project>(project);
    const juce::Component::SafePointer<DunvaneAudioProcessorEditor> safe(this);
    auto* shown = dialog.get();

    dialog->buildPreview = [safe, shown, import, opened, preview, sectionIndex, patternIndex, suggested,
                            hadProgression]() -> juce::Result
    {
        // Cleared first, so that a failure further down leaves no older result for onClose to
        // commit.
        preview->hasResult = false;
        auto* editor = safe.getComponent();
        if (editor == nullptr)
            return juce::Result::fail("Editor closed.");
        if (!Dunvane::sameProject(editor->processor.getProject(), *opened, false))
            return juce::Result::fail("The project changed. Cancel and import again.");

        // Each build starts again from the project at opening, so choices tried earlier do not
        // pile up.
        auto candidate = *opened;
        // A scale from the full catalogue wins over the suggestion list, and index 0 of that list
        // leaves the scale alone.
        std::optional<Dunvane::ScaleSpec> scale = shown->otherScale();
        if (!scale.has_value() && shown->songScale.isVisible() && shown->scaleIndex >= 1
            && shown->scaleIndex - 1 < (int)suggested->size())
            scale = (*suggested)[(size_t)(shown->scaleIndex - 1)];
        if (scale.has_value())
        {
            // A Section with its own scale gets the new one there; otherwise the song scale
            // changes, which other Sections may share. Positions are refreshed before the clip is
            // laid over the candidate.
            auto& target = candidate.sections[(size_t)sectionIndex];
            if (target.scale.has_value())
                target.scale = *scale;
            else
                candidate.scale = *scale;
            candidate.refreshScalePositions();
        }

        std::vector<Dunvane::NoteEvent> clip;
        double clipLength = 0.0;
        auto result = Dunvane::readAllMidiNotes(import->copy, clip, clipLength);
        const auto mode = shown->mode();
        if (result.wasOk() && mode != MidiImportDialog::notesOnly)
        {
            Dunvane::MidiImportTarget target;
            target.kind = Dunvane::midiImportProgression;
            target.sectionIndex = sectionIndex;
            target.patternIndex = patternIndex;
            // Written notes are cleared just when an existing progression is replaced and the user
            // did not ask to keep them.
            target.clearNotes = hadProgression && !shown->keepsWrittenNotes();
            result = Dunvane::overlayMidiClip(candidate, clip, clipLength, target, true);
        }
        // Notes go in after the progression, whose pass may clear notes. This is the last use of
        // clip, so it can be moved; the pass above must leave it intact.
        if (result.wasOk() && mode != MidiImportDialog::progression)
        {
            Dunvane::MidiImportTarget target;
            target.kind = Dunvane::midiImportNotes;
            target.sectionIndex = sectionIndex;
            target.patternIndex = patternIndex;
            result = Dunvane::overlayMidiClip(candidate, std::move(clip), clipLength, target, true);
        }

        preview->wroteProgression = false;
        preview->hasResult = result.wasOk();
        if (result.wasOk())
            preview->project = std::move(candidate);
        return result;
    };

    dialog->onClose =
        [safe, shown, opened, preview, sectionIndex, patternIndex, hadProgression, hadNotes](bool importing)
    {
        auto* editor = safe.getComponent();
        if (editor == nullptr)
            return;
        if (importing)
        {
            // Checked again because the project can change between the last preview and the
            // import. The dialog still closes after this error.
            if (!Dunvane::sameProject(editor->processor.getProject(), *opened, false))
            {
                editor->showError("The project changed. No MIDI was imported.");
            }
            else
            {
                // Returning here, or after a failed commit, skips the closing steps below, so the
                // dialog stays open.
                if (!preview->hasResult)
                    return;
                if (editor->songEdit
                        .commit(preview->project,
                                {.undoStep = "Import MIDI clip", .refresh = SongEdit::Refresh::never})
                        .failed())
                    return;
                editor->shownPatternIndex = patternIndex;
                editor->timelineCanvas->setEditingProgression(preview->wroteProgression);
                editor->timelineCanvas->clearSelection();
                // Told once the views are set on the imported Pattern.
                editor->songEdit.tellHost();

                const auto mode = shown->mode();
                // The order of these tests sets the message: a changed scale is reported ahead of
                // the import mode.
                const auto tookSuggestion =
                    shown->songScale.isVisible() && shown->scaleIndex >= 1 && !shown->otherChoiceActive();
                const auto ownScale = preview->project.sections[(size_t)sectionIndex].scale.has_value();
                const auto scaleWord = ownScale ? juce::String("Section scale") : juce::String("song scale");
                if (shown->otherScale().has_value())
                    editor->showStatus("MIDI imported and " + scaleWord
                                       + " set. Undo restores the complete previous state.");
                else if (tookSuggestion)
                    editor->showStatus("MIDI imported and " + scaleWord
                                       + " set from the clip. Undo restores the complete previous state.");
                else if (mode == MidiImportDialog::progressionAndNotes)
                    editor->showStatus("Progression and notes imported. Undo restores the complete previous state.");
                else if (mode == MidiImportDialog::notesOnly)
                    editor->showStatus("MIDI imported. Undo restores the complete previous state.");
                else if (hadProgression && hadNotes && shown->keepsWrittenNotes())
                    editor->showStatus("Progression replaced; section notes kept as written. Undo restores it.");
                else if (hadProgression)
                    editor->showStatus("Progression replaced and section notes cleared. Undo restores both.");
                else
                    editor->showStatus("Progression created for this Section, silent by default. Other Sections "
                                       "keep their own progression.");
            }
        }

        // Cancelling comes straight here, with the song untouched. The views are synced on this
        // path as well.
        if (shown->isCurrentlyModal())
            shown->exitModalState(0);
        shown->setVisible(false);
        editor->syncFromProject();
        editor->refreshInspector();
    };

    // The new dialog replaces the previous one, whose copy goes with it.
    midiImportDialog = std::move(dialog);
    contentWrapper.addAndMakeVisible(*shown);
    // The size must be set before centring, which works from the current bounds.
    shown->setSize(640, shown->preferredHeight());
    shown->setCentrePosition(contentWrapper.getLocalBounds().getCentre());
    dialogBackdrop.showBehind(*shown);
    shown->refreshPreview();
    shown->enterModalState(true);
    // Focus comes last, since a component must be showing to take it.
    shown->grabKeyboardFocus();
}

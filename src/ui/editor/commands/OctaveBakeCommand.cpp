#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/DunvaneAudioProcessor.h"
#include "model/OctaveBake.h"

// Baking a Section's octave shift into its notes, from the Section menu.

void DunvaneAudioProcessorEditor::bakeOctave(int sectionIndex)
{
    if (syncInProgress)
        return;
    auto song = processor.getProject();
    if (const auto result = Dunvane::bakeOctaveIntoSection(song, sectionIndex); result.failed())
    {
        showError(result.getErrorMessage());
        return;
    }

    static constexpr auto stepName = "Bake octave into notes";
    beginNamedUndoStep(stepName);
    const auto result = processor.replaceProject(song, true, false);
    // The processor names every step it performs; this one keeps its own
    // name, and closes so that the next change, even one that joins the open
    // step, is a step of its own.
    if (result.wasOk())
        processor.undoManager.setCurrentTransactionName(stepName);
    processor.undoManager.beginNewTransaction();
    if (result.failed())
    {
        showError(result.getErrorMessage());
        return;
    }

    syncFromProject();
    showStatus("Baked the octave into the notes of " + song.sections[(size_t)sectionIndex].name
               + "; it sounds the same. Undo restores it.");
}

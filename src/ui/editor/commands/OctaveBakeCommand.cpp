/*
 * Bakes on a copy of the song and commits that copy as one undo step, so a failed bake shows its
 * error and leaves the project untouched.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "engine/DunvaneAudioProcessor.h"
#include "model/OctaveBake.h"

// Baking a Section's octave shift into its notes, from the Section menu.

void DunvaneAudioProcessorEditor::bakeOctave(int sectionIndex)
{
    // The command is ignored while the editor is syncing from the project.
    if (syncInProgress)
        return;
    auto song = processor.getProject();
    if (const auto result = Dunvane::bakeOctaveIntoSection(song, sectionIndex); result.failed())
    {
        showError(result.getErrorMessage());
        return;
    }

    songEdit.commit(song, {.undoStep = "Bake octave into notes",
                           .closeStep = true,
                           .doneText = "Baked the octave into the notes of " + song.sections[(size_t)sectionIndex].name
                                       + "; it sounds the same. Undo restores it."});
}

/*
 * Hands a changed project to the processor, wrapped in an undo transaction when Options ask for
 * one, then refreshes the editor, tells the host and shows status text as the same Options direct.
 */
#include "ui/editor/SongEdit.h"

#include "engine/DunvaneAudioProcessor.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"

juce::Result SongEdit::commit(const Dunvane::Project& changed, const Options& options)
{
    // Without a step name, no new transaction is opened before the replacement.
    if (options.undoStep.isNotEmpty())
        beginUndoStep(options.undoStep);

    auto& processor = editor.processor;
    const auto result = processor.replaceProject(changed, true, options.moveWrittenNotesWithScale);

    if (options.closeStep)
    {
        if (result.wasOk())
            processor.undoManager.setCurrentTransactionName(options.undoStep);
        // Runs after a failure too, so the next edit cannot join this transaction.
        processor.undoManager.beginNewTransaction();
    }

    if (result.failed())
    {
        if (options.refresh == Refresh::always)
            editor.syncFromProject();
        if (options.reportFailure)
            editor.showError(result.getErrorMessage());
        // Here the sync follows the error message; with Refresh::always it comes before it.
        if (options.refresh == Refresh::onFailure)
            editor.syncFromProject();
        return result;
    }

    if (options.tellHost)
        tellHost();
    if (options.refresh == Refresh::onSuccess || options.refresh == Refresh::always)
        editor.syncFromProject();
    if (options.doneText.isNotEmpty())
        editor.showStatus(options.doneText);
    return result;
}

void SongEdit::beginUndoStep(const juce::String& name)
{
    if (auto* trace = editor.seams.trace.get())
        trace->lastUndoStepName = name;
    editor.processor.undoManager.beginNewTransaction(name);
}

void SongEdit::tellHost()
{
    editor.processor.notifyHostOfActiveSection();
}

#pragma once

#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

class DunvaneAudioProcessorEditor;

// The one way the editor commits a change of the song: it opens the named
// undo step, hands the changed song to the processor as an undoable change,
// and then reports, refreshes the views and tells the host as the options
// ask. The editor owns one; every command commits through it. Message thread
// only.
class SongEdit
{
public:
    // When the views are rebuilt from the song.
    enum class Refresh
    {
        never,     // the caller refreshes (or not) itself, after its own steps
        onSuccess, // after a committed change only: a refused one changed nothing on show
        onFailure, // after a refused change only, to put back what the control shows;
                   // a committed one refreshes through the processor's notice
        always     // either way, before the failure or doneText is shown
    };

    struct Options
    {
        // The undo step the change opens; empty: the change joins the step
        // already open (a gesture's, or one the processor keeps open).
        juce::String undoStep = {};
        // A changed scale (the song's or a Section's) takes the written notes
        // with it instead of leaving their pitches as they are.
        bool moveWrittenNotesWithScale = false;
        // The failure goes to the status line; off where the caller reports
        // it its own way.
        bool reportFailure = true;
        Refresh refresh = Refresh::onSuccess;
        // The step keeps undoStep as its name (the processor names the steps
        // it performs) and closes, so that the next change, even one that
        // would join the open step, is a step of its own.
        bool closeStep = false;
        // On success the host hears of the active Section: the Section list
        // or the choice in it changed.
        bool tellHost = false;
        // On success the status line says this; nothing when empty.
        juce::String doneText = {};
    };

    explicit SongEdit(DunvaneAudioProcessorEditor& editorToUse) : editor(editorToUse) {}

    // Commits changed as options say; the processor's result.
    juce::Result commit(const Dunvane::Project& changed, const Options& options);

    // Opens a new undo step so named, for a change still to come.
    void beginUndoStep(const juce::String& name);

    // Tells the host of the active Section, for a caller that must first
    // put its own views in order.
    void tellHost();

private:
    DunvaneAudioProcessorEditor& editor;
};

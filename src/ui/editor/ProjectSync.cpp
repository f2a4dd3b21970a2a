/*
 * Keeps the editor's views in step with the processor's Project. A change message goes either to
 * an open modal dialog's preview or to syncFromProject, which takes one snapshot, flattens the
 * current Section and fills the views from it in a fixed order. syncInProgress is raised meanwhile
 * so that the canvas refuses edits, and nested refreshes restore it instead of clearing it. The
 * last synced indices, pitch source and progression flag tell a change of view from a change of
 * content. Playheads and the unsaved-changes check have their own entry points.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "dictionary/SectionChords.h"
#include "engine/DunvaneAudioProcessor.h"
#include "generators/NoteToolScope.h"
#include "model/BarsText.h"
#include "model/Scales.h"
#include "model/SectionCommands.h"
#include "model/SectionEdit.h"
#include "model/SectionFlattening.h"
#include "model/SectionLayout.h"
#include "ui/dialogs/CantheraImportDialog.h"
#include "ui/dialogs/MelodyDialog.h"
#include "ui/dialogs/MidiImportDialog.h"
#include "ui/dialogs/PerformanceToolDialog.h"
#include "ui/dialogs/ProjectLibraryOverlay.h"
#include "ui/dialogs/RetouchPanel.h"
#include "ui/editor/HelpOverlay.h"
#include "ui/timeline/PlayheadGeometry.h"
#include "ui/timeline/TimelineCanvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

// The refresh from the song: the processor's change messages, and the
// views, header controls, tool rail, Section strip, inspector, playheads and
// Write/Revert state rebuilt from the current Project.

namespace
{
// The drop-down mark of menu buttons and the separator of summaries.
juce::String dropArrow()
{
    // menuButtonWidth searches for this same text to find where a label ends, so menu buttons must
    // append exactly this mark.
    return juce::String::charToString((juce::juce_wchar)0x2304);
}

juce::String middleDot()
{
    // The spaces belong to the separator, so callers join their parts without adding any.
    return " " + juce::String::charToString((juce::juce_wchar)0x00b7) + " ";
}

// Shortens a scale name for a Section tile. The comparison is exact, so callers pass the canonical
// spelling; a name that is not in the table comes back unchanged.
juce::String shortScaleName(const juce::String& canonical)
{
    static const std::pair<const char*, const char*> names[] = {
        {"Major", "Maj"},           {"Minor", "Min"},           {"Dorian", "Dor"},         {"Mixolydian", "Mix"},
        {"Lydian", "Lyd"},          {"Phrygian", "Phr"},        {"Locrian", "Loc"},        {"Hirajoshi", "Hira"},
        {"Pent. Minor", "Pent m"},  {"Pent. Major", "Pent M"},  {"Blues", "Blues"},        {"Egyptian", "Egypt"},
        {"Lydian Ext.", "Lyd Ext"}, {"Dorian Ext.", "Dor Ext"}, {"Ionian Sus", "Ion Sus"}, {"Harm. Minor", "Harm m"},
        {"Melodic Min.", "Mel m"},  {"Lydian Dom.", "Lyd Dom"}, {"Whole Tone", "Whole"},   {"Hungarian Min.", "Hung m"},
    };
    for (const auto& [name, shortName] : names)
        if (canonical == name)
            return shortName;
    return canonical;
}
} // namespace

// Sorts change messages by their source and by what is open. The update checker affects the help
// button alone; any other message first reports a new restore error, then refreshes either one
// dialog or all the views.
void DunvaneAudioProcessorEditor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &processor.updateChecker)
    {
        updateHelpButton();
        return;
    }

    showRestoreErrorIfNew();

    // A modal dialog keeps its own preview current; the views are rebuilt
    // once it closes.
    auto* modal = juce::Component::getCurrentlyModalComponent();
    if (modal != nullptr)
    {
        // The pointer tells which dialog is in front and the cast gives its type. A modal
        // component that matches none of these branches falls through to the full sync below.
        if (modal == midiImportDialog.get())
        {
            if (auto* midiImport = dynamic_cast<MidiImportDialog*>(modal))
            {
                midiImport->refreshPreview();
                return;
            }
        }
        else if (modal == cantheraImportDialog.get())
        {
            if (auto* sibling = dynamic_cast<CantheraImportDialog*>(modal))
            {
                sibling->refreshStatus();
                return;
            }
        }
        else if (modal == activeToolPanel.get())
        {
            if (auto* performance = dynamic_cast<PerformanceToolDialog*>(modal))
            {
                performance->refreshPreview();
                return;
            }
            if (auto* melody = dynamic_cast<MelodyDialog*>(modal))
            {
                melody->refreshPreview();
                return;
            }
            if (auto* retouch = dynamic_cast<RetouchPanel*>(modal))
            {
                retouch->refreshPreview();
                return;
            }
        }
    }

    syncFromProject();
}

// Rebuilds the views from the current Project. The order matters throughout: old values are
// compared before they are overwritten, and the canvas is filled and sized before it is scrolled.
void DunvaneAudioProcessorEditor::syncFromProject()
{
    // Comes before the snapshot is taken, so that the sliders set further down are not filled from
    // a Project that lacks a knob edit still waiting.
    settlePendingKnobEdits();

    // A note drag keeps its own view; the drag's end asks again.
    if (timelineCanvas->isDragInProgress() && !commitRefresh)
    {
        // Picked up by the canvas's onMouseReleased handler. A refresh with commitRefresh set is
        // not put off, even in mid-drag.
        syncDeferred = true;
        return;
    }
    syncDeferred = false;

    const auto snapshot = processor.getProjectSnapshot();
    // Holds a copy for the whole method when there is no snapshot, so that the reference taken
    // below stays valid.
    std::optional<Dunvane::Project> fallback;
    if (snapshot == nullptr)
        fallback = processor.getProject();
    const auto& project = snapshot != nullptr ? *snapshot : *fallback;

    const auto sectionIndex = project.currentSectionIndex();
    const auto* section = project.currentSection();
    // Leaves before syncInProgress is raised, so the flag can't stay set. It also guarantees that
    // sequence.front() below has an element.
    if (section == nullptr || section->sequence.empty())
        return;
    if (seams.trace != nullptr)
        ++seams.trace->syncCount;

    // The whole Section is shown as one flattened performance, so the pattern index goes back to 0
    // before it is compared and stored.
    shownPatternIndex = 0;
    const auto flat = Dunvane::flattenSection(project, sectionIndex);
    const auto& flattened = flat.performance;

    // Worked out before the stored indices are replaced a few lines down; afterwards the
    // comparison would find no difference.
    const auto viewChanged = sectionIndex != lastSyncedSectionIndex || lastSyncedPatternIndex != shownPatternIndex;
    // Until this is cleared near the end, canEdit answers no, so a half-filled view can't commit
    // an edit.
    syncInProgress = true;

    const auto progressionBound = section->hasProgression;
    const auto wasProgressionBound = lastProgressionBound;
    lastProgressionBound = progressionBound;
    lastSyncedSectionIndex = sectionIndex;
    lastSyncedPatternIndex = shownPatternIndex;

    // Without a snapshot a shared copy is made, so shownProject always points to the Project on
    // screen. updateInspectorScopeTexts reads the Section's name from it.
    shownProject = snapshot != nullptr ? snapshot : std::make_shared<const Dunvane::Project>(project);
    // Must be read before syncSongControls, which overwrites lastPitchSource.
    const auto pitchSourceChanged = (int)project.pitchSource != lastPitchSource;
    syncSongControls(project);
    refreshToolRailAndOverview(project);

    auto& canvas = *timelineCanvas;
    // Only a Section that follows its progression shows it.
    canvas.setEditingProgression(progressionBound && canvas.editingProgression);
    canvas.progressionMuted = !section->progressionSound;
    canvas.repaint();

    // A name the user is typing is left alone, and setting the text sends no change message back.
    if (!instanceNameEditor.hasKeyboardFocus(true))
        instanceNameEditor.setText(project.name, false);
    autoAdvanceButton.setToggleState(processor.isAutoAdvanceSelected(), juce::dontSendNotification);

    if (viewChanged)
    {
        // The selected notes, the selected hold and a pedal drag belong to the Section just left
        // and have no meaning in the new one.
        canvas.clearSelection();
        sustainLane.selectedId.clear();
        sustainLane.dragState = 0;
        sustainLane.repaint();
    }

    // The progression is laid behind the notes as a reference only when the Section follows one
    // and the song is in written mode; otherwise the list stays empty.
    canvas.referenceNotes.clear();
    if (progressionBound && project.pitchSource == Dunvane::PitchSource::written)
        canvas.referenceNotes = flattened.progression;

    // Only notes the canvas does not show yet draw the view to them.
    const auto& shownNotes = canvas.editingProgression ? flattened.progression : flattened.notes;
    std::vector<Dunvane::NoteEvent> newNotes;
    // Has to run before setPerformance replaces the notes it compares against. After a change of
    // view or one of the editor's own commits the list stays empty, so the user's own edit doesn't
    // move the view.
    if (!viewChanged && !commitRefresh)
    {
        const auto& before = canvas.shownNotes();
        for (const auto& note : shownNotes)
            if (std::none_of(before.begin(), before.end(),
                             [&note](const Dunvane::NoteEvent& old) { return Dunvane::sameNoteEvent(old, note); }))
                newNotes.push_back(note);
    }

    // Counts the change, rebuilds the rows and finds the hovered note again.
    canvas.setPerformance(flattened, true);
    sustainLane.setPerformance(flattened);
    // Sized before any scrolling below, because JUCE limits a viewport's position to the size of
    // its content.
    sizeTimelineCanvas();

    // At most one of the three cases applies. A new view returns to the left edge and centres on
    // its notes; a changed pitch source or progression link centres on them again. Otherwise only
    // newly arrived notes draw the view, and with none it stays where it is.
    if (viewChanged)
    {
        timelineViewport.setViewPosition(0, timelineViewport.getViewPositionY());
        canvas.centreViewOnNotes(shownNotes, false);
    }
    else if (progressionBound != wasProgressionBound || pitchSourceChanged)
    {
        canvas.centreViewOnNotes(shownNotes, false);
    }
    else if (!newNotes.empty())
    {
        canvas.centreViewOnNotes(newNotes, true);
    }

    // The label doubles as the memory of the last name shown, which saves a layout when the name
    // is unchanged.
    if (sectionHeading.getText() != section->name)
    {
        sectionHeading.setText(section->name, juce::dontSendNotification);
        layoutContent();
    }

    const auto count = (int)shownNotes.size();
    const auto countText = juce::String(count) + (count == 1 ? " note" : " notes");
    const auto barsText = Dunvane::beatsAsBarsText(flattened.lengthBeats, true);
    // A Section that follows a progression takes its length from it, so the button loses its menu
    // mark and the tooltip gives the reason.
    sectionLengthButton.setButtonText("Length: " + barsText + (progressionBound ? juce::String() : " " + dropArrow()));
    sectionLengthButton.setTooltip(progressionBound
                                       ? "Set by this Section's progression. Import a new progression to change it."
                                       : "Change the duration of this Section.");
    updateSnapLabel();

    const auto gridText = [&]() -> juce::String
    {
        switch ((int)flattened.quantization)
        {
        case 0: return "no snap";
        case 1: return "1/4 grid";
        case 2: return "1/8 grid";
        case 3: return "1/16 grid";
        case 4: return "1/32 grid";
        default: return {};
        }
    }();
    const auto summary = countText + middleDot() + barsText + middleDot() + gridText;
    sectionHeading.setTooltip("Section " + juce::String(sectionIndex + 1) + " of "
                              + juce::String((int)project.sections.size()) + ": " + section->name + "\n" + summary);

    // The first pattern's feel stands for the whole Section. Nothing is notified, so filling the
    // sliders is not mistaken for a user's edit.
    const auto& first = section->sequence.front().modifiers;
    humanizeSlider.setValue(first.humanize, juce::dontSendNotification);
    driftSlider.setValue(first.drift, juce::dontSendNotification);

    syncSequenceStrip(project);

    syncInProgress = false;
    syncNoteInspector();
    // Passing false skips the comparison of contents here; refreshProjectDirtyState does it at a
    // better time.
    refreshWriteRevertButtons(false);
}

// Fills the key, scale and mode controls and gives the canvas its pitch context. It also stores
// lastPitchSource, so callers that need the previous value must read it first.
void DunvaneAudioProcessorEditor::syncSongControls(const Dunvane::Project& project)
{
    const auto source = (int)project.pitchSource;
    // Only source 1, the Scale mode, counts the steps of its scale; the others use 7. The lower
    // limit of 1 covers a scale that yields no intervals.
    const auto steps = source == 1 ? juce::jmax(1, (int)Dunvane::scaleIntervals(project.scale.name).size()) : 7;
    lastPitchSource = source;
    scaleStepCount = steps;

    const auto showKey = source != 0;
    // Layout runs only when visibility changes, and not before the wrapper has a width to lay out
    // in.
    if (songRootBox.isVisible() != showKey)
    {
        songRootBox.setVisible(showKey);
        songScaleBox.setVisible(showKey);
        if (contentWrapper.getWidth() > 0)
            layoutContent();
    }

    // JUCE combo boxes use id 0 for "nothing selected", so root 0 has id 1 and root 11 has id 12.
    songRootBox.setSelectedId(project.scale.root + 1, juce::dontSendNotification);
    // The menu is refreshed before an id is selected, since a combo box can show only an item it
    // contains.
    refreshScaleMenu();
    const auto& catalogue = Dunvane::scaleCatalogue();
    const auto canonical = Dunvane::canonicalScaleName(project.scale.name);
    // The loop stops at the first match, when the id is no longer 0. A name outside the catalogue
    // leaves 0, which clears the box.
    auto scaleId = 0;
    for (size_t i = 0; i < catalogue.size() && scaleId == 0; ++i)
        if (catalogue[i].name == canonical)
            scaleId = (int)i + 1;
    songScaleBox.setSelectedId(scaleId, juce::dontSendNotification);

    // The canvas works with the scale found for the current Section, while the two boxes above
    // show the song's.
    const auto& scale = Dunvane::sectionScaleAt(project, project.currentSectionIndex());
    timelineCanvas->setPitchContext(source, steps, scale.root, Dunvane::scalePitchClassMask(scale));

    updateModeControls(project, processor.getCurrentChordName());
}

// Shows how the song finds its pitches: source 0 follows MIDI chords, 1 uses the scale and 2 plays
// written notes. Layout and repaints are each guarded by a comparison, so a call that changes
// nothing stays cheap.
void DunvaneAudioProcessorEditor::updateModeControls(const Dunvane::Project& project, const juce::String& chordName)
{
    const auto source = (int)project.pitchSource;
    const auto keyText = pitchClassNames()[(size_t)Dunvane::pitchClassOf(project.scale.root)] + " "
                         + Dunvane::canonicalScaleName(project.scale.name);

    juce::String modeText;
    if (source == 2)
        modeText = "Written Notes";
    else if (source == 1)
        modeText = "Scale";
    else
        modeText = chordName.isNotEmpty() ? "MIDI: " + chordName : juce::String("MIDI Chords");
    pitchSourceStatus.setText(modeText, juce::dontSendNotification);
    pitchSourceStatus.setTooltip(modeText + middleDot() + keyText + middleDot() + project.name);

    // A song in written mode ignores the keys, so it offers neither choice.
    const auto showChoice = source != 2;
    if (liveButton.isVisible() != showChoice || writtenButton.isVisible() != showChoice)
    {
        liveButton.setVisible(showChoice);
        writtenButton.setVisible(showChoice);
        if (contentWrapper.getWidth() > 0)
            layoutContent();
    }
    // Source 1 lights neither button, because it is neither of the two choices on offer.
    liveButton.setToggleState(source == 0, juce::dontSendNotification);
    writtenButton.setToggleState(source == 2, juce::dontSendNotification);

    const juce::String follow = " Notes follow the keys you hold, like an arpeggiator.";
    if (source == 1)
        liveButton.setTooltip("This legacy song uses Scale mode. Live makes its notes follow the keys you hold.");
    else if (source == 2)
        liveButton.setTooltip("Live: notes follow the keys you hold, like an arpeggiator.");
    else
        liveButton.setTooltip(
            (chordName.isEmpty() ? juce::String("Live: hold keys to play.") : "Live: following " + chordName + ".")
            + follow);
    writtenButton.setTooltip("Written: Dunvane plays its own fixed notes and ignores incoming MIDI notes.");

    auto& canvas = *timelineCanvas;
    std::array<int, 16> held{};
    const auto heldCount = processor.getHeldNotes(held.data());
    // The buffer has 16 places, so the count is limited before it serves as a length: 20 held
    // notes would show as 16. Sources other than 0 show none. canvas.pitchSource must be up to
    // date here, which is why syncSongControls calls setPitchContext first.
    const auto shownCount = canvas.pitchSource == 0 ? juce::jlimit(0, 16, heldCount) : 0;
    // Only the first shownCount places are compared; what lies beyond them is not shown.
    if (shownCount != canvas.heldNoteCount
        || !std::equal(held.begin(), held.begin() + shownCount, canvas.heldNotes.begin()))
    {
        canvas.heldNoteCount = shownCount;
        std::copy(held.begin(), held.begin() + shownCount, canvas.heldNotes.begin());
        canvas.repaint(); // the label rail
    }

    // The ruler names the chord only while the notes follow it; in the other modes its text is
    // emptied.
    const auto rulerText = source == 0 ? chordName : juce::String();
    if (rulerText != timelineRuler.chordText)
    {
        timelineRuler.chordText = rulerText;
        timelineRuler.repaint();
    }

    if (contentWrapper.getWidth() > 0 && songScaleBox.isVisible())
    {
        // The box is as wide as its text plus 52 pixels, but at least 116: a text 80 wide asks for
        // 132, one 50 wide stays at 116. This has to agree with the width that layoutContent gives
        // the box, or each call would lay out again.
        const auto textWidth = (int)std::ceil(juce::Font(13.0f).getStringWidthFloat(songScaleBox.getText())) + 52;
        if (juce::jmax(116, textWidth) != songScaleBox.getWidth())
            layoutContent();
    }
}

// Enables both buttons when the Project differs from the written one. Pointer tests come first,
// then a cached answer; contents are compared only when compare is true.
void DunvaneAudioProcessorEditor::refreshWriteRevertButtons(bool compare)
{
    const auto current = processor.getProjectSnapshot();
    const auto written = processor.getWrittenProjectSnapshot();

    bool enabled;
    // With nothing written there is no state to compare with, and the same snapshot object on both
    // sides means no edit has been made.
    if (written == nullptr || written == current)
    {
        enabled = false;
    }
    else if (current == writeRevertCurrent && written == writeRevertWritten)
    {
        // Valid for exactly this pair of snapshots. If the comparison found equal contents in two
        // different objects, the buttons stay disabled without comparing again.
        enabled = writeRevertCached;
    }
    else if (!compare)
    {
        // Comparing contents waits for a quiet moment; until then an edit
        // counts as a change.
        enabled = true;
    }
    else
    {
        // The pair is stored with its answer, so a new snapshot on either side makes the cache
        // miss. Holding on to the snapshots also keeps their addresses from being reused by a
        // later Project.
        enabled = processor.hasUnwrittenEdits();
        writeRevertCurrent = current;
        writeRevertWritten = written;
        writeRevertCached = enabled;
    }

    for (auto* button : {&writeButton, &revertButton})
    {
        button->setEnabled(enabled);
        button->setAlpha(enabled ? 1.0f : 0.45f);
    }
}

// Decides when the costly comparison of contents runs. With the last one at 0 ms, edits at 100 and
// 300 ms are compared from 700 ms on, after 400 ms of quiet; if edits never pause, the 2000 ms
// limit applies instead. With force set it runs at once.
void DunvaneAudioProcessorEditor::refreshProjectDirtyState(bool force)
{
    const auto now = nowMs();
    const auto current = processor.getProjectSnapshot();
    const auto written = processor.getWrittenProjectSnapshot();

    // Compares snapshot pointers, not contents, so any newly published Project restarts the quiet
    // period.
    if (current != editStateProject || written != editStateWritten)
    {
        editStateProject = current;
        editStateWritten = written;
        editStateCheckMs = now;
    }

    // The same pair as last time can't give a new answer, so it is skipped however much time has
    // passed.
    const auto upToDate = editStateCompared && comparedProject == current && comparedWritten == written;
    const auto due = now - editStateCheckMs >= 400.0 || now - lastComparisonMs >= 2000.0;
    if (!force && (upToDate || !due))
        return;

    comparedProject = current;
    comparedWritten = written;
    editStateCompared = true;
    projectDirty = hasUnsavedChanges();
    // This is the quiet moment that refreshWriteRevertButtons waits for; its earlier guess that an
    // edit counts as a change is now replaced by a real answer.
    refreshWriteRevertButtons(true);
    lastComparisonMs = now;
    // An open library lists the current project, so it is told the new state; a hidden one is left
    // alone.
    if (projectLibrary != nullptr && projectLibrary->isVisible())
        projectLibrary->setCurrentProject(loadedProjectKey(), projectDirty);
}

void DunvaneAudioProcessorEditor::updateHelpButton()
{
    // A checker supplied through the seams takes the place of the processor's own, so both the
    // button and the overlay below read from the one chosen here.
    auto& checker = seams.updateChecker != nullptr ? *seams.updateChecker : processor.updateChecker;
    const auto available = checker.isUpdateAvailable();

    helpButton.setButtonText(available ? "!" : "?");
    helpButton.getProperties().set("updateAvailable", available);
    helpButton.setTooltip(available ? "Update available - show details"
                                    : "Help, shortcuts and privacy: how Dunvane works and what it shares");

    // The overlay may not have been created yet. When it exists, its layout is run by hand because
    // the version text has just changed.
    if (helpOverlay != nullptr)
    {
        auto& content = helpOverlay->getContent();
        content.updateVersion = available ? checker.getLatestVersion() : juce::String();
        content.downloadLink.setLink(checker.getDownloadUrl());
        helpOverlay->resized();
    }
    if (contentWrapper.owner != nullptr)
        layoutContent();
}

// Places one beat on the canvas, the ruler, the sustain lane and the progression overview, with -1
// meaning no playhead. An open tool dialog gets the play position itself, not the beat.
void DunvaneAudioProcessorEditor::updatePlayheads(const std::shared_ptr<const Dunvane::Project>& project)
{
    const auto* section = project != nullptr ? project->currentSection() : nullptr;
    auto& canvas = *timelineCanvas;
    const auto shownLength = canvas.shown.lengthBeats;

    auto* melody = dynamic_cast<MelodyDialog*>(activeToolPanel.get());
    auto* performance = dynamic_cast<PerformanceToolDialog*>(activeToolPanel.get());
    // A melody or performance dialog in front hides the song's playheads.
    const auto toolDialogShown = (melody != nullptr && melody->isVisible())
                                 || (performance != nullptr && performance->isVisible());

    const auto position = project != nullptr ? sectionPlayPosition(project->currentSectionIndex()) : -1.0;
    auto beat = -1.0;
    // The position is a fraction of the whole Section, wrapped into the length shown. At 0.75 of a
    // 32-beat Section the beat is 24, which falls on beat 8 when 16 beats are shown. The length
    // test also keeps fmod from dividing by zero.
    if (section != nullptr && shownLength > 0.0 && position >= 0.0 && !toolDialogShown)
        beat = std::fmod(Dunvane::sectionLengthBeats(*section) * position, shownLength);

    // The canvas repaints from the mapping of its last paint.
    canvas.setPlayPosition(beat);

    // The ruler and the sustain lane keep the beat placing of their last paint.
    if (sustainLane.playheadBeat != beat)
    {
        // Stores the new beat before asking for the repaint, and keeps the old one because the
        // line must be erased there and drawn at the new place.
        const auto old = std::exchange(sustainLane.playheadBeat, beat);
        sustainLane.playheadGeometry.repaintPlayhead(sustainLane, old, beat, 6);
    }
    if (timelineRuler.playheadBeat != beat)
    {
        const auto old = std::exchange(timelineRuler.playheadBeat, beat);
        timelineRuler.playheadGeometry.repaintPlayhead(timelineRuler, old, beat, 6);
    }

    if (progressionOverview.playheadBeat != beat)
    {
        progressionOverview.playheadBeat = beat;
        progressionOverview.repaint();
    }

    // The host's position shows in an open dialog unless the dialog's own
    // preview plays; the timer then follows that preview instead. A position
    // the dialog already shows is not sent again.
    if (toolPreviewPlaying)
        return;
    // Stays null when neither kind of dialog is open, which the test below relies on.
    PreviewingDialog* dialog = melody;
    if (dialog == nullptr)
        dialog = performance;
    if (dialog != nullptr && dialog->getPreviewPosition() != position)
        dialog->setPreviewPosition(position);
}

//==============================================================================
// Tool rail, strip and inspector refresh

void DunvaneAudioProcessorEditor::refreshToolRailAndOverview(const Dunvane::Project& project)
{
    // Saved and put back at the end, not simply cleared: inside syncFromProject the flag is
    // already up and must stay so after this call.
    const auto wasSyncing = syncInProgress;
    syncInProgress = true;

    const auto sectionIndex = project.currentSectionIndex();
    const auto* section = project.currentSection();
    const auto progressionBound = section != nullptr && section->hasProgression;
    const auto progressionShown = progressionBound && timelineCanvas->editingProgression;
    const auto written = project.pitchSource == Dunvane::PitchSource::written;
    // The generating tools need written mode and at least one chord note. The chords are looked up
    // only after the two cheaper tests pass.
    const auto chordsToPlay =
        written && section != nullptr && !Dunvane::sectionChordNotes(project, sectionIndex).empty();

    const juce::String harmony = progressionBound ? "this progression" : "the song scale";
    // Entry 0 belongs to tool 1, so the loop reads descriptions[tool - 1]. The texts start in
    // lower case and are capitalised when joined to a tooltip.
    const juce::String descriptions[] = {
        "plays the chords of " + harmony + " one note at a time, on a rhythm you draw",
        "strikes the chords of " + harmony + " on a rhythm you draw",
        "plays the bass of each chord of " + harmony + " on a rhythm you draw",
        "writes one melody line over " + harmony + " from a style, a mood, a length and a space",
    };
    for (int tool = 1; tool <= 4; ++tool)
    {
        auto& button = toolRail.buttons[(size_t)tool];
        const auto& description = descriptions[tool - 1];
        juce::String tip = ToolRail::nameOf(tool);
        if (chordsToPlay)
            tip << middleDot() << description.substring(0, 1).toUpperCase() << description.substring(1)
                << ". Replaces the Section notes; Undo restores them.";
        else if (written)
            tip << ": this progression has no chords to play.";
        else
            tip << " needs Written notes.";
        button.setEnabled(chordsToPlay);
        button.setTooltip(tip);
    }

    refreshEditToolButtons(project);

    // Must come before the visibility test below, which reads the totalBeats of the progression
    // set here.
    progressionOverview.setProgression(project, sectionIndex, -1, {}, {0, true});
    progressionOverview.editing = progressionShown;
    progressionOverview.repaint();

    const auto overviewShown = progressionBound && progressionOverview.totalBeats > 0.0 && written;
    if (progressionOverview.isVisible() != overviewShown)
    {
        progressionOverview.setVisible(overviewShown);
        if (contentWrapper.owner != nullptr)
            layoutContent();
    }

    syncInProgress = wasSyncing;
}

// Covers tool 0 and tools 5 to 10; the caller handles 1 to 4, which depend on chords. A disabled
// button explains in its tooltip why it can't be used.
void DunvaneAudioProcessorEditor::refreshEditToolButtons(const Dunvane::Project& project)
{
    const auto* section = project.currentSection();
    // One pattern with a note is enough, because the retouch tools work on the whole Section when
    // nothing is selected.
    const auto hasNotes = section != nullptr
                          && std::any_of(section->sequence.begin(), section->sequence.end(),
                                         [](const Dunvane::Performance& pattern) { return !pattern.notes.empty(); });
    const auto progressionBound = section != nullptr && section->hasProgression;

    const auto set = [this](int tool, bool enabled, const juce::String& text)
    {
        auto& button = toolRail.buttons[(size_t)tool];
        button.setEnabled(enabled);
        button.setTooltip(ToolRail::nameOf(tool) + middleDot() + text);
    };

    set(0, true,
        "Browse phrases by role, hear them in this Section, then use one. Replaces the Section notes; Undo restores "
        "them.");

    const juce::String selection = " the selected notes, or every Section note when none is selected.";
    const juce::String noNotes = "Draw or import notes first.";
    set(5, hasNotes, hasNotes ? "Moves the starts of" + selection + " Lengths stay." : noNotes);
    set(6, hasNotes, hasNotes ? "Rolls each chord of" + selection : noNotes);
    set(7, hasNotes, hasNotes ? "Makes shorter or longer" + selection : noNotes);

    // The check supplies both the state and, on refusal, the tooltip. The factors passed for tools
    // 8 and 9 must match those in chooseTool, or a button would be judged by a stretch it doesn't
    // perform.
    const auto stretch = [&](int tool, double factor, const juce::String& allowedText)
    {
        const auto check =
            section != nullptr ? checkSectionStretch(*section, factor) : juce::Result::fail("No Section");
        set(tool, check.wasOk(), check.wasOk() ? allowedText : check.getErrorMessage());
    };
    stretch(8, 0.5, "Plays the whole Section twice as fast: notes and sustain. Its length halves.");
    stretch(9, 2.0, "Plays the whole Section twice as slow: notes and sustain. Its length doubles.");

    const auto sounds = project.progressionSounds();
    set(10, progressionBound,
        !progressionBound ? "This Section has no progression to play."
        : sounds          ? "The progression plays with the notes. Click to silence it."
                          : "Plays the Section's progression with its notes.");
    // The lit state comes from the Project, so it also follows changes made by undo or by loading
    // another song.
    toolRail.buttons[10].setToggleState(sounds, juce::dontSendNotification);
}

// Builds one tile per Section, then updates the strip's active tile, size and add button. The
// tile's short texts are paired with a fuller detail text.
void DunvaneAudioProcessorEditor::syncSequenceStrip(const Dunvane::Project& project)
{
    std::vector<SequenceStrip::Tile> tiles;
    tiles.reserve(project.sections.size());
    for (const auto& section : project.sections)
    {
        SequenceStrip::Tile tile;
        tile.name = section.name;
        tile.repeatCount = section.repeatCount;
        // The Section's length covers its repeats, so it is divided to get one pass: 32 beats
        // played twice give 16. The lower limit of 1 prevents a division by zero.
        const auto perPass = Dunvane::sectionLengthBeats(section) / juce::jmax(1, (int)section.repeatCount);
        tile.bars = Dunvane::beatsAsBarsText(perPass, false);

        juce::String scaleSuffix;
        // Only a Section with a scale of its own gets a scale text, and none does while pitches
        // come from played chords. The tile uses the short name and the detail the full one.
        if (project.pitchSource != Dunvane::PitchSource::chordInput && section.scale.has_value())
        {
            const auto root = pitchClassNames()[(size_t)Dunvane::pitchClassOf(section.scale->root)];
            const auto canonical = Dunvane::canonicalScaleName(section.scale->name);
            scaleSuffix = middleDot() + root + " " + canonical;
            tile.scale = root + " " + shortScaleName(canonical);
        }
        tile.detail = Dunvane::beatsAsBarsText(perPass, true) + " / Section";
        if (section.repeatCount > 1)
            tile.detail << middleDot() << "plays " << juce::String::charToString((juce::juce_wchar)0x00d7)
                        << juce::String(section.repeatCount);
        tile.detail << scaleSuffix;
        tiles.push_back(std::move(tile));
    }

    // A popover whose Section is gone closes here.
    if (sectionScalePopover.isVisible())
        sectionScalePopover.refresh(project);

    // Counted before the move below leaves tiles without its contents; the later lines need the
    // number.
    const auto count = (int)tiles.size();
    sequenceStrip.setTiles(std::move(tiles));

    // An index outside the tiles becomes -1, so that no tile is marked active.
    auto active = project.currentSectionIndex();
    if (active < 0 || active >= count)
        active = -1;
    if (sequenceStrip.activeIndex != active)
    {
        sequenceStrip.activeIndex = active;
        sequenceStrip.repaint();
    }
    // Each tile takes 128 pixels and 36 are added at the end, so 5 tiles need 676. In a viewport
    // 900 wide the strip fills the 900 instead.
    sequenceStrip.setSize(juce::jmax(stripViewport.getWidth(), 128 * count + 36), 32);

    const auto canAdd = count < Dunvane::maxSectionsPerSong;
    if (sequenceStrip.canAdd != canAdd)
    {
        sequenceStrip.canAdd = canAdd;
        sequenceStrip.repaint();
    }
}

// Fills the note controls from the focused note. It runs at the end of a sync and whenever the
// selection changes, so it must cope with no focus at all.
void DunvaneAudioProcessorEditor::syncNoteInspector()
{
    auto& canvas = *timelineCanvas;
    const auto& notes = canvas.shownNotes();
    // The notes may have been replaced since the index was set, so both ends are checked before it
    // is used.
    const auto focused = canvas.focusedNoteIndex >= 0 && canvas.focusedNoteIndex < (int)notes.size();
    // The refresh clears the selection while it fills the views: keep its flag.
    const auto wasSyncing = syncInProgress;
    syncInProgress = true;

    noteTitle.setEnabled(focused);

    // Holding applies to written notes, so focus alone is not enough: the selection must lead back
    // to at least one source note that covers the Section.
    const auto holdable = focused && !selectedWrittenNoteIds().empty();
    if (holdButton.isVisible() != holdable)
    {
        holdButton.setVisible(holdable);
        if (contentWrapper.owner != nullptr)
            layoutContent();
    }
    // holdable implies focused, and && stops early otherwise, so the index is not used unless it
    // is valid.
    holdButton.setToggleState(holdable && notes[(size_t)canvas.focusedNoteIndex].hold, juce::dontSendNotification);
    holdButton.setTooltip("Hold this pad: it keeps sounding while the Section loops instead of being struck again, "
                          "and into the next Section when that one holds the same note.");

    // The knobs show the focused note itself, never an average of the selection.
    for (auto* slider : {&velocitySlider, &chanceSlider})
    {
        slider->setEnabled(focused);
        slider->getProperties().set("noValue", !focused);
    }
    // Without focus the sliders keep their old numbers, but they are disabled and marked "noValue"
    // above.
    if (focused)
    {
        const auto& note = notes[(size_t)canvas.focusedNoteIndex];
        velocitySlider.setValue(note.velocity, juce::dontSendNotification);
        chanceSlider.setValue(note.chance, juce::dontSendNotification);
    }

    syncInProgress = wasSyncing;
    updateInspectorScopeTexts();
}

// Leads the selected notes of the flattened view back to the written notes they come from. The
// result is empty when the progression is on view or there is no current Section.
std::vector<juce::String> DunvaneAudioProcessorEditor::selectedWrittenNoteIds() const
{
    std::vector<juce::String> ids;
    const auto project = processor.getProjectSnapshot();
    if (timelineCanvas->editingProgression || project == nullptr)
        return ids;
    const auto sectionIndex = project->currentSectionIndex();
    if (sectionIndex < 0)
        return ids;

    const auto& section = project->sections[(size_t)sectionIndex];
    const auto flat = Dunvane::flattenSection(*project, sectionIndex);
    // Several shown notes can come from one written note, so an id already in the list is not
    // added again. Sources that don't cover the whole Section are left out. The ids follow the
    // order of the selection.
    for (const auto& selected : timelineCanvas->getSelectedNoteIds())
        for (const auto& origin : flat.noteOrigins)
            if (origin.event.id == selected && Dunvane::coversWholeSection(section, origin.sourceId)
                && std::find(ids.begin(), ids.end(), origin.sourceId) == ids.end())
                ids.push_back(origin.sourceId);
    return ids;
}

// Says what the note knobs and the feel sliders will act on.
void DunvaneAudioProcessorEditor::updateInspectorScopeTexts()
{
    auto& canvas = *timelineCanvas;
    const juce::String viewWords = canvas.editingProgression ? "Progression" : "Section notes";
    // Reads the Project last put on screen, not a fresh snapshot, so the name agrees with the
    // views beside it.
    const Dunvane::Section* section = shownProject != nullptr ? shownProject->currentSection() : nullptr;
    const auto name = section != nullptr ? section->name : juce::String();
    const auto selected = (int)canvas.getSelectedNoteIds().size();
    const auto focused = canvas.focusedNoteIndex >= 0 && canvas.focusedNoteIndex < (int)canvas.shownNotes().size();

    if (focused)
    {
        // A focused note counts as one even when the selection list is empty, so the label never
        // speaks of 0 notes.
        const auto k = juce::jmax(1, selected);
        const auto text = juce::String(k) + (k == 1 ? " selected note" : " selected notes") + middleDot() + viewWords;
        noteScopeLabel.setText(text, juce::dontSendNotification);
        noteScopeLabel.setTooltip(text + " in " + name + ". Other notes stay unchanged.");
    }
    else
    {
        noteScopeLabel.setText("Select a note to edit it", juce::dontSendNotification);
        noteScopeLabel.setTooltip("Select a note to edit it");
    }
    noteTitle.setText(selected < 2 ? juce::String("Note") : juce::String(selected) + " Notes",
                      juce::dontSendNotification);

    auto scope = "Section feel / " + name;
    auto tip = "Feel for " + viewWords + " throughout " + name + ". The progression and other Sections stay unchanged.";
    if (section != nullptr)
    {
        // The first pattern with a register offset decides the text; any further ones are not
        // looked at.
        const auto shifted =
            std::find_if(section->sequence.begin(), section->sequence.end(),
                         [](const Dunvane::Performance& pattern) { return pattern.modifiers.registerOffset != 0; });
        if (shifted != section->sequence.end())
        {
            // The sign picks the arrow and the word, while the size gives the count: -2 reads as a
            // down arrow with "2 octaves", and 1 as an up arrow with "1 octave".
            const auto r = (int)shifted->modifiers.registerOffset;
            const auto octaves = juce::String(std::abs(r)) + (std::abs(r) == 1 ? " octave" : " octaves");
            scope << middleDot() << juce::String::charToString((juce::juce_wchar)(r > 0 ? 0x2191 : 0x2193)) << octaves;
            tip << " This Section plays " << octaves << (r > 0 ? " up" : " down")
                << " from its written notes. Bake octave into notes, in the Section's right-click menu, writes it into "
                   "the notes; the Section sounds the same.";
        }
    }
    inspectorScopeLabel.setText(scope, juce::dontSendNotification);
    inspectorScopeLabel.setTooltip(tip);
}

// Updates the texts, then the layout, then the picture. The repaint comes last because it reads
// inspectorArea, which the layout may have moved.
void DunvaneAudioProcessorEditor::refreshInspector()
{
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &feelRowTitles[0], &feelRowTitles[1], &noteRowTitles[0], &noteRowTitles[1], &humanizeSlider, &driftSlider,
             &velocitySlider, &chanceSlider})
        c->setVisible(true);
    updateInspectorScopeTexts();
    resized();
    contentWrapper.repaint(inspectorArea);
}

void DunvaneAudioProcessorEditor::updateSnapLabel()
{
    juce::String text;
    // Names the straight grids; a value outside the list leaves the text empty.
    switch ((int)timelineCanvas->shown.quantization)
    {
    case 0: text = "Off"; break;
    case 1: text = "1/4"; break;
    case 2: text = "1/8"; break;
    case 3: text = "1/16"; break;
    case 4: text = "1/32"; break;
    default: break;
    }
    // A triplet step overrides the straight name: 2/3 of a beat is three notes in the time of two
    // quarters. Thirds have no exact binary form, hence the small tolerance in place of an
    // equality test.
    const auto step = timelineCanvas->snapStepBeats();
    if (std::abs(step - 2.0 / 3.0) <= 1e-9)
        text = "1/4T";
    else if (std::abs(step - 1.0 / 3.0) <= 1e-9)
        text = "1/8T";
    else if (std::abs(step - 1.0 / 6.0) <= 1e-9)
        text = "1/16T";
    snapButton.setButtonText("Snap: " + text + " " + dropArrow());

    // Lays out only when a button's width no longer fits its text. The layout must use
    // menuButtonWidth too, or this test would keep failing.
    if (contentWrapper.getWidth() > 0
        && (sectionLengthButton.getWidth() != menuButtonWidth(sectionLengthButton.getButtonText())
            || snapButton.getWidth() != menuButtonWidth(snapButton.getButtonText())))
        layoutContent();
}

// Gives the width of a menu button for its text. The mark is cut off before measuring and a fixed
// allowance is added instead: a label 60.2 wide rounds up to 61 and gives 87 with the mark or 75
// without it.
int DunvaneAudioProcessorEditor::menuButtonWidth(const juce::String& text)
{
    const auto arrowAt = text.lastIndexOf(dropArrow());
    const auto label = (arrowAt >= 0 ? text.substring(0, arrowAt) : text).trimEnd();
    const auto width = (int)std::ceil(juce::Font(13.0f, juce::Font::bold).getStringWidthFloat(label));
    return width + (arrowAt >= 0 ? 26 : 14);
}

// Compares contents with the clean baseline, not with the written snapshot that Write and Revert
// use. An edit that is undone therefore counts as no change. When either side is missing the
// answer is true, so an unknown state is treated as unsaved.
bool DunvaneAudioProcessorEditor::hasUnsavedChanges() const
{
    const auto published = processor.getProjectSnapshot();
    const auto baseline = processor.cleanBaseline;
    if (published == nullptr || baseline == nullptr)
        return true;
    return !Dunvane::sameProject(*published, *baseline, true);
}

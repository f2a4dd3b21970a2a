/*
 * Sets up the page's widgets once and holds the small handlers they lead to. Slider gestures go to
 * feel or note-knob handlers, with previews and the feel commit run from separate update objects.
 * Canvas gestures open an undo transaction, then pass the shown performance to commitSectionEdit.
 * Bars chosen in the ruler or the progression overview go to the canvas, which keeps the selection
 * and mirrors it back to both. Editing is allowed only while the views match the processor's
 * current snapshot, so these callbacks depend on the indices syncFromProject stores.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"

#include "dictionary/SectionChords.h"
#include "engine/DunvaneAudioProcessor.h"
#include "model/SectionCommands.h"
#include "ui/dialogs/RetouchPanel.h"
#include "ui/timeline/TimelineCanvas.h"
#include "ui/widgets/DrawnCursors.h"
#include "ui/widgets/ValueTexts.h"

#include <cmath>
#include <limits>

// The Perform page: its set-up (heading, timing buttons, timeline, inspector
// sliders and their texts), the tool rail's dispatch and the timeline's
// callbacks.

namespace
{
// Minimum gap between previews, shared by the feel sliders and the note knobs: 60 ms allows at
// most about 16 a second.
constexpr int knobPreviewIntervalMs = 60;

// Rounds before the cast to int, because 0.29 * 100.0 comes out slightly below 29 in binary and a
// bare cast would show 28%.
juce::String percentText(double value)
{
    return juce::String((int)roundHalfEven(value * 100.0)) + "%";
}

// Reads the typed number as a percentage, so 35 becomes 0.35. No range is applied here: 150 comes
// back as 1.5.
double percentFromText(const juce::String& text)
{
    return parseTypedNumber(text) / 100.0;
}
} // namespace

// The minimum scale of 1.0 stops JUCE from squeezing long text to fit the label. The font set here
// is plain, so a caller that wants bold must set its own font after this call.
void DunvaneAudioProcessorEditor::styleLabel(juce::Label& label, const juce::String& text, float fontHeight,
                                             juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(fontHeight));
    label.setJustificationType(justification);
    label.setMinimumHorizontalScale(1.0f);
}

// The canvas must exist before this runs, since connectTimeline dereferences timelineCanvas. The
// handlers capture this, so the widgets must not call them once the editor is gone.
void DunvaneAudioProcessorEditor::configurePerformPage()
{
    sectionDragButton.setMouseCursor(DunvaneTheme::draggingHandCursor());
    sectionDragButton.setTooltip("Drag active Section MIDI | Right-click: copy or save");
    sectionDragButton.onStatus = [this](const juce::String& message) { showStatus(message); };
    sectionDragButton.onRightClick = [this] { showMidiExportMenu(); };
    sectionDragButton.prepareFile = [this] { return createSectionMidiFile(); };
    // The rail keeps only the address of a button that the editor owns. Its layout is run by hand
    // so that the newly set slot gets its place.
    toolRail.extraSlot = &sectionDragButton;
    toolRail.resized();

    undoButton.setTooltip("Undo the last performance edit (Cmd/Ctrl+Z).");
    redoButton.setTooltip("Redo the last undone performance edit (Cmd/Ctrl+Shift+Z).");
    for (auto* button : {&undoButton, &redoButton})
        button->getProperties().set("quiet", true);
    // Gives the starting state only; these two lines read the undo history once and do not follow
    // later edits.
    undoButton.setEnabled(processor.undoManager.canUndo());
    redoButton.setEnabled(processor.undoManager.canRedo());
    undoButton.onClick = [this]
    {
        // Pending knob edits are settled before the history moves, and redo keeps the same order.
        // One left waiting could commit after the undo and write over the restored state.
        settleKnobEditsForUndo();
        processor.undoManager.undo();
    };
    redoButton.onClick = [this]
    {
        settleKnobEditsForUndo();
        processor.undoManager.redo();
    };

    styleLabel(sectionHeading, "PERFORM", 17.0f, juce::Justification::centredLeft);
    // Must follow styleLabel, which has just set a plain 17-point font. The text is provisional
    // too: syncFromProject replaces it with the Section's name.
    sectionHeading.setFont(juce::Font(15.0f, juce::Font::bold));
    sectionHeading.setName("Section heading");

    sectionLengthButton.setName("Section length");
    sectionLengthButton.setTooltip("Change the duration of this Section.");
    sectionLengthButton.onClick = [this] { showSectionTimingMenu(true); };
    snapButton.setName("Section grid");
    snapButton.setTooltip("Snap: the grid that notes you draw, move or resize land on. It never moves written notes "
                          "or changes what plays; Quantize in the tool rail moves notes onto a grid.");
    snapButton.onClick = [this] { showSectionTimingMenu(false); };
    for (auto* button : {&sectionLengthButton, &snapButton})
    {
        button->getProperties().set("quiet", true);
        button->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }

    timelineViewport.permissions = {false, false};
    timelineViewport.setScrollBarsShown(true, true, false, false);
    timelineViewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
    timelineViewport.onVisibleAreaChanged = [this] { alignTimelineParts(); };
    progressionOverview.repaint();

    sustainViewport.setName("Sustain pedal viewport");
    sustainViewport.permissions = {false, false};
    // With both bars hidden and drag scrolling off, the lane offers no scroll control of its own,
    // unlike the timeline viewport above.
    sustainViewport.setScrollBarsShown(false, false);
    sustainViewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);

    const auto styleTitle = [this](juce::Label& label, const juce::String& text, const juce::String& name,
                                   const juce::String& tooltip)
    {
        styleLabel(label, text, 13.0f, juce::Justification::centredLeft);
        label.setFont(juce::Font(13.0f, juce::Font::bold));
        label.setName(name);
        label.setTooltip(tooltip);
    };
    styleTitle(feelTitle, "Feel", "Pattern Feel", "Humanize and drift for all notes across this Section.");
    styleTitle(noteTitle, "Note", "Selected Note", "Edit the selected notes: velocity and chance.");
    // Both scope labels start empty; updateInspectorScopeTexts fills them, first through
    // refreshInspector at the end of this method.
    styleLabel(inspectorScopeLabel, {}, 11.0f, juce::Justification::centredRight);
    inspectorScopeLabel.setName("Inspector scope");
    styleLabel(noteScopeLabel, {}, 11.0f, juce::Justification::centredRight);
    noteScopeLabel.setName("Note scope");

    toolRail.onToolChosen = [this](int tool) { chooseTool(tool); };
    connectTimeline();

    holdButton.setName("Hold note");
    holdButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    holdButton.getProperties().set("modeSelector", true);
    holdButton.onClick = [this] { toggleHoldNote(); };
    // Stays hidden until syncNoteInspector finds a focused note and a selected written note that
    // covers the whole Section.
    holdButton.setVisible(false);

    styleLabel(feelRowTitles[0], "Humanize", 13.0f, juce::Justification::centredLeft);
    styleLabel(feelRowTitles[1], "Drift", 13.0f, juce::Justification::centredLeft);
    styleLabel(noteRowTitles[0], "Velocity", 13.0f, juce::Justification::centredLeft);
    styleLabel(noteRowTitles[1], "Chance", 13.0f, juce::Justification::centredLeft);

    // Both tables follow the order of cardDetails: Humanize, Drift, Velocity, Chance. The loop
    // runs to the size of cardDetails, so a new card needs an entry in each table.
    static constexpr std::array<const char*, 4> details{"same every pass", "new every loop", "how hard it plays",
                                                        "how often it plays"};
    static constexpr std::array<const char*, 4> detailNames{"Humanize hint", "Drift hint", "Velocity hint",
                                                            "Chance hint"};
    for (size_t i = 0; i < cardDetails.size(); ++i)
    {
        styleLabel(cardDetails[i], details[i], 11.0f, juce::Justification::centredLeft);
        cardDetails[i].setName(detailNames[i]);
        cardDetails[i].setInterceptsMouseClicks(false, false);
    }

    // Inspector sliders.
    configureInspectorSlider(humanizeSlider, 0.0, 1.0, 0.01, "Tight", "Loose", "humanize");
    humanizeSlider.setName("Humanize");
    humanizeSlider.setTitle("Humanize");
    humanizeSlider.textFromValueFunction = percentText;
    humanizeSlider.valueFromTextFunction = percentFromText;
    humanizeSlider.setDoubleClickReturnValue(true, 0.0);
    humanizeSlider.setTooltip("Section humanize across this Section: Tight to Loose, the same on every pass. Drag, or "
                              "click the value and type it; double-click for Tight.");

    // An interval of 0 makes this slider continuous, where Humanize moves in steps of 0.01. Values
    // under one percent can therefore occur, and the text function below has a case for them.
    configureInspectorSlider(driftSlider, 0.0, 1.0, 0.0, juce::String(), juce::String(), "drift");
    driftSlider.setName("Drift");
    driftSlider.setTitle("Drift");
    // "Off" is kept for zero, so a small positive drift must not look like none: 0.004 rounds to 0
    // and shows "<1%", while 0.02 shows "2%".
    driftSlider.textFromValueFunction = [](double value)
    {
        if (value <= 0.0)
            return juce::String("Off");
        const auto percent = (int)roundHalfEven(value * 100.0);
        return percent == 0 ? juce::String("<1%") : juce::String(percent) + "%";
    };
    // Takes back the word the display uses for zero, in any letter case and with spaces around it.
    // Anything else is read as a percentage.
    driftSlider.valueFromTextFunction = [](const juce::String& text)
    { return text.trim().equalsIgnoreCase("off") ? 0.0 : percentFromText(text); };
    driftSlider.setDoubleClickReturnValue(true, 0.0);
    // A press on the track does not make the value jump to the pointer; a drag moves it from where
    // it stands.
    driftSlider.setSliderSnapsToMousePosition(false);
    driftSlider.setWantsKeyboardFocus(true);
    driftSlider.setTooltip("Drift: timing and touch change a little on every loop. Chords move together; the first "
                           "beat and pedal changes stay in place. Drag, or click the value and type it; double-click "
                           "for Off.");

    configureInspectorSlider(velocitySlider, 1.0, 127.0, 1.0, "pp", "ff", "velocity");
    velocitySlider.setName("Velocity");
    velocitySlider.textFromValueFunction = [](double value)
    {
        const auto velocity = (int)roundHalfEven(value);
        return dynamicsSymbol(velocity) + "  " + juce::String(velocity);
    };
    velocitySlider.valueFromTextFunction = [](const juce::String& text) { return parseTypedNumber(text); };
    // The displayed text begins with a dynamics symbol, so typing starts from the bare number
    // instead: a velocity of 64 is edited as "64".
    velocitySlider.editTextFromValue = [](double value) { return juce::String((int)roundHalfEven(value)); };
    velocitySlider.setTooltip("Selected note velocity, from pp to ff. Drag, or click the value and type a MIDI "
                              "velocity from 1 to 127.");

    configureInspectorSlider(chanceSlider, 0.0, 1.0, 0.01, "Never", "Always", "chance");
    chanceSlider.setName("Chance");
    chanceSlider.textFromValueFunction = percentText;
    chanceSlider.valueFromTextFunction = percentFromText;
    chanceSlider.setTooltip("Selected note chance, from Never to Always. Drag, or click the value and type a "
                            "percentage.");

    // Nothing is selected yet: the note knobs show no value.
    for (auto* knob : {&velocitySlider, &chanceSlider})
        knob->getProperties().set("noValue", true);

    for (auto* feel : {&humanizeSlider, &driftSlider})
    {
        // Ties a typed value to the Section it was meant for. If the key differs when the value is
        // to be set, the handler below tells the user that nothing changed.
        feel->editContext = [this] { return activeSectionKey(); };
        feel->onEditContextChanged = [this]
        { showStatus("Another Section came into view before the typed value was set: nothing changed."); };
        feel->onDragStart = [this, feel] { feelDragStarted(*feel); };
        feel->onValueChange = [this, feel] { feelValueChanged(*feel); };
        feel->onDragEnd = [this, feel] { feelDragEnded(*feel); };
    }
    // Captured by value in the handlers below, so each knob keeps its own number: 0 for velocity
    // and 1 for chance, the order of noteRowTitles.
    int index = 0;
    for (auto* knob : {&velocitySlider, &chanceSlider})
    {
        knob->editContext = [this] { return noteSelectionKey(); };
        knob->onEditContextChanged = [this]
        { showStatus("The selected notes changed before the typed value was set: nothing changed."); };
        knob->onDragStart = [this, index] { noteKnobDragStarted(index); };
        knob->onValueChange = [this, index] { noteKnobValueChanged(index); };
        knob->onDragEnd = [this, index] { noteKnobDragEnded(index); };
        ++index;
    }

    // The commit gets no minimum interval here; only the two previews are spaced out.
    feelCommitUpdate.callback = [this] { commitFeel(); };
    feelPreviewUpdate.callback = [this] { previewFeel(); };
    feelPreviewUpdate.minIntervalMs = knobPreviewIntervalMs;
    noteKnobPreviewUpdate.callback = [this] { previewNoteKnobs(); };
    noteKnobPreviewUpdate.minIntervalMs = knobPreviewIntervalMs;

    // Comes last because it fills the scope labels and lays out the page, which needs the widgets
    // set up above.
    refreshInspector();
}

// Shared set-up of the four inspector sliders. JUCE's own text box is switched off, and the end
// words and visual kind are stored as component properties, so they travel with the slider without
// a special type. Drift passes empty end words.
void DunvaneAudioProcessorEditor::configureInspectorSlider(juce::Slider& slider, double minimum, double maximum,
                                                           double interval, const juce::var& semanticStart,
                                                           const juce::var& semanticEnd, const juce::var& visualKind)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange(minimum, maximum, interval);
    slider.setScrollWheelEnabled(true);
    slider.setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
    slider.getProperties().set("semanticStart", semanticStart);
    slider.getProperties().set("semanticEnd", semanticEnd);
    slider.getProperties().set("visualKind", visualKind);
}

// Runs the tool with the given rail number. An open retouch panel is finished first, whichever
// tool was clicked, and clicking its own tool again only closes it. With kind 1 open, tool 6 (5 +
// 1) finishes the panel and returns, while tool 7 finishes it and opens kind 2.
void DunvaneAudioProcessorEditor::chooseTool(int tool)
{
    if (auto* panel = dynamic_cast<RetouchPanel*>(activeToolPanel.get()); panel != nullptr && panel->isShowing())
    {
        // Copied before finish(true), so the comparison below does not have to touch the panel
        // afterwards.
        const auto openKind = panel->kind;
        panel->finish(true);
        if (tool == 5 + openKind)
            return;
    }

    switch (tool)
    {
        case 0:
            openIdeasBrowser();
            layoutContent();
            contentWrapper.repaint();
            break;
        case 1:
        case 2:
        case 3:
            showPerformanceTool(tool - 1);
            break;
        case 4:
            showMelodyTool();
            break;
        case 5:
        case 6:
        case 7:
            showRetouchTool(tool - 5);
            break;
        case 8:
            // The factor applies to time, not speed: 0.5 halves the Section's length, so it plays
            // twice as fast, and 2.0 does the reverse.
            scaleSectionTime(0.5);
            break;
        case 9:
            scaleSectionTime(2.0);
            break;
        case 10:
            toggleProgressionSound();
            break;
        default:
            break;
    }
}

//==============================================================================
// Timeline
void DunvaneAudioProcessorEditor::connectTimeline()
{
    // This reference serves the set-up only. The lambdas capture this and reach the canvas through
    // timelineCanvas, because the local name ends with this method.
    auto& canvas = *timelineCanvas;
    // A starting copy; later changes travel the other way, through onStayInScaleChanged.
    canvas.stayInScale = processor.stayInScale;
    canvas.onBarSelectionChanged = [this]
    {
        if (timelineRuler.barSelector.syncSelection(timelineCanvas->barSelection))
            timelineRuler.repaint();
        if (progressionOverview.barSelector.syncSelection(timelineCanvas->barSelection))
            progressionOverview.repaint();
    };
    canvas.onStayInScaleChanged = [this](bool on)
    {
        processor.stayInScale = on;
        showStatus(on ? "Stay in scale: drawn and moved notes land on the scale."
                      : "Stay in scale off: any note can be drawn.");
    };
    // The transaction opens before the first commit of a gesture, so the edits that onNotesEdited
    // commits after it can be undone as one step.
    canvas.onEditBegin = [this] { processor.undoManager.beginNewTransaction("Edit note"); };
    canvas.onNotesEdited = [this] { commitSectionEdit(timelineCanvas->shown); };
    // Makes up for a refresh that syncFromProject put off while a note was being dragged.
    canvas.onMouseReleased = [this]
    {
        if (syncDeferred)
            syncFromProject();
    };
    canvas.onSelectionChanged = [this]
    {
        syncNoteInspector();
        refreshInspector();
    };
    canvas.onRetouchRequested = [this](int kind) { showRetouchTool(kind); };
    canvas.onStretchRequested = [this](double factor) { scaleSectionTime(factor); };
    // Only asks and changes nothing. It uses the same check as the rail's stretch buttons, so the
    // canvas and the rail give the same answer; a missing snapshot or Section means no.
    canvas.canStretch = [this](double factor)
    {
        const auto snapshot = processor.getProjectSnapshot();
        const auto* section = snapshot != nullptr ? snapshot->currentSection() : nullptr;
        return section != nullptr && checkSectionStretch(*section, factor).wasOk();
    };
    canvas.onEmptyContextMenu = [this](juce::Point<int> position) { showNoteToolsMenu(position); };
    canvas.onMessage = [this](const juce::String& message) { showError(message); };
    canvas.onLayoutChanged = [this] { sizeTimelineCanvas(); };
    // An edit commits the whole shown performance, so it is refused while the views are being
    // filled, or when they show another Section or an older Project than the processor holds.
    // Otherwise outdated notes could overwrite the current ones.
    canvas.canEdit = [this]
    {
        if (syncInProgress)
            return false;
        const auto snapshot = processor.getProjectSnapshot();
        return snapshot != nullptr && snapshot->currentSectionIndex() == lastSyncedSectionIndex
            && shownPatternIndex == lastSyncedPatternIndex && displayedProjectIsCurrent();
    };

    // Takes over the canvas's handler as it stands here, so canvas.canEdit must be assigned first.
    // The same goes for onMessage below.
    sustainLane.canEdit = canvas.canEdit;
    sustainLane.onPedalChanged = [this](const Dunvane::Performance& edited)
    {
        // Kept aside because the refresh gives the lane a new performance; the edited hold is then
        // selected again by this id.
        const auto selected = sustainLane.selectedId;
        processor.undoManager.beginNewTransaction("Edit sustain pedal");
        commitSectionEdit(edited);
        syncFromProject();
        sustainLane.reselectCommittedHold(selected);
    };
    sustainLane.onMessage = canvas.onMessage;
    sustainLane.playheadColour = [this] { return timelineCanvas->noteColours().playheadColour; };

    for (auto* selector : {&timelineRuler.barSelector, &progressionOverview.barSelector})
    {
        selector->onBarsChosen = [this](const Dunvane::BarSet& bars) { barsChosen(bars); };
        selector->onSelectionCleared = [this] { barSelectionCleared(); };
    }
}

void DunvaneAudioProcessorEditor::barsChosen(const Dunvane::BarSet& bars)
{
    auto& canvas = *timelineCanvas;
    canvas.selectNotesInBars(bars);
    // JUCE can give keyboard focus only to a component that is showing.
    if (canvas.isShowing())
        canvas.grabKeyboardFocus();
    // The result is read back from the canvas, not from the argument. With no bar left selected
    // there is nothing to name, so no status appears.
    if (!canvas.barSelection.has_value() || canvas.barSelection->bars.empty())
        return;
    const auto name = canvas.barSelection->name();
    showStatus(name.substring(0, 1).toUpperCase() + name.substring(1)
               + " chosen. Arpeggio, Chop, Bassline and Melody write only there; Cmd/Ctrl-click a bar adds or "
                 "removes it.");
}

void DunvaneAudioProcessorEditor::barSelectionCleared()
{
    timelineCanvas->clearSelection();
}

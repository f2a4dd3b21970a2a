/*
 * Runs note tools on copies of the project and commits the chosen result as one undo step.
 * showRetouchTool stores the project as toolBaseline and opens the panel, whose preview callback
 * recomputes the result through runNoteTool, auditions it and draws it. Its finish callback gives
 * the latest result to applyToolResult, which commits only while the project still matches the
 * baseline. The callbacks share one NoteToolPreview and one RetouchScope, which holds the chosen
 * notes.
 */
#include "engine/DunvaneAudioProcessor.h"
#include "generators/NoteToolRecords.h"
#include "generators/NoteToolScope.h"
#include "model/Retouch.h"
#include "model/SectionFlattening.h"
#include "ui/dialogs/RetouchPanel.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include <algorithm>
#include <cmath>
#include <memory>

// The commit every note tool shares, and the retouch command: the Quantize,
// Strum and Note length panel with its live preview.

//==============================================================================
// Tool result commit

bool DunvaneAudioProcessorEditor::isToolBaselineCurrent() const
{
    const auto current = processor.getProjectSnapshot();

    // Without a baseline no tool is open, and that counts as not current.
    if (current == nullptr || toolBaseline == nullptr)
        return false;

    // The same snapshot needs no further comparison. A different snapshot with equal contents is
    // accepted too, so an edit that was made and undone does not block the tool.
    return current == toolBaseline || Dunvane::sameProject(*current, *toolBaseline, true);
}

// Fills the preview from one run of the tool. The project passed in is not changed; the result is
// a project of its own, which applyToolResult can commit later.
juce::Result DunvaneAudioProcessorEditor::runNoteTool(const Dunvane::Project& project,
                                                      const Dunvane::NoteToolScope& scope,
                                                      const std::function<juce::Result(Dunvane::Performance&)>& tool,
                                                      NoteToolPreview& preview)
{
    // Cleared first, so that after a failed run the result of an earlier one cannot be applied.
    preview.hasResult = false;
    preview.wholeSection = scope.allNotes;
    preview.harmonyDriven = scope.followsSection;

    Dunvane::NoteToolResult result;
    const auto outcome = Dunvane::applyNoteTool(project, scope, tool, result);

    if (outcome.wasOk())
    {
        // The result is local and not used again, so its project and ids are moved out instead of
        // copied.
        preview.project = std::move(result.project);
        preview.wroteProgression = result.wroteProgression;
        preview.writtenNoteIds = std::move(result.writtenNoteIds);
        preview.resultNoteCount = result.writtenNoteCount;
        preview.hasResult = true;
    }

    return outcome;
}

// Ends a tool session and returns true only if an edit was committed. There are two early returns,
// for a missing result and for a failed commit; both leave the panel open and the baseline in
// place, so the user can go on.
bool DunvaneAudioProcessorEditor::applyToolResult(NoteToolPreview& preview, bool apply,
                                                  const std::vector<juce::String>& selectionAtOpen,
                                                  const juce::String& transactionName,
                                                  const juce::String& statusText, bool selectWrittenNotes)
{
    // Worked out before the commit. Afterwards the project differs from the baseline because of
    // the tool's own edit, and the selection step below would take that for a foreign change.
    const auto unchanged = isToolBaselineCurrent();

    if (apply && unchanged && !preview.hasResult)
        return false;

    processor.cancelAudition();
    auto committed = false;

    // A result equal to the baseline is not committed, so closing the panel with neutral settings
    // adds no undo step.
    if (apply)
    {
        if (!unchanged)
            showError("The project changed. No tool edits were applied.");
        else if (!Dunvane::sameProject(preview.project, *toolBaseline, true))
        {
            // The refresh is left out here because syncFromProject runs below, after the lane has
            // been set.
            if (songEdit
                    .commit(preview.project,
                            {.undoStep = preview.wholeSection ? transactionName + " in Section" : transactionName,
                             .refresh = SongEdit::Refresh::never})
                    .failed())
                return false;

            committed = true;
            // Switches the lane only when the two flags differ. A tool that did not follow the
            // Section but wrote the progression shows the progression lane; one that followed it
            // and wrote notes shows the notes lane.
            if (preview.harmonyDriven != preview.wroteProgression)
                timelineCanvas->setEditingProgression(preview.wroteProgression);
        }
    }

    if (activeToolPanel != nullptr)
    {
        // The modal state ends before the panel is hidden. The panel object itself stays in
        // activeToolPanel.
        activeToolPanel->exitModalState(0);
        activeToolPanel->setVisible(false);
    }
    // Released after its last use. From here on isToolBaselineCurrent answers false until a tool
    // is opened again.
    toolBaseline.reset();
    syncFromProject();

    // Set after the sync, so that the sync cannot replace it. If the project was changed
    // elsewhere, the old ids may name nothing any more and the selection is left alone.
    if (unchanged)
    {
        if (!committed)
            timelineCanvas->setSelectedNoteIds(selectionAtOpen);
        else if (selectWrittenNotes && !selectionAtOpen.empty())
            timelineCanvas->setSelectedNoteIds(
                std::vector<juce::String>(preview.writtenNoteIds.begin(), preview.writtenNoteIds.end()));
        else
            timelineCanvas->setSelectedNoteIds({});
    }

    if (committed)
    {
        if (statusText.isNotEmpty())
            showStatus(statusText);
        else
            showStatus(preview.harmonyDriven ? "Section notes replaced by the performance. Undo restores them."
                                             : "Notes retouched. Undo restores them.");
    }

    return committed;
}

//==============================================================================
// Retouch command

namespace
{
// Any kind other than strum and note length is named as quantize, the same fallback that
// showRetouchTool uses.
const char* retouchStepName(int kind)
{
    return kind == RetouchPanel::strum ? "Strum notes" : kind == RetouchPanel::noteLength ? "Change note length"
                                                                                          : "Quantize notes";
}

// The chosen ids and the notes the tool works on in the flattened Section,
// from the progression's events while the timeline shows the progression
// lane: the notes the ids name, or every note when they name none (the tool
// then covers the whole Section), so the outlines show what it changes.
void fillRetouchScope(RetouchScope& scope, const std::vector<juce::String>& ids, const Dunvane::Performance& flat,
                      bool progressionShown)
{
    // The ids are kept as given, even those that name nothing in this lane.
    scope.noteIds = ids;
    scope.chosenNotes.clear();
    const auto& events = progressionShown ? flat.progression : flat.notes;

    // The chosen notes follow the order of the ids, and an id without an event is skipped.
    for (const auto& id : ids)
        for (const auto& event : events)
            if (event.id == id)
                scope.chosenNotes.push_back(event);

    if (scope.chosenNotes.empty())
        scope.chosenNotes = events;
}

// Each setting that is not neutral, in a fixed order, up to the first failure.
juce::Result retouchPerformance(Dunvane::Performance& performance, double grid, double spread,
                                Dunvane::StrumDirection direction, double ratio)
{
    using Dunvane::RetouchOperation;

    // A grid of 0, a spread of 0 and a ratio of 1 are neutral, and with all three the performance
    // is left as it is.
    if (grid > 0.0)
        if (auto r = Dunvane::retouchNotes(performance, {}, RetouchOperation::quantize, grid, direction); r.failed())
            return r;
    // Works on the notes already moved by the quantize step, so a strum is not flattened again by
    // the grid.
    if (spread > 0.0)
        if (auto r = Dunvane::retouchNotes(performance, {}, RetouchOperation::strum, spread, direction); r.failed())
            return r;
    // The small tolerance treats a ratio that misses 1 only by rounding as neutral. A ratio of 0.5
    // differs by 0.5 and is applied.
    if (std::abs(ratio - 1.0) > 1e-9)
        if (auto r = Dunvane::retouchNotes(performance, {}, RetouchOperation::noteLength, ratio, direction);
            r.failed())
            return r;
    return juce::Result::ok();
}
} // namespace

// The area the panel may cover: the smallest rectangle around both the tool rail and the timeline
// card.
juce::Rectangle<int> DunvaneAudioProcessorEditor::toolWorkArea() const
{
    return toolRail.getBounds().getUnion(timelineCardArea);
}

void DunvaneAudioProcessorEditor::updateRetouchScope(RetouchPanel& panel, const Dunvane::Project& project,
                                                     int sectionIndex, RetouchScope& scope)
{
    // The summary has to be set before the preview is refreshed, because the preview callback
    // reads it from the panel to build its scope.
    panel.summary = NoteToolSummary(project, sectionIndex, 1, scope.noteIds, std::nullopt);
    panel.showTarget();
    panel.refreshPreview();
}

// Opens the panel and connects it to the canvas. The callbacks hold shared copies of the opening
// project and its flattened notes, so each preview starts from the same state.
void DunvaneAudioProcessorEditor::showRetouchTool(int kind)
{
    if (tracedLaunch("showRetouchTool", juce::String(kind)))
        return;

    if (dynamic_cast<RetouchPanel*>(activeToolPanel.get()) != nullptr && activeToolPanel->isVisible())
        return;

    // There is nothing to retouch without a Section that has at least one pattern.
    const auto current = processor.getProjectSnapshot();
    if (current == nullptr || current->currentSection() == nullptr || current->currentSection()->sequence.empty())
        return;

    kind = kind == RetouchPanel::strum || kind == RetouchPanel::noteLength ? kind : RetouchPanel::quantize;
    // The editor keeps the snapshot to detect changes, while the callbacks hold a copy of their
    // own. That copy stays valid after applyToolResult resets the baseline.
    toolBaseline = current;
    auto opening = std::make_shared<const Dunvane::Project>(*current);
    const auto sectionIndex = opening->currentSectionIndex();
    const auto progressionShown = timelineCanvas->editingProgression;
    auto preview = std::make_shared<NoteToolPreview>();
    auto scope = std::make_shared<RetouchScope>();
    const auto unedited =
        std::make_shared<const Dunvane::Performance>(Dunvane::flattenSection(*opening, sectionIndex).performance);
    fillRetouchScope(*scope, timelineCanvas->getSelectedNoteIds(), *unedited, progressionShown);

    auto panel = std::make_unique<RetouchPanel>(kind, *opening, sectionIndex, scope->noteIds);
    // The panel is moved into activeToolPanel further down, so the later calls need this plain
    // pointer.
    auto* panelPtr = panel.get();
    // The callbacks may run when the editor or the panel is already gone, and these pointers turn
    // null then.
    juce::Component::SafePointer<DunvaneAudioProcessorEditor> editor(this);
    juce::Component::SafePointer<RetouchPanel> safePanel(panelPtr);

    // The panel is modal, which would block clicks elsewhere. The timeline viewport, the tool rail
    // and their children stay usable, so that notes can be chosen while it is open.
    panel->allowWhileModal = [this](const juce::Component* target)
    {
        for (const juce::Component* allowed : {static_cast<const juce::Component*>(&timelineViewport),
                                               static_cast<const juce::Component*>(&toolRail)})
            if (target == allowed || (target != nullptr && allowed->isParentOf(target)))
                return true;
        return false;
    };

    auto& canvas = *timelineCanvas;
    // The canvas shows preview notes, whose ids may differ from the original ones. Before the user
    // selects, the unedited notes and their selection are put back, so the ids picked are valid in
    // the opening project.
    canvas.onSelectionGestureBegin = [this, scope, unedited]
    {
        scope->selectionChanged = true;
        timelineCanvas->setOutlineNotes({});
        timelineCanvas->setPerformance(*unedited, false);
        timelineCanvas->setSelectedNoteIds(scope->noteIds);
    };
    canvas.onSelectionGestureEnd = [this, scope, unedited, safePanel, opening, sectionIndex, progressionShown]
    {
        // Ignores an end without a matching begin, and one that arrives after the panel is gone.
        if (!scope->selectionChanged || safePanel == nullptr)
            return;
        scope->selectionChanged = false;
        fillRetouchScope(*scope, timelineCanvas->getSelectedNoteIds(), *unedited, progressionShown);
        updateRetouchScope(*safePanel, *opening, sectionIndex, *scope);
        // Checked again, because updating the scope refreshes the preview. Focus returns to the
        // panel so that its keys work after a click in the timeline.
        if (safePanel != nullptr && safePanel->isShowing())
            safePanel->grabKeyboardFocus();
    };

    panel->onLayoutChanged = [this] { positionRetouchPanel(); };
    panel->onSelectAll = [this, scope, unedited, safePanel, opening, sectionIndex, progressionShown]
    {
        // No ids means that the scope falls back to every note of the lane.
        fillRetouchScope(*scope, {}, *unedited, progressionShown);
        timelineCanvas->setSelectedNoteIds({});
        if (safePanel != nullptr)
            updateRetouchScope(*safePanel, *opening, sectionIndex, *scope);
    };

    panel->preview = [editor, scope, preview, opening, sectionIndex, progressionShown, safePanel](
                         double grid, double spread, Dunvane::StrumDirection direction, double ratio)
    {
        if (editor == nullptr)
            return juce::Result::fail("Editor closed");

        auto& self = *editor;
        // Returning a failure leaves the shared preview as it was; applyToolResult makes the same
        // check before it commits anything.
        if (!self.isToolBaselineCurrent())
        {
            self.processor.cancelAudition();
            return juce::Result::fail("The project changed. Press Escape and open the tool again.");
        }

        const auto flat = Dunvane::flattenSection(*opening, sectionIndex).performance;
        const auto& events = progressionShown ? flat.progression : flat.notes;
        // If none of the ids exists in the shown lane, the tool covers the whole Section. This
        // agrees with fillRetouchScope, so the outlines and the edit cover the same notes.
        const auto anyFound = std::any_of(scope->noteIds.begin(), scope->noteIds.end(),
                                          [&events](const juce::String& id)
                                          {
                                              return std::any_of(events.begin(), events.end(),
                                                                 [&id](const auto& event) { return event.id == id; });
                                          });

        Dunvane::NoteToolScope toolScope;
        if (safePanel != nullptr)
            toolScope = makeNoteToolScope(safePanel->summary, sectionIndex, progressionShown, scope->noteIds);
        // These fields override whatever the summary supplied, and they also complete the default
        // scope when the panel is gone.
        toolScope.sectionIndex = sectionIndex;
        toolScope.followsSection = false;
        toolScope.editsProgression = progressionShown;
        toolScope.allNotes = !anyFound;
        toolScope.noteIds.clear();
        for (const auto& id : scope->noteIds)
            toolScope.noteIds.add(id);

        // Starts from the opening project and not from the last preview, so settings do not add
        // up: going from a spread of 20 to 30 gives 30, not 50.
        const auto result = self.runNoteTool(
            *opening, toolScope, [=](Dunvane::Performance& performance)
            { return retouchPerformance(performance, grid, spread, direction, ratio); },
            *preview);

        if (result.wasOk())
        {
            // A failed audition only stops the sound. The result stays valid, is drawn and can be
            // applied.
            if (const auto audition = self.processor.setAuditionProject(preview->project); audition.failed())
                self.processor.cancelAudition();
        }
        else
            self.processor.cancelAudition();

        auto& shownCanvas = *self.timelineCanvas;
        // On failure the unedited notes are drawn, so that the canvas does not keep an outdated
        // preview.
        shownCanvas.setPerformance(
            result.wasOk() ? Dunvane::flattenSection(preview->project, sectionIndex).performance : flat, false);
        shownCanvas.setOutlineNotes(result.wasOk() ? scope->chosenNotes : std::vector<Dunvane::NoteEvent>{});
        // The tool may write notes under other ids, so the selection moves to the written ones. On
        // failure the original ids fit the notes drawn above. An empty choice stays empty.
        if (!scope->noteIds.empty())
            shownCanvas.setSelectedNoteIds(result.wasOk() ? std::vector<juce::String>(preview->writtenNoteIds.begin(),
                                                                                      preview->writtenNoteIds.end())
                                                          : scope->noteIds);
        return result;
    };

    panel->onFinish = [editor, preview, scope, safePanel, kind](bool apply)
    {
        if (editor == nullptr)
            return;

        auto& self = *editor;
        // The scope's ids are passed as the selection at opening, so they follow any choice made
        // while the panel was open.
        self.applyToolResult(*preview, apply, scope->noteIds, retouchStepName(kind), {}, true);

        // applyToolResult left the panel open because nothing could be committed. The canvas
        // callbacks must then stay connected.
        if (safePanel != nullptr && safePanel->isVisible())
            return;

        // The canvas outlives this session, so its callbacks are removed. Otherwise a later
        // selection would bring back this session's old notes.
        self.timelineCanvas->onSelectionGestureBegin = nullptr;
        self.timelineCanvas->onSelectionGestureEnd = nullptr;
        self.timelineCanvas->setOutlineNotes({});
        if (self.timelineCanvas->isShowing() && self.timelineCanvas->getWantsKeyboardFocus())
            self.timelineCanvas->grabKeyboardFocus();
    };

    // The panel must be stored and visible before it is positioned, because positionRetouchPanel
    // takes it from activeToolPanel and ignores a hidden one.
    activeToolPanel = std::move(panel);
    contentWrapper.addAndMakeVisible(*panelPtr);
    positionRetouchPanel();
    panelPtr->refreshPreview();
    // The last argument keeps JUCE from deleting the panel when it is dismissed, since
    // activeToolPanel owns it.
    panelPtr->enterModalState(false, nullptr, false);
    if (panelPtr->isShowing())
        panelPtr->grabKeyboardFocus();
}

// Places the panel below its rail button if it fits, else above it, else at an edge of the work
// area. It runs again whenever the panel's layout changes, as its height depends on the rows and
// the feedback text.
void DunvaneAudioProcessorEditor::positionRetouchPanel()
{
    auto* panel = dynamic_cast<RetouchPanel*>(activeToolPanel.get());
    if (panel == nullptr || !panel->isVisible())
        return;

    // The rail's buttons must stand in the same order as the panel kinds, starting at quantize.
    const auto& button = toolRail.buttons[(size_t)(ToolRail::quantize + panel->kind)];
    // The button's bounds are relative to the rail, while the panel is placed in contentWrapper,
    // so they are converted first.
    const auto anchor = contentWrapper.getLocalArea(&toolRail, button.getBounds());
    const auto rail = toolRail.getBounds();
    // The notes begin past the label rail and the canvas's own inset; the
    // viewport's left edge keeps the measure the same however far the
    // canvas scrolled.
    const auto noteAreaLeft = contentWrapper.getLocalPoint(&timelineViewport, juce::Point<int>()).x
                              + juce::roundToInt(timelineCanvas->timelineArea().getX());
    // Keeps a gap of 4 before the notes, within limits. With the rail at 0, notes starting at 120
    // give 116; at 90 the width is raised to 104, and at 160 it is cut to 132.
    const auto contentWidth = juce::jlimit(104, 132, (noteAreaLeft - 4) - rail.getX());

    const auto* rows = panel->kind == RetouchPanel::strum      ? &panel->directionSelector
                       : panel->kind == RetouchPanel::noteLength ? &panel->lengthPresets
                                                                 : &panel->gridSelector;
    const auto baseHeight = panel->kind == RetouchPanel::strum ? 247 : panel->kind == RetouchPanel::noteLength ? 231 : 129;
    const auto work = toolWorkArea();
    // The base height includes one row of choices. A strum panel with 2 rows is 247 + 24 = 271
    // high, and 309 with feedback text.
    auto contentHeight = baseHeight + 24 * std::max(0, rows->rowCount() - 1)
                         + (panel->feedback.getText().isNotEmpty() ? 38 : 0);
    contentHeight = std::min(contentHeight, work.getHeight());

    constexpr int pointer = RetouchPanel::pointerHeight;
    int side = 0, top = 0;

    // Side 1 means below the button and side 2 above it. The pointer's height counts towards the
    // space needed and is added only in these two cases.
    if (contentHeight + pointer <= work.getBottom() - anchor.getBottom())
    {
        side = 1;
        top = anchor.getBottom();
        contentHeight += pointer;
    }
    else if (contentHeight + pointer <= anchor.getY() - work.getY())
    {
        side = 2;
        contentHeight += pointer;
        // The height already includes the pointer here, so the panel ends exactly at the button's
        // top edge.
        top = anchor.getY() - contentHeight;
    }
    else if (work.getBottom() - anchor.getBottom() < anchor.getY() - work.getY())
        top = work.getY();
    else
        top = work.getBottom() - contentHeight;

    constexpr int margin = RetouchPanel::shadowMargin;
    // The bounds grow by the shadow margin on every side, so the visible body still starts at the
    // rail's left edge. The pointer's position is measured from the enlarged left edge.
    const auto left = rail.getX() - margin;
    panel->setBounds(left, top - margin, contentWidth + 2 * margin, contentHeight + 2 * margin);
    panel->setPointer(side, anchor.getCentreX() - left);
}

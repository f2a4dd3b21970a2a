/*
 * Runs the two generator dialogs on a frozen copy of the song. Each show method captures the
 * opening song, the selection and the chosen bars, then hands its dialog callbacks that share one
 * NoteToolPreview. The preview callback fills that record and auditions the candidate, the play
 * callback compiles it for the preview player, and the close callback passes it to applyToolResult
 * through closeToolDialog. Previews are refused once the song has changed since opening.
 * presentToolDialog, playToolPreview and closeToolDialog hold the steps that both dialogs have in
 * common.
 */
#include "engine/DunvaneAudioProcessor.h"
#include "engine/SectionCompiler.h"
#include "generators/MelodyEntry.h"
#include "generators/NoteToolRecords.h"
#include "generators/NoteToolScope.h"
#include "generators/PerformanceTool.h"
#include "model/SectionCommands.h"
#include "model/SectionFlattening.h"
#include "ui/dialogs/MelodyDialog.h"
#include "ui/dialogs/PerformanceToolDialog.h"
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

// The melody and performance commands: each opens its dialog over the active
// Section, answers the dialog's previews from the generators, plays the
// candidate on the preview player and commits or drops it on close.

namespace
{
// The start beats of a list of notes, ascending and without repeats.
std::vector<double> startBeats(const std::vector<Dunvane::NoteEvent>& notes)
{
    std::vector<double> starts;
    for (const auto& note : notes)
        starts.push_back(note.startBeat);
    std::sort(starts.begin(), starts.end());
    // Starts closer than 1e-9 beats count as one, so notes of one chord give a single entry: 0, 4,
    // 4, 8 becomes 0, 4, 8. The sort must come first, because unique compares neighbours only.
    starts.erase(std::unique(starts.begin(), starts.end(), [](double a, double b) { return std::abs(a - b) < 1e-9; }),
                 starts.end());
    return starts;
}

// The beats inside the joined chosen bars where one run of bars ends and the
// next begins.
std::vector<double> runSeams(const std::optional<Dunvane::BarSet>& bars, double sectionBeats)
{
    // Bars last 4 beats and runs include their last bar. Runs 0 to 1 and 4 to 5 in a 32-beat
    // Section join to 16 beats with one seam, at 8; a single run has none.
    std::vector<double> seams;
    if (!bars.has_value())
        return seams;
    auto joined = 0.0;
    const auto runs = bars->runs();
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const auto [first, last] = runs[i];
        // The Section may end inside the last bar: with 22 beats, run 4 to 5 counts 22 - 16 = 6
        // beats, not 8. A run past the end counts 0 instead of a negative length.
        joined += std::max(0.0, std::min(sectionBeats, 4.0 * (last + 1)) - 4.0 * first);
        if (i + 1 < runs.size())
            seams.push_back(joined);
    }
    return seams;
}

// At a seam the music jumps between bars that are not neighbours in the Section, so these beats
// are handed over as exempt changes. All three modes get them, whichever one is active; without
// chosen bars the settings pass through unchanged.
Dunvane::PerformanceToolSettings limitToBars(Dunvane::PerformanceToolSettings settings,
                                             const std::optional<Dunvane::BarSet>& bars, double sectionBeats)
{
    if (!bars.has_value())
        return settings;
    const auto seams = runSeams(bars, sectionBeats);
    settings.arpeggio.exemptChanges = seams;
    settings.chop.exemptChanges = seams;
    settings.bassLine.exemptChanges = seams;
    return settings;
}

juce::String withCapital(const juce::String& text)
{
    return text.substring(0, 1).toUpperCase() + text.substring(1);
}
} // namespace

//==============================================================================
void DunvaneAudioProcessorEditor::presentToolDialog(std::unique_ptr<PreviewingDialog> dialog, int preferredHeight,
                                                    const std::function<void()>& firstPreview)
{
    // The reference is taken before the pointer is moved and stays valid, since only the ownership
    // changes.
    auto& shown = *dialog;
    activeToolPanel = std::move(dialog);
    contentWrapper.addAndMakeVisible(shown);
    // Leaves 16 pixels of the editor free in height: with 700 available and 800 preferred the
    // dialog is 684 high.
    shown.setSize(900, std::min(contentWrapper.getHeight() - 16, preferredHeight));
    shown.setCentrePosition(contentWrapper.getLocalBounds().getCentre());
    dialogBackdrop.showBehind(shown);
    // Runs when the dialog has its size and its place in activeToolPanel, but before it turns
    // modal, so it appears with its first result already worked out.
    firstPreview();
    shown.enterModalState(false, nullptr, false);
    if (shown.isShowing())
        shown.grabKeyboardFocus();
}

// Ends either dialog. The preview stops before anything is applied, and the flag is cleared so
// that the timer does not go on following a preview that is gone.
void DunvaneAudioProcessorEditor::closeToolDialog(NoteToolPreview& preview, bool apply,
                                                  const std::vector<juce::String>& selectionAtOpen,
                                                  const std::optional<Dunvane::BarSet>& barsAtOpen,
                                                  const juce::String& transactionName, const juce::String& statusText)
{
    processor.stopPreview();
    toolPreviewPlaying = false;
    const auto committed = applyToolResult(preview, apply, selectionAtOpen, transactionName, statusText, false);
    // The notes in the chosen bars may be new ones after the commit, so they are selected afresh,
    // but only if the bar selection is still the one from the opening.
    if (committed && barsAtOpen.has_value() && timelineCanvas->barSelection == barsAtOpen)
        timelineCanvas->selectNotesInBars(*barsAtOpen);
}

void DunvaneAudioProcessorEditor::playToolPreview(bool start, const NoteToolPreview& preview,
                                                  const Dunvane::Project& opening, int sectionIndex,
                                                  PreviewingDialog& dialog)
{
    // Stopping first makes each early return below leave player, flag and dialog in the stopped
    // state, including when the candidate does not compile.
    processor.stopPreview();
    toolPreviewPlaying = false;
    dialog.setPreviewPlaying(false);
    if (!start)
        return;

    std::shared_ptr<const Dunvane::CompiledProject> compiled;
    // Without a usable candidate the song as it was at the opening is played, so the button also
    // works after a failed preview.
    if (Dunvane::compileProject(preview.hasResult ? preview.project : opening, compiled).failed()
        || compiled == nullptr || !juce::isPositiveAndBelow(sectionIndex, (int)compiled->sections.size()))
        return;

    processor.preview.play(compiled->sections[(size_t)sectionIndex]);
    toolPreviewPlaying = true;
    dialog.setPreviewPlaying(true);
}

//==============================================================================
// Performance

void DunvaneAudioProcessorEditor::showPerformanceTool(int mode)
{
    // A true answer ends the command before any state is touched.
    if (tracedLaunch("showPerformanceTool", juce::String(mode)))
        return;

    // Clamped before the cast so that the value stays among the three modes: -1 becomes 0 and 7
    // becomes 2.
    const auto requestedMode = (Dunvane::PerformanceMode)juce::jlimit(0, 2, mode);
    if (activeToolPanel != nullptr && juce::Component::getCurrentlyModalComponent() == activeToolPanel.get())
        return;

    const auto current = processor.getProjectSnapshot();
    if (current == nullptr || current->currentSection() == nullptr)
        return;
    const auto* section = current->currentSection();
    const auto sectionIndex = current->currentSectionIndex();
    // The tool needs a shown pattern that exists, written pitches and at least one chord note to
    // work from; otherwise the command does nothing.
    if (!juce::isPositiveAndBelow(shownPatternIndex, (int)section->sequence.size())
        || current->pitchSource != Dunvane::PitchSource::written
        || Dunvane::sectionChordNotes(*current, sectionIndex).empty())
        return;

    const auto progressionView = timelineCanvas->editingProgression;
    // In the progression view neither the note selection nor the bar selection of the notes
    // applies, so the dialog starts without both.
    const auto selectedAtOpen = progressionView ? std::vector<juce::String>{} : timelineCanvas->getSelectedNoteIds();
    const auto bars = progressionView ? std::optional<Dunvane::BarSet>{} : timelineCanvas->barSelection;

    // Kept for isToolBaselineCurrent, which each preview asks before it generates. The callbacks
    // share the separate copy in opening.
    toolBaseline = current;
    auto opening = std::make_shared<const Dunvane::Project>(*current);
    auto preview = std::make_shared<NoteToolPreview>();

    const auto flat = Dunvane::flattenSection(*opening, sectionIndex);
    const auto sectionBeats = flat.performance.lengthBeats;
    // Only selected notes that occur in the flattened Section count; ids found elsewhere are left
    // out.
    std::vector<Dunvane::NoteEvent> selectedNotes;
    for (const auto& note : flat.performance.notes)
        if (std::find(selectedAtOpen.begin(), selectedAtOpen.end(), note.id) != selectedAtOpen.end())
            selectedNotes.push_back(note);
    // The order is fixed by the lookup in the preview callback: 0 for chords, 1 for the scale, 2
    // for the selected notes. Worked out once, since opening never changes.
    const std::array<std::vector<double>, 3> chordStarts{
        startBeats(Dunvane::toolChordNotes(*opening, sectionIndex, flat, false)),
        startBeats(Dunvane::toolChordNotes(*opening, sectionIndex, flat, true)), startBeats(selectedNotes)};

    auto dialog = std::make_unique<PerformanceToolDialog>(
        *opening, sectionIndex,
        processor.toolChordSourceIsScale ? Dunvane::ChordSource::scale : Dunvane::ChordSource::chords, selectedAtOpen,
        bars);
    auto* dialogPtr = dialog.get();
    if (rememberedOctaveRanges.has_value())
        dialog->setStoredOctaveRanges(rememberedOctaveRanges->data());

    juce::Component::SafePointer<DunvaneAudioProcessorEditor> editor(this);
    // The callbacks use this checked pointer; dialogPtr serves only the steps that run before this
    // method returns.
    juce::Component::SafePointer<PerformanceToolDialog> safeDialog(dialogPtr);

    // True when the selected notes themselves serve as the chords. Preview and close both ask
    // this, so that the highlight and the wording at the end agree.
    const auto followsSelectedNotes = [](const PerformanceToolDialog& d)
    { return d.summary.worksOnSelection == 0 && d.summary.chordSource == Dunvane::ChordSource::notes; };

    dialog->preview = [editor, safeDialog, opening, sectionIndex, preview, selectedAtOpen, bars, progressionView,
                       sectionBeats, chordStarts, followsSelectedNotes](const Dunvane::PerformanceToolSettings& settings,
                                                                        bool showOriginal)
    {
        // Cleared before the first possible return, so a refused or failed preview cannot leave an
        // older candidate marked as the result to play or apply.
        preview->hasResult = false;
        if (editor == nullptr || safeDialog == nullptr)
            return juce::Result::fail("Editor closed");
        auto& self = *editor;
        auto& d = *safeDialog;

        const auto& summary = d.summary;
        const auto following = followsSelectedNotes(d);
        // Work on a selection takes the chords first of all. Next come the selected notes, then
        // the scale, which also stands in when the Section has no progression.
        const auto source = summary.worksOnSelection != 0                                     ? Dunvane::ChordSource::chords
                            : following                                                       ? Dunvane::ChordSource::notes
                            : !summary.sectionHasProgression || summary.chordSource == Dunvane::ChordSource::scale
                                ? Dunvane::ChordSource::scale
                                : Dunvane::ChordSource::chords;
        d.chordStarts = chordStarts[source == Dunvane::ChordSource::chords ? 0
                                    : source == Dunvane::ChordSource::scale ? 1
                                                                             : 2];
        d.repaint();

        // Comes after the chord markers are updated, so the dialog still follows its controls when
        // the result is refused.
        if (!self.isToolBaselineCurrent())
            return juce::Result::fail("The project changed. Cancel and reopen the tool.");

        const auto scope = makeNoteToolScope(summary, sectionIndex, progressionView, selectedAtOpen);
        // The seams depend on the bars chosen in the dialog at this moment, not on those from the
        // opening, so they are worked out anew for each preview.
        const auto limited = limitToBars(settings, summary.bars, sectionBeats);
        const auto result = self.runNoteTool(
            *opening, scope, [limited](Dunvane::Performance& performance)
            { return Dunvane::generatePerformance(performance, std::vector<juce::String>{}, limited); },
            *preview);

        // Showing the original still generates, so the record stays ready to apply; it only keeps
        // the candidate from being heard and drawn.
        const auto published = result.wasOk() && !showOriginal;
        if (published)
            (void)self.processor.setAuditionProject(preview->project);
        else
            self.processor.cancelAudition();

        auto shown = Dunvane::flattenSection(published ? preview->project : *opening, sectionIndex).performance;
        // If the tool wrote into the progression, those notes are not among the Section's notes
        // and would be missing from the drawing.
        if (published && preview->wroteProgression)
            shown.notes.insert(shown.notes.end(), shown.progression.begin(), shown.progression.end());

        // Absent unless selected notes or bars limit the work. An empty set is a different answer:
        // a limit applies and nothing is highlighted.
        std::optional<std::set<juce::String>> highlighted;
        if (following || summary.bars.has_value())
        {
            highlighted.emplace();
            if (published)
                highlighted->insert(preview->writtenNoteIds.begin(), preview->writtenNoteIds.end());
            else if (!(following && settings.mode == Dunvane::PerformanceMode::bassLine))
                for (const auto& note : shown.notes)
                    if ((!summary.bars.has_value() || summary.bars->containsBeat(note.startBeat))
                        && (!following
                            || std::find(selectedAtOpen.begin(), selectedAtOpen.end(), note.id)
                                   != selectedAtOpen.end()))
                        highlighted->insert(note.id);
        }

        d.setResult(shown, summary.targetNoteCount(),
                    showOriginal ? summary.targetNoteCount() : preview->resultNoteCount, highlighted);
        return result;
    };

    // Tries settings without consequences for the rest: it writes to a local result and leaves the
    // shared preview record and the audition alone, so the dialog can ask while another candidate
    // is current.
    dialog->groovePreview = [editor, safeDialog, opening, sectionIndex, selectedAtOpen, progressionView,
                             sectionBeats](const Dunvane::PerformanceToolSettings& settings)
        -> std::optional<Dunvane::Performance>
    {
        if (editor == nullptr || safeDialog == nullptr)
            return std::nullopt;
        const auto& summary = safeDialog->summary;
        const auto scope = makeNoteToolScope(summary, sectionIndex, progressionView, selectedAtOpen);
        const auto limited = limitToBars(settings, summary.bars, sectionBeats);
        Dunvane::Performance out;
        if (Dunvane::previewNoteTool(*opening, scope, Dunvane::performanceNoteTool(limited), out).failed())
            return std::nullopt;
        return out;
    };

    dialog->play = [editor, safeDialog, opening, sectionIndex, preview](bool start)
    {
        if (editor != nullptr && safeDialog != nullptr)
            editor->playToolPreview(start, *preview, *opening, sectionIndex, *safeDialog);
    };

    dialog->chordSourceChanged = [editor](Dunvane::ChordSource source)
    {
        // The flag can hold only scale or chords. The selected notes are a choice for this opening
        // alone and are not remembered.
        if (editor != nullptr && source != Dunvane::ChordSource::notes)
            editor->processor.toolChordSourceIsScale = source == Dunvane::ChordSource::scale;
    };

    dialog->close = [editor, safeDialog, preview, selectedAtOpen, bars, followsSelectedNotes](bool apply)
    {
        if (editor == nullptr || safeDialog == nullptr)
            return;
        auto& self = *editor;
        auto& d = *safeDialog;
        // Remembered on cancel as well as on apply, so the next opening starts with the same
        // ranges.
        self.rememberedOctaveRanges = d.octaveRanges();

        // The name becomes the undo step. The status stays empty when the whole Section was worked
        // on, and selected notes take precedence over bars in the wording.
        juce::String name = "Perform progression", status;
        if (followsSelectedNotes(d))
        {
            name = "Perform selected notes";
            status = d.settings.mode == Dunvane::PerformanceMode::bassLine
                         ? "Bass added under the selected notes. Undo removes it."
                         : "Selected notes replaced by the performance. Undo restores them.";
        }
        else if (d.summary.bars.has_value())
            status = withCapital(d.summary.bars->name()) + " replaced by the performance. Undo restores them.";

        self.closeToolDialog(*preview, apply, selectedAtOpen, bars, name, status);
    };

    // The function may capture the plain pointer because presentToolDialog calls it at once, while
    // the dialog is alive.
    presentToolDialog(std::move(dialog), PerformanceToolDialog::preferredHeight(),
                      [dialogPtr, requestedMode]
                      {
                          if (requestedMode == dialogPtr->settings.mode)
                              dialogPtr->refreshPreview();
                          else
                              dialogPtr->setMode(requestedMode);
                      });
}

//==============================================================================
// Melody

void DunvaneAudioProcessorEditor::showMelodyTool()
{
    if (tracedLaunch("showMelodyTool"))
        return;

    if (activeToolPanel != nullptr && juce::Component::getCurrentlyModalComponent() == activeToolPanel.get())
        return;

    const auto current = processor.getProjectSnapshot();
    // Unlike the performance command, this one does not ask for a shown pattern; written pitches
    // and chord notes are enough.
    if (current == nullptr || current->currentSection() == nullptr
        || current->pitchSource != Dunvane::PitchSource::written)
        return;
    const auto sectionIndex = current->currentSectionIndex();
    auto chordGuide = Dunvane::sectionChordNotes(*current, sectionIndex);
    if (chordGuide.empty())
        return;

    const auto selectedAtOpen = timelineCanvas->getSelectedNoteIds();
    // A bar selection is not taken over from the progression view.
    const auto bars = timelineCanvas->editingProgression ? std::optional<Dunvane::BarSet>{} : timelineCanvas->barSelection;
    const auto scale = Dunvane::sectionScaleAt(*current, sectionIndex);

    // Shared by preview, newIdea and vary. It starts as the flattened Section with its notes
    // replaced by the chord guide, which is what the first settings are suggested from.
    auto source = std::make_shared<Dunvane::Performance>(Dunvane::flattenSection(*current, sectionIndex).performance);
    source->notes = std::move(chordGuide);
    // Settings remembered from the last close win over the suggestion.
    const auto initial = rememberedMelodySettings.value_or(Dunvane::suggestMelodySettings(*source, scale));

    toolBaseline = current;
    auto opening = std::make_shared<const Dunvane::Project>(*current);
    auto preview = std::make_shared<NoteToolPreview>();
    auto report = std::make_shared<Dunvane::MelodyReport>();

    auto dialog = std::make_unique<MelodyDialog>(
        *opening, sectionIndex, initial,
        processor.melodyChordSourceIsScale ? Dunvane::ChordSource::scale : Dunvane::ChordSource::chords, bars);
    auto* dialogPtr = dialog.get();
    juce::Component::SafePointer<DunvaneAudioProcessorEditor> editor(this);
    juce::Component::SafePointer<MelodyDialog> safeDialog(dialogPtr);

    dialog->preview = [editor, safeDialog, opening, sectionIndex, preview, report, source,
                       scale](const Dunvane::MelodySettings& settings, bool showOriginal)
    {
        preview->hasResult = false;
        if (editor == nullptr || safeDialog == nullptr)
            return juce::Result::fail("Editor closed");
        auto& self = *editor;
        auto& d = *safeDialog;
        if (!self.isToolBaselineCurrent())
            return juce::Result::fail("The project changed. Cancel and reopen the tool.");

        // The selection is passed as empty: a melody is written for the chosen bars or the
        // Section, not for selected notes.
        const auto scope = makeNoteToolScope(d.summary, sectionIndex, false, {});
        *report = {};
        // A chosen length is applied to a copy, so opening keeps its length and the next preview
        // starts from it again. Choosing 8 bars gives 4.0 * 8 = 32 beats; 0 keeps the present
        // length.
        auto working = *opening;
        auto result = juce::Result::ok();
        if (const auto grows = d.chosenBars(); grows > 0)
            result = Dunvane::sectionWithDuration(working, sectionIndex, 4.0 * grows);
        // The tool first copies its input into source and only then writes the melody, so newIdea
        // and vary judge the same chords and length as this preview. If the length could not be
        // set, the generator is not run.
        if (result.wasOk())
            result = self.runNoteTool(
                working, scope,
                [source, settings, scale, report](Dunvane::Performance& performance)
                {
                    *source = performance;
                    return Dunvane::writeMelody(performance, settings, scale, report.get());
                },
                *preview);

        const auto published = result.wasOk() && !showOriginal;
        if (published)
            (void)self.processor.setAuditionProject(preview->project);
        else
            self.processor.cancelAudition();

        const auto shown = Dunvane::flattenSection(published ? preview->project : *opening, sectionIndex).performance;
        // Chord marks are drawn only when the melody follows a progression that the Section has;
        // with the scale as source the list stays empty.
        const auto followsChords = d.summary.sectionHasProgression
                                   && d.summary.chordSource != Dunvane::ChordSource::scale;
        d.setResult(shown, followsChords ? shown.progression : std::vector<Dunvane::NoteEvent>{},
                    result.wasOk() ? std::optional<Dunvane::MelodyReport>(*report) : std::nullopt);
        return result;
    };

    // Both read source when they are called, so they see what the latest preview stored there.
    dialog->newIdea = [source, scale](const Dunvane::MelodySettings& settings,
                                      const std::vector<std::uint32_t>& used)
    { return Dunvane::chooseFreshMelodySeed(*source, settings, scale, used); };
    dialog->vary = [source, scale](const Dunvane::MelodySettings& settings)
    { return Dunvane::chooseNextMelodyVariation(*source, settings, scale); };

    dialog->play = [editor, safeDialog, opening, sectionIndex, preview](bool start)
    {
        if (editor != nullptr && safeDialog != nullptr)
            editor->playToolPreview(start, *preview, *opening, sectionIndex, *safeDialog);
    };

    dialog->chordSourceChanged = [editor](Dunvane::ChordSource chosen)
    {
        // Kept apart from the flag that the performance dialog and the ideas panel share, so the
        // melody's choice does not change theirs.
        if (editor != nullptr)
            editor->processor.melodyChordSourceIsScale = chosen == Dunvane::ChordSource::scale;
    };

    dialog->close = [editor, safeDialog, preview, selectedAtOpen, bars](bool apply)
    {
        if (editor == nullptr || safeDialog == nullptr)
            return;
        auto& self = *editor;
        auto& d = *safeDialog;
        // Stored whether the melody is applied or not, so reopening continues from the last
        // settings.
        self.rememberedMelodySettings = d.currentSettings();

        juce::String status = "Section notes replaced by the melody. Undo restores them.";
        // A new Section length is named first, since undo then restores two things; chosen bars
        // come next, and the text for the whole Section is the fallback.
        if (const auto grows = d.chosenBars(); grows > 0)
            status = "Melody written; the Section now lasts " + juce::String(grows) + " bars. Undo restores both.";
        else if (d.summary.bars.has_value())
            status = "Melody written in " + d.summary.bars->name() + ". Undo restores the notes there.";

        self.closeToolDialog(*preview, apply, selectedAtOpen, bars, "Write melody", status);
    };

    // Runs at once inside the call, so the plain pointer is still valid and the first melody is
    // there before the dialog turns modal.
    presentToolDialog(std::move(dialog), MelodyDialog::preferredHeight(), [dialogPtr] { dialogPtr->refreshPreview(); });
}

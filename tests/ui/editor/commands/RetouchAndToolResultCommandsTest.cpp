/*
 * Runs the retouch tools against a real processor and checks the outcome in the stored song, the
 * undo count, the status line, the canvas and the audition song. Opening a tool leaves a modal
 * panel and a baseline snapshot in the editor. Changing a control shows a candidate on the canvas
 * and as the audition song; applying writes it to the stored song, or refuses when the song has
 * changed since the opening. RetouchCommandTest gives each test one song and one editor, and
 * RetouchCommandWindowTest adds a desktop window that takes mouse and key events. A replaced song
 * has to be synced into the editor before the next tool opens.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include "generators/NoteToolRecords.h"
#include "kit/ui/WelcomeDialog.h"
#include "model/SectionFlattening.h"
#include "ui/dialogs/RetouchPanel.h"
#include "ui/editor/EditorTestSupport.h"

#include <algorithm>
#include <vector>

// The retouch command and the tool commit on a real processor without a
// window: what Apply and Cancel do to the song, the undo history, the status
// line and the selection; the live preview and its outlines; choosing notes
// while the panel is open; and where the panel goes.

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// A one-beat note whose start the Pattern's grid leaves where it is.
NoteEvent looseNote(const char* id, double start, int pitch)
{
    return aNote(id).at(start).lasting(1.0).fixed(pitch).freeTiming();
}

// A Written song of one 8-beat Section "Verse": two two-note chords played a
// little after the beat, on a 1/16 grid.
Project twoChordSong()
{
    // The starts 0.1 and 4.05 lie off the quarter-beat steps of the 1/16 grid, so quantizing moves
    // them to 0.0 and 4.0. The tests tell a written note from a quantized one by these values.
    return aProject()
        .pitchSource(PitchSource::written)
        .sections({aSection("Verse").patterns({aPattern("Pattern 1")
                                                   .category("Custom")
                                                   .length(8.0)
                                                   .quantized(Quantization::sixteenth)
                                                   .notes({looseNote("a", 0.1, 60), looseNote("b", 0.1, 64),
                                                           looseNote("c", 4.05, 62),
                                                           looseNote("d", 4.05, 65)})})});
}

// The canvas names a note by Pattern index, repeat index and its own id. This song has one Pattern
// that plays once, so both indices are 0 and "a" becomes "section:0:0:a".
juce::String flatId(const char* own)
{
    return juce::String("section:0:0:") + own;
}

class RetouchCommandTest : public EditorTest
{
protected:
    // The song goes in before the editor opens, so the first view already shows it. The fixed size
    // gives the layout tests a known starting point.
    RetouchCommandTest()
    {
        startWith(twoChordSong());
        editor = openEditor();
        editor->setSize(1360, 820);
        editor->welcomeDialog->setVisible(false);
    }

    ~RetouchCommandTest() override
    {
        // A panel that is still open when a test ends leaves the modal state before the editor
        // that owns it is destroyed. Passing false accepts any place in the stack of modal
        // components, not just the front one.
        if (auto* p = panel(); p != nullptr && p->isCurrentlyModal(false))
            p->exitModalState(0);
        editor.reset();
    }

    RetouchPanel* panel() const
    {
        // Null stands for no editor, no active tool, or an active tool of another type, so callers
        // can poll this while a panel is still on its way.
        return editor == nullptr ? nullptr : dynamic_cast<RetouchPanel*>(editor->activeToolPanel.get());
    }

    // Kind 0 quantizes, 1 strums and 2 changes the note length. Tests go on reading the returned
    // panel after it has finished, so the editor has to keep the object beyond its closing.
    RetouchPanel& openTool(int kind)
    {
        editor->showRetouchTool(kind);
        EXPECT_NE(panel(), nullptr);
        return *panel();
    }

    TimelineCanvas& canvas()
    {
        return *editor->timelineCanvas;
    }

    std::vector<double> songStarts() const
    {
        std::vector<double> starts;
        // Reads the stored song and not the canvas, so a preview does not show up here until it is
        // committed. The local copy keeps the notes alive for the whole loop.
        const auto song = processor->getProject();
        for (const auto& note : song.sections[0].sequence[0].notes)
            starts.push_back(note.startBeat);
        return starts;
    }

    int undoSteps() const
    {
        // The undo manager lists the steps that can be undone now, so a step already taken back is
        // no longer counted.
        return processor->undoManager.getUndoDescriptions().size();
    }

    // The left edge of the piano roll's notes in the content's coordinates:
    // past the label rail and the canvas's own inset, wherever it scrolled.
    int noteAreaLeft() const
    {
        // Measuring from the viewport's corner keeps the scroll offset out of the sum, since it is
        // the canvas that moves when the view scrolls. The second term is the inset inside the
        // canvas.
        return editor->contentWrapper.getLocalPoint(&editor->timelineViewport, juce::Point<int>()).x
               + juce::roundToInt(editor->timelineCanvas->timelineArea().getX());
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

// The columns between the first and the last that hold the button's ink.
int inkSpan(juce::Component& button, juce::Colour ink)
{
    // Walks the columns from left to right and counts a column as soon as one pixel comes near the
    // ink. The wide tolerance of 60 also accepts the softened edges of the letters.
    const auto image = render(button);
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (coloursNear(image.getPixelAt(x, y), ink, 60))
            {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    // Both ends belong to the span, so ink from column 10 to column 40 gives 31. Without ink both
    // markers are still -1 and the sum would give 1, hence the separate 0.
    return first < 0 ? 0 : last - first + 1;
}

// A song that differs from the fixture's, as a host or an undo would set it.
Project changedSong()
{
    // Just the Section's name differs. The notes and their ids stay the same, so a selection made
    // before the change still names existing notes.
    auto song = twoChordSong();
    song.sections[0].name = "Chorus";
    return song;
}
} // namespace

//==============================================================================
// Tool result commit

TEST_F(RetouchCommandTest, ApplyWithoutAResultLeavesTheToolOpenAndSaysNothing)
{
    auto& open = openTool(0);
    // The snapshots are compared as pointers, so the later check fails even if an equal audition
    // song had been published in its place.
    const auto audition = processor->getAuditionProjectSnapshot();
    // A preview left at its defaults carries no result. Applying it returns false and keeps the
    // panel, its modal state and the baseline, so the settings can be changed and applied again.
    NoteToolPreview failed;

    EXPECT_FALSE(editor->applyToolResult(failed, true, {}, "Quantize notes", {}, true));
    EXPECT_TRUE(open.isVisible());
    EXPECT_TRUE(open.isCurrentlyModal(false));
    EXPECT_NE(editor->toolBaseline, nullptr);
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), audition);
    EXPECT_EQ(editor->statusText, "");
}

TEST_F(RetouchCommandTest, ApplyAfterAnOutsideChangeClosesTheToolAndKeepsTheSong)
{
    canvas().setSelectedNoteIds({flatId("a")});
    auto& open = openTool(0);
    // Gives the tool a real change to write. With neutral settings Apply would leave the song
    // alone anyway and the refusal would prove nothing.
    open.gridSelector.setSelectedIndex(1, true);
    ASSERT_TRUE(processor->replaceProject(changedSong(), true, false).wasOk());
    canvas().setSelectedNoteIds({flatId("c")}); // as the refresh left it
    // Counted after the outside change, which records an undo step of its own. A higher count
    // later can then come from the tool alone.
    const auto steps = undoSteps();

    open.finish(true);
    EXPECT_EQ(editor->statusText, "ERROR - The project changed. No tool edits were applied.");
    // A refusal gets 120 ticks on the status line, against the 80 that a successful commit gets in
    // the next test.
    EXPECT_EQ(editor->statusTicks, 120);
    EXPECT_FALSE(open.isVisible());
    EXPECT_FALSE(open.isCurrentlyModal(false));
    EXPECT_EQ(editor->toolBaseline, nullptr);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(processor->getProject().sections[0].name, "Chorus");
    // The tool was opened with "a" selected. Finding "c" here shows that a refused Apply leaves
    // the present selection alone, unlike Cancel, which brings back the one from the opening.
    EXPECT_EQ(canvas().getSelectedNoteIds(), std::vector<juce::String>{flatId("c")});
}

TEST_F(RetouchCommandTest, ACommitIsOneNamedUndoStepWithTheRetouchStatus)
{
    struct Case
    {
        int kind;
        std::vector<juce::String> selected;
        const char* step;
        // Left empty for strum and note length, whose resulting starts are not compared.
        std::vector<double> starts;
    };
    // Without a selection the step name ends in "in Section" and all four notes move. With "c" and
    // "d" chosen the suffix is gone, 4.05 becomes 4.0 and the first chord stays at 0.1.
    const Case cases[] = {
        {0, {}, "Quantize notes in Section", {0.0, 0.0, 4.0, 4.0}},
        {0, {flatId("c"), flatId("d")}, "Quantize notes", {0.1, 0.1, 4.0, 4.0}},
        {1, {}, "Strum notes in Section", {}},
        {2, {flatId("a")}, "Change note length", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.step);
        // Each case starts from the same song. The replacement is not recorded as an undo step, so
        // the history holds nothing but the commits of the cases before.
        ASSERT_TRUE(processor->replaceProject(twoChordSong(), false, false).wasOk());
        // The views have to show the new song before notes are selected in it and before the tool
        // takes its baseline from it.
        editor->syncFromProject();
        canvas().setSelectedNoteIds(c.selected);
        editor->statusText = {};
        auto& open = openTool(c.kind);
        // Each tool gets a setting that really alters notes, because a candidate equal to the song
        // is not committed and would leave no step to check.
        if (c.kind == 0)
            open.gridSelector.setSelectedIndex(1, true);
        else if (c.kind == 1)
            open.spreadKnob.setValue(0.25, juce::sendNotificationSync);
        else
            open.lengthKnob.setValue(50.0, juce::sendNotificationSync);
        const auto steps = undoSteps();

        // Return has to take the same path as Apply: commit, close and report that it used the
        // key.
        EXPECT_TRUE(open.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        EXPECT_EQ(editor->trace().lastUndoStepName, c.step);
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(editor->statusText, "Notes retouched. Undo restores them.");
        EXPECT_EQ(editor->statusTicks, 80);
        EXPECT_FALSE(open.isVisible());
        EXPECT_EQ(editor->toolBaseline, nullptr);
        // The canvas has this hook while a tool is open, so that choosing notes reaches the panel.
        // Left in place it would still call a panel that has closed.
        EXPECT_EQ(canvas().onSelectionGestureBegin, nullptr);
        EXPECT_TRUE(canvas().outlineNotes.empty());
        if (!c.starts.empty())
        {
            EXPECT_EQ(songStarts(), c.starts);
        }
        // The written notes stay selected only when some were selected at opening.
        EXPECT_EQ(canvas().getSelectedNoteIds().size(), c.selected.size());
    }
}

TEST_F(RetouchCommandTest, AnEmptyStatusFallsBackByHowTheToolWrote)
{
    const std::pair<bool, const char*> cases[] = {
        {true, "Section notes replaced by the performance. Undo restores them."},
        {false, "Notes retouched. Undo restores them."}};
    for (const auto& [harmonyDriven, status] : cases)
    {
        // No panel is opened here, so the baseline that an opening would leave is set by hand. It
        // is taken again in each pass because the commit before it replaced the song.
        editor->toolBaseline = processor->getProjectSnapshot();
        NoteToolPreview preview;
        preview.project = *editor->toolBaseline;
        // The flag makes the velocities differ, 51 in the first pass and 50 in the second. With
        // the same value the second candidate would equal the song the first pass wrote, and
        // nothing would be committed.
        preview.project.sections[0].sequence[0].notes[0].velocity = 50 + (int)harmonyDriven;
        preview.harmonyDriven = harmonyDriven;
        preview.hasResult = true;
        EXPECT_TRUE(editor->applyToolResult(preview, true, {}, "Write melody", {}, true));
        EXPECT_EQ(editor->statusText, status);
        EXPECT_EQ(editor->trace().lastUndoStepName, "Write melody");
    }

    // A given status text wins, and a candidate equal to the song commits nothing.
    editor->toolBaseline = processor->getProjectSnapshot();
    NoteToolPreview same;
    same.project = *editor->toolBaseline;
    same.hasResult = true;
    editor->statusText = {};
    EXPECT_FALSE(editor->applyToolResult(same, true, {}, "Write melody", "Melody written.", true));
    EXPECT_EQ(editor->statusText, "");
}

TEST_F(RetouchCommandTest, CancelRestoresTheSelectionOfTheOpeningInItsOrder)
{
    // "d" comes before "a", the reverse of their order in the song. A selection rebuilt by walking
    // the notes would come back as "a", "d" and fail the comparison.
    const std::vector<juce::String> chosen{flatId("d"), flatId("a")};
    canvas().setSelectedNoteIds(chosen);
    // Compared as a pointer after Escape: Cancel must not store the song anew, not even with equal
    // content.
    const auto song = processor->getProjectSnapshot();
    auto& open = openTool(0);
    open.gridSelector.setSelectedIndex(1, true);
    // The canvas shows the candidate and not the stored song, so note edits are locked until the
    // tool closes.
    EXPECT_FALSE(canvas().editable);

    EXPECT_TRUE(open.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(canvas().getSelectedNoteIds(), chosen);
    EXPECT_EQ(processor->getProjectSnapshot(), song);
    EXPECT_EQ(editor->statusText, "");
    EXPECT_TRUE(canvas().editable);
    // No audition song may remain after Cancel, or the discarded candidate would still be
    // published.
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
}

TEST_F(RetouchCommandTest, NeutralSettingsPreviewSuccessfullyAndApplyCommitsNothing)
{
    const auto steps = undoSteps();
    auto& open = openTool(2);
    // An unchanged candidate counts as a successful preview: Apply stays enabled and no message
    // appears. Applying it closes the panel without a step or a text, whereas a preview without a
    // result would keep the panel open.
    EXPECT_TRUE(open.applyButton.isEnabled());
    EXPECT_EQ(open.feedback.getText(), "");

    open.finish(true);
    EXPECT_FALSE(open.isVisible());
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(editor->statusText, "");
}

//==============================================================================
// Retouch command

TEST_F(RetouchCommandTest, ThePreviewShowsTheResultReadOnlyWithOutlinesOfTheChosenNotes)
{
    canvas().setSelectedNoteIds({flatId("a"), flatId("b")});
    auto& open = openTool(0);
    open.gridSelector.setSelectedIndex(1, true);

    EXPECT_FALSE(canvas().editable);
    ASSERT_EQ(canvas().outlineNotes.size(), 2u);
    // The outline keeps the written start 0.1 while the note itself is drawn at 0.0, so both
    // positions can be seen together.
    EXPECT_DOUBLE_EQ(canvas().outlineNotes[0].startBeat, 0.1);
    const auto& shown = canvas().shown.notes;
    // Just "a" and "b" were chosen, so exactly two notes reach beat 0.0. The second chord starts
    // at 4.05 and cannot be counted by mistake.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const NoteEvent& n) { return n.startBeat == 0.0; }), 2);
    EXPECT_NE(processor->getAuditionProjectSnapshot(), nullptr);
    EXPECT_EQ(canvas().getSelectedNoteIds().size(), 2u);
    // The stored song still has its written starts, because a preview lives in the canvas and the
    // audition song until Apply.
    EXPECT_EQ(songStarts(), (std::vector<double>{0.1, 0.1, 4.05, 4.05}));
}

// The outlines show the notes the tool works on: every note of the Section
// while none is selected, and again after Ctrl+A.
TEST_F(RetouchCommandTest, WithNothingSelectedTheOutlinesShowEveryNoteAsItStood)
{
    const std::vector<double> writtenStarts{0.1, 0.1, 4.05, 4.05};
    const auto outlineStarts = [this]
    {
        std::vector<double> starts;
        for (const auto& note : canvas().outlineNotes)
            starts.push_back(note.startBeat);
        // The order of the outlines is not under test, so the starts are sorted before they are
        // compared.
        std::sort(starts.begin(), starts.end());
        return starts;
    };
    for (const int kind : {RetouchPanel::quantize, RetouchPanel::strum, RetouchPanel::noteLength})
    {
        SCOPED_TRACE(kind);
        auto& open = openTool(kind);
        if (kind == RetouchPanel::quantize)
            open.gridSelector.setSelectedIndex(1, true);
        else if (kind == RetouchPanel::strum)
            open.spreadKnob.setValue(0.25, juce::sendNotificationSync);
        else
            open.lengthPresets.setSelectedIndex(0, true); // Staccato
        EXPECT_EQ(open.target.getText(), "All 4 notes");
        EXPECT_EQ(outlineStarts(), writtenStarts);

        // Narrowed to two notes, then widened again with Ctrl+A.
        canvas().onSelectionGestureBegin();
        // The selection changes between the begin and the end of a gesture, as with a mouse press
        // and release. Without the begin the panel would ignore the end.
        canvas().setSelectedNoteIds({flatId("c"), flatId("d")});
        canvas().onSelectionGestureEnd();
        EXPECT_EQ(outlineStarts(), (std::vector<double>{4.05, 4.05}));
        EXPECT_TRUE(open.keyPressed(juce::KeyPress('a', juce::ModifierKeys::ctrlModifier, 'a')));
        EXPECT_EQ(outlineStarts(), writtenStarts);
        // Cancelling leaves the song as written, so the next kind meets the same starts. The panel
        // also has to close, because a second opening is ignored while one is showing.
        open.finish(false);
        EXPECT_TRUE(canvas().outlineNotes.empty());
    }
}

TEST_F(RetouchCommandTest, ChoosingNotesWhileOpenNarrowsTheToolAndSelectAllWidensIt)
{
    auto& open = openTool(0);
    open.gridSelector.setSelectedIndex(1, true);
    EXPECT_EQ(open.target.getText(), "All 4 notes");
    ASSERT_NE(canvas().onSelectionGestureBegin, nullptr);

    // The press shows the Section as it was, with the scope's notes selected.
    canvas().onSelectionGestureBegin();
    EXPECT_TRUE(canvas().outlineNotes.empty());
    EXPECT_DOUBLE_EQ(canvas().shown.notes[0].startBeat, 0.1);
    // The tool works on the whole Section at this point, and that scope is stored as an empty
    // selection rather than as four selected notes.
    EXPECT_TRUE(canvas().getSelectedNoteIds().empty());

    canvas().setSelectedNoteIds({flatId("c"), flatId("d")});
    canvas().onSelectionGestureEnd();
    EXPECT_EQ(open.target.getText(), "2 notes selected");
    EXPECT_EQ(canvas().outlineNotes.size(), 2u);
    const auto& shown = canvas().shown.notes;
    // Quantizing now covers "c" and "d" alone, so "a" and "b" are back at their written 0.1 in the
    // preview.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const NoteEvent& n) { return n.startBeat == 0.1; }), 2);

    // A release without a press of the panel's own changes nothing.
    canvas().setSelectedNoteIds({flatId("a")});
    canvas().onSelectionGestureEnd();
    EXPECT_EQ(open.target.getText(), "2 notes selected");

    EXPECT_TRUE(open.keyPressed(juce::KeyPress('a', juce::ModifierKeys::ctrlModifier, 'a')));
    EXPECT_EQ(open.target.getText(), "All 4 notes");
    // Ctrl+A clears the selection instead of filling it, which returns the tool to the whole
    // Section. No note is left at 0.1 then, as all four are quantized again.
    EXPECT_TRUE(canvas().getSelectedNoteIds().empty());
    EXPECT_EQ(std::count_if(canvas().shown.notes.begin(), canvas().shown.notes.end(),
                            [](const NoteEvent& n) { return n.startBeat == 0.1; }),
              0);
}

TEST_F(RetouchCommandTest, ASongChangedFromOutsideFailsTheNextPreview)
{
    auto& open = openTool(1);
    open.spreadKnob.setValue(0.25, juce::sendNotificationSync);
    // Makes sure a preview is being auditioned before the song changes; otherwise the null check
    // further down would pass without proving anything.
    ASSERT_NE(processor->getAuditionProjectSnapshot(), nullptr);
    ASSERT_TRUE(processor->replaceProject(changedSong(), true, false).wasOk());

    // Nothing tells the open panel of the outside change. It notices when it next builds a
    // preview, then disables Apply and withdraws the audition song.
    open.refreshPreview();
    EXPECT_EQ(open.feedback.getText(), "The project changed. Press Escape and open the tool again.");
    EXPECT_FALSE(open.applyButton.isEnabled());
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);

    // Its message makes the card taller.
    EXPECT_EQ(open.getHeight(), 247 + 38 + 28 + (open.pointerSide != 0 ? 7 : 0));
}

TEST_F(RetouchCommandTest, ThePanelOpensBesideItsRailButtonAtItsKindsHeight)
{
    // Pairs of kind and content height. The component adds 14 px above and below, and 7 px more
    // when it has a pointer: kind 0 is 201 + 28 + 7 = 236 px with a pointer and 229 px without.
    const std::pair<int, int> heights[] = {{0, 201}, {1, 247}, {2, 303}};
    for (const auto& [kind, contentHeight] : heights)
    {
        SCOPED_TRACE(kind);
        auto& open = openTool(kind);
        const auto rail = editor->toolRail.getBounds();
        // The card takes the room between the rail and the notes less 4 px, held between 104 and
        // 132. Room of 120 gives 120, 90 gives 104 and 200 gives 132.
        const auto width = juce::jlimit(104, 132, noteAreaLeft() - 4 - rail.getX());
        EXPECT_EQ(open.getX(), rail.getX() - 14);
        EXPECT_EQ(open.getWidth(), width + 28);
        EXPECT_EQ(open.getHeight(), contentHeight + 28 + (open.pointerSide != 0 ? 7 : 0));

        // The button's bounds are relative to the rail, but the panel is placed in the content's
        // coordinates, so they are converted before the two are compared.
        const auto button = editor->contentWrapper.getLocalArea(
            &editor->toolRail, editor->toolRail.buttons[(size_t)(ToolRail::quantize + kind)].getBounds());
        EXPECT_EQ(open.pointerX, button.getCentreX() - open.getX());
        if (open.pointerSide == 1)
        {
            // Side 1 puts the panel below its button. The component's 14 px margin overlaps the
            // button, so that the pointer's tip touches the button's lower edge.
            EXPECT_EQ(open.getY() + 14, button.getBottom());
        }
        open.finish(false);
    }
}

// The panel reaches the piano roll's notes less 4 px, whatever the rail,
// label rail or window width, and its Apply reads in full.
TEST_F(RetouchCommandTest, ThePanelReachesTheNotesLessFourPixelsAndReadsApplyInFull)
{
    const auto applyWidth = juce::Font(12.5f, juce::Font::bold).getStringWidthFloat("Apply");
    for (const auto source : {PitchSource::written, PitchSource::scale, PitchSource::chordInput})
        for (const int width : {1160, 1360, 1900})
        {
            SCOPED_TRACE(juce::String((int)source) + " at " + juce::String(width));
            auto song = twoChordSong();
            song.pitchSource = source;
            ASSERT_TRUE(processor->replaceProject(song, false, false).wasOk());
            editor->setSize(width, 820);
            editor->syncFromProject();
            for (const int kind : {RetouchPanel::quantize, RetouchPanel::strum, RetouchPanel::noteLength})
            {
                auto& open = openTool(kind);
                const auto content = noteAreaLeft() - 4 - editor->toolRail.getX();
                EXPECT_EQ(open.getWidth(), juce::jlimit(104, 132, content) + 28) << kind;
                const auto ink = tavrel::theme::textColourOn(tavrel::theme::mauve, 4.5f);
                // The measured text width includes a little empty space beside the outer letters,
                // hence the 3 px allowance. A shortened or clipped label would fall short by far
                // more.
                EXPECT_GE((float)inkSpan(open.applyButton, ink), applyWidth - 3.0f)
                    << kind << ": " << open.applyButton.getWidth() << " px";
                open.finish(false);
            }
        }
}

TEST_F(RetouchCommandTest, EveryWindowHeightPlacesTheStrumPanelByTheRoomAroundItsButton)
{
    // The panel is opened once and stays open through every height, so this also checks that
    // resizing the editor places an open panel again.
    auto& open = openTool(1);
    for (int height = 640; height <= 1100; height += 10)
    {
        editor->setSize(1360, height);
        const auto button = editor->contentWrapper.getLocalArea(
            &editor->toolRail, editor->toolRail.buttons[(size_t)ToolRail::strum].getBounds());
        const auto work = editor->toolWorkArea();
        const auto below = work.getBottom() - button.getBottom(), above = button.getY() - work.getY();
        SCOPED_TRACE(juce::String(height) + ": " + juce::String(below) + " below, " + juce::String(above) + " above");

        // The strum panel needs 247 px of content and 7 px of pointer, 254 in all. Room below is
        // tried first, then room above; the empty margin is not counted.
        if (below >= 254)
        {
            EXPECT_EQ(open.pointerSide, 1);
            EXPECT_EQ(open.getY() + 14, button.getBottom());
        }
        else if (above >= 254)
        {
            EXPECT_EQ(open.pointerSide, 2);
        }
        else
        {
            // Without a pointer: at the top when there is less room below.
            EXPECT_EQ(open.pointerSide, 0);
            // Without a pointer the content takes 247 px and is aligned to one end of the work
            // area: the top when there is less room below the button than above, otherwise the
            // bottom.
            EXPECT_EQ(open.getY() + 14, below < above ? work.getY() : work.getBottom() - 247);
        }
    }
}

TEST_F(RetouchCommandTest, AStrumPanelWithoutRoomBelowItsButtonOpensAboveIt)
{
    editor->setSize(1360, 810);
    auto& open = openTool(1);
    const auto button = editor->contentWrapper.getLocalArea(
        &editor->toolRail, editor->toolRail.buttons[(size_t)ToolRail::strum].getBounds());
    // A reference, so the assignments below change the editor's own layout area. Resizing the
    // editor in between would compute it afresh.
    auto& card = editor->timelineCardArea;
    ASSERT_LT(editor->toolRail.getBottom(), button.getBottom() + 253);

    // 253 px below the button, one short of the panel and its pointer; 300 above.
    card = juce::Rectangle<int>::leftTopRightBottom(card.getX(), button.getY() - 300, card.getRight(),
                                                    button.getBottom() + 253);
    // Changing the rectangle triggers no layout by itself, so the placement is asked for by hand.
    editor->positionRetouchPanel();
    EXPECT_EQ(open.pointerSide, 2);
    EXPECT_EQ(open.getBottom() - 14, button.getY());
    EXPECT_EQ(open.getHeight(), 247 + 7 + 28);
    EXPECT_EQ(open.pointerX, button.getCentreX() - open.getX());

    // One more pixel flips the side. The 300 px above are still there, which shows that below is
    // preferred as soon as it fits.
    card = card.withBottom(button.getBottom() + 254);
    editor->positionRetouchPanel();
    EXPECT_EQ(open.pointerSide, 1);
    EXPECT_EQ(open.getY() + 14, button.getBottom());
}

TEST_F(RetouchCommandTest, OpeningAgainWhileAPanelShowsKeepsTheFirst)
{
    auto& first = openTool(0);
    const auto baseline = editor->toolBaseline;
    // Called directly instead of through openTool, because this call is expected to do nothing. A
    // new baseline here would hide changes made to the song since the first opening.
    editor->showRetouchTool(1);
    EXPECT_EQ(panel(), &first);
    EXPECT_EQ(editor->toolBaseline, baseline);
    EXPECT_TRUE(first.isCurrentlyModal(false));
}

//==============================================================================
// In a real window

namespace
{
class RetouchCommandWindowTest : public RetouchCommandTest
{
protected:
    void openWindow()
    {
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        // The peer and the visible state may need messages to be handled first, so the loop pumps
        // them until both are there.
        ASSERT_TRUE(pumpUntil([this] { return editor->getPeer() != nullptr && editor->isShowing(); }));
        peer = editor->getPeer();
    }

    ~RetouchCommandWindowTest() override
    {
        // Runs before the base destructor destroys the editor, so the window goes first. In a run
        // skipped for want of a display there is no window and the call has no effect.
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    // A press and a release through the window's peer, at a point of a component.
    void click(juce::Component& target, juce::Point<float> local)
    {
        // The peer expects positions relative to the component it belongs to, which is the editor.
        const auto at = editor->getLocalPoint(&target, local);
        // The first event carries the left button and is the press; the second carries none and is
        // the release.
        for (const auto modifiers : {juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
        {
            // Each event comes 40 ms after the one before, so the time stamps rise steadily
            // whatever the speed of the test.
            time += 40;
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, modifiers,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   time);
        }
    }

    void clickCentre(juce::Component& target)
    {
        click(target, target.getLocalBounds().getCentre().toFloat());
    }

    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F(RetouchCommandWindowTest, RealClicksKeepOneUndoStepAndEscapeDiscards)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    openWindow();
    const auto steps = undoSteps();

    clickCentre(editor->toolRail.buttons[(size_t)ToolRail::quantize]);
    ASSERT_TRUE(pumpUntil([this] { return panel() != nullptr && panel()->isShowing(); }));
    auto* open = panel();
    click(open->gridSelector, open->gridSelector.cellBounds(1).getCentre());
    EXPECT_EQ(open->gridSelector.selectedIndex, 1);
    // Choosing a grid step is a preview, so the history has not grown yet.
    EXPECT_EQ(undoSteps(), steps);

    // A click on the header, outside the card, keeps the change.
    click(editor->contentWrapper, editor->headerArea().getCentre().toFloat());
    ASSERT_TRUE(pumpUntil([open] { return !open->isVisible(); }));
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(songStarts(), (std::vector<double>{0.0, 0.0, 4.0, 4.0}));

    ASSERT_TRUE(processor->replaceProject(twoChordSong(), false, false).wasOk());
    editor->syncFromProject();
    editor->statusText = {};
    clickCentre(editor->toolRail.buttons[(size_t)ToolRail::strum]);
    // The editor may still hold the finished first panel, so the wait asks for a different one
    // that is showing.
    ASSERT_TRUE(pumpUntil([this, open] { return panel() != nullptr && panel() != open && panel()->isShowing(); }));
    open = panel();
    open->spreadKnob.setValue(0.3, juce::sendNotificationSync);
    // A key press sent through the peer goes to the component with the keyboard focus, so the
    // panel needs it before Escape is sent.
    ASSERT_TRUE(giveKeyboardFocus(*open));
    const auto before = processor->getProjectSnapshot();
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([open] { return !open->isVisible(); }));
    EXPECT_EQ(processor->getProjectSnapshot(), before);
    EXPECT_EQ(editor->statusText, "");
}

TEST_F(RetouchCommandTest, TheEditorShowsTheStrumCardBesideTheRail)
{
    canvas().setSelectedNoteIds({flatId("a"), flatId("b")});
    auto& open = openTool(1);
    open.spreadKnob.setValue(0.3, juce::sendNotificationSync);
    ASSERT_EQ(canvas().outlineNotes.size(), 2u);

    const auto image = render(editor->contentWrapper);
    saveRendering(image, "retouch", "editor-strum-with-outlines");
    const auto card = open.getBounds();
    // The card begins 14 px inside the component, so x + 18 lies 4 px within its fill and x + 14
    // is its outline. 150 px down is well inside the 247 px of content.
    EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX() + 18, card.getY() + 150), tavrel::theme::base, 2));
    EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX() + 14, card.getY() + 150), tavrel::theme::surface2, 2));
}

// Note length on every note of the Section, in the first dark and the first
// light theme: the card beside the rail with Apply in full, and the notes'
// outlines as they were.
TEST_F(RetouchCommandTest, NoteLengthOnEveryNoteRenderingsInADarkAndALightTheme)
{
    namespace theme = tavrel::theme;
    for (int mode = 0; mode < 2; ++mode)
    {
        theme::applySelection({0, mode}, false);
        editor->applyTheme();
        // The theme's id goes into the name of the saved picture and into the failure messages,
        // which keeps the two passes apart.
        const juce::String id = theme::variants()[(size_t)theme::state().variantIndex].id;
        auto& open = openTool(RetouchPanel::noteLength);
        open.lengthPresets.setSelectedIndex(0, true); // Staccato
        ASSERT_EQ(canvas().outlineNotes.size(), 4u) << id;

        const auto image = render(editor->contentWrapper);
        saveRendering(image, "retouch", id + "-editor-note-length-every-note");
        const auto card = open.getBounds();
        EXPECT_TRUE(coloursNear(image.getPixelAt(card.getX() + 18, card.getY() + 150), theme::base, 2)) << id;
        // Closed before the theme changes, since the second pass could not open a panel of its own
        // while this one is showing.
        open.finish(false);
    }
}


/*
 * Opens either tool through the editor, works the dialog's own controls, and compares the project,
 * undo list and status text with those from before. Both tools share the one activeToolPanel slot,
 * so melody() and performance() cast that pointer and yield null when the other kind is there. A
 * test calls openOn(), then a show command, then an accessor. After that close(true) applies the
 * result, while close(false) leaves the project as it is but keeps the choices made.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/WelcomeDialog.h"
#include "model/SectionFlattening.h"
#include "support/WrittenVerse.h"
#include "ui/dialogs/MelodyDialog.h"
#include "ui/dialogs/PerformanceToolDialog.h"
#include "ui/editor/EditorTestSupport.h"

#include <functional>
#include <optional>
#include <vector>

// The melody and performance commands on a real processor without a window:
// when they open, the dialog's size, what one apply writes and names, undo,
// an outside change, Cancel, and what the chord source choice remembers.

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// The editor is opened by openOn() and not by a constructor, because each test picks its song and
// some open several in turn. The members are public because the case lambdas reach them through a
// ToolCommandTest&, which C++ would not allow for protected members from a derived test class.
class ToolCommandTest : public EditorTest
{
public:
    // The tests that load several songs reset the editor first, so no old editor is open when
    // startWith() runs again.
    void openOn(const Project& song)
    {
        startWith(song);
        editor = openEditor();
        editor->setSize(1360, 820);
        editor->welcomeDialog->setVisible(false);
    }

    // An ASSERT that fails midway leaves the dialog modal, so its modal state is ended before the
    // editor is destroyed. Passing false asks whether it is modal at all, not only whether it is
    // the foremost modal component. The editor itself may already be null after a loop that resets
    // it.
    ~ToolCommandTest() override
    {
        if (editor != nullptr && editor->activeToolPanel != nullptr && editor->activeToolPanel->isCurrentlyModal(false))
            editor->activeToolPanel->exitModalState(0);
        editor.reset();
    }

    // Null when no tool was opened or when the slot holds the other dialog, so a test that is
    // unsure of the kind asserts on it first.
    MelodyDialog* melody() const
    {
        return dynamic_cast<MelodyDialog*>(editor->activeToolPanel.get());
    }

    PerformanceToolDialog* performance() const
    {
        return dynamic_cast<PerformanceToolDialog*>(editor->activeToolPanel.get());
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};
} // namespace

TEST_F(ToolCommandTest, NeitherToolOpensOutsideWrittenNotes)
{
    for (const auto source : {PitchSource::chordInput, PitchSource::scale})
    {
        auto song = writtenVerseSong(true);
        song.pitchSource = source;
        openOn(song);
        const auto before = processor->getProject();
        editor->showMelodyTool();
        editor->showPerformanceTool(0);
        EXPECT_EQ(editor->activeToolPanel, nullptr);
        // The baseline must stay null too: a refused command leaves no trace of a tool having been
        // started.
        EXPECT_EQ(editor->toolBaseline, nullptr);
        EXPECT_TRUE(sameProject(processor->getProject(), before, false));
        editor.reset();
    }
}

TEST_F(ToolCommandTest, DialogsAre900WideAndFitTheContentHeight)
{
    openOn(writtenVerseSong(true));
    // Both pairs fit a height of 720, cut to the content height less 16: at 800 the limit would be
    // 784, so 720 stands, and at 700 it is 684.
    const std::pair<int, int> cases[] = {{800, 720}, {700, 684}};
    for (const auto& [height, expected] : cases)
    {
        for (const bool isMelody : {true, false})
        {
            // The wrapper is resized directly, so the content height is exact and does not depend
            // on the editor's layout. It must happen before the tool opens, since the bounds are
            // read straight afterwards.
            editor->contentWrapper.setSize(1340, height);
            if (isMelody)
                editor->showMelodyTool();
            else
                editor->showPerformanceTool(1);
            auto* dialog = editor->activeToolPanel.get();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->getWidth(), 900) << height;
            EXPECT_EQ(dialog->getHeight(), expected) << height;
            EXPECT_EQ(dialog->getBounds().getCentre(), editor->contentWrapper.getLocalBounds().getCentre());
            EXPECT_TRUE(dialog->isCurrentlyModal(false));
            EXPECT_TRUE(editor->dialogBackdrop.isVisible());
            EXPECT_EQ(editor->dialogBackdrop.getBounds(), editor->contentWrapper.getLocalBounds());
            if (!isMelody)
            {
                EXPECT_EQ(performance()->settings.mode, PerformanceMode::chop);
            }
            // Ended by hand before the next round, so that each dialog opens with no earlier one
            // still modal or visible.
            dialog->exitModalState(0);
            dialog->setVisible(false);
        }
    }
}

TEST_F(ToolCommandTest, OneApplyIsOneNamedUndoStep)
{
    // One row is a song with or without a progression, the actions up to the apply, and the undo
    // name and status line they must leave.
    struct Case
    {
        const char* name;
        bool progression;
        std::function<void(ToolCommandTest&)> run;
        const char* transaction;
        const char* status;
    };
    const Case cases[] = {
        {"melody, whole Section", true,
         [](ToolCommandTest& t)
         {
             t.editor->showMelodyTool();
             t.melody()->close(true);
         },
         "Write melody in Section", "Section notes replaced by the melody. Undo restores them."},
        {"melody, bars 2-3", true,
         [](ToolCommandTest& t)
         {
             // Bars count from zero here, so {1, 2} is reported as bars 2 to 3. The selection is
             // made before the tool opens and narrows the undo name from "Write melody in Section"
             // to "Write melody".
             t.editor->timelineCanvas->barSelection = BarSet({1, 2});
             t.editor->showMelodyTool();
             t.melody()->close(true);
         },
         "Write melody", "Melody written in bars 2\xe2\x80\x93" "3. Undo restores the notes there."},
        {"melody, Bars 16 on 4 bars", false,
         [](ToolCommandTest& t)
         {
             t.editor->showMelodyTool();
             auto& bars = t.melody()->barsSwitch;
             // The index is looked up by its text, so the case does not depend on the order of the
             // options. Passing true sends the change notification, as a click would.
             bars.setSelectedIndex(bars.options.indexOf("16"), true);
             t.melody()->close(true);
         },
         "Write melody in Section", "Melody written; the Section now lasts 16 bars. Undo restores both."},
        {"Bassline over selected notes", false,
         [](ToolCommandTest& t)
         {
             // Two selected notes turn the apply from the whole Section to the selection, which
             // both the undo name and the status must say.
             t.editor->timelineCanvas->setSelectedNoteIds({"section:0:0:a", "section:0:0:b"});
             t.editor->showPerformanceTool(2);
             t.performance()->close(true);
         },
         "Perform selected notes", "Bass added under the selected notes. Undo removes it."},
        {"performance, whole Section", true,
         [](ToolCommandTest& t)
         {
             t.editor->showPerformanceTool(0);
             t.performance()->close(true);
         },
         "Perform progression in Section", "Section notes replaced by the performance. Undo restores them."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        openOn(writtenVerseSong(c.progression));
        const auto before = processor->getProject();
        // Taken after loading, so only the apply counts and the expected total is steps + 1.
        const auto steps = processor->undoManager.getUndoDescriptions().size();

        c.run(*this);
        EXPECT_EQ(editor->trace().lastUndoStepName, juce::String::fromUTF8(c.transaction));
        // The texts are decoded as UTF-8 because the bars case holds a three-byte dash. Its
        // literal is split before the 3, as a hex escape would otherwise take that character as
        // one more digit.
        EXPECT_EQ(editor->statusText, juce::String::fromUTF8(c.status));
        EXPECT_EQ(processor->undoManager.getUndoDescriptions().size(), steps + 1);
        EXPECT_FALSE(sameProject(processor->getProject(), before, false));
        // The dialog object outlives its close and is merely hidden, so the pointer can still be
        // read here.
        EXPECT_FALSE(editor->activeToolPanel->isVisible());
        EXPECT_FALSE(editor->dialogBackdrop.isVisible());

        processor->undoManager.undo();
        EXPECT_TRUE(sameProject(processor->getProject(), before, false));
        editor.reset();
    }
}

TEST_F(ToolCommandTest, MelodyGrowsTheSectionItWrites)
{
    openOn(writtenVerseSong(false));
    editor->showMelodyTool();
    auto& bars = melody()->barsSwitch;
    bars.setSelectedIndex(bars.options.indexOf("16"), true);
    melody()->close(true);
    const auto song = processor->getProject();
    // 16 bars of 4 beats make 64 beats, and the growth and the notes arrive with the same apply.
    EXPECT_DOUBLE_EQ(sectionLengthBeats(song.sections[0]), 64.0);
    EXPECT_FALSE(song.sections[0].sequence[0].notes.empty());
}

TEST_F(ToolCommandTest, AnOutsideChangeFailsTheNextPreview)
{
    openOn(writtenVerseSong(true));
    for (const bool isMelody : {true, false})
    {
        if (isMelody)
            editor->showMelodyTool();
        else
            editor->showPerformanceTool(0);
        auto song = processor->getProject();
        // The two rounds share one editor and project, so the names differ: after the first round
        // the Section is already "Chorus", and setting that again would change nothing.
        song.sections[0].name = isMelody ? "Chorus" : "Bridge";
        ASSERT_TRUE(processor->replaceProject(song, true, false).wasOk());

        const auto message = "The project changed. Cancel and reopen the tool.";
        if (isMelody)
        {
            // The preview is refreshed directly, so the check does not wait for the dialog to do
            // it. A changed project blocks Apply and leaves Cancel as the way out.
            melody()->refreshPreview();
            EXPECT_EQ(melody()->summaryLabel.getText(), message);
            EXPECT_FALSE(melody()->applyButton.isEnabled());
            melody()->close(false);
        }
        else
        {
            performance()->refreshPreview();
            EXPECT_FALSE(performance()->applyButton.isEnabled());
            EXPECT_EQ(performance()->feedbackLabel.getText(), message);
            performance()->close(false);
        }
        // Cancelling must not bring back the project from before the tool opened, as that would
        // wipe out the outside change.
        EXPECT_EQ(processor->getProject().sections[0].name, song.sections[0].name);
    }
}

TEST_F(ToolCommandTest, CancelChangesNothingButRemembersTheChoices)
{
    openOn(writtenVerseSong(true));
    const auto before = processor->getProject();
    editor->showMelodyTool();
    // Picks a style other than the current one: folk if it is ballad, otherwise ballad. A reopened
    // dialog that merely showed its default would then fail the check.
    const auto style = melody()->currentSettings().style == styleBallad ? styleFolk : styleBallad;
    melody()->styleSelector.setSelectedIndex(style, true);
    melody()->close(false);
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
    editor->showMelodyTool();
    EXPECT_EQ(melody()->currentSettings().style, (int)style);
    melody()->close(false);

    editor->showPerformanceTool(0);
    performance()->onRange(2, 3);
    // The ranges are read back from the dialog after the change, and the reopened dialog must give
    // the same ones.
    const auto ranges = performance()->octaveRanges();
    performance()->close(false);
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
    editor->showPerformanceTool(0);
    EXPECT_EQ(performance()->octaveRanges(), ranges);
    performance()->close(false);
}

TEST_F(ToolCommandTest, ChordSourceChoicesAreRememberedByTheProcessor)
{
    openOn(writtenVerseSong(true));
    // The flag has to start as true, or the later false would not show that the callback wrote it.
    ASSERT_TRUE(processor->melodyChordSourceIsScale);
    editor->showMelodyTool();
    melody()->chordSourceSwitch.onChange(ChordSource::chords);
    EXPECT_FALSE(processor->melodyChordSourceIsScale);
    melody()->close(false);

    editor->timelineCanvas->setSelectedNoteIds({"section:0:0:a"});
    editor->showPerformanceTool(0);
    // Set to true after the dialog opens, so that notes leaving it alone can be told from notes
    // clearing it. Melody keeps its own flag, apart from this one.
    processor->toolChordSourceIsScale = true;
    performance()->chordSourceSwitch.onChange(ChordSource::notes);
    EXPECT_TRUE(processor->toolChordSourceIsScale) << "Notes leaves it alone";
    performance()->chordSourceSwitch.onChange(ChordSource::chords);
    EXPECT_FALSE(processor->toolChordSourceIsScale);
    performance()->close(false);
}

TEST_F(ToolCommandTest, TheRailOpensTheToolsOverTheSection)
{
    openOn(writtenVerseSong(true));
    // The rail callback is called as a click would call it: 4 opens the melody tool, and 3 opens
    // the performance tool in bassLine mode.
    editor->toolRail.onToolChosen(4);
    ASSERT_NE(melody(), nullptr);
    EXPECT_TRUE(melody()->isVisible());
    melody()->close(false);
    EXPECT_EQ(editor->toolBaseline, nullptr);

    editor->toolRail.onToolChosen(3);
    ASSERT_NE(performance(), nullptr);
    EXPECT_EQ(performance()->settings.mode, PerformanceMode::bassLine);
    performance()->close(false);
}

TEST_F(ToolCommandTest, RenderingsOfTheDialogsTheCommandsOpen)
{
    openOn(writtenVerseSong(true));
    for (int mode = 0; mode < 3; ++mode)
    {
        editor->showPerformanceTool(mode);
        ASSERT_NE(performance(), nullptr);
        // The mode argument and the enum value have to agree for 0, 1 and 2, since callers pass a
        // plain int.
        EXPECT_EQ((int)performance()->settings.mode, mode);
        EXPECT_TRUE(performance()->applyButton.isEnabled()) << "the first preview ran";
        saveRendering(render(*performance()), "performance-command", "variant0-mode" + juce::String(mode));
        performance()->close(false);
    }

    // The smallest editor still holds the whole dialog inside its content.
    editor->setSize(1160, 700);
    editor->showMelodyTool();
    ASSERT_NE(melody(), nullptr);
    // The editor is now 1160 wide, and the dialog must lie wholly within the content, not just
    // overlap it.
    EXPECT_TRUE(editor->contentWrapper.getLocalBounds().contains(melody()->getBounds()));
    EXPECT_TRUE(melody()->applyButton.isEnabled());
    saveRendering(render(*editor), "melody", "variant0-editor-1160x700");
    melody()->close(false);
}

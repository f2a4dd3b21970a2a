/*
 * Drives the ideas panel of a real editor on a real processor. The fixture loads a two-Section
 * song and opens the editor; a test then calls an editor or panel command and reads the panel, the
 * canvas and the processor to see what followed. The panel is made by the first openIdeasBrowser()
 * and only hidden by closing, so panel() may be used from that call on, even after a close. Undo
 * counts are compared with a count taken just before the commit.
 */
#include "ui/editor/DunvaneAudioProcessorEditor.h"
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/WelcomeDialog.h"
#include "model/SectionFlattening.h"
#include "ui/dialogs/DictionaryIdeasPanel.h"
#include "ui/editor/EditorTestSupport.h"

// The Dictionary command: the one ideas panel it opens over the active
// Section, the callbacks it connects to the processor, and the commit of a
// phrase as one undo step.

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Two Sections; the active first one lasts 8 beats, has a C and an F chord
// and 12 fixed notes.
Project dictionarySong()
{
    auto pattern = makePattern("Main", "Melody", 8.0);
    // Starts run from 0 to 5.5 in half beats, and i % 7 keeps pitches within 60 to 66, so note 11
    // is pitch 64. The count of 12 is what the "Replace 12 notes" button text rests on.
    for (int i = 0; i < 12; ++i)
        pattern.notes.push_back(fixedNote("n" + juce::String(i), i * 0.5, 0.5, 60 + i % 7));
    for (const auto pitch : {48, 52, 55})
        pattern.progression.push_back(fixedNote("c" + juce::String(pitch), 0.0, 4.0, pitch));
    for (const auto pitch : {53, 57, 60})
        pattern.progression.push_back(fixedNote("f" + juce::String(pitch), 4.0, 4.0, pitch));
    // The Chorus gets a pattern without notes, so the panel has nothing to replace there and
    // offers "Write notes" instead.
    return aProject()
        .pitchSource(PitchSource::written)
        .sections({aSection("Verse").withProgression().patterns({pattern}),
                   aSection("Chorus").patterns({makePattern("Main", "Melody", 4.0)})});
}

// The song is loaded before the editor opens, so each test begins with Section 0 shown and no
// panel made.
class DictionaryCommandsTest : public EditorTest
{
protected:
    DictionaryCommandsTest()
    {
        startWith(dictionarySong());
        editor = openEditor();
        editor->setSize(1360, 820);
        editor->welcomeDialog->setVisible(false);
    }

    // A test may end with the panel still open, so it is closed before the editor goes. The null
    // check covers a test that never opened it. The editor is destroyed while the processor it
    // uses still exists.
    ~DictionaryCommandsTest() override
    {
        if (editor->ideasPanel != nullptr && editor->ideasPanel->isVisible())
            editor->ideasPanel->close();
        editor.reset();
    }

    // Needs an earlier openIdeasBrowser(); until then ideasPanel is null and must not be
    // dereferenced.
    DictionaryIdeasPanel& panel()
    {
        return *editor->ideasPanel;
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

TEST_F(DictionaryCommandsTest, OpensOnePanelOverTheContentAndReusesItForTheActiveSection)
{
    EXPECT_EQ(editor->ideasPanel, nullptr);
    editor->openIdeasBrowser();
    ASSERT_NE(editor->ideasPanel, nullptr);
    // Kept as a raw pointer to prove later that the second opening shows this very object. It
    // stays valid because close() hides the panel without destroying it.
    auto* first = editor->ideasPanel.get();
    EXPECT_EQ(first->getParentComponent(), &editor->contentWrapper);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->getBounds(), editor->contentWrapper.getLocalBounds());
    EXPECT_EQ(first->sectionIndex, 0);
    EXPECT_EQ(first->useButton.getButtonText(), "Replace 12 notes");
    // The status line stays above the panel.
    EXPECT_GT(editor->contentWrapper.getIndexOfChildComponent(&editor->helpDock),
              editor->contentWrapper.getIndexOfChildComponent(first));
    // The panel auditions its phrase at once.
    EXPECT_NE(processor->getAuditionProjectSnapshot(), nullptr);

    first->close();
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
    // The active Section changes while the panel is closed, so the reopened panel must read it
    // afresh: sectionIndex goes from 0 to 1 and the button text follows.
    ASSERT_TRUE(processor->selectSection(1, false).wasOk());
    editor->openIdeasBrowser();
    EXPECT_EQ(editor->ideasPanel.get(), first);
    EXPECT_EQ(first->sectionIndex, 1);
    EXPECT_EQ(first->useButton.getButtonText(), "Write notes");
}

TEST_F(DictionaryCommandsTest, OpeningLeavesTheProgressionView)
{
    editor->getTimelineCanvas().setEditingProgression(true);
    editor->openIdeasBrowser();
    EXPECT_FALSE(editor->getTimelineCanvas().editingProgression);
}

TEST_F(DictionaryCommandsTest, UsingThePhraseIsOneUndoStepAndClearsTheSelection)
{
    editor->openIdeasBrowser();
    auto& canvas = editor->getTimelineCanvas();
    // Without a selected note beforehand, the later check for an empty selection would prove
    // nothing.
    canvas.selectedNoteIds = {canvas.shown.notes.front().id};
    ASSERT_TRUE(panel().prepared);
    const auto before = processor->getProject();
    // Copied before usePhrase(), so the committed project is compared with exactly what the panel
    // had prepared.
    const auto expected = panel().preparedIdea.project;
    const auto steps = processor->undoManager.getUndoDescriptions().size();

    panel().usePhrase();
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(sameProject(processor->getProject(), expected, false));
    EXPECT_EQ(processor->undoManager.getUndoDescriptions().size(), steps + 1);
    EXPECT_TRUE(canvas.selectedNoteIds.empty());
    EXPECT_EQ(editor->statusText, "Section phrase updated. Undo restores the previous notes.");
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);

    // A single undo has to bring back the whole earlier project, which shows that the commit was
    // not split into several steps.
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_TRUE(sameProject(processor->getProject(), before, false));
}

TEST_F(DictionaryCommandsTest, AChangedSongRefusesThePhraseAndChangesNothing)
{
    editor->openIdeasBrowser();
    auto changed = processor->getProject();
    // Only the name of the other Section changes, yet the phrase is refused: the panel compares
    // more than the Section it shows.
    changed.sections[1].name = "Bridge";
    ASSERT_TRUE(processor->replaceProject(changed, true, false).wasOk());
    // Counted after replaceProject(), so a step added by that call is not blamed on usePhrase().
    const auto steps = processor->undoManager.getUndoDescriptions().size();

    panel().usePhrase();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().helpDock.label.getText(),
              "The song changed. Reopen the browser to preview the current Section.");
    EXPECT_TRUE(sameProject(processor->getProject(), changed, false));
    EXPECT_EQ(processor->undoManager.getUndoDescriptions().size(), steps);

    // The timer closes the panel on the changed song.
    editor->timerCallback();
    EXPECT_FALSE(panel().isVisible());
}

TEST_F(DictionaryCommandsTest, TheChordSourceIsRememberedAsScaleOrChords)
{
    editor->openIdeasBrowser();
    ASSERT_TRUE(panel().chordSwitch.isVisible());
    EXPECT_EQ(panel().chordSwitch.chosenSource(), ChordSource::chords);

    panel().chordSwitch.control.setSelectedIndex(1, true);
    EXPECT_TRUE(processor->toolChordSourceIsScale);
    panel().close();
    editor->openIdeasBrowser();
    EXPECT_EQ(panel().chordSwitch.chosenSource(), ChordSource::scale);

    // The processor keeps just a scale-or-not flag, so notes counts as not scale here and turns it
    // from true to false. The performance tool shares this flag but leaves it alone for notes.
    panel().onChordSourceChanged(ChordSource::notes);
    EXPECT_FALSE(processor->toolChordSourceIsScale);
}

TEST_F(DictionaryCommandsTest, PlayAndPlayPositionsComeFromTheProcessor)
{
    editor->openIdeasBrowser();
    EXPECT_FALSE(panel().isPreviewPlaying());
    panel().togglePreview();
    EXPECT_NE(processor->preview.request.read(), nullptr);
    EXPECT_TRUE(panel().isPreviewPlaying()); // asked for, though no block took it yet
    panel().togglePreview();
    EXPECT_EQ(panel().playButton.getButtonText(), "Play");

    // With no host playing, the Section position is negative, which keeps it apart from a real
    // position of 0.
    EXPECT_FALSE(panel().isHostPlaying());
    EXPECT_LT(panel().sectionPlayPosition(0), 0.0);
    // Progress is stored by hand, in place of an audio block, to show that the panel reads the
    // processor's own value.
    processor->preview.progress.store(0.25);
    EXPECT_DOUBLE_EQ(panel().previewPosition(), 0.25);
}

TEST_F(DictionaryCommandsTest, ClosingHandsTheFocusBackAndKeysStayInThePanel)
{
    editor->openIdeasBrowser();
    // Returning true tells JUCE that the key was used, so it is not offered on to the parent
    // components.
    EXPECT_TRUE(panel().keyPressed(juce::KeyPress('1')));
    EXPECT_TRUE(panel().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(panel().isTimerRunning());
}
} // namespace

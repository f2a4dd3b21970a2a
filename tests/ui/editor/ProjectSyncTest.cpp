/*
 * Drives a plugin editor and its processor together and checks what the controls show after a
 * refresh. A test loads a song with startWith, opens an editor, changes the project through commit
 * and reads the editor's members directly. syncFromProject carries project changes to the heading,
 * canvas, strip and tool rail, while timerCallback, updatePlayheads and refreshProjectDirtyState
 * are called by hand for chords, playback and unsaved edits. Since many tests set members such as
 * dragMode without mouse events, they also have to make the follow-up call themselves.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "kit/PlatformFiles.h"
#include "kit/SettingsStore.h"
#include "kit/UpdateChecker.h"
#include "kit/ui/WelcomeDialog.h"
#include "model/SectionFlattening.h"
#include "ui/dialogs/MelodyDialog.h"
#include "ui/dialogs/PerformanceToolDialog.h"
#include "ui/dialogs/ProjectLibraryOverlay.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/editor/HelpOverlay.h"

#include <cstdlib>

using namespace Dunvane;
using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
using TimelineCanvasAccess = TimelineCanvas;

// The plain char constructor of juce::String is meant for ASCII text, so literals with escaped
// bytes, such as the middle dot, have to pass through CharPointer_UTF8.
juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

// Two Sections; the first, "Verse", holds 12 notes over 4 bars on the 1/16 grid.
Project verseSong()
{
    auto song = songWithSections(2);
    auto& verse = song.sections[0];
    verse.name = "Verse";
    auto& pattern = verse.sequence[0];
    pattern.lengthBeats = 16.0;
    pattern.notes.clear();
    // Notes v0 to v11 start on beats 0 to 11 with pitches 60 to 71, each half a beat long. Beats
    // 12 to 16 stay free, and later tests put their extra notes at 13, 14 and 15.
    for (int n = 0; n < 12; ++n)
        pattern.notes.push_back(fixedNote("v" + juce::String(n), n * 1.0, 0.5, 60 + n));
    return song;
}

// A Section whose length and chords come from its progression.
Section progressionSection(const juce::String& name)
{
    Section section;
    section.name = name;
    auto pattern = makePattern("Pattern", "Melody", 16.0);
    pattern.notes.push_back(fixedNote("p-note", 0.0, 1.0, 67));
    // Three notes at beat 0 (C, E, G) and three at beat 8 (A, C, E), each 8 beats long, fill the
    // 16 beats. They are read back as the chords C and Am.
    for (const auto& [id, pitch, start] :
         {std::tuple{"c1", 60, 0.0}, std::tuple{"c2", 64, 0.0}, std::tuple{"c3", 67, 0.0}, std::tuple{"a1", 57, 8.0},
          std::tuple{"a2", 60, 8.0}, std::tuple{"a3", 64, 8.0}})
        pattern.progression.push_back(fixedNote(id, start, 8.0, pitch));
    section.sequence.push_back(pattern);
    section.hasProgression = true;
    return section;
}

// Tests open their editors themselves, after loading a song, because much of what they check is
// the state that opening alone produces.
class ProjectSyncTest : public EditorTest
{
protected:
    // The caller owns the editor and keeps the checker, which goes in as a plain pointer and so
    // has to outlive the editor.
    std::unique_ptr<DunvaneAudioProcessorEditor> open(tavrel::UpdateChecker* checker = nullptr)
    {
        auto seams = editorSeams();
        seams.updateChecker = checker;
        auto editor = std::make_unique<DunvaneAudioProcessorEditor>(*processor, seams);
        editor->welcomeDialog->setVisible(false);
        return editor;
    }

    // Commits the edit as the user's own commands do, then refreshes.
    void commit(DunvaneAudioProcessorEditor& editor, const Project& project)
    {
        // A rejected project ends this helper but not the test. Unless a test sets commitRefresh
        // first, the refresh below counts as a change from elsewhere: it waits while the canvas is
        // being dragged, and it may scroll to notes that are new.
        ASSERT_TRUE(processor->replaceProject(project, true, true).wasOk());
        editor.syncFromProject();
    }

    static juce::String tooltipOf(juce::Component& c)
    {
        return dynamic_cast<juce::TooltipClient&>(c).getTooltip();
    }
};

TEST_F(ProjectSyncTest, HeadingLengthAndSnapDescribeTheActiveSection)
{
    startWith(verseSong());
    auto editor = open();

    EXPECT_EQ(editor->sectionHeading.getText(), "Verse");
    EXPECT_EQ(editor->sectionHeading.getTooltip(),
              utf8("Section 1 of 2: Verse\n12 notes \xc2\xb7 4 bars \xc2\xb7 1/16 grid"));
    EXPECT_EQ(editor->sectionLengthButton.getButtonText(), utf8("Length: 4 bars \xe2\x8c\x84"));
    EXPECT_EQ(editor->sectionLengthButton.getTooltip(), "Change the duration of this Section.");
    EXPECT_EQ(editor->snapButton.getButtonText(), utf8("Snap: 1/16 \xe2\x8c\x84"));
    EXPECT_FALSE(editor->progressionOverview.isVisible());

    // The menu buttons are as wide as their texts want.
    const auto snapWidth = (int)std::ceil(juce::Font(13.0f, juce::Font::bold).getStringWidthFloat("Snap: 1/16")) + 26;
    // The arrow is not measured as text. A label that ends in one gets the width of its words,
    // rounded up, plus 26; a label without one gets 14.
    EXPECT_EQ(DunvaneAudioProcessorEditor::menuButtonWidth(utf8("Snap: 1/16 \xe2\x8c\x84")), snapWidth);
    EXPECT_EQ(editor->snapButton.getWidth(), snapWidth);
    EXPECT_EQ(DunvaneAudioProcessorEditor::menuButtonWidth("Length: 4 bars"),
              (int)std::ceil(juce::Font(13.0f, juce::Font::bold).getStringWidthFloat("Length: 4 bars")) + 14);

    // Both open their menus.
    EXPECT_TRUE(editor->sectionLengthButton.isEnabled());
    EXPECT_TRUE(editor->snapButton.isEnabled());

    // Triplet steps read as such.
    editor->getTimelineCanvas().ownSnapBeats = 1.0 / 3.0;
    // A third of a beat is one of three equal steps in a quarter note, which is an eighth triplet.
    // The step was written straight into the canvas, so the label has to be updated by hand.
    editor->updateSnapLabel();
    EXPECT_EQ(editor->snapButton.getButtonText(), utf8("Snap: 1/8T \xe2\x8c\x84"));
}

TEST_F(ProjectSyncTest, AProgressionSetsTheLengthAndShowsTheOverviewInWrittenMode)
{
    auto song = verseSong();
    song.sections[1] = progressionSection("Chorus");
    startWith(song);
    auto editor = open();
    // The progression belongs to the second Section, so the overview has nothing to show until
    // that Section is active.
    editor->activateSection(1);

    // No arrow on this label, because the length comes from the progression and cannot be picked.
    // The width therefore uses the smaller margin too.
    EXPECT_EQ(editor->sectionLengthButton.getButtonText(), "Length: 4 bars");
    EXPECT_EQ(editor->sectionLengthButton.getTooltip(),
              "Set by this Section's progression. Import a new progression to change it.");
    EXPECT_EQ(editor->sectionLengthButton.getWidth(), DunvaneAudioProcessorEditor::menuButtonWidth("Length: 4 bars"));

    auto& overview = editor->progressionOverview;
    EXPECT_TRUE(overview.isVisible());
    EXPECT_EQ(overview.totalBeats, 16.0);
    ASSERT_EQ(overview.patternSpans.size(), 1u);
    EXPECT_EQ(overview.patternSpans[0].end, 16.0);
    // The six progression notes group by their start into two chords, at beats 0 and 8. The canvas
    // still takes all six as reference notes, as checked below.
    ASSERT_EQ(overview.chordSpans.size(), 2u);
    EXPECT_EQ(overview.summary, "4 bars of Section progression: C / Am");
    EXPECT_EQ(overview.getDescription(), "4 bars of Section progression: C / Am. Drop a MIDI file to replace it.");
    EXPECT_EQ(editor->timelineRuler.getHeight(), 42); // the ruler makes room

    // The progression's chords become the reference notes of written songs.
    EXPECT_EQ(editor->getTimelineCanvas().referenceNotes.size(), 6u);

    // Rail buttons are addressed by position, here 10 for playing the chords and 1 for the
    // arpeggio, so a change in the rail's order has to be carried over to these tests.
    auto& play = editor->toolRail.buttons[10];
    EXPECT_TRUE(play.isEnabled());
    EXPECT_EQ(play.getTooltip(), utf8("Play the chords \xc2\xb7 Plays the Section's progression with its notes."));
    EXPECT_EQ(editor->toolRail.buttons[1].getTooltip(),
              utf8("Arpeggio \xc2\xb7 Plays the chords of this progression one note at a time, on a rhythm you draw. "
                   "Replaces the Section notes; Undo restores them."));

    // Out of written mode the overview goes.
    song.pitchSource = PitchSource::scale;
    // The local song was not touched by activateSection and still names the Verse as active.
    // Without this line the overview could vanish because of a change of Section, and the check
    // would say nothing about the mode.
    song.activeSectionIndex = 1;
    commit(*editor, song);
    EXPECT_FALSE(overview.isVisible());
    EXPECT_TRUE(editor->getTimelineCanvas().referenceNotes.empty());
}

TEST_F(ProjectSyncTest, AHeadingOfAnotherWidthReLaysOutWhileTheSyncFlagIsSet)
{
    startWith(verseSong());
    auto editor = open();
    EXPECT_FALSE(editor->syncInProgress);

    // Notes the sync flag each time the heading moves or changes size. The flag is down again when
    // commit returns, so it can only be seen from inside the layout.
    struct Watcher : juce::ComponentListener
    {
        DunvaneAudioProcessorEditor* editor = nullptr;
        std::vector<bool> flags;
        void componentMovedOrResized(juce::Component&, bool, bool) override
        {
            flags.push_back(editor->syncInProgress);
        }
    } watcher;
    watcher.editor = editor.get();
    editor->sectionHeading.addComponentListener(&watcher);

    const auto before = editor->sectionHeading.getWidth();
    auto song = processor->getProject();
    song.sections[0].name = "A much longer verse name";
    commit(*editor, song);
    // The watcher is declared after the editor and so dies first. Left registered, it would be
    // called by a heading that outlives it.
    editor->sectionHeading.removeComponentListener(&watcher);

    EXPECT_EQ(editor->sectionHeading.getText(), "A much longer verse name");
    EXPECT_GT(editor->sectionHeading.getWidth(), before);
    // With an empty list the loop below would pass without having checked a thing.
    ASSERT_FALSE(watcher.flags.empty());
    for (const auto flag : watcher.flags)
        EXPECT_TRUE(flag);
    EXPECT_FALSE(editor->syncInProgress);
}

TEST_F(ProjectSyncTest, ARefreshDuringADragWaitsForItsEnd)
{
    startWith(verseSong());
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();
    const auto syncs = editor->getSyncCount();
    const auto generation = canvas.generation;

    // Set directly in place of mouse events: 1 is enough for the canvas to count as being dragged,
    // and 0 ends the drag.
    canvas.dragMode = 1;
    auto song = processor->getProject();
    song.sections[0].name = "Renamed";
    commit(*editor, song);
    EXPECT_TRUE(editor->syncDeferred);
    // A refresh that is put off does not count, so the counter tells whether the controls were
    // really brought up to date.
    EXPECT_EQ(editor->getSyncCount(), syncs);
    EXPECT_EQ(editor->sectionHeading.getText(), "Verse");
    EXPECT_EQ(canvas.generation, generation) << "the canvas still shows what the drag started on";

    // The user's own commit refreshes even during the drag.
    editor->commitRefresh = true;
    editor->syncFromProject();
    // Left set, the flag would let the next refresh through during a drag, and the deferral tested
    // below would not happen.
    editor->commitRefresh = false;
    EXPECT_FALSE(editor->syncDeferred);
    EXPECT_EQ(editor->sectionHeading.getText(), "Renamed");
    EXPECT_FALSE(canvas.isDragInProgress()) << "new content ends the drag it was committed from";

    // A deferred refresh runs once when the drag ends.
    canvas.dragMode = 1;
    song.sections[0].name = "Again";
    ASSERT_TRUE(processor->replaceProject(song, true, true).wasOk());
    editor->syncFromProject();
    ASSERT_TRUE(editor->syncDeferred);
    const auto deferredAt = editor->getSyncCount();
    // Clearing the mode by hand calls no mouse callback, so the refresh has to be asked for. The
    // last test in this file covers the callback.
    canvas.dragMode = 0;
    editor->syncFromProject();
    EXPECT_EQ(editor->getSyncCount(), deferredAt + 1);
    EXPECT_FALSE(editor->syncDeferred);
    EXPECT_EQ(editor->sectionHeading.getText(), "Again");
}

TEST_F(ProjectSyncTest, OnlyNotesNewToTheCanvasMoveTheView)
{
    startWith(verseSong());
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();
    auto& viewport = editor->timelineViewport;
    // Every MIDI key gets a row, so the rows overflow the view.
    canvas.setPitchView(TimelineCanvasAccess::allNotesView);
    ASSERT_GT(canvas.getHeight(), viewport.getViewHeight());
    // From the top, a scroll towards a new note shows up as a Y above 0.
    viewport.setViewPosition(0, 0);

    // A refresh after the user's own commit leaves the view where it is.
    auto song = processor->getProject();
    song.sections[0].sequence[0].notes.push_back(fixedNote("own", 13.0, 0.5, 72));
    // With this flag the added note counts as the user's own, and the scroll to new notes is left
    // out.
    editor->commitRefresh = true;
    commit(*editor, song);
    editor->commitRefresh = false;
    EXPECT_EQ(viewport.getViewPositionY(), 0);
    // The 12 notes of the Verse and the added one. This shows that the refresh did take place, so
    // the view stood still by choice and not because nothing was synced.
    EXPECT_EQ(canvas.shown.notes.size(), 13u);

    // Nothing new: nothing moves.
    editor->syncFromProject();
    EXPECT_EQ(viewport.getViewPositionY(), 0);

    // Notes from elsewhere (an MCP edit, a tool) are brought into view.
    song.sections[0].sequence[0].notes.push_back(fixedNote("mcp", 14.0, 0.5, 74));
    commit(*editor, song);
    // The note added last is also the latest in time, so it is the last one shown. Its lane index
    // leads to the rectangle of its row, which has to lie wholly inside the view.
    const auto row = canvas.laneRects[(size_t)canvas.laneIndexOf(canvas.shown.notes.back())];
    EXPECT_GT(viewport.getViewPositionY(), 0);
    EXPECT_GE(row.getY(), (float)viewport.getViewPositionY());
    EXPECT_LE(row.getBottom(), (float)(viewport.getViewPositionY() + viewport.getViewHeight()));

    // Once it shows, a further refresh keeps the view.
    viewport.setViewPosition(0, viewport.getViewPositionY() + 4);
    const auto kept = viewport.getViewPositionY();
    // Same pitch as the note before, 74, so its row is in view already. The 4 pixels scrolled
    // above would be lost if the editor moved to that row again.
    song.sections[0].sequence[0].notes.push_back(fixedNote("mcp2", 15.0, 0.5, 74));
    commit(*editor, song);
    EXPECT_EQ(viewport.getViewPositionY(), kept);
}

TEST_F(ProjectSyncTest, ARefreshRebuildsThePitchRowsOnce)
{
    startWith(verseSong());
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();
    auto rebuilds = 0;
    // The editor's own callback is copied before it is replaced, and the new one calls it. The
    // canvas is sized as usual, and the count comes on top.
    const auto sizeCanvas = canvas.onLayoutChanged;
    canvas.onLayoutChanged = [&] {
        ++rebuilds;
        sizeCanvas();
    };

    auto song = processor->getProject();
    song.sections[0].sequence[0].notes.push_back(fixedNote("new", 13.0, 0.5, 80));
    commit(*editor, song);
    EXPECT_EQ(rebuilds, 1);
    // Twelve rows for the pitches 60 to 71 and one for the new 80. The keys in between get no row
    // in this view, unlike in allNotesView.
    EXPECT_EQ(canvas.lanes.size(), 13u);
    EXPECT_GE(canvas.laneIndexOf(canvas.shown.notes.back()), 0);
}

TEST_F(ProjectSyncTest, SwitchingSectionResetsSelectionHoldAndScroll)
{
    auto song = verseSong();
    // 64 beats are 16 bars. Shown at two bars to the view, they make the canvas wide enough to
    // scroll sideways to 200.
    song.sections[1].sequence[0].lengthBeats = 64.0;
    startWith(song);
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();
    editor->activateSection(1);
    EXPECT_EQ(editor->helpDock.getText(), "");
    // The switch leaves the help text alone; the next timer call fills it in.
    editor->timerCallback();
    EXPECT_EQ(editor->helpDock.getText(), "Active section: Section 2");

    canvas.timeZoomBars = 2.0;
    // The zoom was written straight into the canvas, which keeps its old width until it is sized
    // again. Before that the scroll to 200 could be cut short.
    editor->sizeTimelineCanvas();
    editor->timelineViewport.setViewPosition(200, 0);
    ASSERT_EQ(editor->timelineViewport.getViewPositionX(), 200);
    // The selection, the focus, the hold and the bars all refer to the Section that is about to be
    // left. Carried over, they would point at notes the Verse does not have.
    canvas.selectedNoteIds = {canvas.shown.notes[0].id};
    canvas.focusedNoteIndex = 0;
    editor->sustainLane.selectedId = editor->sustainLane.freshHoldId();
    editor->sustainLane.dragState = 2;
    // A bar the Verse also has: only the switch itself drops it.
    canvas.barSelection = BarSet({0});
    canvas.setPitchView(TimelineCanvasAccess::allNotesView);
    // Set once more after the change of pitch view, so that the check for 0 below starts from a
    // view that is really scrolled.
    editor->timelineViewport.setViewPosition(200, 0);

    // With auto-advance on, the Section being edited and the one being played can differ. The help
    // text then speaks of editing and says that playback follows the DAW.
    processor->onAutoAdvanceChanged(true);
    editor->activateSection(0);
    EXPECT_TRUE(canvas.selectedNoteIds.empty());
    EXPECT_FALSE(canvas.barSelection.has_value());
    EXPECT_EQ(canvas.focusedNoteIndex, -1);
    EXPECT_TRUE(editor->sustainLane.selectedId.isEmpty());
    EXPECT_EQ(editor->sustainLane.dragState, 0);
    EXPECT_EQ(editor->timelineViewport.getViewPositionX(), 0);
    // The view centres on the Verse's notes, MIDI 60 to 71.
    const auto viewTop = (float)editor->timelineViewport.getViewPositionY();
    const auto viewBottom = viewTop + (float)editor->timelineViewport.getViewHeight();
    for (const auto& note : canvas.shown.notes)
    {
        const auto row = canvas.laneRects[(size_t)canvas.laneIndexOf(note)];
        EXPECT_GE(row.getY(), viewTop) << note.id;
        EXPECT_LE(row.getBottom(), viewBottom) << note.id;
    }
    EXPECT_EQ(editor->sustainLane.shown.lengthBeats, 16.0);
    editor->timerCallback();
    EXPECT_EQ(editor->helpDock.getText(), "Editing Section: Verse; playback follows the DAW");

    // The active Section again, or one that does not exist: nothing happens.
    const auto syncs = editor->getSyncCount();
    editor->activateSection(0);
    // The song has two Sections, so index 2 is one past the end.
    editor->activateSection(2);
    EXPECT_EQ(editor->getSyncCount(), syncs);
}

TEST_F(ProjectSyncTest, ModeControlsFollowThePitchSource)
{
    // One row for each song mode tested. keyShown stands for the root and scale boxes, choiceShown
    // for the Live and Written buttons, and liveOn and writtenOn say which of those two is lit.
    struct Case
    {
        PitchSource source;
        bool keyShown, choiceShown, liveOn, writtenOn;
        const char* mode;
    };
    const Case cases[] = {
        {PitchSource::chordInput, false, true, true, false, "MIDI Chords"},
        {PitchSource::scale, true, true, false, false, "Scale"},
        {PitchSource::written, true, false, false, true, "Written Notes"},
    };
    for (const auto& c : cases)
    {
        auto song = verseSong();
        song.name = "Amber Koi";
        song.pitchSource = c.source;
        // Each pass loads its song into the same processor. The editor of the pass before is gone
        // by then, since it lives in the loop body.
        startWith(song);
        auto editor = open();
        const auto label = juce::String(c.mode);
        EXPECT_EQ(editor->songRootBox.isVisible(), c.keyShown) << label;
        EXPECT_EQ(editor->songScaleBox.isVisible(), c.keyShown) << label;
        EXPECT_EQ(editor->liveButton.isVisible(), c.choiceShown) << label;
        EXPECT_EQ(editor->writtenButton.isVisible(), c.choiceShown) << label;
        EXPECT_EQ(editor->liveButton.getToggleState(), c.liveOn) << label;
        EXPECT_EQ(editor->writtenButton.getToggleState(), c.writtenOn) << label;
        EXPECT_EQ(editor->pitchSourceStatus.getText(), label);
        EXPECT_EQ(editor->pitchSourceStatus.getTooltip(), label + utf8(" \xc2\xb7 C Major \xc2\xb7 Amber Koi"));
        EXPECT_EQ(editor->writtenButton.getTooltip(),
                  "Written: Dunvane plays its own fixed notes and ignores incoming MIDI notes.");
        // Hiding does not disable: the Live button is out of sight in written songs and the scale
        // box in chord input, yet both stay enabled.
        EXPECT_TRUE(editor->liveButton.isEnabled()) << label;
        EXPECT_TRUE(editor->songScaleBox.isEnabled()) << label;
    }
}

TEST_F(ProjectSyncTest, HeldKeysNameTheLiveChord)
{
    auto song = verseSong();
    song.pitchSource = PitchSource::chordInput;
    startWith(song);
    auto editor = open();

    // JUCE expects this before the first block; releaseResources at the end is its counterpart.
    processor->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    // The pitches are A, C, E and G, an A minor seventh. All four start at sample 0, so a single
    // block is enough to hold the whole chord.
    for (const auto pitch : {57, 60, 64, 67})
        midi.addEvent(juce::MidiMessage::noteOn(1, pitch, (juce::uint8)100), 0);
    processor->processBlock(audio, midi);
    ASSERT_EQ(processor->getCurrentChordName(), "Am7");

    // The editor is not told about the chord. The processor keeps the name, and the timer call
    // brings it and the held keys to the status text, the ruler and the canvas.
    editor->timerCallback();
    EXPECT_EQ(editor->pitchSourceStatus.getText(), "MIDI: Am7");
    EXPECT_EQ(editor->liveButton.getTooltip(),
              "Live: following Am7. Notes follow the keys you hold, like an arpeggiator.");
    EXPECT_EQ(editor->timelineRuler.chordText, "Am7");
    auto& canvas = editor->getTimelineCanvas();
    ASSERT_EQ(canvas.heldNoteCount, 4);
    EXPECT_EQ(canvas.heldNotes[0], 57);
    EXPECT_EQ(canvas.heldNotes[3], 67);
    processor->releaseResources();
}

TEST_F(ProjectSyncTest, ToolRailStatesAndTooltipsFollowTheSection)
{
    auto song = verseSong();
    song.sections[1].sequence[0].notes.clear();
    song.sections.push_back(songWithSections(1).sections[0]);
    // Taken after the push_back above, which may move the Sections in memory and leave an earlier
    // reference dangling.
    auto& longest = song.sections[2];
    longest.name = "Long";
    longest.sequence[0].lengthBeats = 64.0;
    // Four patterns of 64 beats make 256 beats, or 64 bars, exactly the limit named in the tooltip
    // below. Doubling is therefore refused, while button 8 stays enabled.
    longest.sequence.resize(4, longest.sequence[0]);
    startWith(song);
    auto editor = open();
    auto& rail = editor->toolRail.buttons;

    EXPECT_TRUE(rail[5].isEnabled());
    EXPECT_EQ(rail[5].getTooltip(), utf8("Quantize \xc2\xb7 Moves the starts of the selected notes, or every Section "
                                         "note when none is selected. Lengths stay."));
    EXPECT_FALSE(rail[10].isEnabled());
    EXPECT_EQ(rail[10].getTooltip(), utf8("Play the chords \xc2\xb7 This Section has no progression to play."));
    EXPECT_TRUE(rail[1].isEnabled()); // the scale's chords
    EXPECT_EQ(rail[1].getTooltip(),
              utf8("Arpeggio \xc2\xb7 Plays the chords of the song scale one note at a time, on a rhythm you draw. "
                   "Replaces the Section notes; Undo restores them."));

    editor->activateSection(1);
    // These three act on notes that are already there, and this Section's notes were cleared
    // above. Button 0 is enabled without any.
    for (const auto tool : {5, 6, 7})
        EXPECT_FALSE(rail[(size_t)tool].isEnabled()) << tool;
    EXPECT_EQ(rail[5].getTooltip(), utf8("Quantize \xc2\xb7 Draw or import notes first."));
    EXPECT_EQ(rail[7].getTooltip(), utf8("Note length \xc2\xb7 Draw or import notes first."));
    EXPECT_TRUE(rail[0].isEnabled());

    editor->activateSection(2);
    EXPECT_FALSE(rail[9].isEnabled());
    EXPECT_EQ(rail[9].getTooltip(), utf8("Twice as slow \xc2\xb7 The Section would be longer than 64 bars"));
    EXPECT_TRUE(rail[8].isEnabled());

    song.pitchSource = PitchSource::chordInput;
    // The local song still carries the active index it was built with. The third Section is named
    // here so that the commit changes the mode and not the Section as well.
    song.activeSectionIndex = 2;
    commit(*editor, song);
    EXPECT_FALSE(rail[1].isEnabled());
    EXPECT_EQ(rail[1].getTooltip(), "Arpeggio needs Written notes.");
    EXPECT_EQ(rail[4].getTooltip(), "Melody needs Written notes.");
}

TEST_F(ProjectSyncTest, InspectorShowsTheFocusedNoteOnly)
{
    auto song = verseSong();
    // Marks one note with values of its own, so that the sliders reveal which note they read.
    song.sections[0].sequence[0].notes[1].velocity = 40;
    song.sections[0].sequence[0].notes[1].chance = 0.25;
    startWith(song);
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();
    // A JUCE Slider limits its value to its range, so the ranges have to contain 40 and 0.25
    // before the inspector writes them.
    editor->velocitySlider.setRange(1.0, 127.0, 1.0);
    editor->chanceSlider.setRange(0.0, 1.0, 0.01);

    for (auto* slider : {&editor->velocitySlider, &editor->chanceSlider})
    {
        EXPECT_FALSE(slider->isEnabled());
        // A slider holds some number at all times, so a property has to say that there is no note
        // behind it.
        EXPECT_TRUE((bool)slider->getProperties()["noValue"]);
    }
    EXPECT_EQ(editor->noteScopeLabel.getText(), "Select a note to edit it");
    EXPECT_EQ(editor->noteScopeLabel.getTooltip(), "Select a note to edit it");
    EXPECT_FALSE(editor->noteTitle.isEnabled());
    EXPECT_EQ(editor->inspectorScopeLabel.getText(), "Section feel / Verse");
    EXPECT_EQ(editor->inspectorScopeLabel.getTooltip(),
              "Feel for Section notes throughout Verse. The progression and other Sections stay unchanged.");

    // The ids say which notes an edit would reach, the focused index says whose values are shown.
    // Both are set directly here, so the inspector has to be synced by hand.
    canvas.selectedNoteIds = {canvas.shown.notes[1].id};
    canvas.focusedNoteIndex = 1;
    editor->syncNoteInspector();
    EXPECT_TRUE(editor->velocitySlider.isEnabled());
    EXPECT_FALSE((bool)editor->velocitySlider.getProperties()["noValue"]);
    EXPECT_EQ(editor->velocitySlider.getValue(), 40.0);
    EXPECT_EQ(editor->chanceSlider.getValue(), 0.25);
    EXPECT_EQ(editor->noteScopeLabel.getText(), utf8("1 selected note \xc2\xb7 Section notes"));
    EXPECT_EQ(editor->noteScopeLabel.getTooltip(),
              utf8("1 selected note \xc2\xb7 Section notes in Verse. Other notes stay unchanged."));
    EXPECT_EQ(editor->noteTitle.getText(), "Note");

    // The focus stays at index 1 while the selection grows, so the title counts three notes and
    // the sliders go on showing the same one.
    canvas.selectedNoteIds = {canvas.shown.notes[0].id, canvas.shown.notes[1].id, canvas.shown.notes[2].id};
    editor->syncNoteInspector();
    EXPECT_EQ(editor->noteTitle.getText(), "3 Notes");
    EXPECT_EQ(editor->velocitySlider.getValue(), 40.0); // the focused note, not an average
    // The three selected notes are half a beat long, far from filling the Section, so no hold is
    // offered for them.
    EXPECT_FALSE(editor->holdButton.isVisible());
}

TEST_F(ProjectSyncTest, AWholeSectionPadOffersHoldAndRegisterOffsetsShowInTheFeelScope)
{
    auto song = verseSong();
    auto& verse = song.sections[0];
    // The pad fills the 16 beats of its own pattern. The second pattern adds 4 more beats, so for
    // now the Section is 20 beats long and outlasts it.
    verse.sequence[0].notes.push_back(fixedNote("pad", 0.0, 16.0, 48));
    verse.sequence.push_back(makePattern("Second", "Melody", 4.0));
    // The two patterns get different offsets, and the label has room for one: the +1 of the first
    // pattern is what shows.
    verse.sequence[0].modifiers.registerOffset = 1;
    verse.sequence[1].modifiers.registerOffset = -2;
    startWith(song);
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();

    // The literal is split because a hex escape swallows all the hex digits that follow, and the 1
    // of "1 octave" would become part of the arrow's last byte. The repeat count in the tile texts
    // is split off for the same reason.
    EXPECT_EQ(editor->inspectorScopeLabel.getText(), utf8("Section feel / Verse \xc2\xb7 \xe2\x86\x91"
                                                          "1 octave"));
    EXPECT_TRUE(editor->inspectorScopeLabel.getTooltip().endsWith(
        "This Section plays 1 octave up from its written notes. Bake octave into notes, in the Section's right-click "
        "menu, writes it into the notes; the Section sounds the same."));

    // The pad sounds from start to end only when the Section is that long.
    song.sections[0].sequence.pop_back();
    commit(*editor, song);
    const auto padIndex = (int)canvas.shown.notes.size() - 1;
    // Shown notes carry ids made by flattenedEventId and not those of the song. This check also
    // confirms that the last index is the pad before the selection relies on it.
    ASSERT_EQ(canvas.shown.notes[(size_t)padIndex].id, flattenedEventId(0, 0, "pad"));
    canvas.selectedNoteIds = {canvas.shown.notes[0].id, canvas.shown.notes[(size_t)padIndex].id};
    canvas.focusedNoteIndex = padIndex;
    editor->syncNoteInspector();
    // The pad comes back under its id in the song. The other selected note is not in the list.
    EXPECT_EQ(editor->selectedWrittenNoteIds(), std::vector<juce::String>{"pad"});
    EXPECT_TRUE(editor->holdButton.isVisible());
    EXPECT_TRUE(editor->holdButton.isEnabled());
    EXPECT_TRUE(editor->holdButton.getTooltip().startsWith("Hold this pad"));
}

TEST_F(ProjectSyncTest, StripTilesDescribeEverySection)
{
    auto song = verseSong();
    song.pitchSource = PitchSource::scale;
    // Root 2 is D, counted in semitones from C.
    song.sections[1].scale = ScaleSpec{2, "Dorian"};
    song.sections[1].repeatCount = 2;
    // 10 beats at four to the bar are 2.5 bars, so the tile has to show a fraction. The repeat
    // count of 2 does not enter into that number.
    song.sections[1].sequence[0].lengthBeats = 10.0;
    startWith(song);
    auto editor = open();
    auto& strip = editor->sequenceStrip;

    ASSERT_EQ(strip.tiles.size(), 2u);
    EXPECT_EQ(strip.tiles[0].name, "Verse");
    EXPECT_EQ(strip.tiles[0].detail, "4 bars / Section");
    EXPECT_EQ(strip.tiles[0].bars, "4");
    // The Verse has no scale of its own, so its tile names none, although the song is in scale
    // mode.
    EXPECT_EQ(strip.tiles[0].scale, "");
    // A Section that plays twice says so: it lasts twice what its bars say.
    EXPECT_EQ(strip.tiles[1].detail, utf8("2.5 bars / Section \xc2\xb7 plays \xc3\x97" "2 \xc2\xb7 D Dorian"));
    EXPECT_EQ(strip.tiles[1].bars, "2.5");
    EXPECT_EQ(strip.tiles[1].scale, "D Dor");
    EXPECT_EQ(strip.tiles[1].repeatCount, 2);
    EXPECT_EQ(strip.activeIndex, 0);
    EXPECT_TRUE(strip.canAdd);
    EXPECT_EQ(strip.getHeight(), 32);
    // Two tiles of 128 pixels and 36 more come to 292. In a wider viewport the strip takes the
    // viewport's width instead of ending early.
    EXPECT_EQ(strip.getWidth(), juce::jmax(editor->stripViewport.getWidth(), 2 * 128 + 36));

    // Live songs show no Section keys.
    song.pitchSource = PitchSource::chordInput;
    commit(*editor, song);
    EXPECT_EQ(strip.tiles[1].detail, utf8("2.5 bars / Section \xc2\xb7 plays \xc3\x97" "2"));
    EXPECT_EQ(strip.tiles[1].scale, "");

    // A hovered or active tile that no longer exists is let go.
    strip.hoverIndex = 1;
    strip.activeIndex = 1;
    strip.dragSource = 0;
    strip.dropBeforeIndex = 1;
    // The four indices set above refer to tiles. With the list empty they all have to fall back to
    // -1, or later painting and dragging would reach for tiles that are gone.
    strip.setTiles({});
    EXPECT_EQ(strip.activeIndex, -1);
    EXPECT_EQ(strip.hoverIndex, -1);
    EXPECT_EQ(strip.dragSource, -1);
    EXPECT_EQ(strip.dropBeforeIndex, -1);
    EXPECT_EQ(strip.getTileBounds(0), juce::Rectangle<int>());
}

TEST_F(ProjectSyncTest, AFullSongHasNoAddTile)
{
    startWith(songWithSections(maxSectionsPerSong));
    auto editor = open();
    EXPECT_EQ(editor->sequenceStrip.tiles.size(), (size_t)maxSectionsPerSong);
    EXPECT_FALSE(editor->sequenceStrip.canAdd);
}

TEST_F(ProjectSyncTest, WriteAndRevertCompareOnlyWhenAsked)
{
    startWith(verseSong());
    // Makes the loaded song the state that later edits are compared with, so that the buttons
    // start out disabled.
    processor->writeProjectEdits();
    auto editor = open();
    // With true the comparison runs at once. With false, as used below, it waits until the project
    // has been left alone for 400 ms.
    editor->refreshProjectDirtyState(true);
    for (auto* button : {&editor->writeButton, &editor->revertButton})
    {
        EXPECT_FALSE(button->isEnabled());
        // JUCE keeps a component's alpha in 8 bits: 0.45 is stored as 115 of 255 and comes back as
        // about 0.451, hence the tolerance.
        EXPECT_NEAR(button->getAlpha(), 0.45f, 0.005f);
    }

    // An edit enables both at once, without comparing.
    auto song = processor->getProject();
    const auto original = song;
    song.sections[0].name = "Chorus";
    commit(*editor, song);
    for (auto* button : {&editor->writeButton, &editor->revertButton})
    {
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->getAlpha(), 1.0f);
    }

    // Edited back: the comparison, when it runs, finds nothing to write.
    commit(*editor, original);
    // Going back to the old content is an edit like any other, so the buttons stay enabled until a
    // comparison has run.
    EXPECT_TRUE(editor->writeButton.isEnabled());
    editor->refreshProjectDirtyState(false); // the new pair is seen
    EXPECT_TRUE(editor->writeButton.isEnabled());
    // The wait counts from the call that first saw the new pair. 399 ms is one too few, and the 1
    // ms added below completes the 400.
    clockMs += 399.0;
    editor->refreshProjectDirtyState(false);
    EXPECT_TRUE(editor->writeButton.isEnabled()); // not quiet for 400 ms yet
    clockMs += 1.0;
    editor->refreshProjectDirtyState(false);
    EXPECT_FALSE(editor->writeButton.isEnabled());
    EXPECT_NEAR(editor->revertButton.getAlpha(), 0.45f, 0.005f);

    // The cached answer stands for the same pair.
    editor->refreshWriteRevertButtons(false);
    EXPECT_FALSE(editor->writeButton.isEnabled());
}

TEST_F(ProjectSyncTest, EditStateComparisonReportsTheOpenProject)
{
    startWith(verseSong());
    auto editor = open();
    auto& library = *editor->projectLibrary;
    library.setVisible(true);
    // The test does not create this file. Its full path is what the library receives as the key.
    processor->currentProjectFile = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("a.json");
    // The baseline is the very snapshot the processor holds, so the first comparison has to find
    // no change.
    processor->cleanBaseline = processor->getProjectSnapshot();
    // A comparison tells the library; a mark it would overwrite shows one ran.
    const juce::String untouched = "not compared";
    const auto untouchedByComparison = [&]
    { return library.getCurrentProjectKey() == untouched && library.isCurrentProjectModified(); };

    editor->refreshProjectDirtyState(true);
    EXPECT_FALSE(library.isCurrentProjectModified());
    EXPECT_EQ(library.getCurrentProjectKey(), processor->currentProjectFile.getFullPathName());

    // Compared once per pair: nothing new, nothing runs.
    library.setCurrentProject(untouched, true);
    // Longer than the 400 ms of quiet, so it is not the wait that keeps the comparison from
    // running here.
    clockMs += 500.0;
    editor->refreshProjectDirtyState(false);
    EXPECT_TRUE(untouchedByComparison());

    auto song = processor->getProject();
    song.sections[0].name = "Chorus";
    commit(*editor, song);
    editor->refreshProjectDirtyState(false); // seen, but not quiet yet
    EXPECT_TRUE(untouchedByComparison());
    // Planted as unmodified this time, so the true found below has to come from the comparison
    // itself.
    library.setCurrentProject(untouched, false);
    clockMs += 400.0;
    editor->refreshProjectDirtyState(false);
    EXPECT_EQ(library.getCurrentProjectKey(), processor->currentProjectFile.getFullPathName());
    EXPECT_TRUE(library.isCurrentProjectModified());
    EXPECT_TRUE(editor->projectDirty);

    // ... not even 2 s later.
    library.setCurrentProject(untouched, true);
    clockMs += 2500.0;
    editor->refreshProjectDirtyState(false);
    EXPECT_TRUE(untouchedByComparison());
}

TEST_F(ProjectSyncTest, PlayheadsFollowThePlayPositionAcrossTheViews)
{
    startWith(verseSong());
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();
    // A beat of -1 means that no playhead is drawn.
    EXPECT_EQ(canvas.playheadBeat, -1.0);

    playUntilPositionBeat(4.0);
    editor->updatePlayheads(processor->getProjectSnapshot());
    EXPECT_EQ(canvas.playheadBeat, 4.0);
    EXPECT_EQ(editor->sustainLane.playheadBeat, 4.0);
    EXPECT_EQ(editor->timelineRuler.playheadBeat, 4.0);
    EXPECT_EQ(editor->progressionOverview.playheadBeat, 4.0);

    stopHost();
    editor->updatePlayheads(processor->getProjectSnapshot());
    EXPECT_EQ(canvas.playheadBeat, -1.0);
    playUntilPositionBeat(8.0);
    // Without a snapshot there is no song to place the position in, so the playhead goes although
    // the host has just reached beat 8.
    editor->updatePlayheads(nullptr);
    EXPECT_EQ(editor->timelineRuler.playheadBeat, -1.0);
}

TEST_F(ProjectSyncTest, TheRulersPlayheadRepaintsFromWhereItsLastPaintPutTheBeats)
{
    startWith(verseSong());
    auto editor = open();
    auto& ruler = editor->timelineRuler;
    ASSERT_FALSE(ruler.playheadGeometry.valid);

    // Before its first paint the ruler cannot say where the beats are.
    auto& whole = RepaintCounter::installOn(ruler);
    playUntilPositionBeat(4.0);
    editor->updatePlayheads(processor->getProjectSnapshot());
    // Without known positions the ruler cannot limit the repaint to a few columns, so it has to
    // cover everything.
    EXPECT_TRUE(whole.wasAllRepainted());

    // Removes the first counter so that the ruler can paint. The component owns its cached image
    // and deletes it here, so the reference taken above must not be used any more.
    ruler.setCachedComponentImage(nullptr);
    // Painting is what fills playheadGeometry. Without this render the next move would again
    // repaint the whole ruler.
    render(ruler);
    const auto strip = ruler.playheadGeometry;
    ASSERT_TRUE(strip.valid);
    auto& columns = RepaintCounter::installOn(ruler);
    playUntilPositionBeat(5.0);
    editor->updatePlayheads(processor->getProjectSnapshot());
    EXPECT_FALSE(columns.wasAllRepainted());
    const auto xOf = [&strip](double beat) { return juce::roundToInt(strip.originX + beat * strip.pixelsPerBeat); };
    // The repaint reaches from 6 pixels left of the old playhead at beat 4 to 6 pixels right of
    // the new one at beat 5, over the full height. That clears the old mark and draws the new one.
    EXPECT_EQ(columns.area().getBounds(),
              juce::Rectangle<int>::leftTopRightBottom(xOf(4.0) - 6, 0, xOf(5.0) + 6, ruler.getHeight()));
}

TEST_F(ProjectSyncTest, HelpButtonAnnouncesAnUpdate)
{
    // The random part keeps test runs that overlap from sharing a folder.
    const auto base = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("dunvane-help-" + juce::String(juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE(base.createDirectory());
    {
        tavrel::UpdateCheckerConfig config;
        config.productId = "dunvane";
        config.productName = "Dunvane";
        config.version = "1.0.0";
        config.updateUrl = "https://updates.example.com/api/updates";
        config.settingsFolder = "TAVREL/Dunvane";
        tavrel::UpdateChecker::Dependencies dependencies;
        dependencies.settingsBaseFolder = base;

        auto cache = std::make_unique<juce::DynamicObject>();
        // The result of an earlier check, stamped with the current time, is planted in the
        // settings. The checker can then report 2.1.0, newer than the 1.0.0 in its config, as soon
        // as checkForUpdates returns.
        cache->setProperty("last_checked_utc", juce::Time::getCurrentTime().toISO8601(true));
        cache->setProperty("latest_version", "2.1.0");
        cache->setProperty("download_url", "https://updates.example.com/download");
        // release hands the object over to the var, which counts references to it. If the
        // unique_ptr kept it as well, it would be deleted twice.
        ASSERT_TRUE(
            tavrel::SettingsStore(config.settingsFolder, base).setSection("updates", juce::var(cache.release())));

        // Declared before the editor and so destroyed after it. Both are gone when the block ends,
        // before the settings folder is removed.
        tavrel::UpdateChecker checker(config, dependencies);
        checker.checkForUpdates();
        ASSERT_TRUE(checker.isUpdateAvailable());

        auto editor = open(&checker);
        EXPECT_EQ(editor->helpButton.getButtonText(), "!");
        EXPECT_TRUE((bool)editor->helpButton.getProperties()["updateAvailable"]);
        EXPECT_EQ(editor->helpButton.getTooltip(), "Update available - show details");
        EXPECT_EQ(editor->helpOverlay->getContent().updateVersion, "2.1.0");
        EXPECT_EQ(editor->helpOverlay->getContent().downloadLink.getLink(), "https://updates.example.com/download");

        // Rendered with the update on show.
        for (int variant = 0; variant < theme::variantCount; ++variant)
        {
            // Quotient and remainder walk through the variants in pairs: 0 gives {0, 0}, 1 gives
            // {0, 1}, 2 gives {1, 0} and 3 gives {1, 1}.
            theme::applySelection({variant / 2, variant % 2}, false);
            saveRendering(render(editor->contentWrapper), "editor",
                          juce::String(theme::variants()[(size_t)variant].id) + "-update-available");
        }
    }
    tavrel::removeEntry(base);

    // This editor gets no checker, so nothing of the update may be left on the button or in the
    // help.
    auto editor = open();
    EXPECT_EQ(editor->helpButton.getButtonText(), "?");
    EXPECT_FALSE((bool)editor->helpButton.getProperties()["updateAvailable"]);
    EXPECT_NE(editor->helpButton.getTooltip(), "Update available - show details");
    EXPECT_EQ(editor->helpOverlay->getContent().updateVersion, "");
}
// The song's playheads hide behind an open melody or performance dialog,
// which shows the host's position itself unless its own preview plays.
TEST_F(ProjectSyncTest, ToolDialogsHideTheSongPlayheadsAndShowTheHostPosition)
{
    startWith(verseSong());
    for (const bool melody : {true, false})
    {
        SCOPED_TRACE(melody ? "melody" : "performance");
        auto editor = open();
        auto& canvas = editor->getTimelineCanvas();
        std::unique_ptr<PreviewingDialog> owned;
        if (melody)
            owned = std::make_unique<MelodyDialog>(*processor->getProjectSnapshot(), 0, MelodySettings{}, ChordSource::chords, std::optional<BarSet>{});
        else
            owned = std::make_unique<PerformanceToolDialog>(*processor->getProjectSnapshot(), 0, ChordSource::chords,
                                                                     std::vector<juce::String>{},
                                                                     std::optional<BarSet>{});
        // Taken before the pointer is moved into the editor below. The move hands over ownership
        // while the dialog stays where it is in memory, so the reference remains valid for as long
        // as the editor keeps the dialog.
        auto& dialog = *owned;
        editor->contentWrapper.addAndMakeVisible(dialog);
        editor->activeToolPanel = std::move(owned);

        playUntilPositionBeat(4.0);
        editor->updatePlayheads(processor->getProjectSnapshot());
        EXPECT_EQ(canvas.playheadBeat, -1.0);
        EXPECT_EQ(editor->sustainLane.playheadBeat, -1.0);
        EXPECT_EQ(editor->timelineRuler.playheadBeat, -1.0);
        EXPECT_EQ(editor->progressionOverview.playheadBeat, -1.0);
        // The dialog takes its position as a fraction of the Section and not in beats: 4 of 16
        // beats is 0.25. The later positions follow in the same way, 8 beats as 0.5 and 12 as
        // 0.75.
        EXPECT_EQ(dialog.previewPositionCalls, std::vector<double>{0.25});

        // The dialog's own preview plays: its playhead is the timer's to follow.
        editor->toolPreviewPlaying = true;
        // The host moves on while its position is being ignored, so the 0.5 recorded after the
        // flag is cleared shows that the dialog catches up at the next update.
        playUntilPositionBeat(8.0);
        editor->updatePlayheads(processor->getProjectSnapshot());
        EXPECT_EQ(dialog.previewPositionCalls, std::vector<double>{0.25});
        EXPECT_EQ(canvas.playheadBeat, -1.0);

        editor->toolPreviewPlaying = false;
        editor->updatePlayheads(processor->getProjectSnapshot());
        EXPECT_EQ(dialog.previewPositionCalls, (std::vector<double>{0.25, 0.5}));

        // Hidden, the dialog still follows the host, and the song's playheads return.
        dialog.setVisible(false);
        playUntilPositionBeat(12.0);
        editor->updatePlayheads(processor->getProjectSnapshot());
        EXPECT_EQ(canvas.playheadBeat, 12.0);
        EXPECT_EQ(editor->progressionOverview.playheadBeat, 12.0);
        EXPECT_EQ(dialog.getPreviewPosition(), 0.75);
    }
}

TEST_F(ProjectSyncTest, TheCanvasDragEndRunsTheDeferredRefreshOnce)
{
    startWith(verseSong());
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();
    // Calling an empty std::function throws, so the test stops here if the editor has not set the
    // callback.
    ASSERT_TRUE(canvas.onMouseReleased);

    // A drag that ends with nothing deferred refreshes nothing.
    const auto idle = editor->getSyncCount();
    canvas.onMouseReleased();
    EXPECT_EQ(editor->getSyncCount(), idle);

    canvas.dragMode = 1;
    auto song = processor->getProject();
    song.sections[0].name = "Renamed";
    commit(*editor, song);
    song.sections[0].name = "Renamed twice";
    // Both commits fall into the same drag and share one deferral. The refresh reads the project
    // when it finally runs, so it shows the last name and skips the one in between.
    commit(*editor, song);
    ASSERT_TRUE(editor->syncDeferred);
    const auto deferredAt = editor->getSyncCount();
    EXPECT_EQ(editor->sectionHeading.getText(), "Verse");

    // Cleared before the callback, because a refresh asked for while the drag still counts as
    // running would be put off again.
    canvas.dragMode = 0;
    canvas.onMouseReleased();
    EXPECT_EQ(editor->getSyncCount(), deferredAt + 1);
    EXPECT_FALSE(editor->syncDeferred);
    EXPECT_EQ(editor->sectionHeading.getText(), "Renamed twice");

    // Its second call finds nothing left to do.
    canvas.onMouseReleased();
    EXPECT_EQ(editor->getSyncCount(), deferredAt + 1);
}

} // namespace

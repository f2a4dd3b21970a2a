/*
 * Checks the plugin window as a whole: which components it holds, where they lie, what its timer
 * does and what it leaves behind on closing. No audio runs here, so the tests write play positions
 * straight into the processor's atomics, move a fake clock and call the timer callback by hand.
 * They then read the outcome from labels, bounds, repaint counts or rendered pixels. A few pump
 * the message loop where work is posted or timed, and two skip when there is no display.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "kit/SettingsStore.h"
#include "kit/ui/DisplayMenu.h"
#include "kit/ui/OpenGLRendering.h"
#include "kit/ui/SupportDialog.h"
#include "kit/ui/ThemeMenu.h"
#include "kit/ui/ThemeSelection.h"
#include "kit/ui/WelcomeDialog.h"
#include "ui/dialogs/RetouchPanel.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/editor/HelpOverlay.h"
#include "ui/timeline/PlayheadGeometry.h"

#include <cstdlib>

using namespace Dunvane;
using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
// A song of Sections with four Patterns of 64 notes each.
Project typicalSong(int sections)
{
    auto song = songWithSections(sections);
    for (auto& section : song.sections)
    {
        // A copy, since the assign below replaces the sequence that holds the original. Each
        // Section must come with at least one Pattern.
        auto pattern = section.sequence[0];
        pattern.notes.clear();
        // The notes lie end to end: the last one starts at 63 * 0.25 = 15.75 and ends at 16.0, the
        // length set below. Pitches climb from 48 to 71 and start over after 24 notes.
        for (int n = 0; n < 64; ++n)
            pattern.notes.push_back(fixedNote("note-" + juce::String(n), n * 0.25, 0.25, 48 + n % 24));
        pattern.lengthBeats = 16.0;
        section.sequence.assign(4, pattern);
    }
    return song;
}

class EditorShellTest : public EditorTest
{
protected:
    std::unique_ptr<DunvaneAudioProcessorEditor> open()
    {
        return openEditor();
    }

    // Calls the timer's callback directly, so tests count in ticks instead of waiting. JUCE timers
    // fire from the message loop, so no other tick comes in between unless a test pumps that loop.
    static void tick(DunvaneAudioProcessorEditor& editor, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor.timerCallback();
    }
};

// Names the component in a failure message. Many components have no name of their own, and the
// type name keeps the message from being blank.
juce::String nameOf(juce::Component* c)
{
    return c->getName().isNotEmpty() ? c->getName() : juce::String(typeid(*c).name());
}

TEST_F(EditorShellTest, EveryChildLivesInTheContentWrapperWithItsVisibilityKept)
{
    auto editor = open();
    // The wrapper holds the whole interface, and the resize corner stays outside it as the last
    // child, so that it lies on top. An 18 pixel corner in a 1360 x 820 window starts at 1342,
    // 802.
    ASSERT_EQ(editor->getNumChildComponents(), 2);
    EXPECT_EQ(editor->getChildComponent(0), &editor->contentWrapper);
    EXPECT_EQ(editor->getChildComponent(1), editor->resizeCorner.get());
    EXPECT_EQ(editor->resizeCorner->getBounds(), juce::Rectangle<int>(1360 - 18, 820 - 18, 18, 18));

    struct Case
    {
        juce::Component* child;
        bool visible;
    };
    // The flag is the component's own: isVisible() does not ask whether a parent is showing, so
    // the table holds without a window on screen.
    const Case cases[] = {
        {&editor->popupHost, true},           {&editor->brandTitle, true},         {&editor->undoButton, true},
        {&editor->writeButton, true},         {&editor->stripViewport, true},      {&editor->toolRail, true},
        {&editor->timelineViewport, true},    {&editor->timelineRuler, true},      {&editor->sustainViewport, true},
        {&editor->humanizeSlider, true},      {&editor->helpDock, true},           {editor->displayMenu.get(), true},
        {&editor->harmonyButton, false},      {&editor->zoomInButton, false},      {&editor->holdButton, false},
        {&editor->dialogBackdrop, false},     {&editor->cantheraCue, false},       {editor->helpOverlay.get(), false},
        {editor->supportDialog.get(), false}, {editor->scaling.get(), false},      {editor->openGL.get(), false},
        {editor->themeMenu.get(), false},
    };
    for (const auto& c : cases)
    {
        // Several entries come from owning pointers, so a null is caught here before it is
        // dereferenced.
        ASSERT_NE(c.child, nullptr);
        EXPECT_EQ(c.child->getParentComponent(), &editor->contentWrapper) << nameOf(c.child);
        EXPECT_EQ(c.child->isVisible(), c.visible) << nameOf(c.child);
    }
    // The inline rename field scrolls with the tiles.
    EXPECT_EQ(editor->sectionNameEditor.getParentComponent(), &editor->sequenceStrip);
    EXPECT_FALSE(editor->sectionNameEditor.isVisible());
    EXPECT_TRUE(editor->popupHost.isAlwaysOnTop());
    // A ratio of 0 means none is fixed: width and height can be changed independently.
    EXPECT_EQ(editor->getConstrainer()->getFixedAspectRatio(), 0.0);
    EXPECT_EQ(editor->dialogBackdrop.getName(), "Dialog backdrop");
    EXPECT_EQ(editor->timelineRuler.getName(), "Pattern time ruler");
    EXPECT_EQ(editor->sequenceStrip.getName(), "Section strip");
    EXPECT_EQ(editor->helpDock.getName(), "Help dock");
}

TEST_F(EditorShellTest, OpenGlFollowsTheStoredChoiceBeforeTheEnvironment)
{
    {
        // The spaces must be trimmed before the value is compared, or " 0 " would not count as
        // off. The inner block ends both the editor and the variable before the second case
        // begins.
        ScopedEnvironment padded("TAVREL_OPENGL", " 0 ");
        auto editor = open();
        EXPECT_FALSE(editor->openGL->isOpenGLEnabled());
    }
    // Stored before the editor opens, because the choice is read while it is built. The
    // environment then says on and the store says off, so only the stored value can give the
    // expected result.
    ASSERT_TRUE(tavrel::SettingsStore("TAVREL/Dunvane").setValue("ui", "openGL", false));
    ScopedEnvironment on("TAVREL_OPENGL", "1");
    auto editor = open();
    EXPECT_FALSE(editor->openGL->isOpenGLEnabled());
}

TEST_F(EditorShellTest, ResizedDoesNothingBeforeScalingExists)
{
    auto editor = open();
    // Brings back the state in which a resize arrives while the scaling component is still null.
    // resized() must then return early, leaving the wrapper's bounds as they were.
    editor->scaling.reset();
    const auto before = editor->contentWrapper.getBounds();
    editor->setSize(1500, 900);
    EXPECT_EQ(editor->contentWrapper.getBounds(), before);
}

TEST_F(EditorShellTest, LaysOutRowsAndCardsAtTheDefaultSize)
{
    auto editor = open();
    ASSERT_EQ(editor->getWidth(), 1360);
    ASSERT_EQ(editor->getHeight(), 820);

    using R = juce::Rectangle<int>;
    // The rows add up from top to bottom with 6 pixel gaps: Section row 59 to 95, body 101 to 642,
    // inspector 648 to 776, bottom bar 782 to 810, then the 10 pixel margin down to 820. Changing
    // one height moves the others, and the body takes up the difference.
    EXPECT_EQ(editor->headerBandBottom, 50);
    EXPECT_EQ(editor->sectionRowArea, R(10, 59, 1340, 36));
    EXPECT_EQ(editor->bottomBarArea, R(10, 782, 1340, 28));
    EXPECT_EQ(editor->inspectorArea, R(10, 648, 1340, 128));
    EXPECT_EQ(editor->toolRail.getBounds(), R(10, 101, 48, 541));
    // The rail ends at 58 and the card starts 6 pixels later at 64, reaching 1350. Its contents
    // are inset by another 6, which gives 70 to 1344 and the width 1274 shared by ruler, viewport
    // and sustain lane.
    EXPECT_EQ(editor->timelineCardArea, R(64, 101, 1286, 541));
    EXPECT_EQ(editor->undoButton.getBounds(), R(1239, 108, 48, 28));
    EXPECT_EQ(editor->redoButton.getBounds(), R(1293, 108, 48, 28));
    EXPECT_EQ(editor->sustainViewport.getBounds(), R(70, 596, 1274, 40));
    // Ruler, viewport and sustain lane touch without gaps: 143 to 165, 165 to 596 and 596 to 636.
    // They share one left edge and width, so that a beat has the same x in all three.
    EXPECT_EQ(editor->timelineViewport.getBounds(), R(70, 165, 1274, 431));
    EXPECT_EQ(editor->timelineRuler.getBounds(), R(70, 143, 1274, 22));
    // The well spans from the top of the ruler to the bottom of the sustain lane, so the union is
    // 70, 143, 1274 x 493 and takes in the viewport between them.
    EXPECT_EQ(editor->timelineWellArea, R(70, 143, 1274, 22).getUnion(R(70, 596, 1274, 40)));
    EXPECT_EQ(editor->writeButton.getBounds(), R(1197, 62, 70, 30));
    EXPECT_EQ(editor->revertButton.getBounds(), R(1271, 62, 70, 30));
    EXPECT_EQ(editor->cardCells[0].getX(), 20);
    EXPECT_LE(editor->displayMenu->getRight(), 1338);
}

TEST_F(EditorShellTest, SmallestSizeGivesTheBodyWhatIsLeft)
{
    auto editor = open();
    editor->setSize(1160, 700);
    // The window is 120 pixels lower than the default and the fixed rows keep their heights, so
    // the body alone shrinks: 541 - 120 = 421. The card likewise loses the 200 pixels of width,
    // from 1286 to 1086.
    EXPECT_EQ(editor->toolRail.getBounds().getHeight(), 421);
    EXPECT_EQ(editor->timelineCardArea, juce::Rectangle<int>(64, 101, 1086, 421));
    editor->setSize(400, 300); // clamped to the smallest logical size
    EXPECT_EQ(editor->contentWrapper.getWidth(), 1160);
    EXPECT_EQ(editor->contentWrapper.getHeight(), 700);
}

TEST_F(EditorShellTest, CanvasFitsTheViewAtZoomZeroAndRailsStayPinnedWhileScrolling)
{
    auto editor = open();
    auto& canvas = editor->getTimelineCanvas();
    EXPECT_EQ(canvas.getWidth(), editor->timelineViewport.getViewWidth());
    EXPECT_FALSE(editor->timelineViewport.getHorizontalScrollBar().isVisible());

    // The fields are set directly, so the canvas has to be sized by hand afterwards. It must end
    // up wider than the view, because a viewport clamps its position to its content and could not
    // scroll otherwise.
    canvas.shown.lengthBeats = 32.0;
    canvas.timeZoomBars = 2.0;
    editor->sizeTimelineCanvas();
    ASSERT_GT(canvas.getWidth(), editor->timelineViewport.getViewWidth());

    editor->timelineViewport.setViewPosition(300, 0);
    editor->alignTimelineParts();
    // The rail is a child of the scrolled lane, so it has to move right by the scroll offset to
    // stay at the left edge of the view. The canvas gets the same offset, and the lane's viewport
    // scrolls along with the timeline's.
    EXPECT_EQ(editor->sustainLane.labelRail.getX(), 300);
    EXPECT_EQ(canvas.scrollOffsetX, 300);
    EXPECT_EQ(editor->sustainViewport.getViewPositionX(), 300);
    EXPECT_EQ(editor->sustainLane.getWidth(), canvas.getWidth());
}

TEST_F(EditorShellTest, StatusLineShowsErrorsThenStatusThenHoverHelp)
{
    auto editor = open();
    editor->undoButton.setTooltip("Undo the last edit\nCmd/Ctrl + Z");
    // The pointer rests on the button for the whole test, so hover help is ready to show whenever
    // no message is. This makes the tick on which a message ends visible.
    underMouse = &editor->undoButton;

    editor->showError("x");
    EXPECT_EQ(editor->helpDock.getText(), ""); // shown on the next tick
    tick(*editor);
    EXPECT_EQ(editor->helpDock.getText(), "ERROR - x");
    const auto red = editor->helpDock.findColour(juce::Label::textColourId);
    EXPECT_GE(theme::contrastRatio(red, theme::surface0), 4.5f - 0.02f);
    // The theme's red is lightened or darkened until it reads at 4.5:1 on the dock's background.
    // The 0.02 taken off the limit above leaves room for rounding in the colour channels.
    EXPECT_EQ(red, theme::improveContrast(theme::red, theme::surface0, 4.5f));
    EXPECT_EQ(theme::red, juce::Colour(0xfff38ba8));
    tick(*editor, 119); // 120 ticks in all
    EXPECT_EQ(editor->helpDock.getText(), "ERROR - x");
    // An error lasts 120 ticks, counted from the one that first shows it, and the 121st gives way
    // to the hover help. The line break of the tooltip comes out as a middle dot, since the dock
    // has a single line.
    tick(*editor);
    EXPECT_EQ(editor->helpDock.getText(), "Undo the last edit \xc2\xb7 Cmd/Ctrl + Z");
    EXPECT_EQ(editor->helpDock.findColour(juce::Label::textColourId), theme::subtext0);

    editor->showStatus("first");
    tick(*editor, 50);
    editor->showStatus("second"); // restarts the count
    // A status lasts 80 ticks. Without the restart, the 50 ticks already spent on the first text
    // would end the second one after 30.
    tick(*editor, 80);
    EXPECT_EQ(editor->helpDock.getText(), "second");
    EXPECT_EQ(editor->helpDock.findColour(juce::Label::textColourId), theme::subtext1);
    EXPECT_EQ(editor->helpDock.getTooltip(), "second");
    tick(*editor);
    EXPECT_TRUE(editor->helpDock.getText().startsWith("Undo the last edit"));
}

TEST_F(EditorShellTest, ModalToolPanelKeepsTimerAndChangesFromRebuilding)
{
    startWith(songWithSections(3));
    auto editor = open();
    // The panel goes into the editor's own slot, because that is where the timer and the change
    // listener look for a modal dialog.
    editor->activeToolPanel = std::make_unique<RetouchPanel>(0, processor->getProject(), 0, std::vector<juce::String>{});
    editor->contentWrapper.addAndMakeVisible(*editor->activeToolPanel);
    editor->activeToolPanel->enterModalState(false);
    const auto syncs = editor->getSyncCount();

    // Leaves the editor out of date on purpose: the song is now at Section 2, but neither the
    // change callback nor three ticks may rebuild the views under the open panel.
    ASSERT_TRUE(processor->selectSection(2, false).wasOk());
    editor->changeListenerCallback(processor.get());
    tick(*editor, 3);
    EXPECT_EQ(editor->getSyncCount(), syncs);

    editor->activeToolPanel->exitModalState(0);
    // No change is announced after the panel closes. The tick has to notice by itself that the
    // Section it last showed is no longer the active one.
    tick(*editor);
    EXPECT_GT(editor->getSyncCount(), syncs);
    EXPECT_EQ(editor->lastSyncedSectionIndex, 2);
}

TEST_F(EditorShellTest, AutoAdvanceFollowsPlaybackOnlyWhileTheUserIsIdle)
{
    startWith(songWithSections(4));
    auto editor = open();
    processor->onAutoAdvanceChanged(true);
    ASSERT_TRUE(processor->isAutoAdvanceSelected());
    processor->playingPatternIndex.store(0);

    // Holding the mouse, within 2 s of a click, or with notes selected: no switch.
    processor->playingSectionIndex.store(2);
    editor->mouseDown(mouseEventOn(*editor, {5.0f, 5.0f}));
    // Five seconds is well past the idle limit, so only the button still being held can stop the
    // switch.
    clockMs += 5000.0;
    tick(*editor);
    EXPECT_EQ(processor->getProjectSnapshot()->activeSectionIndex, 0);
    editor->mouseUp(mouseEventOn(*editor, {5.0f, 5.0f}));
    // The wait counts from the release, not from the press: 6999 ms have passed since the press
    // but 1999 since the release, and the view still stays.
    clockMs += 1999.0;
    tick(*editor);
    EXPECT_EQ(processor->getProjectSnapshot()->activeSectionIndex, 0);
    // At exactly 2000 ms the user counts as idle. The clock does not move again before the switch
    // below, so from here on the selected note alone holds it back.
    clockMs += 1.0;
    editor->getTimelineCanvas().selectedNoteIds = {"note-user-0-a"};
    tick(*editor);
    EXPECT_EQ(processor->getProjectSnapshot()->activeSectionIndex, 0);

    editor->getTimelineCanvas().selectedNoteIds.clear();
    tick(*editor);
    EXPECT_EQ(processor->getProjectSnapshot()->activeSectionIndex, 2);
    EXPECT_EQ(editor->lastSyncedSectionIndex, 2);
    EXPECT_EQ(editor->followedPlayPosition, std::make_pair(2, 0));

    // Once per change of the playing pair: a user's choice is not undone.
    ASSERT_TRUE(processor->selectSection(1, false).wasOk());
    // The playing pair is still 2, 0, the one already followed, so the tick leaves the user's
    // Section 1 in place. A new pair is needed before the view moves again.
    tick(*editor);
    EXPECT_EQ(processor->getProjectSnapshot()->activeSectionIndex, 1);
    processor->playingSectionIndex.store(3);
    tick(*editor);
    EXPECT_EQ(processor->getProjectSnapshot()->activeSectionIndex, 3);
}

TEST_F(EditorShellTest, FollowingTheSectionsOfTheHostsAutoAdvanceLeavesTheHostsChoiceAndPlaybackAlone)
{
    startWith(songWithSections(3));
    auto editor = open();
    // The host, not the song, chooses Auto-Advance: the parameter's last step.
    auto& parameter = sectionParameterOf(*processor);
    // Parameter values are normalised, so 1.0 is the last step. The tick that follows carries the
    // host's choice to the button, without the song's own playback mode being touched.
    parameter.setValue(1.0f);
    tick(*editor);
    ASSERT_TRUE(editor->autoAdvanceButton.getToggleState());

    // The order ends at 0, so moving back to the first Section is covered as well as moving
    // forward.
    for (const int playing : {1, 2, 0})
    {
        SCOPED_TRACE(playing);
        processor->playingSectionIndex.store(playing);
        processor->playingPatternIndex.store(0);
        // Two ticks, so that anything the first one wrote back to the host or the processor would
        // have shown its effect by the checks.
        tick(*editor, 2);
        EXPECT_EQ(editor->lastSyncedSectionIndex, playing) << "the window shows the playing Section";
        EXPECT_EQ(parameter.getValue(), 1.0f);
        EXPECT_TRUE(processor->isAutoAdvanceSelected());
        EXPECT_TRUE(editor->autoAdvanceButton.getToggleState());
        // -1 stands for nothing pending. A queued Section switch or mode change would alter what
        // is playing, while following is meant to move the view alone, and it must not leave an
        // undo step either.
        EXPECT_EQ(processor->pendingSectionSwitch.load(), -1);
        EXPECT_EQ(processor->pendingPlaybackMode.load(), -1);
        EXPECT_FALSE(processor->undoManager.canUndo());
        EXPECT_FALSE(editor->undoButton.isEnabled());
    }
    EXPECT_EQ(processor->getProjectSnapshot()->sectionPlaybackMode, SectionPlaybackMode::loopSection);
}

TEST_F(EditorShellTest, WhilePlayingOnlyTheTilesThatStartOrStopPlayingRepaint)
{
    // Every repaint of an OpenGL window draws all of it again: the timer's
    // twenty ticks a second must not repaint what looks the same.
    startWith(typicalSong(4));
    auto editor = open();
    // Lets the first tick do its one-time updates before the counter is installed, so that later
    // counts come from playback alone.
    tick(*editor);
    auto& strip = editor->sequenceStrip;
    ASSERT_EQ(strip.tileCount, 4);
    auto& repaints = RepaintCounter::installOn(strip);
    // Returns the tiles repainted since the last call and clears the counter for the next step.
    // The rectangles are sorted from left to right, because a region does not promise their order.
    const auto repaintedTiles = [&]
    {
        std::vector<juce::Rectangle<int>> tiles;
        for (const auto& area : repaints.area())
            tiles.push_back(area);
        std::sort(tiles.begin(), tiles.end(), [](auto a, auto b) { return a.getX() < b.getX(); });
        EXPECT_FALSE(repaints.wasAllRepainted());
        repaints.reset();
        return tiles;
    };
    processor->hostIsPlaying.store(true);
    processor->notesCanSound.store(true);
    processor->playingPatternIndex.store(0);

    processor->playingSectionIndex.store(1);
    processor->sectionProgress.store(0.0f);
    tick(*editor);
    EXPECT_EQ(repaintedTiles(), std::vector<juce::Rectangle<int>>{strip.getTileBounds(1)});

    // The pass runs on: a step of a thousandth of the pass looks the same, a
    // step of a hundredth repaints the playing tile alone.
    processor->sectionProgress.store(0.001f);
    tick(*editor);
    EXPECT_EQ(repaints.count(), 0);
    // The step of 0.001 was not drawn, so the first round goes from 0.0 to 0.01. Forty rounds end
    // at 0.4, and each must repaint the tile once more rather than skip it as too small a change.
    for (int i = 1; i <= 40; ++i)
    {
        processor->sectionProgress.store(0.01f * (float)i);
        tick(*editor);
        EXPECT_EQ(repaintedTiles(), std::vector<juce::Rectangle<int>>{strip.getTileBounds(1)}) << i;
    }
    EXPECT_FLOAT_EQ(strip.playingFraction, 0.4f);

    processor->playingSectionIndex.store(3);
    tick(*editor);
    // The tile that stops and the tile that starts both change, while tile 2 between them must
    // stay untouched.
    EXPECT_EQ(repaintedTiles(), (std::vector<juce::Rectangle<int>>{strip.getTileBounds(1), strip.getTileBounds(3)}));

    processor->playingSectionIndex.store(-1);
    tick(*editor);
    EXPECT_EQ(repaintedTiles(), std::vector<juce::Rectangle<int>>{strip.getTileBounds(3)});
    EXPECT_EQ(strip.playingIndex, -1);
}

TEST_F(EditorShellTest, PeerChangesRefreshAndClosingStopsWhatTheEditorStarted)
{
    startWith(songWithSections(3));
    auto editor = open();
    const auto syncs = editor->getSyncCount();
    processor->onSectionChanged(2, false);
    EXPECT_GT(editor->getSyncCount(), syncs);
    EXPECT_EQ(editor->lastSyncedSectionIndex, 2);

    processor->preview.play(processor->getCompiledProjectSnapshot()->sections[0]);
    ASSERT_TRUE(processor->setAuditionProject(songWithSections(2)).wasOk());
    // The destructor has to detach the callback, stop the preview and drop the audition song. The
    // processor outlives the window, and the callback would otherwise lead into freed memory.
    editor.reset();
    EXPECT_FALSE(static_cast<bool>(processor->onSharedSectionChange));
    EXPECT_FALSE(processor->preview.active.load());
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
    processor->sendSynchronousChangeMessage(); // no listener left on a freed editor
}

TEST_F(EditorShellTest, ThemeChangeRecoloursReadableTexts)
{
    auto editor = open();
    editor->cardDetails[0].setText("detail", juce::dontSendNotification);
    // The second number chooses the mode, and 1 is the light one. The editor opened in a dark
    // theme, so colours set once at construction would now be the wrong ones.
    theme::applySelection({0, 1}, false);
    ASSERT_FALSE(theme::state().isDark);

    for (auto& label : editor->cardDetails)
    {
        const auto colour = label.findColour(juce::Label::textColourId);
        // The label colour is partly transparent, so it is blended with the card's background
        // first. Contrast measured on the raw colour would not match what is seen.
        EXPECT_GE(theme::contrastRatio(theme::mantle.overlaidWith(colour), theme::mantle), 3.1f - 0.02f);
    }
    for (auto [button, role] :
         {std::pair{&editor->writeButton, theme::mauve}, std::pair{&editor->revertButton, theme::red}})
    {
        const auto colour = button->findColour(juce::TextButton::textColourOffId);
        EXPECT_EQ(colour, theme::improveContrast(role, theme::surface0, 4.5f));
        EXPECT_GE(theme::contrastRatio(colour, theme::surface0), 4.5f - 0.02f);
    }
    EXPECT_EQ(editor->helpDock.findColour(juce::Label::textColourId), theme::subtext0);
    EXPECT_NE(editor->sectionDragButton.getNormalImage(), nullptr);
}

TEST_F(EditorShellTest, DragButtonRightClickAsksForExportAndAFailedFileIsReported)
{
    auto editor = open();
    auto& button = editor->sectionDragButton;
    int rightClicks = 0, prepared = 0;
    juce::StringArray statuses;
    button.onRightClick = [&] { ++rightClicks; };
    button.prepareFile = [&]
    {
        ++prepared;
        // An empty File stands for an export that failed, which lets the test reach the error
        // message without starting a real drag.
        return juce::File();
    };
    button.onStatus = [&](const juce::String& text) { statuses.add(text); };

    button.mouseDown(mouseEventOn(button, {4.0f, 4.0f}, juce::ModifierKeys::rightButtonModifier));
    // The same movement of 26 pixels is made with each button. With the right one it must not
    // prepare a file, because that press has already been taken as the request for export.
    button.mouseDrag(mouseEventOn(button, {30.0f, 4.0f}, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(rightClicks, 1);
    EXPECT_EQ(prepared, 0);
    EXPECT_TRUE(statuses.isEmpty());

    button.mouseDown(mouseEventOn(button, {4.0f, 4.0f}));
    button.mouseDrag(mouseEventOn(button, {30.0f, 4.0f}));
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(statuses, juce::StringArray("Could not create a readable Active Section MIDI file."));
    EXPECT_EQ(rightClicks, 1);
}

TEST_F(EditorShellTest, BackdropFollowsOnlyTheLastDialog)
{
    auto editor = open();
    juce::Component first, second;
    editor->contentWrapper.addAndMakeVisible(first);
    editor->contentWrapper.addAndMakeVisible(second);

    editor->dialogBackdrop.showBehind(first);
    EXPECT_TRUE(editor->dialogBackdrop.isVisible());
    EXPECT_EQ(editor->dialogBackdrop.getBounds(), editor->contentWrapper.getLocalBounds());
    const auto index = [&](juce::Component& c) { return editor->contentWrapper.getIndexOfChildComponent(&c); };
    // Children are painted in index order, so one place below the dialog dims everything else in
    // the wrapper and leaves the dialog itself clear.
    EXPECT_EQ(index(editor->dialogBackdrop) + 1, index(first));

    editor->dialogBackdrop.showBehind(second);
    // There is one watched dialog at a time: showing the backdrop behind another one moves it and
    // drops the first, whose hiding then no longer matters.
    EXPECT_EQ(editor->dialogBackdrop.getWatchedDialog(), &second);
    first.setVisible(false); // no longer followed
    EXPECT_TRUE(editor->dialogBackdrop.isVisible());
    second.setVisible(false);
    EXPECT_FALSE(editor->dialogBackdrop.isVisible());

    juce::Component orphan;
    // A component without a parent has no place to put a backdrop behind it, so nothing is
    // watched, not even the dialog from before.
    editor->dialogBackdrop.showBehind(orphan);
    EXPECT_EQ(editor->dialogBackdrop.getWatchedDialog(), nullptr);
}

TEST_F(EditorShellTest, FileDragLeavingTheWindowClearsTheDropHighlight)
{
    auto editor = open();
    editor->sequenceStrip.dropTargetIndex = 1;
    editor->sequenceStrip.dropHint = "Drop to replace";
    // The highlight is cleared whatever was dragged, so an empty file list will do. -1 means that
    // no tile is the drop target.
    editor->fileDragExit({});
    EXPECT_EQ(editor->sequenceStrip.dropTargetIndex, -1);
    EXPECT_TRUE(editor->sequenceStrip.dropHint.isEmpty());
}

TEST_F(EditorShellTest, PaintsPanelsInThePaletteOfEveryVariant)
{
    struct State
    {
        const char* name;
        int width, height;
        bool typical, autoAdvance;
    };
    // Each state is rendered and saved in every variant, but pixels are compared in the empty one
    // only, because the positions below fit its size and content.
    const State states[] = {{"empty", 1360, 820, false, false},
                            {"typical", 1360, 820, true, false},
                            {"auto-advance", 1360, 820, true, true},
                            {"narrow", 1160, 700, true, false},
                            {"wide", 1900, 1200, true, false}};

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        const juce::String id = theme::variants()[(size_t)variant].id;
        for (const auto& state : states)
        {
            startWith(state.typical ? typicalSong(8) : songWithSections(1));
            processor->onAutoAdvanceChanged(state.autoAdvance);
            auto editor = open();
            // Opening applies the stored theme; the variant is chosen after.
            theme::applySelection({variant / 2, variant % 2}, false);
            ASSERT_EQ(theme::state().variantIndex, variant);
            editor->setSize(state.width, state.height);
            editor->welcomeDialog->setVisible(false); // shown on the first open
            // The tick brings the parts that the timer updates up to date before the picture is
            // taken.
            tick(*editor);
            const auto image = render(editor->contentWrapper);
            saveRendering(image, "editor", id + "-" + state.name);

            if (juce::String(state.name) != "empty")
                continue;
            const auto at = [&](int x, int y) { return image.getPixelAt(x, y); };
            // The points follow the default layout: y 50 is the line under the header, y 77 lies
            // within the Section row, x 10 is that row's left border, and x 20 is the edge of the
            // first inspector card, with its filling at 22.
            EXPECT_EQ(at(700, 50), theme::surface2) << id;
            EXPECT_EQ(at(700, 77), theme::surface0) << id;
            EXPECT_EQ(at(10, 77), theme::surface2) << id;
            EXPECT_EQ(at(100, 400), theme::mantle) << id; // the piano roll's label rail
            EXPECT_EQ(at(22, 728), theme::mantle) << id;
            EXPECT_EQ(at(20, 728), theme::surface1) << id;
            EXPECT_EQ(at(5, 5), theme::base) << id;
            // The first variant is also compared with fixed values. The checks above use the same
            // palette as the drawing and would still pass if the palette itself were changed by
            // mistake.
            if (variant == 0)
            {
                EXPECT_EQ(at(700, 50), juce::Colour(0xff585b70));
                EXPECT_EQ(at(700, 77), juce::Colour(0xff313244));
                EXPECT_EQ(at(100, 400), juce::Colour(0xff181825));
                EXPECT_EQ(at(20, 728), juce::Colour(0xff45475a));
            }
        }
    }
}
} // namespace

namespace
{
TEST_F(EditorShellTest, ASongThatCouldNotBeRestoredIsReportedOnce)
{
    const juce::String text = "not a song";
    // The failed restore comes before the editor exists, so the error cannot arrive as a change:
    // the editor has to ask for it when it opens.
    processor->setStateInformation(text.toRawUTF8(), (int)text.getNumBytesAsUTF8());
    ASSERT_TRUE(processor->getStateRestoreError().isNotEmpty());

    auto editor = open();
    tick(*editor);
    EXPECT_TRUE(editor->helpDock.getText().startsWith("ERROR - The saved song could not be restored: "))
        << editor->helpDock.getText();

    editor->showStatus("later");
    // The processor still holds the error, so the callback sees it again. Shown twice, it would
    // hide the newer status, because errors come first on the line.
    editor->changeListenerCallback(processor.get()); // the same error is not shown again
    tick(*editor);
    EXPECT_EQ(editor->helpDock.getText(), "later");
}
} // namespace

namespace
{
TEST_F(EditorShellTest, ARealWindowResizesThroughItsPeerAndGetsFrames)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    auto editor = open();
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(juce::ComponentPeer::windowIsResizable);
    editor->setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return editor->getPeer() != nullptr; }));

    // The size is set on the native window, as a user dragging its border would do. The editor
    // learns of it through the message loop, hence the wait before the checks.
    editor->getPeer()->setBounds(juce::Rectangle<int>(0, 0, 1500, 900), false);
    ASSERT_TRUE(pumpUntil([&] { return editor->getWidth() == 1500 && editor->getHeight() == 900; }));
    EXPECT_EQ(editor->scaling->getScale(), 1.0);
    EXPECT_EQ(editor->scaling->getLogicalSize(), juce::Point<int>(1500, 900));
    EXPECT_EQ(editor->contentWrapper.getBounds(), juce::Rectangle<int>(0, 0, 1500, 900));
    EXPECT_EQ(editor->bottomBarArea.getBottom(), 890);

    EXPECT_TRUE(pumpUntil([&] { return editor->trace().frameCount > 0; }));
    editor->removeFromDesktop();
}
} // namespace

namespace
{
TEST_F(EditorShellTest, ClosingWhileTheThemePickerPreviewsPutsTheStartThemeBack)
{
    // Two siblings have run on this machine: Canthera keeps a theme of its
    // own, Kolvi has stored none.
    const auto base = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    ASSERT_TRUE(base.getChildFile("TAVREL/Canthera").createDirectory());
    ASSERT_TRUE(base.getChildFile("TAVREL/Kolvi").createDirectory());
    // Differs from the default theme, so the test can tell a sibling's own theme coming back from
    // the editor's start theme being copied to it.
    ASSERT_TRUE(theme::saveSelection(tavrel::SettingsStore("TAVREL/Canthera"), {5, 1}));
    const auto siblingTheme = [](const char* folder)
    {
        // A new store for each read, so the answer comes from what was saved and not from an
        // object opened earlier.
        tavrel::SettingsStore store(folder);
        return theme::loadSelection(store);
    };

    auto editor = open();
    auto& button = editor->displayMenu->getThemeButton();
    button.showPicker();
    ASSERT_NE(button.getPicker(), nullptr);
    button.getPicker()->selectFamily(3);
    ASSERT_NE(theme::state().variantIndex, 0);
    EXPECT_EQ(editor->cardDetails[0].findColour(juce::Label::textColourId),
              DunvaneTheme::readableTextColour(theme::subtext0, 0.6f, {theme::mantle}, 3.1f));
    ASSERT_EQ(siblingTheme("TAVREL/Canthera"), (theme::Selection{3, 0})); // the preview is shared
    ASSERT_EQ(siblingTheme("TAVREL/Kolvi"), (theme::Selection{3, 0}));

    // Closes the editor with the picker still open and its preview not applied. The siblings'
    // settings must be back as soon as the destructor returns, while the theme of this process is
    // checked after the posted messages have run.
    editor.reset();
    EXPECT_EQ(siblingTheme("TAVREL/Canthera"), (theme::Selection{5, 1}));
    EXPECT_EQ(siblingTheme("TAVREL/Kolvi"), (theme::Selection{0, 0}));
    pumpUntilPostedMessagesRan();
    EXPECT_EQ(theme::state().variantIndex, 0);
    EXPECT_EQ(theme::openPickerCount, 0);
    theme::applySelection({1, 0}, false); // no listener left on a freed editor
    // Nothing left behind writes to the siblings once the editor is gone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_EQ(siblingTheme("TAVREL/Canthera"), (theme::Selection{5, 1}));
    EXPECT_EQ(siblingTheme("TAVREL/Kolvi"), (theme::Selection{0, 0}));
    // A sibling that had stored nothing ends up with the default theme written out by name, not
    // with the preview left in its settings.
    EXPECT_EQ(tavrel::SettingsStore("TAVREL/Kolvi").getValue("ui", "theme").toString(), "catppuccin");
}

TEST_F(EditorShellTest, TheThemePickersButtonsReadOnTheirFillsInEveryVariant)
{
    auto editor = open();
    editor->welcomeDialog->setVisible(false);
    auto& button = editor->displayMenu->getThemeButton();
    button.showPicker();
    auto* picker = button.getPicker();
    ASSERT_NE(picker, nullptr);

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        // Previewed through the picker, as a user tries the themes.
        picker->selectFamily(variant / 2);
        // Variants come in pairs, family first and mode second: variant 5 is family 2 in mode 1.
        // The assertion after this holds the picker to that numbering.
        picker->selectMode(variant % 2);
        ASSERT_EQ(theme::state().variantIndex, variant);
        const juce::String id = theme::variants()[(size_t)variant].id;
        const auto image = render(*picker);
        saveRendering(image, "editor/theme-picker", id);

        for (auto* action : {&picker->getApplyButton(), &picker->getCancelButton()})
        {
            SCOPED_TRACE((id + " " + action->getButtonText()).toStdString());
            const auto bounds = action->getBoundsInParent();
            // Left of the centred text, inside the rounded plate.
            const auto fill = image.getPixelAt(bounds.getX() + 4, bounds.getCentreY());
            // White on a platform-styled accent is that platform's own
            // default button, which the themes take at 3:1.
            const auto platformWhite = action == &picker->getApplyButton() && theme::isPlatformStyle();
            // The inset keeps the button's outline and the space around it out of the search, so
            // the strongest contrast found is that of the text. Both limits are 0.02 below 3:1 and
            // 4.5:1.
            EXPECT_GE(strongestContrastIn(image, bounds.reduced(8, 6), fill), platformWhite ? 2.98f : 4.48f);
        }

        // Apply is the accent-filled button of the picker.
        const auto apply = picker->getApplyButton().getBoundsInParent();
        EXPECT_TRUE(coloursNear(image.getPixelAt(apply.getX() + 4, apply.getCentreY()), theme::state().accentColour, 2))
            << id;
    }

    picker->close(false);
}

TEST_F(EditorShellTest, UnsavedChangesCompareWithTheBaselineButNotTheActiveSection)
{
    startWith(songWithSections(3));
    auto editor = open();
    // Without a baseline there is nothing to compare with, and the answer has to be yes, so that
    // work is not taken for saved.
    processor->cleanBaseline = nullptr;
    EXPECT_TRUE(editor->hasUnsavedChanges()); // no baseline

    processor->cleanBaseline = processor->getProjectSnapshot();
    // Choosing a Section changes the stored song, since the active index is part of it. The
    // comparison has to leave that index out, or merely looking around would count as an edit.
    ASSERT_TRUE(processor->selectSection(2, false).wasOk());
    EXPECT_FALSE(editor->hasUnsavedChanges());

    auto changed = processor->getProject();
    changed.sections[0].name = "Verse";
    ASSERT_TRUE(processor->replaceProject(changed, true, true).wasOk());
    EXPECT_TRUE(editor->hasUnsavedChanges());
}

TEST_F(EditorShellTest, CoalescedUpdatesRunOnceForManyRequests)
{
    DunvaneAudioProcessorEditor::CoalescedUpdate update;
    int runs = 0;
    update.callback = [&] { ++runs; };

    update.flush(); // nothing pending
    EXPECT_EQ(runs, 0);
    // The first request starts the timer and the others join it, so ten requests lead to a single
    // run of the callback, and none before the message loop gets to it.
    for (int i = 0; i < 10; ++i)
        update.request(true);
    EXPECT_TRUE(update.isTimerRunning());
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(pumpUntil([&] { return runs > 0; }, 2000));
    // Keeps the loop going a little longer, so that a second run, if one were still queued, would
    // be counted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(runs, 1);

    update.request(false); // runs at once
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(update.isTimerRunning());
}

TEST_F(EditorShellTest, ScaleBoxRunsItsHookBeforeThePopup)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY(); // the popup opens a window
    auto editor = open();
    int hooks = 0;
    // Gives the popup an entry to show.
    editor->songScaleBox.addItem("Major", 1);
    editor->songScaleBox.beforePopup = [&] { ++hooks; };
    editor->songScaleBox.showPopup();
    EXPECT_EQ(hooks, 1);
    // Closes the menu window, which would otherwise stay open into the next test.
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F(EditorShellTest, PlayheadRepaintsOnlyTheStripsAroundBothPositions)
{
    juce::Component owner;
    owner.setSize(400, 50);
    owner.setVisible(true);
    auto& counter = RepaintCounter::installOn(owner);

    DunvaneAudioProcessorEditor::PlayheadGeometry geometry;
    // A default geometry is not marked as known, so the place of the playhead cannot be worked out
    // and the whole component is repainted in one call.
    geometry.repaintPlayhead(owner, 1.0, 2.0, 6); // unknown geometry: everything
    EXPECT_EQ(counter.count(), 1);

    // The 8.0 is the length that positions wrap at, so 9.0 becomes 9 - 8 = 1. A negative position
    // means no playhead and adds no strip, which leaves one repaint here.
    geometry = {10.0f, 20.0f, 8.0, true};
    geometry.repaintPlayhead(owner, -1.0, 9.0, 6); // no old playhead; 9 wraps to 1
    EXPECT_EQ(counter.count(), 2);
    geometry.repaintPlayhead(owner, 1.0, 2.0, 6);
    // Both positions are valid now, so the old strip and the new one are repainted separately: 2 +
    // 2 = 4.
    EXPECT_EQ(counter.count(), 4);
}
} // namespace

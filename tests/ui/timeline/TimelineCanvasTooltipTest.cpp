/*
 * Compares the canvas's complete tooltip text for empty grid, notes and guide spans. Most tests
 * load a pattern with show, send a made-up mouse move through tipAt and read the text; the canvas
 * remembers the hover, so the text can be read again without another move. The last test opens the
 * editor in a real window instead and waits for the same text on the help line.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/WelcomeDialog.h"
#include "support/SongBuilders.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/timeline/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
using TipCanvas = TimelineCanvas;

// Matches the length and velocity that a new canvas starts with, so a test that changes either
// choice can't compare with it afterwards.
const juce::String emptyGridTip =
    "Double-click to draw | Drag to select | Alt+drag: duplicate | 1-5 length: 1/8 | Z X C velocity: normal | "
    "Arrows: move";

// A written 8-beat Pattern on a 1/16 grid in "Used pitches", the canvas
// 852 x 200 in a viewport of its size.
class TimelineCanvasTooltipTest : public GuiTest
{
protected:
    DunvaneAudioProcessorEditor::TimelineViewport viewport;
    TipCanvas canvas;

    void SetUp() override
    {
        showCanvasInViewport(viewport, canvas, 852, 200, [] {});
        // The layout callback above is empty, so the size has to be set by hand.
        canvas.setSize(852, 200);
        // Bit 0 of the mask is C and each higher bit a semitone more: bits 0, 2, 4, 5, 7, 9 and 11
        // are set, which gives C D E F G A B.
        canvas.setPitchContext(2, 7, 0, 0b101010110101); // C major
        canvas.setPitchView(TipCanvas::usedPitchesView);
    }

    // The guide is in place before setPerformance runs, so the canvas gets the pattern with its
    // guide already known.
    void show(std::vector<NoteEvent> notes, std::vector<NoteEvent> guide = {})
    {
        Performance pattern;
        pattern.lengthBeats = 8.0;
        pattern.quantization = Quantization::sixteenth;
        pattern.notes = std::move(notes);
        canvas.referenceNotes = std::move(guide);
        canvas.setPerformance(pattern, true);
    }

    juce::String tipAt(juce::Point<float> position)
    {
        canvas.mouseMove(mouseEventOn(canvas, position, {}));
        return canvas.getTooltip();
    }

    // The rectangle is asked for on each call, so it fits the notes of the latest show. The index
    // must be that of a shown note.
    juce::Point<float> middleOf(int index) const
    {
        return canvas.noteRect(canvas.shown.notes[(size_t)index]).getCentre();
    }
};

TEST_F(TimelineCanvasTooltipTest, TheEmptyGridNamesItsGesturesWithTheChosenLengthAndVelocity)
{
    show({});
    EXPECT_EQ(tipAt({300.0f, 100.0f}), emptyGridTip);

    // The velocities stand on both sides of each limit: 70 is ghost and 71 normal, 126 normal and
    // 127 accent. An ownSnap of 0 stands for none, and only the case with 2/3 of a beat expects
    // the T after the length.
    struct Case
    {
        int length;
        double ownSnap;
        int velocity;
        const char* expected;
    } const cases[] = {
        {4, 2.0 / 3.0, 127, "1 barT | Z X C velocity: accent"},
        {0, 0.0, 70, "1/16 | Z X C velocity: ghost"},
        {2, 0.0, 71, "1/4 | Z X C velocity: normal"},
        {3, 0.0, 126, "1/2 | Z X C velocity: normal"},
    };
    for (const auto& c : cases)
    {
        canvas.lengthChoice = c.length;
        canvas.ownSnapBeats = c.ownSnap > 0.0 ? std::optional<double>(c.ownSnap) : std::nullopt;
        canvas.velocityLevel = c.velocity;
        // The pointer isn't moved between cases, so the text has to follow the choices whenever it
        // is read.
        EXPECT_EQ(canvas.getTooltip(),
                  juce::String("Double-click to draw | Drag to select | Alt+drag: duplicate | 1-5 length: ")
                      + c.expected + " | Arrows: move");
    }
}

TEST_F(TimelineCanvasTooltipTest, AHoveredNoteTellsItsPitchDynamicsChanceAndWhatADragDoes)
{
    show({aNote("c3").at(2.0).lasting(2.0).fixed(60).velocity(80).chance(0.5)});
    const auto body = canvas.noteRect(canvas.shown.notes[0]);

    EXPECT_EQ(tipAt(body.getCentre()), "C3 | mf 80 | Chance 50% | Drag to move");
    // One pixel inside the right end and two inside the left one still count as edges. The note
    // spans 2 of 8 beats, wide enough for its centre to lie clear of both.
    EXPECT_EQ(tipAt({body.getRight() - 1.0f, body.getCentreY()}), "C3 | mf 80 | Chance 50% | Drag edge to resize");
    EXPECT_EQ(tipAt({body.getX() + 2.0f, body.getCentreY()}), "C3 | mf 80 | Chance 50% | Drag edge to resize");

    // Off the note the grid's own help returns.
    EXPECT_EQ(tipAt({body.getRight() + 40.0f, body.getCentreY()}), emptyGridTip);
    canvas.mouseExit(mouseEventOn(canvas, {0.0f, 0.0f}, {}));
    EXPECT_EQ(canvas.getTooltip(), emptyGridTip);
}

TEST_F(TimelineCanvasTooltipTest, VelocitiesReadAsTheirDynamicMarkings)
{
    // Each marking appears with its lowest and highest velocity, so a limit that shifts by one
    // fails: 51 is still p, 52 already mp.
    const std::tuple<int, const char*> cases[] = {{1, "pp"},  {31, "pp"}, {32, "p"},  {51, "p"},  {52, "mp"},
                                                  {71, "mp"}, {72, "mf"}, {91, "mf"}, {92, "f"},  {111, "f"},
                                                  {112, "ff"}, {127, "ff"}};
    for (const auto& [velocity, marking] : cases)
    {
        show({aNote("n").at(2.0).lasting(2.0).fixed(60).velocity(velocity)});
        EXPECT_EQ(tipAt(middleOf(0)),
                  "C3 | " + juce::String(marking) + " " + juce::String(velocity) + " | Chance 100% | Drag to move");
    }
}

TEST_F(TimelineCanvasTooltipTest, NotesOutsideTheScaleAndOverlappingNotesSaySo)
{
    // C#3 is outside C major; two notes share its place.
    show({aNote("a").at(2.0).lasting(2.0).fixed(61), aNote("b").at(3.0).lasting(2.0).fixed(61).chance(0.26)});
    // The notes span beats 2 to 4 and 3 to 5, so a point 12 px into the second lies on both. The
    // 26% shows that the second one is described. The first note's middle is beat 3, where the
    // second begins, which is why the next check steps 12 px back.
    const auto shared = canvas.noteRect(canvas.shown.notes[0]).getCentre().withX(
        canvas.noteRect(canvas.shown.notes[1]).getX() + 12.0f);
    EXPECT_EQ(tipAt(shared), "C#3 | f 96 | Chance 26% | Outside the scale | 2 overlapping | Drag to move");
    EXPECT_EQ(tipAt(middleOf(0).translated(-12.0f, 0.0f)), "C#3 | f 96 | Chance 100% | Outside the scale | Drag to move");

    // In the progression, and for notes that follow the harmony, the scale has no say.
    show({aNote("t").at(2.0).lasting(2.0).scaleTone(1)});
    EXPECT_FALSE(canvas.isOutsideScale(canvas.shown.notes[0]));
    // Octave and offset count towards the pitch: 58 + 3 + 12 = 73 is a C#, outside C major. In the
    // next check 58 + 2 = 60 is a C, although 58 alone would be outside.
    EXPECT_TRUE(canvas.isOutsideScale(aNote().fixed(58).octave(1).offset(3))) << "61 + 12";
    EXPECT_FALSE(canvas.isOutsideScale(aNote().fixed(58).offset(2)));
    canvas.setEditingProgression(true);
    EXPECT_FALSE(canvas.isOutsideScale(aNote().fixed(61)));
    canvas.setEditingProgression(false);
    canvas.setPitchContext(2, 7, 0, 0);
    EXPECT_FALSE(canvas.isOutsideScale(aNote().fixed(61))) << "no scale";
}

TEST_F(TimelineCanvasTooltipTest, AGuideSpanOffersToDrawAChordNoteThereWhileTheGuideShows)
{
    // A guide C4 marks every C row from beat 4 to 6.
    show({fixedNote("c", 0.0, 1.0, 60)}, {fixedNote("g", 4.0, 2.0, 72)});
    // The row is that of the note at 60 while the guide is at 72, so the match is by pitch class.
    // The index is checked before use because it picks an entry of laneRects.
    const auto lane = canvas.laneIndexOf(canvas.shown.notes[0]);
    ASSERT_GE(lane, 0);
    const auto area = canvas.timelineArea();
    const auto atBeat = [&](double beat)
    {
        // Beat 5 of 8 lies at 5/8 of the grid's width.
        return juce::Point<float>(area.getX() + (float)(beat / 8.0) * area.getWidth(),
                                  canvas.laneRects[(size_t)lane].getCentreY());
    };

    EXPECT_EQ(tipAt(atBeat(5.0)), "Progression guide | Double-click to draw a note here");
    EXPECT_EQ(tipAt(atBeat(6.5)), emptyGridTip) << "after the span";

    canvas.showChordsInGrid = false;
    EXPECT_EQ(tipAt(atBeat(5.0)), emptyGridTip);
}

// The editor in a real window: the pointer over a note puts the note's
// tooltip on the help line at the window's foot.
using TimelineCanvasTooltipWindowTest = EditorWindowTest;

TEST_F(TimelineCanvasTooltipWindowTest, HoveringANoteShowsItsTooltipOnTheHelpLine)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    auto song = songWithSections(1);
    auto& pattern = song.sections[0].sequence[0];
    pattern.lengthBeats = 8.0;
    pattern.notes = {aNote("c3").at(2.0).lasting(2.0).fixed(60).velocity(80).chance(0.5)};
    startWith(song);

    // The help follows the real pointer, not a stand-in.
    auto seams = editorSeams();
    seams.componentUnderMouse = nullptr;
    editor = std::make_unique<DunvaneAudioProcessorEditor>(*processor, seams);
    // Hidden so that it can't cover the canvas and take the pointer.
    editor->welcomeDialog->setVisible(false);
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    parkPointerOffTheWindow(*editor);
    ASSERT_TRUE(pumpUntil([this] { return editor->getPeer() != nullptr && editor->isShowing(); }));

    auto& canvas = editor->getTimelineCanvas();
    ASSERT_EQ(canvas.shown.notes.size(), 1u);
    const auto centre = canvas.noteRect(canvas.shown.notes[0]).getCentre();
    // A note scrolled out of view could not be reached by the real pointer.
    ASSERT_TRUE(editor->timelineViewport.getViewArea().toFloat().contains(centre));

    const juce::String expected = "C3 | mf 80 | Chance 50% | Drag to move";
    editor->statusTicks = 0;
    // Window events arrive through the message loop, so the text is polled and not read at once.
    EXPECT_TRUE(movePointerOntoUntil(*editor, canvas.localPointToGlobal(centre).roundToInt(),
                                     [&] { return editor->helpDock.getText() == expected; }))
        << editor->helpDock.getText();
}
} // namespace

/*
 * Checks how a timeline canvas sorts notes into pitch rows and then lays out, labels, zooms,
 * scrolls and paints those rows. The fixture holds the canvas in a small viewport and resizes it
 * when it reports a layout change, so heights and scroll positions settle as the tests go along.
 * Tests commonly set the pitch context, choose a pitch view and then hand over notes through
 * show(). They read the outcome from lanes, laneRects, laneLabels and guideSpans, which share one
 * index with 0 as the lowest row. Some write canvas fields directly, to start in the middle of a
 * selection, a drag or a zoom.
 */
#include "ui/timeline/PitchLaneOrder.h"
#include "ui/timeline/PitchLaneTexts.h"
#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/Theme.h"
#include "support/SongBuilders.h"
#include "support/UiTestSupport.h"
#include "ui/timeline/CanvasTestSupport.h"
#include "ui/widgets/ThemePainting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
using LaneCanvas = TimelineCanvas;
using LaneKey = LaneCanvas::PitchLaneKey;

constexpr int laneViewWidth = 852;
constexpr int laneViewHeight = 200;

std::uint16_t cMajorMask()
{
    // Bit n stands for pitch class n, counted from C in the lowest bit: bits 0, 2, 4, 5, 7, 9 and
    // 11 are set, which are C, D, E, F, G, A and B.
    return 0b101010110101;
}

// The canvas in a viewport of known size, sized as the editor sizes it: the
// view's width, and the view's height or the rows' own when taller.
class PitchLanesTest : public GuiTest
{
protected:
    DunvaneAudioProcessorEditor::TimelineViewport viewport;
    LaneCanvas canvas;
    int layoutChanges = 0;
    int barSelectionChanges = 0;

    void SetUp() override
    {
        // The callback must call fit(), because the canvas reports a changed row height but relies
        // on its owner for the new size. Without it, tests that read getHeight() after a zoom
        // would see the old height.
        showCanvasInViewport(viewport, canvas, laneViewWidth, laneViewHeight,
                             [this]
                             {
                                 ++layoutChanges;
                                 fit();
                             });
        canvas.onBarSelectionChanged = [this] { ++barSelectionChanges; };
        fit();
    }

    void fit()
    {
        // The 12 px are the margins of 6 px above and below the grid. Fractional row heights are
        // rounded up so the lowest row is not cut off: 128 rows of 28.8 px need 3686.4, so the
        // canvas becomes 3687 + 12 = 3699 px high.
        const auto rows = (int)std::ceil(canvas.minimumHeight()) + 12;
        canvas.setSize(laneViewWidth, std::max(laneViewHeight, rows));
    }

    void show(std::vector<NoteEvent> notes, double lengthBeats = 8.0, std::vector<NoteEvent> progression = {})
    {
        Performance pattern;
        pattern.lengthBeats = lengthBeats;
        pattern.notes = std::move(notes);
        pattern.progression = std::move(progression);
        // The list arguments are replaced together on each call, so a test that leaves out the
        // progression also clears the one from an earlier show().
        canvas.setPerformance(pattern, true);
    }

    std::vector<LaneKey> keys() const
    {
        std::vector<LaneKey> result;
        for (const auto& lane : canvas.lanes)
            result.push_back(lane.key);
        return result;
    }

    juce::StringArray labelTexts() const
    {
        juce::StringArray texts;
        // The loop is bounded by lanes and not by laneLabels, since the canvas may hold more
        // labels than it has rows and the surplus ones are merely hidden.
        for (size_t i = 0; i < canvas.lanes.size(); ++i)
            texts.add(canvas.laneLabels[i]->button.getButtonText());
        return texts;
    }

    float xOfBeat(double beat) const
    {
        const auto area = canvas.timelineArea();
        // This repeats the canvas's own mapping for a pattern that fills the whole grid: beat 2 of
        // 8 lies at 52 + 0.25 * 794 = 250.5. With a time zoom active the result would no longer
        // fit what is shown.
        return area.getX() + (float)(beat / canvas.shown.lengthBeats) * area.getWidth();
    }

    // Where a canvas y shows in the viewport.
    float onView(float y) const
    {
        return y - (float)viewport.getViewPositionY();
    }
};

TEST_F(PitchLanesTest, AnEmptyPatternShowsTheHomeRowsOfItsSource)
{
    // Sources 2, 1 and 0 give an empty pattern one fixed row, one scale row and four chord input
    // rows. The expected labels are joined from the lowest row up.
    struct Case
    {
        int source;
        const char* labels;
    } const cases[] = {{2, "C3"}, {1, "1"}, {0, "Note 1|Note 2|Note 3|Note 4"}};

    for (const auto& c : cases)
    {
        canvas.setPitchContext(c.source, 7, 0, cMajorMask());
        show({});
        EXPECT_EQ(labelTexts().joinIntoString("|"), c.labels) << "source " << c.source;
        // Labels past the last row may still exist, so they have to be hidden rather than left
        // standing with old text.
        for (size_t i = canvas.lanes.size(); i < canvas.laneLabels.size(); ++i)
            EXPECT_FALSE(canvas.laneLabels[i]->isVisible()) << "surplus labels hide";
    }
}

TEST_F(PitchLanesTest, NotesLandInTheRowOfTheirKey)
{
    // A key lists basis, value, offset and octave, with basis 0 for chord steps, 1 for scale
    // steps, 2 for input keys and 3 for fixed notes. Fixed notes fold everything into the value: 2
    // - 1 - 12 = -11, clamped to 0. Scale steps wrap at seven: step 9 becomes step 2 one octave
    // up, and step -1 with octave 1 becomes step 6 in octave 0. Chord steps stay unwrapped unless
    // the source is the scale.
    struct Case
    {
        NoteEvent note;
        int source;
        LaneKey key;
    } const cases[] = {
        {aNote().fixed(120).octave(1), 2, {3, 127, 0, 0}}, // clamped, not beyond
        {aNote().fixed(2).offset(-1).octave(-1), 2, {3, 0, 0, 0}},
        {aNote().scaleTone(9), 1, {1, 2, 0, 1}},
        {aNote().scaleTone(-1).octave(1), 1, {1, 6, 0, 0}},
        {aNote().chordTone(9).offset(1), 1, {1, 2, 1, 1}}, // scale source makes every step a scale step
        {aNote().chordTone(9).offset(1), 2, {0, 9, 1, 0}},
        {aNote().inputKey(-2).octave(-1), 0, {2, -2, 0, -1}},
    };

    for (const auto& c : cases)
    {
        // The mapping is checked on its own first and then through the canvas, so a failure tells
        // whether the key or the row lookup is wrong.
        EXPECT_EQ(pitchLaneKeyOf(c.note, c.source, 7), c.key) << c.key.basis << " " << c.key.value;

        canvas.setPitchContext(c.source, 7, 0, cMajorMask());
        show({c.note});
        const auto lane = canvas.laneIndexOf(c.note);
        ASSERT_GE(lane, 0);
        EXPECT_EQ(canvas.lanes[(size_t)lane].key, c.key);
        // A row refers to its notes by their position in the list on show, so the single note is
        // index 0.
        EXPECT_EQ(canvas.lanes[(size_t)lane].noteIndices, std::vector<int>{0});
    }
}

TEST_F(PitchLanesTest, RowsRunFromChordStepsUpToFixedNotes)
{
    canvas.setPitchContext(2, 7, 0, cMajorMask());
    // The notes arrive out of order on purpose, so that the expected order can come only from
    // sorting. Within one basis the octave counts before the value: input key 3 in octave 0 lies
    // below input key 0 in octave 1.
    show({aNote("f").fixed(64), aNote("i1").inputKey(0).octave(1), aNote("c").chordTone(2), aNote("s").scaleTone(1),
          aNote("i0").inputKey(3), aNote("c-").chordTone(0).octave(-1), aNote("f2").fixed(50)});

    EXPECT_EQ(
        keys(),
        (std::vector<LaneKey>{
            {0, 0, 0, -1}, {0, 2, 0, 0}, {1, 1, 0, 0}, {2, 3, 0, 0}, {2, 0, 0, 1}, {3, 50, 0, 0}, {3, 64, 0, 0}}));
    // Lane 0 is the lowest row.
    EXPECT_GT(canvas.laneRects[0].getY(), canvas.laneRects[1].getY());
}

TEST_F(PitchLanesTest, RowsOfTheOtherListStayExceptInChordInputNotes)
{
    const std::vector<NoteEvent> notes{aNote("n").inputKey(0)};
    const std::vector<NoteEvent> progression{aNote("p").chordTone(2).octave(1)};
    const LaneKey progressionRow{0, 2, 0, 1};
    const auto hasProgressionRow = [&]
    {
        const auto all = keys();
        return std::find(all.begin(), all.end(), progressionRow) != all.end();
    };

    // Source 2 has to come last, because the check on the progression's own view below goes on
    // with the context this loop leaves behind.
    for (const auto source : {0, 2})
    {
        canvas.setPitchContext(source, 7, 0, cMajorMask());
        show(notes, 8.0, progression);
        EXPECT_EQ(hasProgressionRow(), source != 0) << "source " << source;
    }

    canvas.setEditingProgression(true);
    EXPECT_TRUE(hasProgressionRow()) << "the progression's own view shows it";
    // Index 0 now counts within the progression, as that is the list being edited.
    EXPECT_EQ(canvas.lanes[(size_t)canvas.laneIndexOf(progression[0])].noteIndices, std::vector<int>{0});
}

TEST_F(PitchLanesTest, TheRailWidensForAdaptiveRowsAndOctaves)
{
    // The rail takes the width its widest row needs. A fixed C3 is present in every case, so a
    // width above 46 comes from the second note: chord steps and scale steps with an offset need
    // 96, and an input key with an octave needs 128.
    struct Case
    {
        NoteEvent note;
        int width;
    } const cases[] = {
        {aNote().fixed(62), 46},
        {aNote().chordTone(0), 96},
        {aNote().fixed(62).offset(1), 46}, // folded into the fixed pitch
        {aNote().scaleTone(2).offset(-1), 96},
        {aNote().scaleTone(2).octave(-1), 46},
        {aNote().inputKey(0).octave(-1), 128},
    };

    for (const auto& c : cases)
    {
        show({aNote("c3").fixed(60), c.note});
        EXPECT_EQ(canvas.labelRailWidth, c.width) << shortLaneText(pitchLaneKeyOf(c.note, 2, 7));
        // The rail component also covers the 6 px margin to its left, so with 46 px of labels it
        // ends at x 52, where the grid begins.
        EXPECT_EQ(canvas.labelRail.getWidth(), 6 + c.width);
        // The width is published as a component property too, and the two values have to change
        // together.
        EXPECT_EQ((int)canvas.getProperties()["pitchRailWidth"], c.width);
    }
}

TEST_F(PitchLanesTest, GeometryMapsBeatsAndRowsToTheGrid)
{
    show({aNote("n").at(2.0).lasting(1.0).fixed(60)});
    ASSERT_EQ(canvas.getHeight(), laneViewHeight);

    // The grid loses 52 px to the rail and 6 px to the right margin, 852 - 58 = 794, and 6 px
    // above and below, 200 - 12 = 188.
    EXPECT_EQ(canvas.timelineArea(), juce::Rectangle<float>(52.0f, 6.0f, 794.0f, 188.0f));
    // One beat is 794 / 8 = 99.25 px wide, so a note at beat 2 starts at 52 + 198.5. The lone row
    // is 188 px high, but the note is drawn 42 px high around the row's centre at y 100.
    EXPECT_EQ(canvas.noteRect(canvas.shown.notes[0]), juce::Rectangle<float>(250.5f, 79.0f, 99.25f, 42.0f));
    EXPECT_EQ(canvas.laneLabels[0]->getBounds(), juce::Rectangle<int>(8, 84, 38, 32));
    EXPECT_EQ(canvas.labelRail.getBounds(), juce::Rectangle<int>(0, 0, 52, laneViewHeight));

    // Positions outside the grid are clamped to the pattern, here to beat 0 on the left and beat 8
    // on the right. Halfway across, 397 of 794 px, lies beat 4.
    EXPECT_EQ(canvas.beatAtX(0.0f), 0.0);
    EXPECT_EQ(canvas.beatAtX(52.0f + 397.0f), 4.0);
    EXPECT_EQ(canvas.beatAtX(5000.0f), 8.0);

    // Chord input leaves room beside the rail.
    canvas.setPitchContext(0, 7, 0, cMajorMask());
    // The margin, a 96 px rail and 34 px of extra room move the grid's left edge from 52 to 136.
    EXPECT_EQ(canvas.timelineArea().getX(), 6.0f + 96.0f + 34.0f);
}

TEST_F(PitchLanesTest, PointsFindTheLastNoteOnTopAndRowsByHeight)
{
    show({aNote("under").at(0.0).lasting(2.0).fixed(60), aNote("over").at(1.0).lasting(2.0).fixed(60),
          aNote("high").at(0.0).lasting(2.0).fixed(72)});
    const auto row = canvas.laneRects[0];

    // At beat 1.5 both notes of the row overlap and the later one in the list wins. At 0.5 only
    // the first is there, and at 6.0 the row is empty, which gives -1.
    EXPECT_EQ(canvas.noteIndexAt({xOfBeat(1.5), row.getCentreY()}), 1);
    EXPECT_EQ(canvas.noteIndexAt({xOfBeat(0.5), row.getCentreY()}), 0);
    EXPECT_EQ(canvas.noteIndexAt({xOfBeat(6.0), row.getCentreY()}), -1);

    EXPECT_EQ(canvas.laneIndexAtY(canvas.laneRects[1].getY()), 1);
    EXPECT_EQ(canvas.laneIndexAtY(canvas.laneRects[1].getBottom()), 0) << "bottom edges are exclusive";
    // The grid runs from y 6 to 194, so 1 and 199 lie in the margins and are clamped to the
    // nearest row.
    EXPECT_EQ(canvas.laneIndexAtY(1.0f), 1) << "above the grid: the top row";
    EXPECT_EQ(canvas.laneIndexAtY(199.0f), 0);
}

TEST_F(PitchLanesTest, KeyboardViewsShowEveryKeyOrTheScaleKeysAndTheUsedOnes)
{
    // The 75 scale keys are ten full octaves of seven, keys 0 to 119, plus C, D, E, F and G among
    // keys 120 to 127. Notes without a fixed pitch have no key of their own, so the chord step
    // adds a row to either keyboard view.
    struct Case
    {
        int view;
        std::uint16_t mask;
        size_t rows;
    } const cases[] = {
        {LaneCanvas::allNotesView, cMajorMask(), 128 + 1},      // every key and the chord row
        {LaneCanvas::scaleNotesView, cMajorMask(), 75 + 1 + 1}, // C major keys, the used C#3, the chord row
        {LaneCanvas::scaleNotesView, 0, 128 + 1},               // no scale: every key
        {LaneCanvas::usedPitchesView, cMajorMask(), 2},
    };

    for (const auto& c : cases)
    {
        canvas.setPitchContext(2, 7, 0, c.mask);
        canvas.setPitchView(c.view);
        show({aNote("sharp").fixed(61), aNote("chord").chordTone(0)});
        EXPECT_EQ(canvas.lanes.size(), c.rows) << "view " << c.view << ", mask " << c.mask;
        EXPECT_EQ(canvas.isKeyboardView(), c.view != LaneCanvas::usedPitchesView);
    }
}

TEST_F(PitchLanesTest, OnlyWrittenSongsChooseAndRememberAView)
{
    canvas.setPitchContext(2, 7, 0, cMajorMask());
    canvas.setPitchView(LaneCanvas::allNotesView);
    // The choice is stored apart from the view in effect, so that chord input can force the used
    // pitches view without losing it.
    EXPECT_EQ(canvas.rememberedViewId, LaneCanvas::allNotesView);

    canvas.setPitchContext(0, 7, 0, cMajorMask());
    EXPECT_EQ(canvas.pitchViewId(), LaneCanvas::usedPitchesView);
    EXPECT_FALSE(canvas.timelineControls.pitchViewBox.isEnabled());
    EXPECT_FALSE(canvas.isKeyboardView());

    canvas.setPitchContext(2, 7, 0, cMajorMask());
    EXPECT_EQ(canvas.pitchViewId(), LaneCanvas::allNotesView);
    // Nothing has been shown in this test, so there is no adaptive row on top of the 128 keys.
    EXPECT_EQ(canvas.lanes.size(), 128u);
}

TEST_F(PitchLanesTest, GuideEventsMarkTheirRowsInMergedSpans)
{
    canvas.setPitchContext(2, 7, 0, cMajorMask());
    canvas.setPitchView(LaneCanvas::allNotesView);
    // The guides go in before show(), which is the call that makes the canvas take them up. They
    // are out of time order, so the spans have to be sorted before g2 at 0 to 4 and g1 at 4 to 8
    // can merge into 0 to 8.
    canvas.referenceNotes = {aNote("g1").at(4.0).lasting(4.0).fixed(60), aNote("g2").at(0.0).lasting(4.0).fixed(60),
                             aNote("g3").at(10.0).lasting(2.0).fixed(48), aNote("g4").at(2.0).lasting(2.0).fixed(64)};
    show({}, 16.0);

    using Spans = std::vector<std::pair<double, double>>;
    // A fixed guide marks its pitch class in every octave; touching spans merge.
    EXPECT_EQ(canvas.guideSpans[60], (Spans{{0.0, 8.0}, {10.0, 12.0}}));
    EXPECT_EQ(canvas.guideSpans[72], (Spans{{0.0, 8.0}, {10.0, 12.0}}));
    EXPECT_EQ(canvas.guideSpans[64], (Spans{{2.0, 4.0}}));
    EXPECT_TRUE(canvas.guideSpans[62].empty());
}

TEST_F(PitchLanesTest, WithOnlyGuideEventsTheRowsAreTheGuidesOwn)
{
    canvas.setPitchContext(2, 7, 0, cMajorMask());
    canvas.referenceNotes = {aNote("g").fixed(55), aNote("h").fixed(59)};
    show({});
    EXPECT_EQ(labelTexts().joinIntoString("|"), "G2|B2") << "no home row beside the guide";
}

TEST_F(PitchLanesTest, PitchZoomKeepsThePointUnderThePointer)
{
    canvas.setPitchContext(2, 7, 0, cMajorMask());
    canvas.setPitchView(LaneCanvas::allNotesView);
    show({aNote("n").fixed(60)});
    // Starting far from both ends of the 3084 px canvas leaves room to scroll either way, so the
    // view is not stopped at an edge while it follows the pointer.
    viewport.setViewPosition(0, 1500);
    ASSERT_EQ(canvas.laneRects[60].getHeight(), 24.0f);

    // The point 100 px down the view, its row and where in that row it lies.
    const auto anchor = (float)viewport.getViewPositionY() + 100.0f;
    const auto lane = (size_t)canvas.laneIndexAtY(anchor);
    // The anchor is kept as a fraction of its row because a pixel offset would not survive the new
    // row height. Here y 1600 lies in row 61, whose top is at 1590, so the fraction is 10 / 24.
    const auto within = (anchor - canvas.laneRects[lane].getY()) / canvas.laneRects[lane].getHeight();

    canvas.zoomPitch(1.2f, anchor);
    EXPECT_FLOAT_EQ(canvas.zoomedLaneHeight, 28.8f);
    EXPECT_FLOAT_EQ(canvas.laneRects[lane].getHeight(), 28.8f);
    const auto after = canvas.laneRects[lane].getY() + within * canvas.laneRects[lane].getHeight();
    // Rows of 28.8 px move that point to about y 1919, so the view has to scroll to about 1819.
    // The tolerance of 1 px covers the whole-pixel scroll position.
    EXPECT_NEAR(onView(after), 100.0f, 1.0f);

    // The anchor is worked out afresh for each step, since each zoom may scroll the view. Row
    // heights stop at 72 px going up and at 12 px going down, however often the zoom is repeated.
    for (int i = 0; i < 20; ++i)
        canvas.zoomPitch(1.2f, (float)viewport.getViewPositionY() + 100.0f);
    EXPECT_EQ(canvas.zoomedLaneHeight, 72.0f);
    for (int i = 0; i < 20; ++i)
        canvas.zoomPitch(0.5f, (float)viewport.getViewPositionY() + 100.0f);
    EXPECT_EQ(canvas.zoomedLaneHeight, 12.0f) << "keyboard views keep their zoom";
    EXPECT_EQ(canvas.getHeight(), 128 * 12 + 12);
}

TEST_F(PitchLanesTest, ZoomingOutUntilEveryRowFitsEndsThePitchZoom)
{
    show({aNote("a").fixed(60), aNote("b").fixed(64), aNote("c").fixed(67)});
    const auto stretched = canvas.laneRects[0].getHeight();
    // Without a pitch zoom the rows share the height of the grid, 188 / 3 or about 62.7 px each.
    ASSERT_FLOAT_EQ(stretched, 188.0f / 3.0f);

    canvas.zoomPitch(4.0f, 100.0f);
    ASSERT_TRUE(canvas.pitchZoomActive);
    EXPECT_EQ(canvas.zoomedLaneHeight, 72.0f);
    EXPECT_EQ(canvas.getHeight(), 3 * 72 + 12) << "the canvas asks for the rows' height";

    layoutChanges = 0;
    // The first step gives 72 * 0.9 = 64.8 px, and three such rows need 194.4 of the 188 px
    // available. The second gives 58.3 px and needs 175, so the zoom ends and the rows stretch to
    // fill the grid again.
    canvas.zoomPitch(0.9f, 100.0f);
    EXPECT_TRUE(canvas.pitchZoomActive) << "64.8 px rows still do not all fit";
    canvas.zoomPitch(0.9f, 100.0f);
    EXPECT_FALSE(canvas.pitchZoomActive);
    EXPECT_EQ(layoutChanges, 2);
    EXPECT_FLOAT_EQ(canvas.laneRects[0].getHeight(), stretched);

    // Zoomed out already: nothing more happens.
    canvas.zoomPitch(0.5f, 100.0f);
    EXPECT_EQ(layoutChanges, 2);
}

TEST_F(PitchLanesTest, PinchAndCtrlWheelZoomPitchOrWithShiftTime)
{
    canvas.setPitchContext(2, 7, 0, cMajorMask());
    canvas.setPitchView(LaneCanvas::allNotesView);
    show({aNote("n").fixed(60)}, 16.0);
    const auto shift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);

    canvas.mouseMagnify(mouseEventOn(canvas, {400.0f, 1500.0f}, {}), 1.5f);
    // The default row height of 24 px times 1.5.
    EXPECT_FLOAT_EQ(canvas.zoomedLaneHeight, 36.0f);
    canvas.mouseMagnify(mouseEventOn(canvas, {400.0f, 1500.0f}, shift), 2.0f);
    // Sixteen beats are four bars, and twice the zoom leaves two of them across the grid.
    EXPECT_EQ(canvas.timeZoomBars, 2.0);

    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.1f;
    canvas.mouseWheelMove(mouseEventOn(canvas, {400.0f, 1500.0f}, ctrl), wheel);
    // The wheel's delta counts double in the exponent, so 0.1 scales the rows by exp(0.2), about
    // 1.22. The exponential form lets the same delta with isReversed undo the step exactly, which
    // the next check relies on.
    EXPECT_NEAR(canvas.zoomedLaneHeight, 36.0f * std::exp(0.2f), 1e-3);
    wheel.isReversed = true;
    canvas.mouseWheelMove(mouseEventOn(canvas, {400.0f, 1500.0f}, ctrl), wheel);
    EXPECT_NEAR(canvas.zoomedLaneHeight, 36.0f, 1e-3);
    wheel.deltaY = 0.0f;
    // A wheel event with no vertical movement has to leave the time zoom as it was.
    canvas.mouseWheelMove(
        mouseEventOn(canvas, {400.0f, 1500.0f},
                     juce::ModifierKeys(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier)),
        wheel);
    EXPECT_EQ(canvas.timeZoomBars, 2.0);
}

TEST_F(PitchLanesTest, ShortAndOffScaleRowsHideTheirLabelsButTheActiveRowKeepsIt)
{
    canvas.setPitchContext(2, 7, 0, cMajorMask());
    canvas.setPitchView(LaneCanvas::allNotesView);
    show({aNote("n").fixed(62)});
    const auto readable = DunvaneTheme::readableAlpha(
        tavrel::theme::state().colours[(size_t)tavrel::theme::index(tavrel::theme::Role::subtext1)], 0.5f,
        {tavrel::theme::state().colours[(size_t)tavrel::theme::index(tavrel::theme::Role::mantle)]}, 3.05f);
    // If this palette needed full opacity for readable text, the table could not tell scale rows
    // from the root.
    ASSERT_LT(readable, 1.0f);

    struct Case
    {
        float rowHeight;
        int note;
        int labelHeight;
        float alpha;
    } const cases[] = {
        {24.0f, 60, 22, 1.0f},     // the root
        {24.0f, 62, 22, readable}, // in the scale
        {24.0f, 61, 22, 0.0f},     // off the scale
        {12.0f, 62, 10, 0.0f},     // too short
        {12.0f, 60, 10, 1.0f},
    };

    for (const auto& c : cases)
    {
        // Writing the height and calling resized() lays the rows out at an exact size without
        // going through the zoom's anchor. Labels come out 2 px lower than their row, 22 of 24 and
        // 10 of 12.
        canvas.zoomedLaneHeight = c.rowHeight;
        canvas.resized();
        const auto& label = *canvas.laneLabels[(size_t)c.note];
        EXPECT_EQ(label.getHeight(), c.labelHeight) << c.note << " at " << c.rowHeight;
        // Components keep their alpha in 8 bits.
        EXPECT_NEAR(label.getAlpha(), c.alpha, 1.0f / 255.0f) << c.note << " at " << c.rowHeight;
    }

    // The rows are still 12 px high from the last case, so key 61 is both too short and off the
    // scale, and being active overrides both.
    canvas.activateLane(61, true);
    EXPECT_EQ(canvas.laneLabels[61]->getAlpha(), 1.0f);
    EXPECT_TRUE(canvas.laneLabels[61]->button.getToggleState());
    EXPECT_FALSE(canvas.laneLabels[62]->button.getToggleState());
}

TEST_F(PitchLanesTest, NewContentTrimsTheBarsAndKeepsSelectionAndFocusById)
{
    show({aNote("a").at(0.0).fixed(60), aNote("b").at(1.0).fixed(62), aNote("c").at(2.0).fixed(64)}, 32.0);
    canvas.selectedNoteIds = {"b", "c"};
    canvas.focusedNoteIndex = 2;
    // Bars count from 0 and last four beats, so the 32 beats hold bars 0 to 7, and cutting to 16
    // beats leaves 0 to 3.
    canvas.barSelection = BarSet({3, 4});
    // Counting starts here so that changes reported during the setup do not mix with those caused
    // by the new content.
    barSelectionChanges = 0;
    const auto generation = canvas.generation;

    // Sixteen beats: bar 4 is gone. "c" is gone, so "b" takes the focus.
    show({aNote("b").at(1.0).fixed(62), aNote("d").at(3.0).fixed(65), aNote("a").at(0.0).fixed(60)}, 16.0);
    EXPECT_EQ(canvas.barSelection, BarSet({3}));
    EXPECT_EQ(barSelectionChanges, 1);
    EXPECT_EQ(canvas.generation, generation + 1);
    EXPECT_EQ(canvas.selectedNoteIds, std::vector<juce::String>{"b"});
    EXPECT_EQ(canvas.focusedNoteIndex, 0);

    // A focused note that stays keeps the focus where it moved.
    canvas.focusedNoteIndex = 2;
    show({aNote("a").at(0.0).fixed(60), aNote("b").at(1.0).fixed(62)}, 4.0);
    EXPECT_EQ(canvas.focusedNoteIndex, 0);
    EXPECT_FALSE(canvas.barSelection.has_value()) << "bar 3 is past a one-bar Section";
    EXPECT_EQ(barSelectionChanges, 2);
}

TEST_F(PitchLanesTest, SwitchingToTheProgressionFinishesADragAndDropsTheChoice)
{
    show({aNote("a").fixed(60)}, 8.0, {aNote("p").chordTone(0)});
    int edits = 0, selectionChanges = 0;
    canvas.onNotesEdited = [&] { ++edits; };
    canvas.onSelectionChanged = [&] { ++selectionChanges; };
    canvas.selectedNoteIds = {"a"};
    canvas.focusedNoteIndex = 0;
    canvas.barSelection = BarSet({1});
    // These two fields stand in for a drag that has already changed notes, so the switch has an
    // edit to report.
    canvas.dragMode = 1;
    canvas.dragChangedNotes = true;
    barSelectionChanges = 0;

    canvas.setEditingProgression(true);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(selectionChanges, 1);
    EXPECT_EQ(barSelectionChanges, 1);
    EXPECT_TRUE(canvas.selectedNoteIds.empty());
    EXPECT_EQ(canvas.focusedNoteIndex, -1);
    EXPECT_FALSE(canvas.isDragInProgress());
    EXPECT_EQ(labelTexts().joinIntoString("|"), "Ch 1|C3");

    canvas.setEditingProgression(true);
    EXPECT_EQ(selectionChanges, 1) << "no change, nothing happens";
}

TEST_F(PitchLanesTest, WithoutNotesTheViewCentresOnMiddleC)
{
    canvas.setPitchContext(2, 7, 0, cMajorMask());
    canvas.setPitchView(LaneCanvas::allNotesView);
    show({});
    // The view starts at the top so that the call has to scroll to pass.
    viewport.setViewPosition(0, 0);
    canvas.centreViewOnNotes({}, false);
    EXPECT_NEAR(onView(canvas.laneRects[60].getCentreY()), laneViewHeight / 2.0f, 1.0f);

    // Notes far apart: the view goes to the larger group.
    show({aNote("low").fixed(20), aNote("m1").fixed(90), aNote("m2").fixed(92), aNote("m3").fixed(95)});
    canvas.centreViewOnNotes(canvas.shown.notes, false);
    // Keys 90 to 95 take up 6 * 24 = 144 px and fit the view together, while key 20 lies 70 rows
    // further down and has to be left out.
    const auto middle = (canvas.laneRects[90].getCentreY() + canvas.laneRects[95].getCentreY()) / 2.0f;
    EXPECT_NEAR(onView(middle), laneViewHeight / 2.0f, 1.0f);

    // All in view: it stays.
    const auto kept = viewport.getViewPositionY();
    // With true as the second argument a note that is already visible does not move the view. Key
    // 90 lies about 60 px below the centre, so centring on it would show up as a changed position.
    canvas.centreViewOnNotes({canvas.shown.notes[1]}, true);
    EXPECT_EQ(viewport.getViewPositionY(), kept);
}

// The rows as the label rail shows them, in the first dark and light
// palettes, for every pitch view and for chord input with held keys.
TEST_F(PitchLanesTest, LaneRenderings)
{
    namespace theme = tavrel::theme;
    // The palette is shared by the whole test program, so the selection is kept here and put back
    // at the end.
    const auto saved = theme::state().selection;
    struct View
    {
        const char* name;
        int source, view;
    } const views[] = {{"used", 2, LaneCanvas::usedPitchesView},
                       {"all", 2, LaneCanvas::allNotesView},
                       {"scale", 2, LaneCanvas::scaleNotesView},
                       {"chord-input", 0, LaneCanvas::usedPitchesView}};

    for (const auto variant : {0, 1})
    {
        theme::applySelection({0, variant}, false);
        // The colour has to be read after the palette is applied, because each variant has its
        // own.
        const auto mantle = theme::state().colours[(size_t)theme::index(theme::Role::mantle)];

        for (const auto& v : views)
        {
            SCOPED_TRACE(juce::String(v.name) + " " + juce::String(variant));
            canvas.setPitchContext(v.source, 7, 0, cMajorMask());
            canvas.setPitchView(v.view);
            // Three held keys count for chord input alone; the other views get the same heldNotes
            // with a count of 0.
            canvas.heldNoteCount = v.source == 0 ? 3 : 0;
            canvas.heldNotes = {57, 60, 64};
            show({aNote("a").at(0.0).lasting(2.0).fixed(60), aNote("b").at(2.0).lasting(2.0).fixed(67),
                  aNote("c").at(4.0).lasting(2.0).inputKey(1)});
            canvas.centreViewOnNotes(canvas.shown.notes, false);

            const auto image = render(viewport);
            saveRendering(image, "timeline",
                          "lanes-" + juce::String(theme::variants()[(size_t)variant].id) + "-" + v.name);

            // Between the edge and the labels the rail shows its background,
            // crossed only by the lines between octaves and kinds of rows.
            const auto rail = canvas.labelRail.getBounds().translated(0, -viewport.getViewPositionY());
            // The strip is 5 px wide from x 1, which stays left of the labels that begin at x 8.
            const auto strip = juce::Rectangle<int>(rail.getX() + 1, 10, 5, 100);
            auto shown = countPixelsNear(image, strip, mantle, 1);
            for (const auto& line : {theme::overlay0.withAlpha(0.25f), theme::focusColour().withAlpha(0.32f)})
                shown += countPixelsNear(image, strip, mantle.overlaidWith(line), 1);
            // Background and separator pixels together must account for all 500 pixels, so
            // anything else painted in the strip fails the check.
            EXPECT_EQ(shown, 5 * 100);
            // A label stands on each visible row.
            const auto& label = *canvas.laneLabels[(size_t)canvas.laneIndexOf(canvas.shown.notes[0])];
            EXPECT_TRUE(label.isVisible());
            EXPECT_EQ(label.button.getButtonText(), "C3");
        }
    }
    theme::applySelection(saved, false);
}
} // namespace

/*
 * Checks the canvas's time zoom and its note selection by calling the canvas directly and
 * comparing its state and callback counts. In the zoom tests the canvas sits in a 400 px viewport,
 * and a changed zoom reaches the layout callback, which resizes the canvas to suit the bars shown.
 * The selection tests need no viewport: they start from a seeded note list and an old selection,
 * then compare ids, focused index and chosen bars.
 */
#include "ui/timeline/TimelineCanvas.h"

#include "support/SongBuilders.h"
#include "ui/timeline/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Dunvane;
using Dunvane::test::fixedNote;

namespace
{
using Canvas = TimelineCanvas;

constexpr int viewWidth = 400;

// The canvas in a viewport of a known size; the content-size callback sizes
// it as the editor's layout does: the visible bars span the viewport.
class CanvasTest : public ::testing::Test
{
protected:
    // Declared first so that JUCE is running before the viewport and canvas are built and until
    // both are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Viewport viewport;
    Canvas canvas;
    int zoomChanges = 0;
    int layoutRuns = 0;

    void SetUp() override
    {
        Dunvane::test::showCanvasInViewport(viewport, canvas, viewWidth, 200,
                                            [this]
                                            {
                                                ++layoutRuns;
                                                fit();
                                            });
        canvas.onTimeZoomChanged = [this] { ++zoomChanges; };
        showBars(4.0);
    }

    // Calls fit directly and not through the counting callback, so layoutRuns counts only the
    // layouts that the canvas asks for. A bar is four beats throughout.
    void showBars(double bars)
    {
        canvas.shown.lengthBeats = bars * 4.0;
        canvas.timeZoomBars = 0.0;
        fit();
        viewport.setViewPosition(0, 0);
    }

    // A zoom of 0 means the whole section, which makes the canvas as wide as the viewport. With 4
    // bars and a zoom of 0.25 the width is 400 * 4 / 0.25 = 6400 px. The section length must be
    // above 0, or the division is 0 / 0.
    void fit()
    {
        const auto sectionBars = canvas.shown.lengthBeats / 4.0;
        const auto shownBars = canvas.timeZoomBars > 0.0 ? canvas.timeZoomBars : sectionBars;
        canvas.setSize(juce::roundToInt(viewWidth * sectionBars / shownBars), 100);
    }

    // The beat shown at a viewport x.
    double beatAtScreenX(int x) const
    {
        return canvas.beatAtX((float)(viewport.getViewPositionX() + x));
    }

    // How many beats one pixel of the grid spans.
    double beatsPerPixel() const
    {
        return canvas.shown.lengthBeats / canvas.timelineArea().getWidth();
    }
};

TEST_F(CanvasTest, ZoomingInStepsDownToAQuarterBarAndBackToTheWholeSection)
{
    std::vector<double> shown;

    for (int i = 0; i < 5; ++i)
    {
        canvas.zoomTimeBy(2.0f, -1.0f);
        shown.push_back(canvas.timeZoomBars);
    }

    // Each step halves the 4 bars until the quarter-bar floor. The fifth step changes nothing and
    // raises no callback, hence four changes from five calls.
    EXPECT_EQ(shown, (std::vector<double>{2.0, 1.0, 0.5, 0.25, 0.25}));
    EXPECT_EQ(zoomChanges, 4);
    EXPECT_EQ(canvas.getWidth(), viewWidth * 16);

    // Doubling 0.25 gives 0.5, 1 and 2, and the fourth step reaches all 4 bars, which is stored as
    // 0. The fifth leaves it there.
    for (int i = 0; i < 5; ++i)
        canvas.zoomTimeBy(0.5f, -1.0f);

    EXPECT_EQ(canvas.timeZoomBars, 0.0);
    EXPECT_EQ(canvas.getWidth(), viewWidth);
    EXPECT_EQ(viewport.getViewPositionX(), 0);
}

TEST_F(CanvasTest, SetTimeZoomFitsLargeRequestsAndKeepsAtLeastAQuarterBar)
{
    // A request for the whole section or more, or for nothing above 0, is stored as 0, the value
    // for a fitted view.
    struct Case
    {
        double sectionBars;
        double requested;
        double stored;
    } const cases[] = {
        {4.0, 5.0, 0.0}, {4.0, 4.0, 0.0}, {4.0, 0.1, 0.25}, {4.0, 1.5, 1.5}, {4.0, -1.0, 0.0}, {4.0, 0.0, 0.0},
        // A Section shorter than a quarter bar clamps to its own length.
        {0.125, 0.1, 0.125},
    };

    for (const auto& c : cases)
    {
        showBars(c.sectionBars);
        canvas.timeZoomBars = 1.0e-3; // something else, so that every case changes it
        canvas.setTimeZoom(c.requested, -1.0f);
        EXPECT_EQ(canvas.timeZoomBars, c.stored) << c.sectionBars << " bars, asked " << c.requested;
    }
}

TEST_F(CanvasTest, AOneBarSectionZoomedByFourShowsAQuarterBar)
{
    showBars(1.0);
    // One bar divided by 4 lands exactly on the minimum, so this step is still allowed in full.
    canvas.zoomTimeBy(4.0f, -1.0f);
    EXPECT_EQ(canvas.timeZoomBars, 0.25);
}

TEST_F(CanvasTest, TheBeatUnderTheAnchorStaysInPlace)
{
    const auto beatBefore = beatAtScreenX(300);
    canvas.zoomTimeBy(2.0f, 300.0f);

    // Two of four bars make the canvas 800 px wide in a 400 px view, so holding the beat at x 300
    // takes a scroll to the right.
    EXPECT_EQ(canvas.timeZoomBars, 2.0);
    EXPECT_GT(viewport.getViewPositionX(), 0);
    // The view moves in whole pixels.
    EXPECT_NEAR(beatAtScreenX(300), beatBefore, beatsPerPixel());

    // Without an anchor the centre of the view holds still.
    const auto centreBefore = beatAtScreenX(viewWidth / 2);
    canvas.zoomTimeBy(2.0f, -1.0f);

    EXPECT_NEAR(beatAtScreenX(viewWidth / 2), centreBefore, beatsPerPixel());
}

TEST_F(CanvasTest, NothingChangesWhileDraggingOrForInvalidArguments)
{
    canvas.dragMode = 1;
    canvas.zoomTimeBy(2.0f, -1.0f);
    canvas.setTimeZoom(1.0, -1.0f);
    EXPECT_EQ(canvas.timeZoomBars, 0.0);

    // The drag must be over before the bad arguments are tried, or the drag alone would explain
    // why nothing changes.
    canvas.dragMode = 0;
    for (const auto factor : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()})
        canvas.zoomTimeBy(factor, -1.0f);

    canvas.setTimeZoom(std::numeric_limits<double>::quiet_NaN(), -1.0f);
    EXPECT_EQ(canvas.timeZoomBars, 0.0);

    canvas.shown.lengthBeats = 0.0;
    canvas.setTimeZoom(1.0, -1.0f);
    canvas.zoomTimeBy(2.0f, -1.0f);
    EXPECT_EQ(canvas.timeZoomBars, 0.0);
    // Read last, so that the two counters cover every refused call above.
    EXPECT_EQ(zoomChanges, 0);
    EXPECT_EQ(layoutRuns, 0);
}

TEST(CanvasWithoutViewport, IgnoresZoom)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Canvas canvas;
    canvas.shown.lengthBeats = 16.0;
    // Two bars would be a valid zoom of this 4-bar section, so it is the lack of a viewport that
    // leaves the zoom at 0.
    canvas.setTimeZoom(2.0, -1.0f);
    EXPECT_EQ(canvas.timeZoomBars, 0.0);
}

class BarSelectionTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    Canvas canvas;
    int barSelectionChanges = 0;
    int selectionChanges = 0;

    void SetUp() override
    {
        canvas.shown.lengthBeats = 16.0;
        // The notes are out of time order on purpose: bar4-late stands before bar4, so results
        // show whether the list order is kept. The starts just below 0 and just below beat 4 probe
        // the rounding at bar lines.
        canvas.shown.notes = {fixedNote("bar1", -1e-10), fixedNote("bar3", 8.0), fixedNote("bar4-late", 15.5),
                              fixedNote("bar4", 12.0), fixedNote("edge", 3.9999999999),
                              fixedNote("before", -0.5)};
        // An old selection and focus let the tests tell a cleared selection from an untouched one.
        canvas.selectedNoteIds = {"old"};
        canvas.focusedNoteIndex = 1;
        canvas.onBarSelectionChanged = [this] { ++barSelectionChanges; };
        canvas.onSelectionChanged = [this] { ++selectionChanges; };
    }
};

TEST_F(BarSelectionTest, BarsPastTheEndChooseTheLastBar)
{
    // Bars count from 0, so 16 beats hold bars 0 to 3 and the request for 9 becomes 3. That bar
    // spans beats 12 to 16, where bar4-late comes first in the list at index 2, which therefore
    // gets the focus.
    canvas.selectNotesInBars(BarSet({9}));

    EXPECT_EQ(canvas.selectedNoteIds, (std::vector<juce::String>{"bar4-late", "bar4"}));
    EXPECT_EQ(canvas.focusedNoteIndex, 2);
    ASSERT_TRUE(canvas.barSelection.has_value());
    EXPECT_EQ(canvas.barSelection->bars, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(barSelectionChanges, 1);
    EXPECT_EQ(selectionChanges, 1);
}

TEST_F(BarSelectionTest, NotesCountInTheBarTheyStartIn)
{
    // Bar 7 is dropped here and not turned into bar 3, since other requested bars do exist. The
    // note at -0.5 belongs to no bar.
    canvas.selectNotesInBars(BarSet({0, 1, 2, 7}));

    // A start a hair below zero is bar 1, a hair below a bar line the next bar.
    EXPECT_EQ(canvas.selectedNoteIds, (std::vector<juce::String>{"bar1", "bar3", "edge"}));
    EXPECT_EQ(canvas.focusedNoteIndex, 0);
    EXPECT_EQ(canvas.barSelection->bars, (std::vector<std::int32_t>{0, 1, 2}));
}

TEST_F(BarSelectionTest, BarsWithoutNotesClearTheSelection)
{
    canvas.shown.notes.clear();
    canvas.selectNotesInBars(BarSet({1}));

    EXPECT_TRUE(canvas.selectedNoteIds.empty());
    EXPECT_EQ(canvas.focusedNoteIndex, -1);
    // The bar stays chosen even though it holds no note.
    EXPECT_EQ(canvas.barSelection, BarSet({1}));
    EXPECT_EQ(selectionChanges, 1);
}

TEST_F(BarSelectionTest, NothingHappensWhileEditingTheProgression)
{
    canvas.editingProgression = true;
    canvas.selectNotesInBars(BarSet({0}));

    EXPECT_EQ(canvas.selectedNoteIds, (std::vector<juce::String>{"old"}));
    EXPECT_EQ(canvas.focusedNoteIndex, 1);
    EXPECT_FALSE(canvas.barSelection.has_value());
    EXPECT_EQ(barSelectionChanges + selectionChanges, 0);
}
// Setting the selection by ids keeps the order given, skips ids the view
// does not show and repeats, and focuses the first.
TEST_F(BarSelectionTest, SelectedIdsComeInTheOrderGivenAndOnlyForShownNotes)
{
    canvas.setSelectedNoteIds({"bar4", "missing", "bar3", "bar4"});

    EXPECT_EQ(canvas.getSelectedNoteIds(), (std::vector<juce::String>{"bar4", "bar3"}));
    // The focus is an index into the shown notes, not into the selection: bar4 is at index 3 of
    // the list.
    EXPECT_EQ(canvas.focusedNoteIndex, 3);
    EXPECT_EQ(selectionChanges, 1);
    EXPECT_EQ(barSelectionChanges, 0);

    canvas.editingProgression = true;
    canvas.shown.progression = {fixedNote("chord", 0.0)};
    // With the progression being edited, ids and the focused index refer to its notes, so bar4 is
    // now as unknown as a missing id.
    canvas.setSelectedNoteIds({"bar4", "chord"});
    EXPECT_EQ(canvas.getSelectedNoteIds(), (std::vector<juce::String>{"chord"})) << "the progression is on show";
    EXPECT_EQ(canvas.focusedNoteIndex, 0);

    canvas.setSelectedNoteIds({});
    EXPECT_TRUE(canvas.getSelectedNoteIds().empty());
    EXPECT_EQ(canvas.focusedNoteIndex, -1);
}
} // namespace

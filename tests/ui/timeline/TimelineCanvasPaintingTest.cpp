/*
 * Renders a canvas off screen and compares single pixels, or counts of pixels in a small box, with
 * colours worked out by hand. An expected colour is stacked in paint order: the mantle, then bands
 * and row tints, then whatever the test is about, each laid on with its own alpha. The first
 * fixture mostly sets the canvas's state directly; the second drives it through mouse handlers and
 * compares a picture taken before the gesture with one taken during it. Both put the theme
 * selection back, because it is shared by the whole process. Repaint tests install a counter on
 * the canvas and read which area was invalidated.
 */
#include "ui/timeline/TimelineCanvas.h"
#include "ui/timeline/CanvasTestSupport.h"

#include "kit/ui/Theme.h"
#include "support/SongBuilders.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemePainting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::fixedNote;

namespace
{
namespace theme = tavrel::theme;
using Canvas = TimelineCanvas;

// 52 px left of the grid, 794 px of grid and 6 px to its right add up to 852. Changing one of
// these numbers means changing the others, as the sampled pixels are computed from them.
constexpr int canvasWidth = 852;
constexpr int canvasHeight = 200;
// The grid starts right of the 6 px margin and the 46 px label rail.
constexpr float gridLeft = 52.0f;
// Over the fixture's 8 beats this makes 99.25 px per beat, so positions are fractional and have to
// be rounded or floored to a pixel.
constexpr float gridWidth = 794.0f;

// Holds in the dark theme only: the row band test expects another colour and alpha for the same
// band in the light one.
juce::Colour mantleUnderBand()
{
    return theme::mantle.overlaidWith(juce::Colours::black.withAlpha(0.28f));
}

// A written, "Used pitches" canvas of an 8-beat Pattern on a 1/16 grid, in
// the start-up theme (dark).
class CanvasPaintingTest : public Dunvane::test::GuiTest
{
protected:
    Canvas canvas;

    void SetUp() override
    {
        // The selection outlives a test, so it is set before anything is shown or painted,
        // whatever ran earlier in the process.
        theme::applySelection({0, 0}, false);
        canvas.setSize(canvasWidth, canvasHeight);
        canvas.setVisible(true); // repaints count only on a visible component
        show({});
    }

    // Runs after a failed assertion too, so a test may switch themes and return early without
    // disturbing the next one.
    void TearDown() override
    {
        theme::applySelection({0, 0}, false);
    }

    // Replaces the whole Pattern and keeps its length at 8 beats, which xOfBeat relies on. Fields
    // that tests set on the canvas itself, such as the zoom or the guide notes, are not touched
    // here.
    void show(std::vector<NoteEvent> notes)
    {
        auto pattern = Dunvane::test::makePattern("Pattern", "Melody", 8.0);
        pattern.notes = std::move(notes);
        canvas.setPerformance(pattern, true);
    }

    // Valid for the 8-beat Pattern at the fixture's size only. Beat 2.125 gives 52 + 2.125 * 99.25
    // = 262.9.
    static float xOfBeat(double beat)
    {
        return gridLeft + static_cast<float>(beat) * gridWidth / 8.0f;
    }

    // Without a name the picture is only returned, so tests name just the renderings worth keeping
    // on disk.
    juce::Image paint(const juce::String& name = {})
    {
        auto image = Dunvane::test::render(canvas);
        if (name.isNotEmpty())
            Dunvane::test::saveRendering(image, "timeline", name);
        return image;
    }

    // Floors instead of rounding, to read the pixel that contains the point: x = 262.9 lies in
    // column 262, while rounding would read its neighbour.
    static juce::Colour at(const juce::Image& image, juce::Point<float> point)
    {
        return image.getPixelAt((int)std::floor(point.x), (int)std::floor(point.y));
    }

    // The grid of the one C3 row, where no band is and no line runs: mantle
    // under the root-row tint (C is the root).
    static juce::Colour rootRowGrid(bool chordBand)
    {
        // The tint goes on after the band. The layers are translucent, so swapping them would give
        // a slightly different colour.
        return (chordBand ? mantleUnderBand() : theme::mantle).overlaidWith(theme::focusColour().withAlpha(0.05f));
    }
};

// A macro, so that a failure is reported at the line of the test. The arguments are evaluated
// again to print the message when the check fails, so they must have no side effects. The
// tolerance of 2 absorbs rounding from blending several layers.
#define EXPECT_NEAR_COLOUR(actual, expected)                                                                           \
    EXPECT_TRUE(Dunvane::test::coloursNear((actual), (expected), 2))                                                   \
        << (actual).toDisplayString(true) << " instead of " << (expected).toDisplayString(true)

TEST_F(CanvasPaintingTest, AnEmptyPatternShowsChordBandsEveryOtherBarOverTheRootRow)
{
    const auto image = paint();

    // A 1/16 step is 0.25 beats, so 2.125 and 6.125 lie midway between two grid lines. They are 4
    // beats apart, at the same place in neighbouring bars, which leaves the band as the only
    // difference.
    EXPECT_NEAR_COLOUR(at(image, {xOfBeat(2.125), 30.0f}), rootRowGrid(true));
    EXPECT_NEAR_COLOUR(at(image, {xOfBeat(6.125), 30.0f}), rootRowGrid(false));
}

TEST_F(CanvasPaintingTest, AnEmptyCanvasSaysHowToStartInEachPitchSource)
{
    // A source may appear twice, with and without rows, because the hint depends on both.
    struct Case
    {
        int source;
        bool withoutRows;
        const char* text;
    };
    const Case cases[] = {
        {2, false, "Double-click in a pitch row to draw a note"},
        {1, false, "Double-click in a pitch row to draw a note"},
        {0, false, "Hold keys to play. Draw in a Note row: Note 1 follows your lowest key"},
        {2, true, "Choose + Pitch to start writing, or import a MIDI progression"},
    };

    for (const auto& c : cases)
    {
        canvas.setPitchContext(c.source, 7, 0, test::cMajorMask);
        if (c.withoutRows)
        {
            canvas.setPitchView(Canvas::usedPitchesView); // written source comes back in "Scale notes"
            // The two lists are emptied together and after the calls that choose source and view,
            // so that the text for a canvas without rows can be reached from an ordinary Pattern.
            canvas.lanes.clear();
            canvas.laneRects.clear();
        }
        EXPECT_EQ(canvas.emptyStateText(), juce::String(c.text)) << c.source;

        // Drawn in the middle of the grid: some text pixels differ from the grid there.
        const auto image = paint("empty-source-" + juce::String(c.source) + (c.withoutRows ? "-no-rows" : ""));
        // The inset grid area is centred on (449, 100), so the box covers x 299 to 599 and y 92 to
        // 108, where the middle of the text runs.
        const auto middle = juce::Rectangle<float>(gridLeft + 36.0f, 6.0f + 36.0f, gridWidth - 72.0f, 188.0f - 72.0f)
                                .toNearestInt()
                                .withSizeKeepingCentre(300, 16);
        // A pixel is compared with the one at y = 8 in its own column, so a vertical grid line
        // crossing the box is not mistaken for text. More than 40 of the box's 4800 pixels have to
        // stand out.
        auto inked = 0;
        for (int y = middle.getY(); y < middle.getBottom(); ++y)
            for (int x = middle.getX(); x < middle.getRight(); ++x)
                if (theme::contrastRatio(image.getPixelAt(x, y), image.getPixelAt(x, 6 + 2)) > 1.5f)
                    ++inked;
        EXPECT_GT(inked, 40) << c.text;
    }

    // One note is enough to silence the hint, even on the canvas as the last case left it.
    show({Dunvane::test::fixedNote("n", 0.0, 1.0, 60)});
    EXPECT_TRUE(canvas.emptyStateText().isEmpty());
}

// At a note's centre: its velocity's colour, at its velocity's alpha, fainter
// when another note is selected.
TEST_F(CanvasPaintingTest, NotesShowTheirVelocityInColourAndAlpha)
{
    // The colour is a function, so the theme is asked when the pixel is checked. The alpha has two
    // factors: the velocity's own, rising from 0.12 at velocity 1 to 1 at 70, and 0.9 for a normal
    // or 0.45 for a dimmed note. Velocity 69 gives 0.12 + 0.88 * 68 / 69 = 0.987, times 0.9 =
    // 0.888.
    struct Case
    {
        int velocity;
        bool otherSelected;
        std::function<juce::Colour()> colour;
        float alpha;
    };
    const auto teal = [] { return theme::teal; };
    const Case cases[] = {
        {69, false, teal, (0.12f + 0.88f * 68.0f / 69.0f) * 0.9f},
        {69, true, teal, (0.12f + 0.88f * 68.0f / 69.0f) * 0.45f},
        {1, false, teal, 0.12f * 0.9f},
        {70, false, teal, 0.9f},
        {110, false, [] { return DunvaneTheme::distinctAccent(); }, 0.9f},
        {120, false, [] { return theme::mauve; }, 0.9f},
        {127, true, [] { return theme::mauve; }, 0.45f},
    };

    for (const auto& c : cases)
    {
        // Centred between grid lines, in a bar without chord band.
        show({aNote("n").at(4.6).lasting(0.6).fixed(60).velocity(c.velocity),
              aNote("other").at(7.0).lasting(0.5).fixed(60)});
        // Set in both cases, so a selection from the previous round cannot dim the note. "other"
        // has the same pitch, which keeps the canvas at the one root row that rootRowGrid
        // describes.
        canvas.setSelectedNoteIds(c.otherSelected ? std::vector<juce::String>{"other"} : std::vector<juce::String>{});
        canvas.activeLaneKey.reset(); // the row of a focused note is shaded as the active one

        const auto image = paint("velocity-" + juce::String(c.velocity) + (c.otherSelected ? "-dimmed" : ""));
        const auto centre = canvas.noteRect(canvas.shown.notes[0]).getCentre();
        EXPECT_NEAR_COLOUR(at(image, centre), rootRowGrid(false).overlaidWith(c.colour().withAlpha(c.alpha)))
            << "velocity " << c.velocity;
    }
}

TEST_F(CanvasPaintingTest, ChanceShowsAsDashesAndABarOnlyWhereTheNoteHasRoom)
{
    // Both marks need a chance below 1, and the bar also needs height: a 9 px row leaves a 5 px
    // note with dashes only, a 24 px row a 20 px note with both.
    struct Case
    {
        double chance;
        float rowHeight; // the note is 4 px shorter
        bool dashes;
        bool bar;
    };
    const Case cases[] = {
        {1.0, 24.0f, false, false},
        {0.5, 9.0f, true, false},
        {0.5, 24.0f, true, true},
    };

    for (const auto& c : cases)
    {
        // The zoom has to be in place before show and paint, which use the row height. It is set
        // in each round, since the height differs.
        canvas.pitchZoomActive = true;
        canvas.zoomedLaneHeight = c.rowHeight;
        show({aNote("n").at(4.5).lasting(1.0).fixed(60).velocity(100).chance(c.chance)});
        const auto image = paint(c.bar ? "chance-bar" : "");
        const auto r = canvas.noteRect(canvas.shown.notes[0]);
        // Stops the test if the zoom did not take effect, because the sample points below would
        // then lie on other parts of the note.
        ASSERT_NEAR(r.getHeight(), c.rowHeight - 4.0f, 0.01f);

        const auto fill = rootRowGrid(false).overlaidWith(DunvaneTheme::distinctAccent().withAlpha(0.9f));
        // Velocity 100 fills with the accent at 0.9, and the dashes lie over that fill, so their
        // colour is built from it and not from the bare grid.
        const auto dash = fill.overlaidWith(theme::yellow.withAlpha(0.85f));
        // The top two pixel rows of the note without its first 4 px, which keeps the left end out
        // of the count. The tolerance of 24 below lets softened dash edges count as well.
        const auto border = r.toNearestInt().withTrimmedLeft(4).withHeight(2);
        EXPECT_EQ(Dunvane::test::countPixelsNear(image, border, dash, 24) > 0, c.dashes) << c.rowHeight;

        // The track's left quarter is yellow, its right quarter the dark track.
        const auto trackY = r.getBottom() - 2.5f;
        // The track starts 2 px inside the note on either side. One beat gives a 95.25 px track,
        // and a chance of 0.5 fills it to 47.6 px, so the samples at 23.8 and 71.4 px are well
        // away from the boundary.
        const auto trackLeft = r.getX() + 2.0f, trackWidth = r.getWidth() - 4.0f;
        const auto filled = at(image, {trackLeft + trackWidth * 0.25f, trackY});
        const auto empty = at(image, {trackLeft + trackWidth * 0.75f, trackY});
        // Also checked where no bar is expected: the same point must then not be yellow.
        EXPECT_EQ(Dunvane::test::coloursNear(filled, theme::yellow, 2), c.bar) << c.rowHeight;
        if (c.bar)
        {
            EXPECT_NEAR_COLOUR(empty, fill.overlaidWith(theme::crust.withAlpha(0.48f)));
        }
    }
}

TEST_F(CanvasPaintingTest, AFixedNoteOutsideTheScaleIsOutlinedOrCorneredWhenSelected)
{
    // With root 0 and the C major mask, pitch 61 is outside the scale and 60 inside it. The two
    // notes also give the canvas a second row, so the first note no longer lies on the root row.
    canvas.setPitchContext(2, 7, 0, test::cMajorMask);
    show({aNote("out").at(4.5).lasting(1.0).fixed(61).velocity(100), aNote("in").at(1.0).lasting(1.0).fixed(60)});
    EXPECT_TRUE(canvas.isOutsideScale(canvas.shown.notes[0]));
    EXPECT_FALSE(canvas.isOutsideScale(canvas.shown.notes[1]));

    const auto& colours = canvas.noteColours();
    const auto r = canvas.noteRect(canvas.shown.notes[0]);
    // The two marks are sampled in different places: the outline half a pixel below the top edge,
    // the corner 3.5 px in from the right, beneath the outline.
    const auto topEdge = juce::Point<float>(r.getCentreX(), r.getY() + 0.5f);
    const auto corner = juce::Point<float>(r.getRight() - 3.5f, r.getY() + 2.5f);

    auto image = paint("outside-scale");
    // The ground is read from the picture, 2 px above the note and in the same column as the edge
    // sample, because rootRowGrid does not describe this row. The column is at beat 5, so a grid
    // line there is taken along.
    const auto rowGrid = at(image, {r.getCentreX(), r.getY() - 2.0f});
    const auto fill = rowGrid.overlaidWith(DunvaneTheme::distinctAccent().withAlpha(0.9f));
    EXPECT_NEAR_COLOUR(at(image, topEdge), fill.overlaidWith(colours.scaleWarnStrong));
    EXPECT_FALSE(Dunvane::test::coloursNear(at(image, corner), colours.scaleWarnCorner, 2));

    canvas.setSelectedNoteIds({"out"});
    image = paint("outside-scale-selected");
    // The corner is compared without a ground under it, which is right only while its colour is
    // opaque.
    ASSERT_EQ(colours.scaleWarnCorner.getAlpha(), 255);
    EXPECT_NEAR_COLOUR(at(image, corner), colours.scaleWarnCorner);
    EXPECT_FALSE(Dunvane::test::coloursNear(at(image, topEdge), fill.overlaidWith(colours.scaleWarnSoft), 2));
}

// The note a double-click would draw: faint, with a "+" only where it fits.
TEST_F(CanvasPaintingTest, TheDrawPreviewIsFaintAndShowsAPlusWhenWideEnough)
{
    // At 99.25 px per beat the widths are 49.6, 12.4 and 99.25 px, on both sides of the 18 px a
    // "+" needs.
    struct Case
    {
        double beats;
        int velocity;
        bool plus;
    };
    for (const auto& c : {Case{0.5, 100, true}, Case{0.125, 100, false}, Case{1.0, 40, true}})
    {
        // The preview is never added to the Pattern. noteRect places it from its beat, length and
        // pitch, and the empty canvas has the C3 row it needs.
        const auto preview = aNote("preview").at(4.5).lasting(c.beats).fixed(60).velocity(c.velocity).build();
        const auto r = canvas.noteRect(preview);
        ASSERT_EQ(r.getWidth() >= 18.0f, c.plus) << r.getWidth();

        auto image = paint();
        {
            // The inner scope ends the Graphics before the picture is saved and read, so the
            // drawing into the image is finished by then.
            juce::Graphics g(image);
            canvas.paintDrawPreview(g, preview, false);
        }
        Dunvane::test::saveRendering(image, "timeline", "draw-preview-" + juce::String(c.beats));

        // The preview takes a fifth of the velocity's alpha: velocity 40 has 0.12 + 0.88 * 39 / 69
        // = 0.617, which leaves 0.123.
        const auto colour = Canvas::eventColour(c.velocity).withAlpha(0.2f * Canvas::velocityAlpha(c.velocity));
        EXPECT_NEAR_COLOUR(at(image, {r.getX() + r.getWidth() * 0.2f, r.getY() + 4.0f}),
                           rootRowGrid(false).overlaidWith(colour));
        // A 10 px square round the centre. The fill was sampled at a fifth of the width, near the
        // top, to stay clear of it.
        const auto plusArea = r.toNearestInt().withSizeKeepingCentre(10, 10);
        // The "+" is painted over the faint fill, so its expected colour has three layers: the
        // grid, the fill, and the same hue at half the velocity's alpha.
        const auto plusInk = Dunvane::test::countPixelsNear(
            image, plusArea, rootRowGrid(false).overlaidWith(colour).overlaidWith(
                                 Canvas::eventColour(c.velocity).withAlpha(0.5f * Canvas::velocityAlpha(c.velocity))),
            6);
        EXPECT_EQ(plusInk > 4, c.plus) << c.beats;
    }
}

// Hovering repaints the notes that gain or lose the hover outline, not the canvas.
TEST_F(CanvasPaintingTest, MovingTheHoverRepaintsOnlyTheNotesItLeavesAndReaches)
{
    show({aNote("a").at(1.0).lasting(1.0).fixed(60), aNote("b").at(5.0).lasting(1.0).fixed(60)});
    const auto first = canvas.noteRect(canvas.shown.notes[0]), second = canvas.noteRect(canvas.shown.notes[1]);
    // The counter takes the place of the canvas's cached image, and the canvas owns it. The
    // reference is valid until another cached image is set or the image is cleared.
    auto& counter = Dunvane::test::RepaintCounter::installOn(canvas);

    canvas.mouseMove(Dunvane::test::mouseEventOn(canvas, first.getCentre(), {}));
    EXPECT_EQ(canvas.hoverNoteIndex, 0);
    EXPECT_FALSE(counter.wasAllRepainted());
    // The 2 px margin leaves room for the outline, which reaches beyond the note. Without it,
    // traces of the outline would stay behind when the pointer moves on.
    EXPECT_EQ(counter.area().getBounds(), first.expanded(2.0f).getSmallestIntegerContainer());

    counter.reset();
    canvas.mouseMove(Dunvane::test::mouseEventOn(canvas, first.getCentre().translated(3.0f, 0.0f), {}));
    EXPECT_EQ(counter.count(), 0) << "the same note stays hovered";

    // Nothing was counted since the reset, so the area holds this move alone: the note that loses
    // the outline and the one that gains it.
    canvas.mouseMove(Dunvane::test::mouseEventOn(canvas, second.getCentre(), {}));
    EXPECT_EQ(counter.area().getBounds(),
              first.expanded(2.0f).getSmallestIntegerContainer().getUnion(
                  second.expanded(2.0f).getSmallestIntegerContainer()));
    canvas.setCachedComponentImage(nullptr);
}

// A guide chord's tone shows strongly where a written note sounds within an
// octave of it at the same time, faintly elsewhere.
TEST_F(CanvasPaintingTest, GuideSpansFadeWhereNoNoteSoundsNearThem)
{
    // The written note C3 sounds during beats 1 to 2, so it meets the first guide tone (48, beats
    // 0 to 4) and not the second (55, beats 4 to 8).
    canvas.referenceNotes = {aNote("g1").at(0.0).lasting(4.0).fixed(48), aNote("g2").at(4.0).lasting(4.0).fixed(55)};
    show({aNote("n").at(1.0).lasting(1.0).fixed(60)});

    struct Case
    {
        int pitch;
        double beat;
        float alpha;
    };
    // Pitch 48 is exactly 12 semitones below the note and still counts as near; its span shows in
    // the row of 60 too. Pitch 55 is only 5 semitones away but sounds later, so it is faint. Beat
    // 3.1 comes after the note's end, so the note itself does not cover the span.
    for (const auto& c : {Case{48, 3.1, 0.55f}, Case{60, 3.1, 0.55f}, Case{55, 6.1, 0.15f}})
    {
        // The probe is not shown; its pitch serves to look up the row. A missing row gives a
        // negative index, which must not reach laneRects.
        const auto lane = canvas.laneIndexOf(aNote("probe").fixed(c.pitch).build());
        ASSERT_GE(lane, 0) << c.pitch;
        const auto y = juce::roundToInt(canvas.laneRects[(size_t)lane].getCentreY()) - 1;
        const auto image = paint(c.pitch == 48 ? "guide-spans" : "");
        const auto x = juce::roundToInt(xOfBeat(c.beat));
        // Read 4 px above the span in the same column, so bands, tints and grid lines are the same
        // in both pixels and only the span differs.
        const auto grid = image.getPixelAt(x, y - 4);
        EXPECT_NEAR_COLOUR(image.getPixelAt(x, y), grid.overlaidWith(theme::overlay2.withAlpha(c.alpha)))
            << c.pitch;
    }

    // With the guide switched off, the place of the faint span has to match the bare row above it.
    canvas.showChordsInGrid = false;
    const auto hidden = paint();
    const auto lane = canvas.laneIndexOf(aNote("probe").fixed(55).build());
    const auto y = juce::roundToInt(canvas.laneRects[(size_t)lane].getCentreY()) - 1;
    EXPECT_NEAR_COLOUR(hidden.getPixelAt(juce::roundToInt(xOfBeat(6.1)), y),
                       hidden.getPixelAt(juce::roundToInt(xOfBeat(6.1)), y - 4));
}

// A silenced progression is drawn faint; the notes tools compare against are
// outlined dashed.
TEST_F(CanvasPaintingTest, ASilencedProgressionIsFaintAndToolOutlinesAreDashed)
{
    auto pattern = Dunvane::test::makePattern("Pattern", "Melody", 8.0);
    pattern.progression = {aNote("chord").at(4.5).lasting(1.0).fixed(60).velocity(100)};
    canvas.setPerformance(pattern, true);
    canvas.setEditingProgression(true);
    const auto r = canvas.noteRect(canvas.shown.progression[0]);
    // At 30 percent of the width, beat 4.8, the sample is off the grid line at beat 5, where the
    // chord's centre would be.
    const auto inside = juce::Point<float>(r.getX() + r.getWidth() * 0.3f, r.getCentreY());

    for (const auto muted : {false, true})
    {
        canvas.progressionMuted = muted;
        const auto image = paint(muted ? "progression-faint" : "");
        const auto alpha = muted ? 0.06f : 0.9f;
        // The chord starts a band at its own start.
        EXPECT_NEAR_COLOUR(at(image, inside),
                           rootRowGrid(true).overlaidWith(DunvaneTheme::distinctAccent().withAlpha(alpha)));
    }

    // Back to the notes, of which the Pattern has none, so the outline is drawn on bare grid.
    canvas.setEditingProgression(false);
    canvas.setOutlineNotes({aNote("was").at(4.5).lasting(2.0).fixed(60).build()});
    const auto image = paint("tool-outline");
    const auto was = canvas.noteRect(canvas.outlineNotes[0]).toNearestInt();
    const auto dash = rootRowGrid(true).overlaidWith(theme::overlay1.withAlpha(0.85f));
    // The top two pixel rows of the outline. Two beats are about 198 px, so a solid line would
    // fill nearly 400 pixels; the count has to lie between a few and that.
    const auto dashes = Dunvane::test::countPixelsNear(image, was.withHeight(2), dash, 40);
    EXPECT_GT(dashes, 10);
    EXPECT_LT(dashes, was.getWidth() * 2) << "dashed, not solid";
}

TEST_F(CanvasPaintingTest, ThePlayheadWrapsIntoTheSectionAndTheMappingIsStoredAtPaint)
{
    // Installed before anything was painted. Until then the canvas has no mapping from beats to
    // pixels, so it cannot tell which column to invalidate.
    auto& counter = Dunvane::test::RepaintCounter::installOn(canvas);
    EXPECT_FALSE(canvas.playheadGeometry.valid);
    canvas.setPlayPosition(9.0);
    EXPECT_TRUE(counter.wasAllRepainted()) << "before the first paint the whole canvas";
    // Clearing the image destroys the counter, so its reference must not be used from here on.
    canvas.setCachedComponentImage(nullptr);

    const auto image = paint("playhead");
    EXPECT_TRUE(canvas.playheadGeometry.valid);
    EXPECT_FLOAT_EQ(canvas.playheadGeometry.originX, gridLeft);
    EXPECT_FLOAT_EQ(canvas.playheadGeometry.pixelsPerBeat, gridWidth / 8.0f);

    // Position 9 in an 8-beat Pattern is beat 1, at 52 + 99.25 = 151.25, so the 2 px line covers
    // columns 150 and 151, and 153 shows the grid again.
    const auto x = juce::roundToInt(gridLeft + gridWidth / 8.0f);
    const auto playhead = canvas.noteColours().playheadColour;
    for (const auto column : {x - 1, x})
        EXPECT_NEAR_COLOUR(image.getPixelAt(column, 100), rootRowGrid(true).overlaidWith(playhead));
    EXPECT_NEAR_COLOUR(image.getPixelAt(x + 2, 100), rootRowGrid(true));

    // Later ticks repaint two 12 px columns only.
    auto& columns = Dunvane::test::RepaintCounter::installOn(canvas);
    canvas.setPlayPosition(2.0);
    EXPECT_FALSE(columns.wasAllRepainted());
    const auto bounds = columns.area().getBounds();
    // The left end, 151 - 6 = 145, belongs to the column the playhead leaves, the right end to the
    // one it reaches at beat 2. The bounds alone span the gap between them.
    EXPECT_EQ(bounds.getX(), x - 6);
    EXPECT_EQ(bounds.getRight(), juce::roundToInt(gridLeft + 2.0f * gridWidth / 8.0f) + 6);
    canvas.setCachedComponentImage(nullptr);
}

TEST_F(CanvasPaintingTest, ANoteUnderThePlayheadIsMarkedInAColourThatStandsOutFromIt)
{
    // The note runs from beat 0.5 to 1.5, so both the mark at beat 1 and the sample 8 px to its
    // right lie inside it.
    show({aNote("n").at(0.5).lasting(1.0).fixed(60).velocity(127)});
    canvas.setPlayPosition(1.0);
    const auto image = paint("playhead-over-note");
    const auto r = canvas.noteRect(canvas.shown.notes[0]);
    const auto x = juce::roundToInt(xOfBeat(1.0));
    const auto mark = at(image, {(float)x, r.getCentreY()});
    const auto note = at(image, {(float)x + 8.0f, r.getCentreY()});
    EXPECT_GE(theme::contrastRatio(mark, note), 3.0f);
}

TEST_F(CanvasPaintingTest, NoteColoursAreWorkedOutOncePerThemeVariant)
{
    paint();
    paint();
    // The second paint has to reuse the colours of the first. After the theme changes the count
    // goes up by exactly one, which shows that stale colours are replaced.
    EXPECT_EQ(canvas.noteColoursBuilds, 1);
    theme::applySelection({1, 1}, false);
    paint();
    EXPECT_EQ(canvas.noteColoursBuilds, 2);
}

TEST_F(CanvasPaintingTest, RowBandsFollowTheThemesBrightness)
{
    show({Dunvane::test::fixedNote("a", 0.0, 1.0, 60), Dunvane::test::fixedNote("b", 0.0, 1.0, 64)});
    // Row 1 is the top row (E3), row 0 the second from the top: it is banded.
    for (const auto dark : {true, false})
    {
        theme::applySelection({0, dark ? 0 : 1}, false);
        const auto band = dark ? juce::Colours::black.withAlpha(0.2f) : theme::surface0.withAlpha(0.18f);
        // Asserted, because the next line dereferences the optional.
        ASSERT_TRUE(canvas.laneBandColour(0).has_value());
        EXPECT_EQ(canvas.laneBandColour(0)->getARGB(), band.getARGB());
        EXPECT_FALSE(canvas.laneBandColour(1).has_value());

        const auto image = paint();
        const auto bandColour = dark ? juce::Colours::black.withAlpha(0.28f) : theme::surface1.withAlpha(0.22f);
        // Four layers, bottom to top: mantle, chord band, root tint, row band. Beat 2.125 is in
        // the bar with a chord band and after the notes have ended.
        const auto expected = theme::mantle.overlaidWith(bandColour)
                                  .overlaidWith(theme::focusColour().withAlpha(0.05f))
                                  .overlaidWith(band);
        EXPECT_NEAR_COLOUR(at(image, {xOfBeat(2.125), canvas.laneRects[0].getCentreY() + 20.0f}), expected);
    }
}

TEST_F(CanvasPaintingTest, TheRailNamesTheInputRowsAfterTheHeldKeys)
{
    // With source 0 the rows follow the held keys. heldNotes and heldNoteCount have to agree, and
    // since they are written directly, resized is called by hand to lay out the canvas again.
    canvas.setPitchContext(0, 7, 0, test::cMajorMask);
    canvas.heldNotes = {60, 64, 67};
    canvas.heldNoteCount = 3;
    canvas.resized();

    // The rail is painted alone on a mantle ground, the same colour the expected text colours are
    // worked out against.
    const auto image = Dunvane::test::render(canvas.labelRail, theme::mantle);
    Dunvane::test::saveRendering(image, "timeline", "rail-input-names");

    // "Note 1" to "Note 3" follow held keys, "Note 4" (C4 again) is dimmed.
    auto nameColour = DunvaneTheme::readableTextColour(theme::teal, 1.0f, {theme::mantle}, 4.5f);
    for (int lane = 0; lane < 4; ++lane)
    {
        // The canvas's row positions are used in the rail's picture, which fits only while the
        // rail starts at the canvas's top edge.
        const auto row = canvas.laneRects[(size_t)lane].toNearestInt();
        const auto column = juce::Rectangle<int>(canvas.labelRail.getWidth() - 38, row.getY(), 34, row.getHeight());
        const auto full = Dunvane::test::countPixelsNear(image, column, nameColour, 12);
        const auto dimmed = Dunvane::test::countPixelsNear(
            image, column, theme::mantle.overlaidWith(nameColour.withAlpha(0.55f)), 12);
        // Checked in both directions: the first three names must show the full colour, the fourth
        // must not, and that one is then looked for at 0.55 alpha.
        EXPECT_EQ(full > 5, lane < 3) << lane;
        if (lane == 3)
        {
            EXPECT_GT(dimmed, 5);
        }
    }
}

// Every part of a busy canvas, for a person to look at, in a dark, a light
// and one more theme.
TEST_F(CanvasPaintingTest, RendersABusyCanvasInThreeThemes)
{
    // The number splits into two indices, row / 2 and row % 2: 0 is {0, 0}, 1 is {0, 1} and 16 is
    // {8, 0}.
    for (const auto row : {0, 1, 16})
    {
        theme::applySelection({row / 2, row % 2}, false);
        // At 32 beats xOfBeat no longer fits this canvas. The test reads no pixels and checks only
        // that there is a picture.
        auto pattern = Dunvane::test::makePattern("Pattern", "Melody", 32.0);
        pattern.notes = {aNote("n60").at(1.0).lasting(2.0).fixed(60).velocity(60),
                         aNote("n100").at(5.0).lasting(2.0).fixed(64).velocity(100).chance(0.5),
                         aNote("n127").at(9.0).lasting(2.0).fixed(67).velocity(127),
                         aNote("out").at(13.0).lasting(2.0).fixed(63).velocity(100),
                         aNote("hover").at(17.0).lasting(2.0).fixed(66).velocity(100)};
        canvas.referenceNotes = {aNote("g1").at(0.0).lasting(8.0).fixed(48), aNote("g2").at(8.0).lasting(8.0).fixed(55)};
        canvas.setPitchContext(2, 7, 0, test::cMajorMask);
        canvas.setPerformance(pattern, true);
        canvas.setSelectedNoteIds({"n127"});
        canvas.hoverNoteIndex = 4;
        canvas.selectNotesInBars(Dunvane::BarSet::span(1, 2));
        // Repeated after the bars are picked, so that "n127" is the selected note in the picture
        // whatever that call did to the selection.
        canvas.setSelectedNoteIds({"n127"});
        canvas.setPlayPosition(3.0);
        canvas.setSize(1200, 240);
        const auto image = paint("canvas-theme-" + juce::String(row));
        EXPECT_TRUE(image.isValid());
    }
}
//==============================================================================
// What the pointer's gestures paint, driven through the canvas's own mouse
// handlers, in the first dark and the first light theme.

class CanvasGesturePaintingTest : public Dunvane::test::EditingCanvasFixture
{
protected:
    // Mouse events carry the pressed button among their modifiers, so the left button is named
    // along with alt.
    const juce::ModifierKeys altPress{juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier};

    // Done in the destructor, which leaves the base fixture's TearDown as it is.
    ~CanvasGesturePaintingTest() override
    {
        theme::applySelection({0, 0}, false);
    }

    static void useThemeRow(int row)
    {
        theme::applySelection({row / 2, row % 2}, false);
    }

    // No button is among the modifiers, so the canvas sees a hover and not a drag.
    void pointAt(juce::Point<float> p)
    {
        canvas.mouseMove(Dunvane::test::mouseEventOn(canvas, p, {}));
    }

    void pointerLeaves()
    {
        canvas.mouseExit(Dunvane::test::mouseEventOn(canvas, {}, {}));
    }

    juce::Image paintCanvas(const juce::String& rendering = {})
    {
        auto image = Dunvane::test::render(canvas);
        if (rendering.isNotEmpty())
            Dunvane::test::saveRendering(image, "timeline", rendering);
        return image;
    }

    // The rectangle of the note a double-click at beat and pitch would draw.
    juce::Rectangle<float> previewRect(double beat, double beats, int midiNote) const
    {
        // Works for a note that is not in the Pattern, so tests can ask for the place of a preview
        // before or without drawing it.
        return canvas.noteRect(aNote("preview").at(beat).lasting(beats).fixed(midiNote).build());
    }

    // A pixel inside a note's body, clear of its outline, meter and "+", and
    // one near its right end.
    static juce::Point<int> bodyPoint(juce::Rectangle<float> r)
    {
        return {juce::roundToInt(r.getX()) + 5, juce::roundToInt(r.getY()) + 4};
    }
    static juce::Point<int> rightPoint(juce::Rectangle<float> r)
    {
        return {juce::roundToInt(r.getRight()) - 6, juce::roundToInt(r.getY()) + 4};
    }

    static juce::Colour pixel(const juce::Image& image, juce::Point<int> p)
    {
        return image.getPixelAt(p.x, p.y);
    }

    // A selected note is mixed 45 percent towards the text colour and keeps its full velocity
    // alpha. The alpha is set last, because the mix changes it as well.
    static juce::Colour selectedFill(int velocity)
    {
        return Canvas::eventColour(velocity)
            .interpolatedWith(theme::text, 0.45f)
            .withAlpha(Canvas::velocityAlpha(velocity));
    }
};

// How many pixels of a box show the colour over what was there before.
int pixelsShowingOver(const juce::Image& before, const juce::Image& after, juce::Rectangle<int> box, juce::Colour fill,
                      juce::Colour ink)
{
    // The expected colour is built from the earlier picture pixel by pixel, so grid lines or bands
    // under the box do not disturb the count.
    auto count = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (Dunvane::test::coloursNear(after.getPixelAt(x, y),
                                           before.getPixelAt(x, y).overlaidWith(fill).overlaidWith(ink), 6))
                ++count;
    return count;
}

TEST_F(CanvasGesturePaintingTest, TheDrawPreviewFollowsThePointerFaintlyWithAPlusWhereItFits)
{
    for (const auto row : {0, 1})
    {
        useThemeRow(row);
        // Half a beat is 25 px wide, a quarter 12.5 px.
        for (const auto& [lengthChoice, beats] : {std::pair{1, 0.5}, std::pair{0, 0.25}})
        {
            show({fixedNote("a", 0.0, 1.0, 60), fixedNote("b", 4.0, 1.0, 64)});
            canvas.lengthChoice = lengthChoice;
            // Taken while the pointer is away, so it shows the grid without a preview. The
            // pointerLeaves at the end of the round keeps this true for the next one.
            const auto before = paintCanvas();

            // Beat 5.1 snaps back to the grid step at 5.0, where the preview is expected to start.
            pointAt(at(5.1, 60));
            const auto r = previewRect(5.0, beats, 60);
            const auto wide = r.getWidth() >= 18.0f;
            // Makes sure the two lengths still fall on either side of the 18 px limit; otherwise
            // the "+" check would prove nothing.
            ASSERT_EQ(wide, lengthChoice == 1) << r.getWidth();
            ASSERT_GE(r.getHeight(), 14.0f);
            const auto image = paintCanvas(wide ? "editing-draw-preview-row-" + juce::String(row) : juce::String());

            const auto colour = Canvas::eventColour(canvas.velocityLevel);
            const auto alpha = Canvas::velocityAlpha(canvas.velocityLevel);
            const auto fill = colour.withAlpha(0.2f * alpha);
            EXPECT_NEAR_COLOUR(pixel(image, bodyPoint(r)), pixel(before, bodyPoint(r)).overlaidWith(fill))
                << "row " << row << ", " << beats << " beats";
            const auto plus = pixelsShowingOver(before, image, r.toNearestInt().withSizeKeepingCentre(6, 10), fill,
                                                colour.withAlpha(0.5f * alpha));
            EXPECT_EQ(plus > 4, wide) << "row " << row << ", " << beats << " beats: " << plus;
            pointerLeaves();
        }
    }
}

TEST_F(CanvasGesturePaintingTest, NoDrawPreviewOverANoteWhileDraggingOrWhenEditingIsRefused)
{
    enum Situation
    {
        overANote,
        dragging,
        refused
    };
    for (const auto situation : {overANote, dragging, refused})
    {
        // The short note is 6 px wide: a preview from its start would reach past it.
        show({fixedNote("short", 4.5, 0.125, 60), fixedNote("b", 0.0, 1.0, 64)});
        // Each round starts without the refusal that the last situation installs.
        canvas.canEdit = nullptr;
        const auto before = paintCanvas();

        juce::Rectangle<float> spot;
        if (situation == overANote)
        {
            // The short note covers beats 4.5 to 4.625, so 4.53 hits it. The checked pixel, 19 px
            // from its start, is beyond its 6 px, where only a preview would reach.
            pointAt(at(4.53, 60));
            EXPECT_EQ(canvas.hoverNoteIndex, 0);
            spot = previewRect(4.5, 0.5, 60);
        }
        else if (situation == dragging)
        {
            // A marquee from the left reaching to the pointer.
            press(at(3.0, 64));
            dragTo(at(5.1, 60));
            spot = previewRect(5.0, 0.5, 60);
        }
        else
        {
            canvas.canEdit = [] { return false; };
            pointAt(at(5.1, 60));
            spot = previewRect(5.0, 0.5, 60);
        }

        const auto image = paintCanvas();
        EXPECT_NEAR_COLOUR(pixel(image, rightPoint(spot)), pixel(before, rightPoint(spot))) << situation;
        // Ends the gesture before the next round shows new notes.
        if (situation == dragging)
            release(at(5.1, 60));
        pointerLeaves();
    }
}

TEST_F(CanvasGesturePaintingTest, TheMarqueeIsAFaintFocusColouredBoxOverTheNotesItSelects)
{
    for (const auto row : {0, 1})
    {
        useThemeRow(row);
        show({fixedNote("a", 0.5, 0.5, 60), fixedNote("b", 1.5, 0.5, 62), fixedNote("c", 2.5, 0.5, 64),
              fixedNote("d", 6.0, 0.5, 65)});
        // Half-pixel corners give the 1 px border a whole column.
        const auto corner = [](juce::Point<float> p)
        { return juce::Point<float>(std::floor(p.x) + 0.5f, std::floor(p.y) + 0.5f); };
        // 6 px above the top row's centre and, for the other corner, 6 px below the bottom row's,
        // so the box crosses the four rows. Only its right end at beat 3.3 keeps "d" out.
        const auto from = corner(at(0.25, 65).translated(0.0f, -6.0f));
        press(from);
        // Painted after the press, so whatever the press itself changes is in both pictures and
        // only the drag differs.
        const auto before = paintCanvas();
        const auto to = corner(at(3.3, 60).translated(0.0f, 6.0f));
        dragTo(to);
        EXPECT_EQ(canvas.getSelectedNoteIds(), (std::vector<juce::String>{"a", "b", "c"}));
        const auto image = paintCanvas("editing-marquee-row-" + juce::String(row));

        const auto focus = theme::focusColour();
        // Beat 1.1 in the row of 62 lies before "b" starts at 1.5, so the sample shows grid and
        // not a note.
        const auto clear =
            juce::Point<int>(juce::roundToInt(Dunvane::test::xOfBeat(canvas, 1.1)), juce::roundToInt(at(1.1, 62).y));
        EXPECT_NEAR_COLOUR(pixel(image, clear), pixel(before, clear).overlaidWith(focus.withAlpha(0.12f)))
            << "row " << row;
        const auto border = juce::Point<int>((int)from.x + 1, clear.y);
        // The border is painted over the box's own fill, so both layers are expected, in this
        // order.
        EXPECT_NEAR_COLOUR(pixel(image, border),
                           pixel(before, border).overlaidWith(focus.withAlpha(0.12f)).overlaidWith(focus))
            << "row " << row;
        const auto outside = juce::Point<int>(juce::roundToInt(to.x) + 3, clear.y);
        EXPECT_NEAR_COLOUR(pixel(image, outside), pixel(before, outside)) << "row " << row;
        release(to);
    }
}

// Both dragged notes show selected two beats on, on the grid they left.
TEST_F(CanvasGesturePaintingTest, AGroupMidDragShowsSelectedWhereItGoesAndLeavesTheGridBehind)
{
    for (const auto row : {0, 1})
    {
        useThemeRow(row);
        show({fixedNote("a", 0.5, 0.5, 60), fixedNote("b", 1.5, 0.5, 62), fixedNote("c", 6.0, 0.5, 64)});
        canvas.setSelectedNoteIds({"a", "b"});
        // Only "b" is grabbed; "a" has to move along because it is selected too.
        const auto grab = centreOf(1);
        press(grab);
        const auto before = paintCanvas();
        // At 50 px per beat, 100 px move both notes by exactly two beats, with no snapping to
        // allow for.
        dragTo(grab.translated(100.0f, 0.0f)); // two beats
        ASSERT_DOUBLE_EQ(note(0).startBeat, 2.5);
        ASSERT_DOUBLE_EQ(note(1).startBeat, 3.5);
        const auto image = paintCanvas("editing-group-drag-row-" + juce::String(row));

        for (const auto index : {0, 1})
        {
            const auto now = bodyPoint(canvas.noteRect(note(index)));
            const auto was = now.translated(-100, 0); // the same place between grid lines
            EXPECT_NEAR_COLOUR(pixel(image, now), pixel(before, now).overlaidWith(selectedFill(note(index).velocity)))
                << "row " << row << ", note " << index;
            // The vacated place is compared with the earlier picture two beats on, which was empty
            // grid then. Both places lie in the same row and the same bar, so their grounds match.
            EXPECT_NEAR_COLOUR(pixel(image, was), pixel(before, now)) << "row " << row << ", note " << index;
        }
        release(grab.translated(100.0f, 0.0f));
    }
}

// The copy shows selected where the pointer took it; the original stays, no
// longer selected.
TEST_F(CanvasGesturePaintingTest, AnAltDragCopyShowsSelectedBesideTheOriginal)
{
    for (const auto row : {0, 1})
    {
        useThemeRow(row);
        show({fixedNote("a", 1.0, 0.5, 60), fixedNote("b", 6.0, 0.5, 64)});
        const auto grab = centreOf(0);
        press(grab, altPress);
        const auto before = paintCanvas();
        dragTo(grab.translated(100.0f, 0.0f));
        // The copy is appended, so the original keeps index 0 and the copy has index 2.
        ASSERT_EQ(canvas.shownNotes().size(), 3u);
        ASSERT_DOUBLE_EQ(note(0).startBeat, 1.0);
        ASSERT_DOUBLE_EQ(note(2).startBeat, 3.0);
        const auto image = paintCanvas("editing-alt-copy-row-" + juce::String(row));

        const auto copy = bodyPoint(canvas.noteRect(note(2)));
        const auto original = bodyPoint(canvas.noteRect(note(0)));
        const auto velocity = note(0).velocity;
        EXPECT_NEAR_COLOUR(pixel(image, copy), pixel(before, copy).overlaidWith(selectedFill(velocity))) << row;
        // In the earlier picture the original covers its own ground, so the bare grid is taken
        // from where the copy will land. The 0.45 is the dimming a note gets while another is
        // selected.
        EXPECT_NEAR_COLOUR(pixel(image, original), pixel(before, copy)
                                                       .overlaidWith(Canvas::eventColour(velocity).withAlpha(
                                                           0.45f * Canvas::velocityAlpha(velocity))))
            << row;
        release(grab.translated(100.0f, 0.0f));
    }
}

TEST_F(CanvasGesturePaintingTest, MovingThePointerRepaintsOnlyWhereThePreviewWasAndGoes)
{
    show({fixedNote("a", 0.0, 1.0, 60)});
    pointAt(at(5.1, 60));
    // The 2 px margin is added after rounding outwards to whole pixels, so it has to match the
    // canvas's own order of these steps.
    const auto first = previewRect(5.0, 0.5, 60).getSmallestIntegerContainer().expanded(2);
    const auto second = previewRect(6.0, 0.5, 60).getSmallestIntegerContainer().expanded(2);
    // Installed after the first preview appeared, so that repaint is not counted.
    auto& counter = Dunvane::test::RepaintCounter::installOn(canvas);

    pointAt(at(5.2, 60));
    EXPECT_EQ(counter.count(), 0) << "the preview stays in its grid step";

    pointAt(at(6.1, 60));
    EXPECT_FALSE(counter.wasAllRepainted());
    EXPECT_EQ(counter.area().getBounds(), first.getUnion(second));
    EXPECT_TRUE(counter.area().containsRectangle(first));
    EXPECT_TRUE(counter.area().containsRectangle(second));
    // The bounds alone would also fit one repaint across the whole stretch. The previews cover
    // beats 5 to 5.5 and 6 to 6.5, so beat 5.75 has to stay untouched.
    EXPECT_FALSE(
        counter.area().containsPoint(juce::Point<float>(Dunvane::test::xOfBeat(canvas, 5.75), at(5.75, 60).y).toInt()));

    counter.reset();
    pointerLeaves();
    // Leaving repaints just the last preview's place, since the first was cleared by the move
    // before.
    EXPECT_EQ(counter.area().getBounds(), second);
    canvas.setCachedComponentImage(nullptr);
}
} // namespace

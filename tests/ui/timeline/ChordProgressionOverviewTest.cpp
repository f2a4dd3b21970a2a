/*
 * Checks the strip that shows a Section's chord progression: its tooltips, the bars chosen by
 * mouse, and the painted names, beat numbers and playhead. All tests but the last set the
 * overview's fields by hand, then ask for a tooltip, send mouse events or render to an image; the
 * last fills it from a song through setProgression. Expected x positions follow from (beat -
 * viewStartBeats) x width / visibleBeats. The palette is shared between tests, so the fixture puts
 * the first one back after each.
 */
#include "ui/timeline/ChordProgressionOverview.h"

#include "kit/ui/Theme.h"
#include "support/SongBuilders.h"
#include "support/UiTestSupport.h"
#include "ui/timeline/RulerTestSupport.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
namespace theme = tavrel::theme;

// Bit n of pitchClassSet stands for pitch class n: 0b10010001 has bits 0, 4 and 7, which are C, E
// and G. A set of 0 makes an unnamed chord that isn't a rest; tests change harmony afterwards for
// the other kinds.
SectionChordSpan overviewChord(double start, double end, const juce::String& label, int pitchClassSet)
{
    SectionChordSpan span;
    span.start = start;
    span.end = end;
    span.label = label;
    span.pitchClassSet = pitchClassSet;
    span.harmony.isRest = false;
    span.harmony.named = pitchClassSet != 0;
    return span;
}

// A 16-beat Section across 160 px: ten pixels a beat.
class ChordProgressionOverviewTest : public GuiTest
{
protected:
    ChordProgressionOverview overview;
    // One entry per report, in order, so back() is the latest choice.
    std::vector<BarSet> chosen;

    void SetUp() override
    {
        overview.setSize(160, 42);
        overview.totalBeats = 16.0;
        overview.viewStartBeats = 0.0;
        overview.visibleBeats = 16.0;
        overview.barSelector.onBarsChosen = [this](const BarSet& bars) { chosen.push_back(bars); };
    }

    void TearDown() override
    {
        // applySelection changes state outside the fixture, so a palette left by one test would
        // colour the next.
        theme::applySelection({0, 0}, false);
    }

    // Whether the box shows exactly this text in the overview's font.
    static bool showsText(const juce::Image& image, juce::Rectangle<float> box, const juce::String& text,
                          juce::Colour colour, bool ellipsis)
    {
        return showsTextInBox(image, box, text, juce::Font(11.0f, juce::Font::bold), colour, theme::crust, ellipsis);
    }
};

TEST_F(ChordProgressionOverviewTest, TheTooltipNamesTheChordAndItsBarOrTellsHowToReplaceTheProgression)
{
    auto ambiguous = overviewChord(10.0, 12.0, "Am", 0b1000010001);
    ambiguous.harmony.ambiguous = true;
    auto unnamed = overviewChord(12.0, 14.0, "D?", 0b100100);
    unnamed.harmony.named = false;
    auto rest = overviewChord(14.0, 16.0, "Rest", 0);
    rest.harmony.isRest = true;
    overview.chordSpans = {overviewChord(8.0, 10.0, "C", 0b10010001), ambiguous, unnamed, rest};

    // At ten pixels a beat, x 105 is beat 10.5, inside the chord that starts at beat 10. The
    // tooltip gives the chord's start, not the pointer's place: 10 / 4 + 1 = bar 3.5. No chord
    // covers beat 2 at x 20, so the hint shows there.
    const std::tuple<float, const char*> cases[] = {
        {85.0f, "C at bar 3."},
        {105.0f, "Am at bar 3.5.\nAmbiguous chord: the played root is used."},
        {125.0f, "D? at bar 4.\nUnrecognized chord: a fixed root is used."},
        {145.0f, "Rest at bar 4.5."},
        {20.0f, "Section progression. Drop a MIDI file to replace it."},
    };
    for (const auto& [x, tip] : cases)
        EXPECT_EQ(overview.tooltipAt(x), juce::String(tip)) << x;

    // Beyond the last beat the last chord answers.
    EXPECT_EQ(overview.tooltipAt(400.0f), "Rest at bar 4.5.");
}

TEST_F(ChordProgressionOverviewTest, PressesChooseTheBarUnderThePointerHeldInsideTheSection)
{
    // Two beats more than the view shows: 18 beats make bars 0 to 4, the last one half as long.
    overview.totalBeats = 18.0;
    overview.visibleBeats = 16.0;
    const auto press = [this](float x, juce::ModifierKeys mods)
    { overview.mouseDown(pointerEvent(overview, {x, 30.0f}, {x, 30.0f}, mods)); };

    // The left button chooses a bar at this same spot below, so only the button makes the
    // difference.
    press(300.0f, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE(chosen.empty());

    press(300.0f, juce::ModifierKeys::leftButtonModifier); // past the last beat: bar 4 (beats 16-18)
    // Asserted because back() on an empty vector is undefined.
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.back(), BarSet({4}));

    // x 15 is beat 1.5, in bar 0. The drag to x -50 is held at bar 0, and x 95 is beat 9.5, in bar
    // 2, so the range ends up as 0 to 2.
    press(15.0f, juce::ModifierKeys::leftButtonModifier);
    overview.mouseDrag(
        pointerEvent(overview, {-50.0f, 30.0f}, {15.0f, 30.0f}, juce::ModifierKeys::leftButtonModifier, 1, true));
    overview.mouseDrag(
        pointerEvent(overview, {95.0f, 30.0f}, {15.0f, 30.0f}, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_EQ(chosen.back(), BarSet({0, 1, 2}));

    // Without a length nothing is chosen.
    chosen.clear();
    overview.totalBeats = 0.0;
    press(15.0f, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(ChordProgressionOverviewTest, AProgressionWithoutChordsShowsOneDimNameOverTheWholeView)
{
    // As the refresh builds it when no chord could be made of the progression.
    overview.chordSpans = {overviewChord(0.0, 16.0, "Unknown", 0)};
    const auto image = render(overview);
    EXPECT_TRUE(
        showsText(image, {4.0f, 0.0f, 152.0f, 20.0f}, "Unknown", theme::subtext0, true));
    // No pixel may come near the full text colour, which the names of recognized chords use.
    EXPECT_EQ(countPixelsNear(image, {4, 0, 152, 20}, theme::text, 30), 0);
    EXPECT_TRUE(coloursNear(image.getPixelAt(0, 10), theme::mauve, 2))
        << "the chord starts in view";
}

TEST_F(ChordProgressionOverviewTest, AScrolledViewShowsTheChordsBeatsAndPlayheadItCovers)
{
    // Beats 2 to 10 across 400 px: 50 px a beat, so every beat is numbered.
    overview.setSize(400, 42);
    overview.viewStartBeats = 2.0;
    overview.visibleBeats = 8.0;
    // In this view C runs from x -100 to 300, and Am from x 300 past the right edge.
    overview.chordSpans = {overviewChord(0.0, 8.0, "C", 0b10010001), overviewChord(8.0, 16.0, "Am", 0b1000010001)};
    overview.playheadBeat = 21.0; // wraps to beat 5
    overview.editing = true;
    const auto image = render(overview);
    saveRendering(image, "timeline", "overview-scrolled");

    const auto text = theme::text;
    const auto mauve = theme::mauve;

    // C started before the view: its name from the left edge, no change bar.
    EXPECT_TRUE(showsText(image, {4.0f, 0.0f, 292.0f, 20.0f}, "C", text, true));
    // The wide tolerance makes this check stricter: even a colour roughly like mauve fails it.
    EXPECT_FALSE(coloursNear(image.getPixelAt(0, 10), mauve, 40));
    EXPECT_TRUE(coloursNear(image.getPixelAt(300, 10), mauve, 2)) << "Am starts in view";
    EXPECT_TRUE(showsText(image, {304.0f, 0.0f, 92.0f, 20.0f}, "Am", text, true));

    // Beat 2 is bar 1's third beat; beat 4 starts bar 2.
    const juce::Font font(11.0f, juce::Font::bold);
    // Numbers start 4 pixels right of their beat: beat 2 is at x 0 and beat 4 at x 100.
    EXPECT_TRUE(showsText(image, {4.0f, 20.0f, font.getStringWidthFloat("1.3"), 17.0f}, "1.3",
                          theme::subtext0, false));
    EXPECT_TRUE(showsText(image, {104.0f, 20.0f, font.getStringWidthFloat("2"), 17.0f}, "2", text, false));
    // The line at a bar's first beat (beat 4, x 100) differs in colour from the one at a beat
    // inside the bar (beat 5, x 150).
    EXPECT_TRUE(coloursNear(image.getPixelAt(100, 38), theme::overlay1, 2));
    EXPECT_TRUE(coloursNear(image.getPixelAt(150, 39), theme::surface2, 2));

    EXPECT_TRUE(coloursNear(image.getPixelAt(200, 41), mauve, 2)) << "the progression is on show";
    const auto lavender =
        theme::state().colours[(size_t)theme::familyAccentRole(theme::index(theme::Role::lavender))];
    // The playhead at beat 5 shares x 150 with that beat's line, so it is looked for at y 21, well
    // above the line checked at y 39.
    EXPECT_TRUE(coloursNear(image.getPixelAt(150, 21), lavender, 2));
}

// A two-chord progression with bars 2 and 3 chosen and the playhead at beat
// 3, in the first dark and light palettes and a platform one.
TEST_F(ChordProgressionOverviewTest, OverviewRenderings)
{
    auto pattern = makePattern("Pattern", "Melody", 32.0);
    for (const auto& [id, pitch, start] :
         {std::tuple{"c1", 60, 0.0}, std::tuple{"c2", 64, 0.0}, std::tuple{"c3", 67, 0.0}, std::tuple{"a1", 57, 16.0},
          std::tuple{"a2", 60, 16.0}, std::tuple{"a3", 64, 16.0}})
        pattern.progression.push_back(fixedNote(id, start, 16.0, pitch));
    overview.setSize(794, 42);
    overview.setProgression(progressionSong({pattern}), 0, -1, {}, {0, true});
    ASSERT_EQ(overview.chordSpans.size(), 2u);
    // SetUp left a 16-beat view. Showing 32 beats across 794 pixels puts beat 16, where Am starts,
    // at x 397.
    overview.visibleBeats = 32.0;
    overview.playheadBeat = 3.0;
    // BarSet counts from 0, so {1, 2} is bars 2 and 3: beats 4 to 12, or about x 99 to 298.
    overview.barSelector.syncSelection(BarSet({1, 2}));

    for (const auto row : {0, 1, 16})
    {
        // Two rows share a first index: row 1 gives {0, 1} and row 16 gives {8, 0}. This must come
        // before the rendering and the colour lookups below.
        theme::applySelection({row / 2, row % 2}, false);
        const auto image = render(overview);
        saveRendering(image, "timeline", "overview-" + juce::String(theme::variants()[(size_t)row].id));

        const auto sky = theme::state().colours[(size_t)theme::familyAccentRole(theme::index(theme::Role::sky))];
        const auto selected = theme::crust.overlaidWith(sky.withAlpha(0.26f));
        // x 250 is near beat 10, inside the second chosen bar.
        EXPECT_TRUE(coloursNear(image.getPixelAt(250, 18), selected, 2));
        EXPECT_TRUE(coloursNear(image.getPixelAt(397, 10), theme::mauve, 2)) << "Am starts";
    }
}
} // namespace

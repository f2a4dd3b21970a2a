/*
 * Drives the bar selector without a window: bar sets are compared, presses, drags and releases are
 * fed in, and the painted fills are read back from an image. A selection to show goes in through
 * syncSelection, while choices made by gesture come out through onBarsChosen and
 * onSelectionCleared. The gesture tests run scripts of steps, turn each callback into text tagged
 * with the kind of step that caused it, and compare the joined text. One selector serves all the
 * scripted cases in turn, so prepare() has to set the starting state before each.
 */
#include "ui/timeline/BarRangeSelector.h"

#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Dunvane;

namespace
{
// The order of listing doesn't matter: {2, 1} equals {1, 2}. A set that merely contains the other,
// such as {1, 2, 3}, is unequal, and so is a set against no set.
TEST(OptionalBarSets, AreEqualWhenBothAbsentOrHoldingTheSameBars)
{
    const std::optional<BarSet> none;
    const std::optional<BarSet> oneTwo = BarSet({1, 2});

    EXPECT_EQ(none, std::optional<BarSet>{});
    EXPECT_EQ(oneTwo, std::optional<BarSet>(BarSet({2, 1})));
    EXPECT_NE(oneTwo, std::optional<BarSet>(BarSet({1, 3})));
    EXPECT_NE(oneTwo, std::optional<BarSet>(BarSet({1, 2, 3})));
    EXPECT_NE(oneTwo, none);
}

class SelectorTest : public ::testing::Test
{
protected:
    BarRangeSelector selector;
    // Both callbacks share this counter, so a zero rules out a reported choice as well as a
    // reported clearing.
    int callbacks = 0;

    void SetUp() override
    {
        selector.onBarsChosen = [this](const BarSet&) { ++callbacks; };
        selector.onSelectionCleared = [this] { ++callbacks; };
    }
};

TEST_F(SelectorTest, SyncReportsOnlyRealChangesAndNeverCallsBack)
{
    // A new selector holds no selection, so showing none is no change.
    EXPECT_FALSE(selector.syncSelection(std::nullopt));

    EXPECT_TRUE(selector.syncSelection(BarSet({1, 2})));
    EXPECT_EQ(selector.getSelection(), std::optional<BarSet>(BarSet({1, 2})));
    EXPECT_FALSE(selector.syncSelection(BarSet({1, 2})));

    EXPECT_TRUE(selector.syncSelection(BarSet({1, 3})));
    EXPECT_TRUE(selector.syncSelection(std::nullopt));
    EXPECT_FALSE(selector.getSelection().has_value());

    EXPECT_EQ(callbacks, 0);
}

TEST_F(SelectorTest, ASetWithoutBarsShowsNoSelection)
{
    // Asserted, since the change expected next is one only if a bar is shown first.
    ASSERT_TRUE(selector.syncSelection(BarSet({4})));

    EXPECT_TRUE(selector.syncSelection(BarSet{}));
    EXPECT_FALSE(selector.getSelection().has_value());
    // The empty set was stored as no selection, so neither way of showing nothing counts as a
    // change now.
    EXPECT_FALSE(selector.syncSelection(BarSet{}));
    EXPECT_FALSE(selector.syncSelection(std::nullopt));
}

// One step of a gesture: a press (with modifiers), a drag or a release.
struct GestureStep
{
    enum Kind
    {
        press,
        drag,
        release
    } kind;
    // Counted from 0; a negative bar stands for a press outside the bars. A release ignores it.
    std::int32_t bar = 0;
    bool shift = false, ctrl = false;
    // Read at a release only, where 2 marks the end of a double click.
    int clicks = 1;
};

GestureStep pressOn(std::int32_t bar, bool shift = false, bool ctrl = false)
{
    return {GestureStep::press, bar, shift, ctrl};
}

GestureStep dragOnto(std::int32_t bar)
{
    return {GestureStep::drag, bar};
}

GestureStep releaseAfter(int clicks)
{
    // The fields before clicks are filled in just to reach it; a release reads none of them.
    return {GestureStep::release, 0, false, false, clicks};
}

// What the selector reports, step by step: "press:1 2|release:cleared".
class GestureTest : public ::testing::Test
{
protected:
    BarRangeSelector selector;
    juce::StringArray reports;
    // Set before each call into the selector. It tags the reports correctly because the callbacks
    // run inside that call.
    juce::String phase;

    void SetUp() override
    {
        selector.onBarsChosen = [this](const BarSet& bars)
        {
            juce::StringArray text;
            for (const auto bar : bars.bars)
                text.add(juce::String(bar));
            reports.add(phase + ":" + text.joinIntoString(" "));
        };
        selector.onSelectionCleared = [this] { reports.add(phase + ":cleared"); };
    }

    // Makes `bar` the last clicked bar, then shows the selection as the canvas would.
    void prepare(std::int32_t lastClicked, const std::optional<BarSet>& shown)
    {
        // The clearing comes first so that the click chooses a bar from nothing. Were lastClicked
        // already the only chosen bar, the click would clear it instead. A negative lastClicked
        // skips the click, for cases that don't depend on it.
        selector.syncSelection(std::nullopt);
        if (lastClicked >= 0)
        {
            selector.press(lastClicked, false, false);
            selector.release(1);
        }
        selector.syncSelection(shown);
        // The click above reported a choice; without this it would head the next result.
        reports.clear();
    }

    // Reports pile up until cleared, so the result covers everything since the last clear. A step
    // that reports nothing leaves no trace in it.
    juce::String run(const std::vector<GestureStep>& steps)
    {
        for (const auto& step : steps)
        {
            switch (step.kind)
            {
            case GestureStep::press:
                phase = "press";
                selector.press(step.bar, step.shift, step.ctrl);
                break;
            case GestureStep::drag:
                phase = "drag";
                selector.dragTo(step.bar);
                break;
            case GestureStep::release:
                phase = "release";
                selector.release(step.clicks);
                break;
            }
        }
        return reports.joinIntoString("|");
    }
};

TEST_F(GestureTest, PressesDragsAndReleasesChooseBars)
{
    // A Shift range starts at the last clicked bar if that bar is chosen, else at one end of the
    // choice. With bars 1 to 3 shown and 0 clicked last, a press on 0 ranges from 3 down to 0, and
    // one on 6 from 1 up to 6. Ctrl+Shift with {1, 8} shown, 8 clicked last and a press on 5 adds
    // 5 to 8 and keeps 1.
    struct Case
    {
        const char* what;
        std::optional<BarSet> shown;
        std::int32_t lastClicked;
        std::vector<GestureStep> steps;
        // Empty when nothing may be reported. A press that could clear or remove a chosen bar
        // reports only at release, as a drag may still turn it into a range.
        const char* reported;
    } const cases[] = {
        {"a click on the only chosen bar clears at release",
         BarSet({2}),
         2,
         {pressOn(2), releaseAfter(1)},
         "release:cleared"},
        {"a double click leaves it", BarSet({2}), 2, {pressOn(2), releaseAfter(2)}, ""},
        {"dragging off it chooses the range", BarSet({2}), 2, {pressOn(2), dragOnto(4), releaseAfter(1)}, "drag:2 3 4"},
        {"a click chooses one bar at once", std::nullopt, -1, {pressOn(3), releaseAfter(1)}, "press:3"},
        {"a drag back over the pressed bar reports it again",
         BarSet({3}),
         1,
         {pressOn(5), dragOnto(3), dragOnto(5)},
         "press:5|drag:3 4 5|drag:5"},
        {"Shift ranges from the last clicked bar", BarSet({1, 2, 3}), 1, {pressOn(6, true)}, "press:1 2 3 4 5 6"},
        {"Shift from an unchosen last bar starts at the choice's last bar",
         BarSet({1, 2, 3}),
         0,
         {pressOn(0, true)},
         "press:0 1 2 3"},
        {"Shift from an unchosen last bar after it starts at its first bar",
         BarSet({1, 2, 3}),
         0,
         {pressOn(6, true)},
         "press:1 2 3 4 5 6"},
        {"Ctrl+Shift adds the range", BarSet({1, 8}), 8, {pressOn(5, true, true)}, "press:1 5 6 7 8"},
        {"Ctrl adds an unchosen bar at press",
         BarSet({1, 2}),
         -1,
         {pressOn(5, false, true), releaseAfter(1)},
         "press:1 2 5"},
        {"Ctrl removes a chosen bar at release",
         BarSet({1, 2, 5}),
         5,
         {pressOn(2, false, true), releaseAfter(1)},
         "release:1 5"},
        {"Ctrl on the last chosen bar clears",
         BarSet({3}),
         3,
         {pressOn(3, false, true), releaseAfter(1)},
         "release:cleared"},
        {"Ctrl-dragging from a chosen bar extends instead",
         BarSet({1, 2}),
         1,
         {pressOn(2, false, true), dragOnto(4), releaseAfter(1)},
         "drag:1 2 3 4"},
        {"a press outside the bars leaves the selector idle",
         BarSet({1}),
         1,
         {pressOn(-1), dragOnto(3), releaseAfter(1)},
         ""},
    };

    for (const auto& c : cases)
    {
        prepare(c.lastClicked, c.shown);
        EXPECT_EQ(run(c.steps), c.reported) << c.what;
    }
}

TEST_F(GestureTest, ADragReportsOnlyWhatDiffersFromTheShownChoice)
{
    prepare(-1, std::nullopt);
    run({pressOn(2)});
    selector.syncSelection(BarSet({2})); // the editor pushes the choice back
    reports.clear();

    // Bar 2 alone equals the shown choice, so the first drag is silent; the second makes it 2 to
    // 3. The sync in mid-gesture leaves the drag anchored at bar 2.
    EXPECT_EQ(run({dragOnto(2), dragOnto(3)}), "drag:2 3");
}

class SelectionPaintTest : public Dunvane::test::GuiTest
{
};

TEST_F(SelectionPaintTest, FillsEachRunInTheFamilySkyCutAtTheSectionEnd)
{
    namespace theme = tavrel::theme;
    const auto backdrop = juce::Colour(0xff000000);
    BarRangeSelector selector;
    juce::Image image(juce::Image::ARGB, 400, 20, true);
    // Ten pixels a beat, so the image spans 40 beats and leaves 100 pixels past the 30-beat end,
    // where a fill that isn't cut would show.
    const auto beatToX = [](double beat) { return (float)(beat * 10.0); };

    // Nothing shows without a selection.
    {
        // The Graphics has its own scope so that drawing is finished before the pixels are read.
        juce::Graphics g(image);
        g.fillAll(backdrop);
        selector.paintSelection(g, beatToX, 30.0, 20.0f);
    }
    EXPECT_EQ(Dunvane::test::countPixelsNear(image, image.getBounds(), backdrop, 0), 400 * 20);

    // Bars 0-1 and 6-8 of a 30-beat Section: the last run ends at beat 30, not 36.
    selector.syncSelection(BarSet({0, 1, 6, 7, 8}));
    {
        juce::Graphics g(image);
        g.fillAll(backdrop);
        selector.paintSelection(g, beatToX, 30.0, 20.0f);
    }
    Dunvane::test::saveRendering(image, "timeline", "bar-selection");

    const auto sky = theme::state().colours[(size_t)theme::familyAccentRole(theme::index(theme::Role::sky))];
    // Sky at 26% over the backdrop; the tolerance of 2 in the checks below absorbs rounding in the
    // blend.
    const auto expected = backdrop.overlaidWith(sky.withAlpha(0.26f));
    // With four beats to a bar, bars 0 and 1 cover beats 0 to 8, or 80 pixels.
    EXPECT_EQ(Dunvane::test::countPixelsNear(image, {0, 0, 80, 20}, expected, 2), 80 * 20);
    // Bars 2 to 5 aren't chosen, so beats 8 to 24 keep the exact backdrop.
    EXPECT_EQ(Dunvane::test::countPixelsNear(image, {80, 0, 160, 20}, backdrop, 0), 160 * 20);
    // Bar 6 starts at beat 24, x 240. Uncut, the run would reach x 360 rather than 300.
    EXPECT_EQ(Dunvane::test::countPixelsNear(image, {240, 0, 60, 20}, expected, 2), 60 * 20);
    EXPECT_EQ(Dunvane::test::countPixelsNear(image, {300, 0, 100, 20}, backdrop, 0), 100 * 20);
}
} // namespace

/*
 * Checks the shared theme helpers: turning wheel movement into whole steps, slider text and value
 * chips, contrast and colour difference, the keyboard focus flag, and the painting of cards,
 * scroll fades and rounded wells. Numeric helpers are called directly, while painting helpers draw
 * into an image whose pixels are compared with the active palette. The palette selection and the
 * keyboard navigation flag are global state, so the fixture sets both before and after its tests.
 * A test that walks through the variants therefore can't pass its last palette on to the next one.
 */
#include "kit/ui/ThemeDots.h"
#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemePainting.h"

#include <gtest/gtest.h>

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using DunvaneTheme::WheelAccumulator;

namespace
{
juce::Colour roleColour(theme::Role role)
{
    // Reads the palette active at the time of the call, so a colour fetched before applySelection
    // belongs to the former variant.
    return theme::state().colours[(size_t)theme::index(role)];
}

// The defaults describe a notched mouse wheel. Smooth marks trackpad-like movement, and inertial
// marks movement that continues after the fingers have lifted.
juce::MouseWheelDetails wheelOf(float deltaY, bool smooth = false, bool inertial = false, float deltaX = 0.0f)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    wheel.isSmooth = smooth;
    wheel.isInertial = inertial;
    wheel.isReversed = false;
    return wheel;
}

class ThemePaintingTest : public GuiTest
{
protected:
    ThemePaintingTest()
    {
        theme::applySelection({0, 0}, false);
        tavrel::KeyboardNavigationFocus::active = false;
    }

    // GoogleTest destroys the fixture even after a failed assertion, so the reset happens in that
    // case too.
    ~ThemePaintingTest() override
    {
        theme::applySelection({0, 0}, false);
        tavrel::KeyboardNavigationFocus::active = false;
    }
};
} // namespace

// Needs no fixture: the accumulator works from the wheel details and a time in milliseconds passed
// in, so neither a palette nor a real clock takes part.
TEST(WheelAccumulator, NotchesAreOneStepAndTrackpadsGatherWholeSteps)
{
    WheelAccumulator notched;
    // A notch counts by its direction, not its size, and leaves nothing behind for the next call.
    EXPECT_EQ(notched.consume(wheelOf(0.1f), 1000), 1);
    EXPECT_EQ(notched.consume(wheelOf(-0.1f), 1000), -1);
    EXPECT_EQ(notched.consume(wheelOf(2.5f), 1000), 1) << "a large notch is still one step";

    WheelAccumulator smooth;
    EXPECT_EQ(smooth.consume(wheelOf(0.05f, true), 1000), 0);
    // 0.05 + 0.05 = 0.10 gives one step and leaves 0.02, so a step costs 0.08. The pause of 300 ms
    // is short enough to keep the remainder.
    EXPECT_EQ(smooth.consume(wheelOf(0.05f, true), 1300), 1);
    EXPECT_NEAR(smooth.remainder, 0.02f, 1e-6f);

    WheelAccumulator paused;
    EXPECT_EQ(paused.consume(wheelOf(0.05f, true), 1000), 0);
    // 401 ms is just past the limit. Had the first 0.05 been kept, the sum of 0.10 would have
    // given a step.
    EXPECT_EQ(paused.consume(wheelOf(0.05f, true), 1401), 0) << "the remainder is dropped after 400 ms";

    WheelAccumulator reversed;
    EXPECT_EQ(reversed.consume(wheelOf(0.05f, true), 1000), 0);
    // Adding the two would leave 0. Dropping the old remainder leaves -0.05, so movement in the
    // new direction counts in full from its start.
    EXPECT_EQ(reversed.consume(wheelOf(-0.05f, true), 1010), 0) << "a turn drops the gathered movement";
    EXPECT_NEAR(reversed.remainder, -0.05f, 1e-6f);

    WheelAccumulator inertial;
    EXPECT_EQ(inertial.consume(wheelOf(0.05f, true), 1000), 0);
    // At 0.08 a step, 5.0 would be 62 steps; an inertial event must give none of them.
    EXPECT_EQ(inertial.consume(wheelOf(5.0f, true, true), 1010), 0);
    EXPECT_NEAR(inertial.remainder, 0.05f, 1e-6f) << "inertia leaves the remainder alone";

    WheelAccumulator fast;
    // 0.25 / 0.08 is 3.125, so a single event yields three steps.
    EXPECT_EQ(fast.consume(wheelOf(0.25f, true), 1000), 3) << "a fast swipe gives several whole steps";

    WheelAccumulator sideways;
    // With no vertical movement deltaX decides, and its sign is turned round: -0.2 gives +1.
    EXPECT_EQ(sideways.consume(wheelOf(0.0f, false, false, -0.2f), 1000), 1) << "left counts as up";
}

TEST_F(ThemePaintingTest, WheelStepsTheSliderByItsIntervalOrAFiftieth)
{
    struct Case
    {
        double minimum, maximum, interval;
        double expectedStep;
    };
    // The step is the larger of the interval and a fiftieth of the range. 1000 / 50 gives 20,
    // while 40 / 50 = 0.8 and 48 / 50 = 0.96 are raised to the interval of 1. Without an interval
    // 1 / 50 = 0.02 stands, and 100 / 50 = 2 gives way to the interval of 5.
    const Case cases[] = {{0, 1000, 1, 20}, {0, 40, 1, 1}, {0, 48, 1, 1}, {0, 1, 0, 0.02}, {0, 100, 5, 5}};

    for (const auto& c : cases)
    {
        juce::Slider slider;
        slider.setRange(c.minimum, c.maximum, c.interval);
        // Starting in the middle leaves room above, so the end of the range can't cut the step
        // short.
        slider.setValue(c.minimum + (c.maximum - c.minimum) / 2);
        const auto start = slider.getValue();
        WheelAccumulator accumulator;
        EXPECT_TRUE(DunvaneTheme::stepSliderByWheel(slider, accumulator, wheelOf(0.1f)));
        EXPECT_NEAR(slider.getValue() - start, c.expectedStep, 1e-9) << c.maximum << " by " << c.interval;
    }

    juce::Slider disabled;
    disabled.setRange(0, 10, 1);
    disabled.setEnabled(false);
    WheelAccumulator accumulator;
    // A false result means that the wheel was not used, which leaves the caller free to pass it
    // on.
    EXPECT_FALSE(DunvaneTheme::stepSliderByWheel(disabled, accumulator, wheelOf(0.1f)));
    EXPECT_EQ(disabled.getValue(), 0.0);

    juce::Slider noWheel;
    // This slider stays enabled, so the refusal comes from the scroll wheel setting alone.
    noWheel.setScrollWheelEnabled(false);
    EXPECT_FALSE(DunvaneTheme::stepSliderByWheel(noWheel, accumulator, wheelOf(0.1f)));
}

TEST_F(ThemePaintingTest, SliderValueTextAddsSemanticEndsOnce)
{
    juce::Slider slider;
    slider.setRange(0, 10, 1);
    slider.setTextValueSuffix(" ms");
    slider.getProperties().set("semanticStart", "Tight");
    slider.getProperties().set("semanticEnd", "Loose");
    const auto dot = juce::String::charToString((juce::juce_wchar)0x00b7);

    // The value starts at the minimum, so the start word leads. The end word appears at the
    // maximum, and at 5, between the two, neither is added.
    EXPECT_EQ(DunvaneTheme::sliderValueText(slider), "Tight " + dot + " 0 ms");
    slider.setValue(10);
    EXPECT_EQ(DunvaneTheme::sliderValueText(slider), "Loose " + dot + " 10 ms");
    slider.setValue(5);
    EXPECT_EQ(DunvaneTheme::sliderValueText(slider), "5 ms");

    slider.setValue(0);
    slider.setTextValueSuffix({});
    // The function's own text already begins with the start word, which must not be put in front a
    // second time.
    slider.textFromValueFunction = [](double) { return juce::String("Tight grid"); };
    EXPECT_EQ(DunvaneTheme::sliderValueText(slider), "Tight grid");

    slider.getProperties().set("noValue", true);
    // The noValue property overrides the text function, and an em dash, U+2014, is shown instead.
    EXPECT_EQ(DunvaneTheme::sliderValueText(slider), juce::String::charToString((juce::juce_wchar)0x2014));
}

TEST_F(ThemePaintingTest, ValueChipFitsItsTextWithinLimits)
{
    juce::Slider slider;
    slider.setRange(0, 10, 1);
    const auto width = juce::Font(13.0f, juce::Font::bold).getStringWidthFloat("0") + 14.0f;
    // The checks below expect the minimum chip width of 38 px, which applies only while the text
    // and its 14 px of padding are narrower.
    ASSERT_LT(width, 38.0f);

    // With true the chip sits at the right end, 4 px in: x = 10 + 200 - 38 - 4 = 168.
    EXPECT_EQ(DunvaneTheme::valueChipBounds(slider, {10, 20, 200, 30}, true),
              juce::Rectangle<float>(10 + 200 - 38 - 4, 20, 38, 17));
    // With false the chip is centred on the row: x = 10 + 100 - 19 = 91, and it starts 1 px below
    // the top.
    EXPECT_EQ(DunvaneTheme::valueChipBounds(slider, {10, 20, 200, 30}, false),
              juce::Rectangle<float>(10 + 100 - 19, 21, 38, 18));
    // A row of 30 px is narrower than the minimum, so the row's width wins.
    EXPECT_EQ(DunvaneTheme::valueChipBounds(slider, {0, 0, 30, 30}, false).getWidth(), 30.0f);
}

TEST_F(ThemePaintingTest, ReadableAlphaRisesUntilEveryBackgroundPasses)
{
    const juce::Array<juce::Colour> contrasting{juce::Colours::black, juce::Colour(0xff101010)};
    EXPECT_FLOAT_EQ(DunvaneTheme::readableAlpha(juce::Colours::white, 0.1f, contrasting, 1.2f), 0.1f);

    const juce::Array<juce::Colour> same{juce::Colours::grey, juce::Colours::grey};
    // Grey on grey gains no contrast at any alpha, so the search ends at the upper limit of 1.
    EXPECT_FLOAT_EQ(DunvaneTheme::readableAlpha(juce::Colours::grey, 0.1f, same, 1.5f), 1.0f);
    // With no background to fail against, the starting alpha is returned as given.
    EXPECT_FLOAT_EQ(DunvaneTheme::readableAlpha(juce::Colours::white, 0.3f, {}, 3.0f), 0.3f);

    const auto alpha = DunvaneTheme::readableAlpha(juce::Colours::white, 0.1f, {juce::Colours::black}, 3.0f);
    EXPECT_GT(alpha, 0.1f);
    EXPECT_LT(alpha, 1.0f);
    // Blending by hand tests the colour as it appears on the background, not the unblended white.
    const auto blend = juce::Colours::black.overlaidWith(juce::Colours::white.withAlpha(alpha));
    EXPECT_GE(theme::contrastRatio(blend, juce::Colours::black), 3.0f);
}

TEST_F(ThemePaintingTest, ColourDifferenceAndDistinctAccent)
{
    EXPECT_FLOAT_EQ(DunvaneTheme::colourDifference(juce::Colours::red, juce::Colours::red), 0.0f);
    // Black against white scores 100, the scale on which the threshold of 20 in the accent test
    // below is to be read.
    EXPECT_NEAR(DunvaneTheme::colourDifference(juce::Colours::black, juce::Colours::white), 100.0f, 0.01f);

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        const auto accent = DunvaneTheme::distinctAccent();
        // A colour is only as distinct as its nearest rival, so the smaller of its differences
        // from mauve and teal counts.
        const auto d = [](juce::Colour x) {
            return std::min(DunvaneTheme::colourDifference(x, theme::mauve),
                            DunvaneTheme::colourDifference(x, theme::teal));
        };
        // Sapphire wins when it is at least 20 away from both. Otherwise the more distant of sky
        // and blue is taken, and a tie goes to blue.
        const auto expected = d(theme::sapphire) >= 20.0f               ? theme::sapphire
                            : d(theme::sky) <= d(theme::blue) ? theme::blue
                                                                         : theme::sky;
        EXPECT_EQ(accent, expected) << theme::variants()[(size_t)variant].id;
    }
}

TEST_F(ThemePaintingTest, FocusFlagFollowsTheLastInput)
{
    DunvaneTheme::KeyboardFocusComponent<juce::Component> component;
    juce::Component window;
    window.setSize(100, 100);
    component.setBounds(0, 0, 50, 50);
    component.setWantsKeyboardFocus(true);
    window.addAndMakeVisible(component);

    // The window is never put on the desktop, so the component can't receive real focus and its
    // handlers are called by hand below.
    EXPECT_FALSE(DunvaneTheme::hasVisibleKeyboardFocus(component)) << "not focused";
    EXPECT_TRUE(static_cast<bool>(component.getProperties().getWithDefault("keyboardFocusVisible", true)));

    component.mouseDown(mouseEventOn(component, {5, 5}));
    EXPECT_FALSE(static_cast<bool>(component.getProperties()["keyboardFocusVisible"]));
    component.focusGained(juce::Component::focusChangedDirectly);
    EXPECT_FALSE(static_cast<bool>(component.getProperties()["keyboardFocusVisible"])) << "code keeps the state";
    component.focusGained(juce::Component::focusChangedByTabKey);
    EXPECT_TRUE(static_cast<bool>(component.getProperties()["keyboardFocusVisible"]));
    component.focusGained(juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE(static_cast<bool>(component.getProperties()["keyboardFocusVisible"]));
    // Returning false leaves the key unconsumed for other handlers, yet the press still turns the
    // flag back on.
    EXPECT_FALSE(component.keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(static_cast<bool>(component.getProperties()["keyboardFocusVisible"]));
}

TEST_F(ThemePaintingTest, CardPaintsPanelTitleAndReturnsItsContent)
{
    juce::Image image(juce::Image::ARGB, 300, 120, true);
    juce::Rectangle<int> content;
    {
        // The inner block destroys the Graphics before the image is read, so drawing has finished
        // by then.
        juce::Graphics g(image);
        content = DunvaneTheme::paintCard(g, {0, 0, 300, 120}, "Title", "Subtitle");
    }
    // The insets are 12 px at the sides, 34 px above and 8 px below: 300 - 24 = 276 and 120 - 42 =
    // 78.
    EXPECT_EQ(content, juce::Rectangle<int>(12, 34, 276, 78));
    EXPECT_EQ(image.getPixelAt(150, 100), roleColour(theme::Role::surface0));
    EXPECT_TRUE(coloursNear(image.getPixelAt(150, 0), roleColour(theme::Role::surface2), 70));
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "rounded corner";
    EXPECT_GT(countPixelsNear(image, {12, 8, 40, 20}, roleColour(theme::Role::subtext1), 40), 5);

    juce::Image tiny(juce::Image::ARGB, 10, 10, true);
    juce::Graphics g(tiny);
    // The insets exceed the 10 px card, so width and height are held at 0 rather than going
    // negative.
    EXPECT_EQ(DunvaneTheme::paintCard(g, {0, 0, 10, 10}, "T", {}), juce::Rectangle<int>(12, 14, 0, 0));
}

TEST_F(ThemePaintingTest, ScrollFadesOnlyWhereContentIsHidden)
{
    juce::Component content;
    content.setSize(400, 400);
    DunvaneTheme::FadingViewport viewport;
    viewport.setScrollBarsShown(false, false);
    // Passing false leaves ownership here; the viewport must not delete a component that lives on
    // the stack.
    viewport.setViewedComponent(&content, false);
    viewport.setSize(100, 100);
    viewport.fadeColour = [] { return juce::Colours::red; };

    // Draws the fades alone on a cleared image, so whatever alpha is found comes from a fade.
    const auto fadeAt = [&](int x, int y) {
        juce::Image image(juce::Image::ARGB, 100, 100, true);
        juce::Graphics g(image);
        viewport.paintOverChildren(g);
        return image.getPixelAt(x, y);
    };

    viewport.setViewPosition(0, 0);
    EXPECT_EQ(fadeAt(50, 0).getAlpha(), 0) << "no top fade at the top";
    EXPECT_GT(fadeAt(50, 98).getAlpha(), 200) << "bottom fade";
    EXPECT_GT(fadeAt(98, 50).getAlpha(), 200) << "right fade";
    EXPECT_EQ(fadeAt(50, 50).getAlpha(), 0);

    // 400 - 100 = 300 is the furthest position in both directions, which leaves nothing hidden
    // below or to the right.
    viewport.setViewPosition(300, 300);
    EXPECT_GT(fadeAt(50, 1).getAlpha(), 200) << "top fade";
    EXPECT_GT(fadeAt(1, 50).getAlpha(), 200) << "left fade";
    EXPECT_EQ(fadeAt(50, 98).getAlpha(), 0) << "no bottom fade at the bottom";
    viewport.setViewedComponent(nullptr, false);
}

TEST_F(ThemePaintingTest, FadingListBoxFadesIntoItsBackgroundWhereRowsAreHidden)
{
    // Twenty rows of solid red, 30 px high, in a list 100 px high.
    struct RedRows : juce::ListBoxModel
    {
        int getNumRows() override
        {
            return 20;
        }

        void paintListBoxItem(int, juce::Graphics& g, int, int, bool) override
        {
            g.fillAll(juce::Colours::red);
        }
    } rows;
    DunvaneTheme::FadingListBox list("Rows", &rows);
    list.setRowHeight(30);
    // The fade blends into this colour, so it has to differ clearly from the red of the rows.
    list.setColour(juce::ListBox::backgroundColourId, theme::base);
    list.getViewport()->setScrollBarsShown(false, false);
    list.setSize(120, 100);

    const auto edges = [&]
    {
        const auto image = render(list);
        return std::pair{image.getPixelAt(60, 0), image.getPixelAt(60, 99)};
    };
    const auto [topAtStart, bottomAtStart] = edges();
    EXPECT_TRUE(coloursNear(topAtStart, juce::Colours::red, 2)) << "nothing hidden above";
    EXPECT_TRUE(coloursNear(bottomAtStart, theme::base, 2)) << "rows hidden below";

    // Twenty rows of 30 px make 600 px, so 500 puts the last row against the lower edge.
    list.getViewport()->setViewPosition(0, 600 - 100);
    const auto [topAtEnd, bottomAtEnd] = edges();
    EXPECT_TRUE(coloursNear(topAtEnd, theme::base, 2)) << "rows hidden above";
    EXPECT_TRUE(coloursNear(bottomAtEnd, juce::Colours::red, 2)) << "nothing hidden below";
    // The list refers to the local model without owning it, so the link is cut before both are
    // destroyed.
    list.setModel(nullptr);
}

TEST_F(ThemePaintingTest, WellCornersLayoutAndPaintOnlyOutsideTheRoundedShape)
{
    DunvaneTheme::WellCorners small([] { return juce::Colours::blue; }, {}, 5.0f);
    small.layoutAround({10, 10, 8, 8});
    // A well of 8 px has no room for two corners of 6 px inside. They shrink to half the well, 4
    // px, which with the 2 px outside gives 6, and the pieces meet at 14.
    EXPECT_EQ(small.piece(0).getBounds(), juce::Rectangle<int>(8, 8, 6, 6));
    EXPECT_EQ(small.piece(3).getBounds(), juce::Rectangle<int>(14, 14, 6, 6));
    // Without an outline function just the four corners are in use; pieces 4 to 7 checked below
    // are the edges.
    EXPECT_EQ(small.usedPieces(), 4);

    DunvaneTheme::WellCorners edged([] { return juce::Colours::blue; }, [] { return juce::Colours::white; }, 5.0f);
    edged.layoutAround({0, 0, 100, 50});
    // Radius 5 gives corners of a = 6 px inside the well, 8 px in all.
    EXPECT_EQ(edged.piece(0).getBounds(), juce::Rectangle<int>(-2, -2, 8, 8));
    // The top edge fills the gap between the corners, 100 - 2 * 6 = 88 px, and reaches 2 px to
    // either side of the well's border.
    EXPECT_EQ(edged.piece(4).getBounds(), juce::Rectangle<int>(6, -2, 88, 4));
    EXPECT_EQ(edged.piece(7).getBounds(), juce::Rectangle<int>(98, 6, 4, 38));
    EXPECT_EQ(edged.piece(0).getName(), "Well corner");
    EXPECT_EQ(edged.piece(5).getName(), "Well edge");

    juce::Image image(juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g(image);
        DunvaneTheme::WellCorners::paintWell(g, {0, 0, 40, 40}, 8.0f, juce::Colours::blue,
                                             juce::Colours::transparentBlack);
    }
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::blue) << "outside the rounded corner";
    EXPECT_EQ(image.getPixelAt(20, 20).getAlpha(), 0) << "the well itself shows through";
    // The outline colour is transparent, so the middle of the border stays clear as well.
    EXPECT_EQ(image.getPixelAt(20, 0).getAlpha(), 0);
}

// The card, a rounded well and the scroll fades together, on every variant,
// in the variant's own colours.
TEST_F(ThemePaintingTest, CardWellAndFadesOnEveryVariant)
{
    juce::Component content;
    content.setSize(400, 400);
    DunvaneTheme::FadingViewport viewport;
    viewport.setScrollBarsShown(false, false);
    viewport.setViewedComponent(&content, false);
    viewport.setBounds(40, 60, 120, 60);
    // Scrolled to 100 of 400, the view has hidden content on all four sides, so all four fades are
    // drawn.
    viewport.setViewPosition(100, 100);
    // The colour is looked up when called, not stored, so the fades follow the variant selected in
    // the loop.
    viewport.fadeColour = [] { return roleColour(theme::Role::surface0); };

    for (int variant = 0; variant < theme::variantCount; ++variant)
    {
        theme::applySelection({variant / 2, variant % 2}, false);
        const auto id = juce::String(theme::variants()[(size_t)variant].id);
        const auto base = roleColour(theme::Role::base);
        const auto card = roleColour(theme::Role::surface0);

        juce::Image image(juce::Image::ARGB, 360, 160, true);
        {
            juce::Graphics g(image);
            g.fillAll(base);
            const auto inside = DunvaneTheme::paintCard(g, {0, 0, 360, 160}, "Card", "Well and fades");
            const auto well = juce::Rectangle<int>(200, inside.getY(), 140, 90);
            g.setColour(roleColour(theme::Role::mantle));
            g.fillRect(well);
            // The well was filled as a plain square; this covers its corners with the card's
            // colour to make it look round. Filling afterwards would bring the square corners
            // back.
            DunvaneTheme::WellCorners::paintWell(g, well.toFloat(), 8.0f, card, roleColour(theme::Role::surface2));
            g.setColour(roleColour(theme::Role::crust));
            g.fillRect(viewport.getBounds());
            g.saveState();
            // paintOverChildren draws in the viewport's own coordinates, so the origin moves to
            // its corner at (40, 60) for this call.
            g.setOrigin(viewport.getPosition());
            viewport.paintOverChildren(g);
            g.restoreState();
        }
        saveRendering(image, "theme-painting", id + "-card-well-fades");

        EXPECT_EQ(image.getPixelAt(180, 150), card) << id << ": the card's panel";
        // The well starts at (200, 34), so this pixel is 1 px inside the square corner but outside
        // the curve of radius 8.
        EXPECT_EQ(image.getPixelAt(201, 35), card) << id << ": outside the well's rounded corner";
        EXPECT_EQ(image.getPixelAt(270, 80), roleColour(theme::Role::mantle)) << id << ": inside the well";
        EXPECT_EQ(image.getPixelAt(100, 90), roleColour(theme::Role::crust)) << id << ": no fade mid-view";
        EXPECT_TRUE(coloursNear(image.getPixelAt(100, 60), card, 20)) << id << ": the top fade";
        // The viewport covers x 40 to 159, so this is its last column.
        EXPECT_TRUE(coloursNear(image.getPixelAt(159, 90), card, 20)) << id << ": the right fade";
    }
    viewport.setViewedComponent(nullptr, false);
}

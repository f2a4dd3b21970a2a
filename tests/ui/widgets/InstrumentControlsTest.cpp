/*
 * Checks the instrument controls one at a time, without a window: handlers are called directly
 * with made-up mouse, wheel and key events, and painting is checked on rendered images. Calls
 * collects what a control reports, so the tests can tell a real change from a repeated or clamped
 * one. Hit tests and pixel checks depend on the size set at the start of each test. The fixture
 * sets the theme and the focus flag before and after each test, because both outlive a single
 * control.
 */
#include "kit/ui/KeyboardNavigationFocus.h"
#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/InstrumentControls.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
// The braces zero the other fields, so the event has no sideways, reversed or inertial part. A
// positive deltaY is wheel-up.
juce::MouseWheelDetails notch(float deltaY)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = deltaY;
    return wheel;
}

class InstrumentControlsTest : public GuiTest
{
protected:
    InstrumentControlsTest()
    {
        theme::applySelection({0, 0}, false);
        tavrel::KeyboardNavigationFocus::active = false;
    }

    ~InstrumentControlsTest() override
    {
        theme::applySelection({0, 0}, false);
        tavrel::KeyboardNavigationFocus::active = false;
    }
};

// Records every onChange / onStep value.
struct Calls
{
    std::vector<int> values;
    // The returned function points back at this object, so the Calls must stay in place and
    // outlive the control's use of it.
    std::function<void(int)> recorder()
    {
        return [this](int value) { values.push_back(value); };
    }
};

// A control painted inside a top-level parent so that keyboard focus can be
// given to it without a window.
template <typename Control>
juce::Image paintOf(Control& control)
{
    return render(control, theme::base);
}
} // namespace

TEST_F(InstrumentControlsTest, SelectedIndexIsClampedAndNotifiesOnlyRealChanges)
{
    Instrument::SlideSwitch control;
    Calls calls;
    control.onChange = calls.recorder();
    control.setOptions({"A", "B", "C"});

    // With three options 5 is clamped to 2 and reported as 2. The repeat clamps to the index
    // already selected and reports nothing.
    control.setSelectedIndex(5, true);
    control.setSelectedIndex(5, true);
    EXPECT_EQ(control.selectedIndex, 2);
    EXPECT_EQ(calls.values, std::vector<int>{2});

    // Clamped to 0 without a report, as asked. With no options left the index is still 0, not -1,
    // so it alone does not prove that an option exists.
    control.setSelectedIndex(-3, false);
    EXPECT_EQ(control.selectedIndex, 0);
    control.setOptions({});
    EXPECT_EQ(control.selectedIndex, 0);
    EXPECT_EQ(calls.values.size(), 1u);
}

TEST_F(InstrumentControlsTest, ChoiceKeysSelectDigitsAndStepWithinTheOptions)
{
    Instrument::SlideSwitch control;
    Calls calls;
    control.onChange = calls.recorder();
    control.setOptions({"A", "B", "C"});

    // Digits count from one: '3' selects index 2, and '4' is refused because there are only three
    // options.
    EXPECT_FALSE(control.keyPressed(juce::KeyPress('4', {}, '4')));
    EXPECT_EQ(control.selectedIndex, 0);
    EXPECT_TRUE(control.keyPressed(juce::KeyPress('3', {}, '3')));
    EXPECT_EQ(control.selectedIndex, 2);
    // At the last option the key is still consumed, but nothing changes and nothing is reported,
    // which is why only 2 and 1 are recorded below.
    EXPECT_TRUE(control.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_EQ(control.selectedIndex, 2);
    EXPECT_TRUE(control.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(control.selectedIndex, 1);
    EXPECT_FALSE(control.keyPressed(juce::KeyPress('x', {}, 'x')));
    EXPECT_EQ(calls.values, (std::vector<int>{2, 1}));
    // The control carries this property once keys have been used on it.
    EXPECT_TRUE(static_cast<bool>(control.getProperties()["keyboardFocusVisible"]));
}

TEST_F(InstrumentControlsTest, OptionTooltipNamesTheHoveredOption)
{
    Instrument::SlideSwitch control;
    control.setSize(100, 24);
    control.setOptions({"Up", "Down"});
    control.optionTooltips = {"", "Falls"};
    control.setTooltip("Direction");

    // Each option covers 50 px. At x = 80 the tip joins the option's name and its own text; at x =
    // 10 that text is empty, so the control's general tooltip is used.
    control.mouseMove(mouseEventOn(control, {80, 10}, {}));
    EXPECT_EQ(control.getTooltip(), "Down: Falls");
    control.mouseMove(mouseEventOn(control, {10, 10}, {}));
    EXPECT_EQ(control.getTooltip(), "Direction");
}

TEST_F(InstrumentControlsTest, LedLadderRowsHitsAndWheel)
{
    Instrument::LedLadder ladder;
    ladder.setSize(150, 80);
    ladder.setOptions({"One", "Two", "Three"});
    // Counted from the top in rows of 19 px, y = 25 is row 1, y = 45 is row 2 and y = 70 is below
    // the third row. The far right edge, x = 149, belongs to no row either.
    EXPECT_EQ(ladder.rowHeight(), 19);
    EXPECT_EQ(ladder.optionIndexAt({10, 25}), 1);
    EXPECT_EQ(ladder.optionIndexAt({149, 25}), -1);
    EXPECT_EQ(ladder.optionIndexAt({10, 70}), -1);

    Calls calls;
    ladder.onChange = calls.recorder();
    ladder.mouseDown(mouseEventOn(ladder, {10, 45}));
    EXPECT_EQ(ladder.selectedIndex, 2);
    ladder.mouseWheelMove(mouseEventOn(ladder, {10, 10}, {}), notch(0.1f));
    EXPECT_EQ(ladder.selectedIndex, 1) << "wheel-up moves up the list";
    EXPECT_EQ(calls.values, (std::vector<int>{2, 1}));

    // A second text raises the row height to 42 px even though three such rows need 126 px and the
    // ladder has 80. The owner has to provide the height.
    ladder.valueTexts = {"first", "second", "third"};
    EXPECT_EQ(ladder.rowHeight(), 42);
}

TEST_F(InstrumentControlsTest, SlideSwitchMapsTheWidthOntoItsOptions)
{
    Instrument::SlideSwitch control;
    control.setSize(100, 24);
    // Without options there is nothing to hit, and a press leaves the index alone.
    EXPECT_EQ(control.optionIndexAt({50, 10}), -1);
    control.mouseDown(mouseEventOn(control, {50, 10}));
    EXPECT_EQ(control.selectedIndex, 0);

    // Four segments of 25 px. A position beyond the right end counts as the last segment, unlike
    // the ladder, where a miss gives -1.
    control.setOptions({"A", "B", "C", "D"});
    EXPECT_EQ(control.optionIndexAt({99, 10}), 3);
    EXPECT_EQ(control.optionIndexAt({0, 10}), 0);
    EXPECT_EQ(control.optionIndexAt({500, 10}), 3);
    control.mouseWheelMove(mouseEventOn(control, {10, 10}, {}), notch(0.1f));
    EXPECT_EQ(control.selectedIndex, 1) << "wheel-up moves to the next segment";

    // An enabled switch would have gone to index 3 on this press.
    control.setEnabled(false);
    control.mouseDown(mouseEventOn(control, {99, 10}));
    EXPECT_EQ(control.selectedIndex, 1);
}

TEST_F(InstrumentControlsTest, RootKeyboardKeysAndHits)
{
    Instrument::RootKeyboard keyboard;
    keyboard.setSize(142, 62);
    Calls calls;
    keyboard.onChange = calls.recorder();

    // The root starts at 0 and wraps both ways: left goes from 0 to 11, right from 11 back to 0.
    EXPECT_TRUE(keyboard.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_EQ(keyboard.rootPitchClass, 11);
    EXPECT_TRUE(keyboard.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_EQ(keyboard.rootPitchClass, 0);
    EXPECT_FALSE(keyboard.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(calls.values, (std::vector<int>{11, 0}));

    // ww = 20, kh = 60: the C/D boundary is at x = 21, C sharp covers y < 37.
    EXPECT_EQ(keyboard.keyAt({21, 10}), 1);
    // Below the black key only the white keys count. Seven of 20 px fill 140 of the 142 px, so
    // with 1 px at the left C ends at 21: x = 18 is C and x = 23 is D.
    EXPECT_EQ(keyboard.keyAt({18, 50}), 0);
    EXPECT_EQ(keyboard.keyAt({23, 50}), 2);
    keyboard.mouseDown(mouseEventOn(keyboard, {21, 10}));
    EXPECT_EQ(keyboard.rootPitchClass, 1);
    // Pressing the key that is already the root reports nothing.
    keyboard.mouseDown(mouseEventOn(keyboard, {21, 10}));
    EXPECT_EQ(calls.values, (std::vector<int>{11, 0, 1}));

    // Values outside 0 to 11 wrap by octaves instead of being clamped: -1 becomes 11, and 25
    // becomes 25 - 24 = 1.
    keyboard.setRoot(-1, false);
    EXPECT_EQ(keyboard.rootPitchClass, 11);
    keyboard.setRoot(25, true);
    EXPECT_EQ(keyboard.rootPitchClass, 1);
}

TEST_F(InstrumentControlsTest, ValueDisplayAreasClicksKeysAndWheel)
{
    Instrument::ValueDisplay display;
    display.setSize(200, 30);
    // Each arrow takes 32 px and a gap of 6 px, leaving 200 - 2 * 38 = 124 px for the text.
    const auto areas = display.areas();
    EXPECT_EQ(areas.decrement, juce::Rectangle<float>(0, 0, 32, 30));
    EXPECT_EQ(areas.increment, juce::Rectangle<float>(168, 0, 32, 30));
    EXPECT_EQ(areas.text, juce::Rectangle<float>(38, 0, 124, 30));

    Calls calls;
    display.onStep = calls.recorder();
    // A click on the text steps forward like the right arrow. The last click, at x = 35, falls in
    // the gap between 32 and 38 and does nothing.
    display.mouseUp(mouseEventOn(display, {100, 15}));
    display.mouseUp(mouseEventOn(display, {10, 15}));
    display.mouseUp(mouseEventOn(display, {180, 15}));
    display.mouseUp(mouseEventOn(display, {35, 15}));
    EXPECT_EQ(calls.values, (std::vector<int>{1, -1, 1}));

    calls.values.clear();
    // Each small notch counts as a full step; nothing is summed up or dropped between them.
    for (int i = 0; i < 3; ++i)
        display.mouseWheelMove(mouseEventOn(display, {100, 15}, {}), notch(0.1f));
    EXPECT_EQ(calls.values, (std::vector<int>{1, 1, 1}));

    calls.values.clear();
    EXPECT_TRUE(display.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_FALSE(display.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(calls.values, std::vector<int>{-1});
    // With no callback set the key still counts as handled.
    display.onStep = nullptr;
    EXPECT_TRUE(display.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));

    // Two arrows of 32 px do not fit into 50 px: the left one keeps its width and the right one
    // gets the remaining 18.
    display.setSize(50, 30);
    EXPECT_EQ(display.areas().increment, juce::Rectangle<float>(32, 0, 18, 30));
}

TEST_F(InstrumentControlsTest, SteppedKnobDrawsTicksUpToItsValueAndNoArc)
{
    Instrument::FaceKnob knob("Steps");
    knob.setSize(64, 80);
    knob.setRange(0, 8, 1);
    knob.setValue(4);
    const auto image = paintOf(knob);
    saveRendering(image, "face-controls", "knob-stepped");

    // kh = 51, r = 18.5, centre (32, 25.5); ticks from r + 2 to r + 6.
    const auto tickAt = [&](int j) {
        // The scale runs from -135 to 135 degrees with 0 at the top. For j = 4 the angle is 0, so
        // the tick is looked for near (32, 3).
        const auto angle = -2.3561945f + 4.712389f * (float)j / 8.0f;
        const auto rho = 18.5f + 4.0f;
        return juce::Point<int>(juce::roundToInt(32.0f + rho * std::sin(angle)),
                                juce::roundToInt(25.5f - rho * std::cos(angle)));
    };
    for (int j = 0; j <= 8; ++j)
    {
        const auto p = tickAt(j);
        // The value is 4, so ticks 0 to 4 are lit and 5 to 8 are not. The 3 by 3 box around each
        // point allows for rounding and soft edges.
        const auto expected = j <= 4 ? theme::mauve : theme::surface2;
        EXPECT_GT(countPixelsNear(image, {p.x - 1, p.y - 1, 3, 3}, expected, 40), 0) << "tick " << j;
    }
    EXPECT_EQ(countPixelsNear(image, {0, 0, 64, 51}, theme::surface1.brighter(0.0f), 0) > 0, true);
}

TEST_F(InstrumentControlsTest, ContinuousKnobDrawsRingTrackAndValueArc)
{
    Instrument::FaceKnob knob("Amount");
    knob.setSize(64, 80);
    // The interval is 1 here too, but over a range of 100 steps the knob has to show a track with
    // a value arc.
    knob.setRange(0, 100, 1);
    knob.setValue(100);
    auto image = paintOf(knob);
    saveRendering(image, "face-controls", "knob-continuous-full");
    // At the top of the track (angle 0) the value arc is mauve.
    EXPECT_GT(countPixelsNear(image, {30, 5, 5, 3}, theme::mauve, 40), 0);

    knob.setValue(0);
    image = paintOf(knob);
    saveRendering(image, "face-controls", "knob-continuous-minimum");
    EXPECT_EQ(countPixelsNear(image, {0, 0, 64, 51}, theme::mauve, 40), 0) << "no value arc at the minimum";
    EXPECT_GT(countPixelsNear(image, {30, 5, 5, 3}, theme::surface1, 20), 0) << "the track";

    // A height of 80 leaves 51 px for the knob, so 29 px go elsewhere and a height of 40 leaves
    // just 11.
    Instrument::FaceKnob small("Tiny");
    small.setSize(40, 40);
    small.setRange(0, 1, 0);
    small.setValue(0.5);
    image = paintOf(small);
    saveRendering(image, "face-controls", "knob-small");
    // The body of radius 6 (diameter 4) still sits in the 11 px knob area.
    EXPECT_GT(countPixelsNear(image, {0, 0, 40, 11}, theme::surface2, 30), 0);
}

TEST_F(InstrumentControlsTest, LedButtonPlatesAndLed)
{
    Instrument::LedButton toggle("Loop", true);
    toggle.setSize(100, 28);
    toggle.setToggleState(true, juce::dontSendNotification);
    auto image = paintOf(toggle);
    // LED at (plate.x + 10 + 3, centre).
    EXPECT_TRUE(coloursNear(image.getPixelAt(13, 14), theme::mauve, 10));
    EXPECT_TRUE(coloursNear(image.getPixelAt(90, 5), theme::surface1, 2));

    // The toggle is still on here: being disabled alone darkens the LED and the plate.
    toggle.setEnabled(false);
    image = paintOf(toggle);
    EXPECT_TRUE(coloursNear(image.getPixelAt(13, 14), theme::surface2, 10)) << "unlit when disabled";
    EXPECT_TRUE(coloursNear(image.getPixelAt(90, 5), theme::surface0, 2));

    Instrument::LedButton push("Go", false);
    push.setSize(100, 28);
    // Painting straight into an image lets the test pass the highlighted flag itself, with no
    // mouse over the button. The inner block ends the Graphics before the pixels are read.
    juce::Image highlighted(juce::Image::ARGB, 100, 28, true);
    {
        juce::Graphics g(highlighted);
        push.paintButton(g, true, false);
    }
    EXPECT_TRUE(coloursNear(highlighted.getPixelAt(90, 5), theme::surface2, 2));

    // The property alone turns the plate mauve; both paint flags are false this time.
    push.getProperties().set("primary", true);
    juce::Image primary(juce::Image::ARGB, 100, 28, true);
    {
        juce::Graphics g(primary);
        push.paintButton(g, false, false);
    }
    EXPECT_TRUE(coloursNear(primary.getPixelAt(90, 5), theme::mauve, 2));
}

/*
 * Checks a rotary option selector in a 200 by 120 box: the angles of its options, the boxes of its
 * labels, choosing by click or vertical drag, and the colour of the chosen tick. Each test builds
 * its own selector and gives it a size and options before asking for positions, because label
 * boxes depend on both.
 */
#include "ui/widgets/RotarySelector.h"

#include "kit/ui/Theme.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Dunvane::test;
namespace theme = tavrel::theme;

namespace
{
class RotarySelectorTest : public GuiTest
{
protected:
    RotarySelectorTest()
    {
        theme::applySelection({0, 0}, false);
    }
};

juce::StringArray rotaryOptions(int count)
{
    juce::StringArray options;
    for (int i = 0; i < count; ++i)
        options.add("Opt " + juce::String(i + 1));
    return options;
}
} // namespace

TEST_F(RotarySelectorTest, OptionsSpreadOverTwoHundredFortyDegrees)
{
    Instrument::RotarySelector selector;
    selector.setSize(200, 120);
    EXPECT_FLOAT_EQ(selector.knobRadius(), 30.0f);
    EXPECT_EQ(selector.knobCentre(), juce::Point<float>(100.0f, 70.0f));

    struct Case
    {
        int count;
        std::vector<float> angles;
    };
    // Neighbours stand 240 / (count - 1) degrees apart, so five options are 60 apart. A single
    // option stays at the start, -120, where that division would be by zero.
    for (const auto& c :
         {Case{2, {-120.0f, 120.0f}}, Case{5, {-120.0f, -60.0f, 0.0f, 60.0f, 120.0f}}, Case{1, {-120.0f}}})
    {
        selector.setOptions(rotaryOptions(c.count));
        for (int i = 0; i < c.count; ++i)
            EXPECT_FLOAT_EQ(selector.optionAngle(i), c.angles[(size_t)i]) << c.count << " options, " << i;
    }

    // The top label is centred and 0.6 of the width; the others run to the edges.
    selector.setOptions(rotaryOptions(5));
    // Option 2 of 5 points straight up. Its label is 0.6 * 200 = 120 px wide, so centring puts its
    // left edge at (200 - 120) / 2 = 40.
    const auto top = selector.labelBox(2);
    EXPECT_NEAR(top.getX(), 40.0f, 1e-3f);
    EXPECT_NEAR(top.getY(), 70.0f - 45.0f - 14.0f, 1e-3f);
    EXPECT_NEAR(top.getWidth(), 120.0f, 1e-3f);
    EXPECT_NEAR(top.getHeight(), 16.0f, 1e-3f);
    EXPECT_FLOAT_EQ(selector.labelBox(0).getX(), 0.0f);
    EXPECT_FLOAT_EQ(selector.labelBox(4).getRight(), 200.0f);
    EXPECT_EQ(selector.optionIndexAt(selector.labelBox(3).getCentre()), 3);
    EXPECT_EQ(selector.optionIndexAt(selector.knobCentre()), -1);
}

TEST_F(RotarySelectorTest, AClickOnALabelOrAVerticalDragChooses)
{
    Instrument::RotarySelector selector;
    selector.setSize(200, 120);
    selector.setOptions(rotaryOptions(6));
    // Starting away from option 4 makes the click below a real change that onChange reports.
    selector.setSelectedIndex(1, false);
    std::vector<int> changes;
    selector.onChange = [&changes](int i) { changes.push_back(i); };

    const auto at = selector.labelBox(4).getCentre();
    selector.mouseDown(pointerEvent(selector, at, at));
    selector.mouseUp(pointerEvent(selector, at, at, {}));
    EXPECT_EQ(selector.selectedIndex, 4);

    // Upward moves to later options, 16 px a step, after 4 px of travel.
    const juce::Point<float> start(100.0f, 70.0f);
    selector.mouseDown(pointerEvent(selector, start, start));
    selector.mouseDrag(
        pointerEvent(selector, start.translated(0, -3), start, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_EQ(selector.selectedIndex, 4);
    // 33 px downward is two steps of 16 px, so the index falls from 4 to 2.
    selector.mouseDrag(
        pointerEvent(selector, start.translated(0, 33), start, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_EQ(selector.selectedIndex, 2);
    // 100 px upward is six steps, which runs past the last option, so the index is held at 5.
    selector.mouseDrag(
        pointerEvent(selector, start.translated(0, -100), start, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_EQ(selector.selectedIndex, 5);
    // A release after a drag picks no label.
    selector.mouseUp(pointerEvent(selector, selector.labelBox(0).getCentre(), start, {}, 1, true));
    // The release lies on label 0, which a plain click there would have chosen.
    EXPECT_EQ(selector.selectedIndex, 5);
    EXPECT_EQ(changes, (std::vector<int>{4, 2, 5}));
}

TEST_F(RotarySelectorTest, TheChosenTickIsMauve)
{
    Instrument::RotarySelector selector;
    selector.setSize(200, 120);
    selector.setOptions(rotaryOptions(5));
    selector.setSelectedIndex(2, false);
    const auto image = render(selector, theme::surface0);
    saveRendering(image, "tool-widgets", "rotary-selector-five");
    // The top tick runs from 34 to 40 px above the centre.
    EXPECT_GT(countPixelsNear(image, {99, 31, 3, 5}, theme::mauve, 30), 0);
    // A radius of 37 px is the middle of the tick, and 60 degrees is the angle of option 3. This
    // gives x = 100 + 32 = 132 and y = 70 - 18 = 52.
    const auto sideTick = juce::Point<int>(100 + (int)(37.0f * std::sin(juce::degreesToRadians(60.0f))),
                                           70 - (int)(37.0f * std::cos(juce::degreesToRadians(60.0f))));
    // Finding surface2 but no mauve in the same square shows that the tick is drawn, just not as
    // the chosen one.
    EXPECT_EQ(countPixelsNear(image, {sideTick.x - 2, sideTick.y - 2, 5, 5}, theme::mauve, 30), 0);
    EXPECT_GT(countPixelsNear(image, {sideTick.x - 2, sideTick.y - 2, 5, 5}, theme::surface2, 30), 0);
    EXPECT_EQ(image.getPixelAt(100 - 20, 70), theme::surface1) << "the knob";
}

/*
 * Tests the label rail on its own in a plain component window. Painting is checked without a
 * display by counting pixels of a known colour, before and after a paintContent callback is set.
 * Hovering uses the real pointer: the fixture collects what onHover reports in a list, and the
 * tests wait for an entry they expect, since one move can produce several reports.
 */
#include "ui/timeline/TimelineLabelRail.h"

#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Dunvane::test;

namespace
{
class LabelRailTest : public GuiTest
{
protected:
    juce::Component window;
    TimelineLabelRail rail;
    juce::Component label; // nested, as the row labels are
    std::vector<std::pair<float, bool>> hovers;

    void SetUp() override
    {
        window.setBounds(0, 0, 300, 200);
        window.addAndMakeVisible(rail);
        rail.setBounds(20, 10, 60, 180);
        rail.addAndMakeVisible(label);
        label.setBounds(8, 40, 50, 20);
        rail.onHover = [this](float y, bool inside) { hovers.emplace_back(y, inside); };
    }

    void TearDown() override
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    bool showWindow()
    {
        window.setTopLeftPosition(40, 40);
        window.addToDesktop(0);
        window.setVisible(true);
        return pumpUntil([this] { return window.getPeer() != nullptr && window.isShowing(); });
    }

    juce::Point<int> onScreen(juce::Component& c, juce::Point<int> local) const
    {
        return c.localPointToGlobal(local);
    }

    // Searches the whole list, so a report counts even if others have followed it.
    bool reported(float y, bool inside) const
    {
        return std::any_of(hovers.begin(), hovers.end(),
                           [&](const auto& h) { return h.second == inside && std::abs(h.first - y) < 0.5f; });
    }

    int exits() const
    {
        return (int)std::count_if(hovers.begin(), hovers.end(), [](const auto& h) { return !h.second; });
    }
};

TEST_F(LabelRailTest, PaintsOnlyWhatItsOwnerDraws)
{
    const auto backdrop = juce::Colour(0xff102030);
    const auto before = render(rail, backdrop);
    // No callback is set yet, so every pixel must still be the untouched backdrop.
    EXPECT_EQ(countPixelsNear(before, rail.getLocalBounds(), backdrop, 0), rail.getWidth() * rail.getHeight());

    const auto fill = juce::Colour(0xffa0b0c0);
    rail.paintContent = [fill](juce::Graphics& g) { g.fillAll(fill); };
    const auto after = render(rail, backdrop);
    saveRendering(after, "timeline", "label-rail-filled");
    EXPECT_TRUE(rail.isOpaque());
    // The count leaves out the top row: 60 * 179 = 10740 pixels.
    EXPECT_EQ(countPixelsNear(after, rail.getLocalBounds().withTrimmedTop(1), fill, 0),
              rail.getWidth() * (rail.getHeight() - 1));
}

TEST_F(LabelRailTest, WindowPointerOverNestedLabelsCountsAsOverTheRailUntilItLeaves)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(showWindow());

    // Onto the rail itself, then into the nested label: y stays in rail coordinates.
    ASSERT_TRUE(movePointerOntoUntil(window, onScreen(rail, {4, 20}), [this] { return reported(20.0f, true); }));
    movePointerTo(onScreen(rail, {30, 50}));
    ASSERT_TRUE(pumpUntil([this] { return reported(50.0f, true); }));
    EXPECT_EQ(exits(), 0) << "crossing into a child is no leaving";

    // Out of the rail from the label: one exit.
    movePointerTo(onScreen(window, {200, 60}));
    ASSERT_TRUE(pumpUntil([this] { return exits() > 0; }));
    EXPECT_EQ(exits(), 1);
    // The exit carries y 0, not the last position of the pointer.
    EXPECT_EQ(hovers.back(), std::make_pair(0.0f, false));

    // Without a hover callback the pointer is ignored.
    rail.onHover = nullptr;
    const auto seen = hovers.size();
    movePointerTo(onScreen(rail, {30, 50}));
    // Waiting until the pointer has reached the label, and later left the rail, makes the
    // unchanged count meaningful: the events have arrived and were not merely late.
    ASSERT_TRUE(pumpUntil([this] { return label.isMouseOver(); }));
    movePointerTo(onScreen(window, {200, 60}));
    ASSERT_TRUE(pumpUntil([this] { return !rail.isMouseOver(true); }));
    EXPECT_EQ(hovers.size(), seen);
}
} // namespace

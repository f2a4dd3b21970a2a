// The piano roll inside its viewport: the left margin that its label rail
// and the chord-input column take from a zoomed Section's width, and the
// label rail pinned to the visible area while the view scrolls.

#include "ui/timeline/TimelineCanvas.h"

#include "ui/editor/EditorTestSupport.h"

#include <cstdlib>
#include <optional>
#include <string>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
class TimelineLayoutTest : public EditorTest
{
protected:
    TimelineLayoutTest()
    {
        editor = openEditor();
    }

    ~TimelineLayoutTest() override
    {
        editor.reset();
    }

    std::unique_ptr<DunvaneAudioProcessorEditor> editor;
};

TEST_F(TimelineLayoutTest, ChordInputWidensTheMarginThatZoomLeavesOut)
{
    auto& canvas = editor->getTimelineCanvas();
    ASSERT_EQ(editor->timelineViewport.getWidth(), 1274);
    canvas.shown.lengthBeats = 32.0;

    // Two of eight bars across the view: the grid right of the margin is
    // four views wide.
    struct Case
    {
        int pitchSource, railWidth;
        double zoomBars;
        int width;
    };
    const Case cases[] = {
        {0, 0, 2.0, 34 + 12 + (1274 - 46) * 4},
        {0, 40, 2.0, 74 + 12 + (1274 - 86) * 4},
        {1, 40, 2.0, 40 + 12 + (1274 - 52) * 4},
        {2, 0, 2.0, 12 + (1274 - 12) * 4},
        {0, 40, 0.0, 1274}, // the whole Section fits the view
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "source " << c.pitchSource << ", rail " << c.railWidth);
        canvas.pitchSource = c.pitchSource;
        canvas.labelRailWidth = c.railWidth;
        canvas.timeZoomBars = c.zoomBars;
        editor->sizeTimelineCanvas();
        EXPECT_EQ(canvas.getWidth(), c.width);
    }
}

TEST_F(TimelineLayoutTest, TheLabelRailStaysAtTheLeftOfTheVisibleArea)
{
    auto& canvas = editor->getTimelineCanvas();
    ASSERT_EQ(canvas.labelRail.getParentComponent(), &canvas);
    canvas.shown.lengthBeats = 32.0;
    canvas.timeZoomBars = 2.0;
    editor->sizeTimelineCanvas();
    EXPECT_EQ(canvas.labelRail.getPosition(), juce::Point<int>(0, 0));

    for (const auto x : {300, 1200, 0})
    {
        editor->timelineViewport.setViewPosition(x, 0);
        editor->alignTimelineParts();
        EXPECT_EQ(canvas.labelRail.getPosition(), juce::Point<int>(x, 0));
        EXPECT_EQ(editor->sustainLane.labelRail.getX(), x);
    }
}

TEST_F(TimelineLayoutTest, TheViewControlsTakeTheirToolbarSlotBetweenSnapAndUndo)
{
    const auto& controls = editor->getTimelineCanvas().timelineControls;
    ASSERT_EQ(controls.getParentComponent(), &editor->contentWrapper);
    EXPECT_EQ(controls.getName(), "Timeline controls");

    const auto width = DunvaneAudioProcessorEditor::menuButtonWidth(
        "View " + juce::String::charToString((juce::juce_wchar)0x2304));
    EXPECT_EQ(controls.getWidth(), width);
    EXPECT_EQ(controls.getY(), editor->undoButton.getY());
    EXPECT_EQ(editor->snapButton.getRight() + 10, controls.getX());
    EXPECT_EQ(controls.getRight() + 10 + 3, editor->undoButton.getX());

    // The View button fills the slot; the pitch-view box and zoom buttons stay hidden.
    EXPECT_EQ(controls.viewButton.getBounds(), controls.getLocalBounds());
    EXPECT_TRUE(controls.viewButton.isVisible());
    EXPECT_TRUE(controls.viewButton.isEnabled()) << "the View menu is built: its button must not wait";
    EXPECT_FALSE(controls.pitchViewBox.isVisible());
    EXPECT_FALSE(controls.pitchZoomOutButton.isVisible());
    EXPECT_FALSE(controls.pitchZoomInButton.isVisible());
}
} // namespace

#include "ui/timeline/TimelineCanvas.h"

#include "kit/ui/WelcomeDialog.h"
#include "support/SongBuilders.h"
#include "ui/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Restores the modifier state that the wheel events below pretend.
class ScopedModifiers
{
public:
    explicit ScopedModifiers(int flags) : saved(juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(flags);
    }

    ~ScopedModifiers()
    {
        juce::ModifierKeys::currentModifiers = saved;
    }

    ScopedModifiers(const ScopedModifiers&) = delete;
    ScopedModifiers& operator=(const ScopedModifiers&) = delete;

private:
    juce::ModifierKeys saved;
};

class TimelineCanvasWindowTest : public EditorWindowTest
{
protected:
    bool showEditor()
    {
        auto song = songWithSections(1);
        auto& pattern = song.sections[0].sequence[0];
        pattern.lengthBeats = 32.0;
        pattern.notes.clear();
        for (int n = 0; n < 8; ++n)
            pattern.notes.push_back(fixedNote("n" + juce::String(n), n * 4.0, 1.0, 60 + n));
        startWith(song);

        editor = openEditor();
        editor->welcomeDialog->setVisible(false);
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        parkPointerOffTheWindow(*editor);
        return pumpUntil([this] { return editor->getPeer() != nullptr && editor->isShowing(); });
    }

    // A wheel turn handed to the window's peer at a point of the canvas.
    void wheelAt(juce::Point<float> onCanvas, float deltaX, float deltaY, int modifiers)
    {
        auto& canvas = editor->getTimelineCanvas();
        auto* peer = editor->getPeer();
        const auto inPeer = peer->globalToLocal(canvas.localPointToGlobal(onCanvas));
        juce::MouseWheelDetails wheel{};
        wheel.deltaX = deltaX;
        wheel.deltaY = deltaY;
        const ScopedModifiers pretend(modifiers);
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::Time::currentTimeMillis(),
                               wheel);
    }

    juce::Point<float> visibleCentre() const
    {
        auto& canvas = editor->getTimelineCanvas();
        const auto& view = editor->timelineViewport;
        const auto area = canvas.timelineArea();
        return {area.getX() + (float)view.getViewPositionX() + 200.0f,
                (float)view.getViewPositionY() + view.getViewHeight() / 2.0f};
    }
};

TEST_F(TimelineCanvasWindowTest, WheelZoomsWithCtrlAndScrollsWithoutWhileTheRailStaysPinned)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(showEditor());
    auto& canvas = editor->getTimelineCanvas();
    auto& view = editor->timelineViewport;
    canvas.setPitchView(DunvaneAudioProcessorEditor::TimelineCanvas::allNotesView);
    ASSERT_GT(canvas.getHeight(), view.getViewHeight());

    // Ctrl: pitch zoom.
    wheelAt(visibleCentre(), 0.0f, 0.1f, juce::ModifierKeys::ctrlModifier);
    EXPECT_GT(canvas.zoomedLaneHeight, 24.0f);
    EXPECT_TRUE(canvas.timeZoomBars == 0.0);

    // Ctrl+Shift: time zoom.
    wheelAt(visibleCentre(), 0.0f, 0.3f, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    ASSERT_GT(canvas.timeZoomBars, 0.0);
    ASSERT_GT(canvas.getWidth(), view.getViewWidth());

    // No modifier: the view scrolls, down and then sideways.
    const auto zoomed = canvas.zoomedLaneHeight;
    const auto top = view.getViewPositionY();
    wheelAt(visibleCentre(), 0.0f, -0.5f, 0);
    EXPECT_TRUE(pumpUntil([&] { return view.getViewPositionY() != top; }));
    EXPECT_EQ(canvas.zoomedLaneHeight, zoomed);

    const auto left = view.getViewPositionX();
    wheelAt(visibleCentre(), -0.5f, 0.0f, 0);
    ASSERT_TRUE(pumpUntil([&] { return view.getViewPositionX() != left; }));
    EXPECT_EQ(canvas.labelRail.getX(), view.getViewPositionX());
    EXPECT_EQ(canvas.scrollOffsetX, view.getViewPositionX());
}
} // namespace

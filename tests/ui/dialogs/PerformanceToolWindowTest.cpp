// The performance dialog modal in a real window under Xvfb: a dragged
// Length coalesces its previews, Tab moves the focus ring over the face
// controls, and Escape closes the picker before it cancels.

#include "PerformanceToolFixture.h"
#include "kit/ui/KeyboardNavigationFocus.h"
#include "ui/widgets/ThemePainting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Dunvane;
using namespace Dunvane::test;
namespace focus = tavrel::KeyboardNavigationFocus;

namespace
{
// The display-backed variant of the dialog fixture: tests send input to the window's peer rather
// than calling the dialog's handlers, so JUCE's own dispatch and focus handling take part. A test
// must call showDialog() before it uses the dialog or the mouse helper.
class PerformanceWindowTest : public PerformanceDialogTest
{
protected:
    PerformanceWindowTest()
    {
        // The flag lives in a namespace, so its value would carry over from one test to the next;
        // it is cleared here and again in the destructor.
        focus::active = false;
    }

    ~PerformanceWindowTest() override
    {
        if (dialog != nullptr)
        {
            dialog->exitModalState(0);
            dialog->removeFromDesktop();
        }
        focus::active = false;
    }

    // The dialog as a modal window of its own; false when it never showed.
    bool showDialog()
    {
        dialog = makeDialog();
        installPreview(*dialog);
        dialog->close = [this](bool apply) { closes.push_back(apply); };
        dialog->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        dialog->setVisible(true);
        dialog->enterModalState(true);
        // Showing can take several turns of the message loop, and the input helpers need the peer,
        // so both are waited for.
        return pumpUntil([this] { return dialog->isShowing() && dialog->getPeer() != nullptr; });
    }

    // The position is relative to the peer. JUCE reads press and release from the modifiers: the
    // left button held means down or dragging, no button means up.
    void mouse(juce::Point<float> at, bool down, juce::int64 time)
    {
        dialog->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                                            down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
    }

    std::unique_ptr<PerformanceToolDialog> dialog;
    std::vector<bool> closes;
};

TEST_F(PerformanceWindowTest, ARealLengthDragCoalescesItsPreviews)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(showDialog());
    previews = 0;
    previewSpans.clear();
    previewDelayMs = 20;

    const auto centre = dialog->lengthKnob.getBounds().getCentre().toFloat();
    const auto start = dialog->lengthKnob.getValue();
    const auto time = juce::Time::currentTimeMillis();
    mouse(centre, true, time);
    int moves = 0;
    for (; moves < 50; ++moves)
    {
        // Move n lies n pixels above the centre and is stamped 10 ms after the one before: the
        // first at -1, the fiftieth at -50 and time + 500.
        mouse(centre.translated(0.0f, -(float)(moves + 1)), true, time + 10 * (moves + 1));
        // The loop delivers what the move posted, as between a real drag's moves.
        pumpUntilPostedMessagesRan();
    }
    // Counted before the release, so the spacing check further down covers just the spans recorded
    // during the moves.
    const auto previewsOfTheMoves = previewSpans.size();
    const auto end = dialog->lengthKnob.getValue();
    // The loop leaves moves at 50, so the release lands where the last move did and does not ask
    // for another value.
    mouse(centre.translated(0.0f, -(float)moves), false, time + 10 * (moves + 1));
    ASSERT_GT(end, start) << "the drag turned the knob";
    ASSERT_TRUE(pumpUntil([this] { return !dialog->refreshTimer.isTimerRunning(); }));

    // Moves that come faster than the previews run share one; how many that
    // makes depends on how fast the machine delivers the moves.
    EXPECT_GT(previews, 0);
    EXPECT_TRUE(previewsAreSpaced(previewsOfTheMoves));
    // The knob counts in hundredths: a value of 150 must arrive as a length of 1.5.
    EXPECT_DOUBLE_EQ(lastSettings.arpeggio.length, end / 100.0) << "the last value is previewed";
}

TEST_F(PerformanceWindowTest, TabMovesTheRingOverTheFaceControls)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(showDialog());
    focus::Tracker tracker(*dialog);
    ASSERT_TRUE(giveKeyboardFocus(dialog->grooveDisplay));
    auto* peer = dialog->getPeer();

    std::vector<juce::Component*> visited;
    for (int press = 0; press < 8; ++press)
    {
        EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(juce::KeyPress::tabKey)));
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(dialog->isParentOf(focused)) << focused->getName();
        EXPECT_TRUE(DunvaneTheme::hasVisibleKeyboardFocus(*focused) || focus::active) << focused->getName();
        visited.push_back(focused);
    }
    EXPECT_TRUE(focus::active);
    const auto reached = [&](juce::Component& c) { return std::find(visited.begin(), visited.end(), &c) != visited.end(); };
    EXPECT_TRUE(reached(dialog->octaveRange) || reached(dialog->lengthKnob) || reached(dialog->arpeggioShape));
    std::sort(visited.begin(), visited.end());
    // After sorting, equal pointers are neighbours and unique() folds them, so 8 remain just when
    // the eight stops differ; a Tab that stuck on one control would leave 1.
    EXPECT_EQ(std::unique(visited.begin(), visited.end()) - visited.begin(), 8) << "every Tab moves on";
}

TEST_F(PerformanceWindowTest, TwoRealEscapesCloseThePickerThenCancel)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(showDialog());
    ASSERT_TRUE(giveKeyboardFocus(dialog->grooveDisplay));
    dialog->setPickerOpen(true);
    auto* peer = dialog->getPeer();

    EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(dialog->pickerOpen);
    EXPECT_TRUE(closes.empty());
    EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)));
    // One entry, false, proves both that the second Escape closed once and that it did not apply.
    EXPECT_EQ(closes, std::vector<bool>{false});
}
} // namespace

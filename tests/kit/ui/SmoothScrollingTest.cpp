/*
 * Checks wheel scrolling that glides to its target instead of jumping. A notch built by wheelOf()
 * goes to the animator's handleWheel, which answers whether it took the event and sets a target;
 * each delivered frame then moves the view closer until it settles. The glide tests pass in their
 * own frame times, so the results do not hang on a real clock, but they need a display for a
 * showing viewport. Other tests cover the number helpers, the match with a plain juce::Viewport
 * when nothing is animated, and the list box built on the same scrolling.
 */
#include "ThemeTestSupport.h"

#include "kit/ApproximatelyEqual.h"
#include "kit/ui/SmoothScrolling.h"

#include <limits>

using namespace Dunvane::test;
using tavrel::SmoothScrollAnimator;

namespace
{
// A negative deltaY scrolls down and a positive one up. With both flags left false the event is a
// plain notch, the kind the animator takes.
juce::MouseWheelDetails wheelOf(float deltaX, float deltaY, bool smooth = false, bool inertial = false)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    wheel.isSmooth = smooth;
    wheel.isInertial = inertial;
    wheel.isReversed = false;
    return wheel;
}

// A viewport of 200 × 100 over content of widthxheight.
template <typename ViewportType>
struct ScrollFixture
{
    ScrollFixture(int contentWidth, int contentHeight)
    {
        content.setSize(contentWidth, contentHeight);
        // The false leaves ownership with the fixture, where content is a plain member; a viewport
        // that deleted it would free it twice.
        viewport.setViewedComponent(&content, false);
        viewport.setSize(200, 100);
    }

    ~ScrollFixture()
    {
        viewport.setViewedComponent(nullptr, false);
    }

    void wheel(const juce::MouseWheelDetails& details, juce::ModifierKeys mods = {})
    {
        // Calls the handler directly, so no window or message loop is needed. The point is the
        // middle of the 200 x 100 viewport.
        viewport.mouseWheelMove(mouseEventOn(viewport, {50.0f, 50.0f}, mods), details);
    }

    juce::Component content;
    ViewportType viewport;
};

// The animator needs a showing viewport to run its frames.
struct ShowingFixture : ScrollFixture<tavrel::SmoothViewport>
{
    ShowingFixture() : ScrollFixture(200, 1000)
    {
        window.setSize(200, 100);
        window.addAndMakeVisible(viewport);
        window.addToDesktop(0);
        window.setVisible(true);
        // Switched on explicitly, so the glide tests do not depend on the state the animator
        // starts in.
        viewport.getAnimator().setEnabledForTesting(true);
    }

    ~ShowingFixture()
    {
        // The window is a member of this struct and is destroyed before the viewport in the base,
        // so the viewport is taken out while both still exist.
        window.removeChildComponent(&viewport);
    }

    juce::Component window;
};

class SmoothScrollingTest : public ThemeTest
{
};
} // namespace

TEST(ApproximatelyEqual, ToleratesRoundingAndTinyValuesOnly)
{
    // The sum 0.1 + 0.2 comes out as 0.30000000000000004, one rounding step off, and passes; four
    // epsilons above 1.0 are too far. Near zero the smallest denormal counts as zero, but 1e-300
    // does not. NaN equals nothing.
    EXPECT_TRUE(tavrel::approximatelyEqual(0.1 + 0.2, 0.3));
    EXPECT_TRUE(tavrel::approximatelyEqual(-(0.1 + 0.2), -0.3));
    EXPECT_TRUE(tavrel::approximatelyEqual(std::numeric_limits<double>::denorm_min(), 0.0));
    EXPECT_FALSE(tavrel::approximatelyEqual(1.0, 1.0 + 4 * std::numeric_limits<double>::epsilon()));
    EXPECT_FALSE(tavrel::approximatelyEqual(1e-300, 0.0));
    EXPECT_FALSE(tavrel::approximatelyEqual(std::numeric_limits<double>::quiet_NaN(), 0.0));
}

TEST_F(SmoothScrollingTest, PlainNotchedWheelRefusesSmoothInertialZeroAndHeldKeys)
{
    juce::Component target;
    const auto plain = mouseEventOn(target, {}, {});
    EXPECT_TRUE(SmoothScrollAnimator::isPlainNotchedWheel(plain, wheelOf(0.0f, 0.1f)));
    // Shift is the one modifier let through, as JUCE viewports use it to turn a vertical notch
    // sideways.
    EXPECT_TRUE(SmoothScrollAnimator::isPlainNotchedWheel(mouseEventOn(target, {}, juce::ModifierKeys::shiftModifier),
                                                          wheelOf(0.0f, 0.1f)));
    EXPECT_FALSE(SmoothScrollAnimator::isPlainNotchedWheel(plain, wheelOf(0.0f, 0.1f, true)));
    EXPECT_FALSE(SmoothScrollAnimator::isPlainNotchedWheel(plain, wheelOf(0.0f, 0.1f, false, true)));
    EXPECT_FALSE(SmoothScrollAnimator::isPlainNotchedWheel(plain, wheelOf(0.0f, 0.0f)));

    for (const auto mods : {juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier,
                            juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::middleButtonModifier})
        EXPECT_FALSE(SmoothScrollAnimator::isPlainNotchedWheel(mouseEventOn(target, {}, mods), wheelOf(0.0f, 0.1f)));
}

TEST_F(SmoothScrollingTest, NotchDistanceIsAtLeastOnePixel)
{
    // 56 is 14 x 0.25 x 16. By the same factor 0.001 would give 0.224, which is raised to a whole
    // pixel with its sign kept, so a tiny notch still moves the view. Zero stays zero.
    EXPECT_DOUBLE_EQ(SmoothScrollAnimator::notchDistance(0.25f, 16), 56.0);
    EXPECT_DOUBLE_EQ(SmoothScrollAnimator::notchDistance(-0.25f, 16), -56.0);
    EXPECT_DOUBLE_EQ(SmoothScrollAnimator::notchDistance(0.001f, 16), 1.0);
    EXPECT_DOUBLE_EQ(SmoothScrollAnimator::notchDistance(-0.001f, 16), -1.0);
    EXPECT_DOUBLE_EQ(SmoothScrollAnimator::notchDistance(0.0f, 16), 0.0);
}

TEST_F(SmoothScrollingTest, ClampTargetKeepsTheScrollRange)
{
    ScrollFixture<tavrel::SmoothViewport> fixture(300, 1000);
    const auto& animator = fixture.viewport.getAnimator();
    // The limits come from the view's own size, not from 200 x 100, because scroll bars take some
    // of that room.
    const auto maxX = 300.0 - fixture.viewport.getViewWidth();
    const auto maxY = 1000.0 - fixture.viewport.getViewHeight();
    EXPECT_EQ(SmoothScrollAnimator::clampTarget(animator, -5.0, -5.0), juce::Point<double>(0.0, 0.0));
    EXPECT_EQ(SmoothScrollAnimator::clampTarget(animator, 5000.0, 5000.0), juce::Point<double>(maxX, maxY));
    EXPECT_EQ(SmoothScrollAnimator::clampTarget(animator, 20.5, 30.0), juce::Point<double>(20.5, 30.0));

    fixture.viewport.setViewedComponent(nullptr, false);
    // Without content there is no range to clamp to, and the result falls back to the origin.
    EXPECT_EQ(SmoothScrollAnimator::clampTarget(animator, 20.0, 30.0), juce::Point<double>());
}

TEST_F(SmoothScrollingTest, SwitchedOffItScrollsExactlyLikeAJuceViewport)
{
    struct Case
    {
        const char* name;
        juce::MouseWheelDetails wheel;
        juce::ModifierKeys mods;
    };
    const Case cases[] = {
        {"notch down", wheelOf(0.0f, -0.25f), {}},
        {"notch up", wheelOf(0.0f, 0.25f), {}},
        {"smooth", wheelOf(0.0f, -0.03f, true), {}},
        {"inertial", wheelOf(0.0f, -0.05f, true, true), {}},
        {"shift notch", wheelOf(0.0f, -0.25f), juce::ModifierKeys::shiftModifier},
        {"ctrl notch", wheelOf(0.0f, -0.25f), juce::ModifierKeys::ctrlModifier},
        {"sideways", wheelOf(-0.3f, 0.0f), {}},
        {"diagonal", wheelOf(-0.2f, -0.2f), {}},
    };

    // Content that is taller than the view, larger both ways, and wider but not taller, since the
    // direction a notch scrolls in depends on which ways there is room.
    for (const auto& [contentWidth, contentHeight] : {std::pair{200, 1000}, std::pair{900, 1000}, std::pair{900, 50}})
    {
        ScrollFixture<tavrel::SmoothViewport> smooth(contentWidth, contentHeight);
        ScrollFixture<juce::Viewport> standard(contentWidth, contentHeight);

        // The two viewports are not reset between events, so the later rounds start from positions
        // in the middle or at the ends, and a single deviation would show up in the events after
        // it.
        for (int round = 0; round < 3; ++round)
            for (const auto& c : cases)
            {
                smooth.wheel(c.wheel, c.mods);
                standard.wheel(c.wheel, c.mods);
                EXPECT_EQ(smooth.viewport.getViewPosition(), standard.viewport.getViewPosition())
                    << c.name << " on " << contentWidth << "x" << contentHeight;
                EXPECT_FALSE(smooth.viewport.getAnimator().isAnimating());
            }
    }
}

TEST_F(SmoothScrollingTest, SwitchedOffHandleWheelGivesUpAndStopsAGlide)
{
    // Has to come before the fixture, whose constructor already puts a window on the desktop.
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ShowingFixture fixture;
    auto& animator = fixture.viewport.getAnimator();
    const auto event = mouseEventOn(fixture.viewport, {50.0f, 50.0f}, {});

    ASSERT_TRUE(animator.handleWheel(event, wheelOf(0.0f, -0.25f)));
    ASSERT_TRUE(animator.isAnimating());

    animator.setEnabledForTesting(false);
    // False leaves the event to the caller. The glide is checked after this call, so the promise
    // is that it has stopped by the next wheel event, not at the moment of switching off.
    EXPECT_FALSE(animator.handleWheel(event, wheelOf(0.0f, -0.25f)));
    EXPECT_FALSE(animator.isAnimating());
}

TEST_F(SmoothScrollingTest, ANotchGlidesToItsTargetAndSettles)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ShowingFixture fixture;
    auto& animator = fixture.viewport.getAnimator();

    ASSERT_TRUE(animator.handleWheel(mouseEventOn(fixture.viewport, {50.0f, 50.0f}, {}), wheelOf(0.0f, -0.25f)));
    // One notch of 0.25 is 56 px, counted from the view's start at 0.
    EXPECT_EQ(animator.getTarget(), juce::Point<double>(0.0, 56.0));

    // The first frame only starts the frame clock; then 60 frames a second.
    auto time = 1000.0;
    animator.deliverFrameForTesting(time);
    int frames = 0;
    auto previous = fixture.viewport.getViewPosition().y;

    // The limit of 100 ends the loop if the glide never settles; the frame count below then fails
    // instead of the test hanging.
    while (animator.isAnimating() && frames < 100)
    {
        time += 1.0 / 60.0;
        animator.deliverFrameForTesting(time);
        ++frames;
        const auto y = fixture.viewport.getViewPosition().y;
        EXPECT_GE(y, previous) << "the glide never moves backwards";
        previous = y;
    }

    EXPECT_EQ(fixture.viewport.getViewPosition(), juce::Point<int>(0, 56));
    // 12 frames at 60 a second are 0.2 s. The thirteenth leaves room for the rounding that adds up
    // in time.
    EXPECT_GE(frames, 12);
    EXPECT_LE(frames, 13);
}

TEST_F(SmoothScrollingTest, GlideAddsNotchesDropsReversalsAndYieldsAtTheEnds)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ShowingFixture fixture;
    auto& animator = fixture.viewport.getAnimator();
    const auto event = mouseEventOn(fixture.viewport, {50.0f, 50.0f}, {});

    // At the top a notch up is not taken, so the parent can scroll.
    EXPECT_FALSE(animator.handleWheel(event, wheelOf(0.0f, 0.25f)));
    EXPECT_FALSE(animator.isAnimating());

    ASSERT_TRUE(animator.handleWheel(event, wheelOf(0.0f, -0.25f)));
    ASSERT_TRUE(animator.handleWheel(event, wheelOf(0.0f, -0.25f)));
    // The second notch is added to the target, not to the view, which has not moved yet: 56 + 56 =
    // 112.
    EXPECT_EQ(animator.getTarget().y, 112.0);

    // The first frame starts the clock without moving the view, so it takes a second one to get
    // off the top. At 0 the upward notch below would be refused.
    animator.deliverFrameForTesting(10.0);
    animator.deliverFrameForTesting(10.0 + 1.0 / 60.0);
    const auto reached = fixture.viewport.getViewPosition().y;
    ASSERT_GT(reached, 0);

    // The opposite notch starts from where the view is, not from the target.
    ASSERT_TRUE(animator.handleWheel(event, wheelOf(0.0f, 0.25f)));
    // With the view at 20, for example, the target becomes 0; counting back from the old target
    // would give 112 - 56 = 56 and scroll on downwards.
    EXPECT_EQ(animator.getTarget().y, std::max(0.0, reached - 56.0));

    // Someone else moving the view ends the glide on the next frame.
    fixture.viewport.setViewPosition(0, 300);
    animator.deliverFrameForTesting(10.0 + 2.0 / 60.0);
    EXPECT_FALSE(animator.isAnimating());
    EXPECT_EQ(fixture.viewport.getViewPosition().y, 300);

    // At the bottom a notch down is not taken either.
    fixture.viewport.setViewPosition(0, 5000);
    // The viewport limits 5000 to the end of its range, so the view stands at the bottom here and
    // the notch is left for a parent.
    EXPECT_FALSE(animator.handleWheel(event, wheelOf(0.0f, -0.25f)));
}

TEST_F(SmoothScrollingTest, AKeyOrAResizeStopsTheGlide)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    ShowingFixture fixture;
    auto& animator = fixture.viewport.getAnimator();
    const auto event = mouseEventOn(fixture.viewport, {50.0f, 50.0f}, {});

    ASSERT_TRUE(animator.handleWheel(event, wheelOf(0.0f, -0.25f)));
    // An x does not scroll anything itself, so it is the key press as such that ends the glide.
    fixture.viewport.keyPressed(juce::KeyPress('x'));
    EXPECT_FALSE(animator.isAnimating());

    ASSERT_TRUE(animator.handleWheel(event, wheelOf(0.0f, -0.25f)));
    // The width alone changes, which is enough to stop the glide although the height it scrolls in
    // stays the same.
    fixture.viewport.setSize(190, 100);
    EXPECT_FALSE(animator.isAnimating());
}

TEST_F(SmoothScrollingTest, ListBoxKeepsItsRowsInTheWheelContent)
{
    struct Rows : juce::ListBoxModel
    {
        int getNumRows() override
        {
            return 50;
        }
        void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    } model;

    tavrel::SmoothListBox list("list", &model);
    // The size comes before updateContent() because a JUCE list makes row components just for the
    // part in view; without any height there would be none to find below.
    list.setSize(200, 100);
    list.updateContent();

    auto* content = list.getViewport()->getViewedComponent();
    ASSERT_NE(dynamic_cast<tavrel::SmoothListBox::WheelContent*>(content), nullptr);
    // The list goes on adding its rows to the content it finds there.
    EXPECT_GT(content->getNumChildComponents(), 0);
    // The content is as tall as all 50 rows, though few of them exist as components, since the
    // scroll range is taken from this height.
    EXPECT_EQ(content->getHeight(), 50 * list.getRowHeight());
}

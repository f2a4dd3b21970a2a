/*
 * Checks that wheel input moves a SmoothViewport to the same position as a stock juce::Viewport.
 * Both sit in one desktop window with equally sized contents, and every wheel event is sent twice
 * through the window's peer, once over each viewport. After each pair the view positions must
 * match, so a difference shows at the event that caused it. Keyboard modifiers are global state in
 * JUCE, so they are set around each event and cleared again by the fixture.
 */
#include "ThemeTestSupport.h"

#include "kit/ui/SmoothScrolling.h"

// A SmoothViewport and a juce::Viewport side by side in a real window under
// Xvfb, fed the same wheel events through the window's peer.

using namespace Dunvane::test;

namespace
{
juce::MouseWheelDetails wheelOf(float deltaX, float deltaY, bool smooth = false)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    wheel.isSmooth = smooth;
    wheel.isInertial = false;
    wheel.isReversed = false;
    return wheel;
}

struct SideBySide : juce::Component
{
    SideBySide()
    {
        // At 600 x 2000 in a 200 x 100 viewport, the content can scroll both ways.
        for (auto* content : {&smoothContent, &standardContent})
            content->setSize(600, 2000);

        smooth.setViewedComponent(&smoothContent, false);
        standard.setViewedComponent(&standardContent, false);
        addAndMakeVisible(smooth);
        addAndMakeVisible(standard);
        setSize(420, 100);
    }

    ~SideBySide() override
    {
        // The viewports don't own their contents (the false argument), so they let go of them
        // before the members are destroyed.
        smooth.setViewedComponent(nullptr, false);
        standard.setViewedComponent(nullptr, false);
    }

    void resized() override
    {
        smooth.setBounds(0, 0, 200, 100);
        standard.setBounds(220, 0, 200, 100);
    }

    juce::Component smoothContent, standardContent;
    tavrel::SmoothViewport smooth;
    juce::Viewport standard;
};

class SmoothScrollingWindowTest : public ThemeTest
{
protected:
    ~SmoothScrollingWindowTest() override
    {
        // Runs after a failed assertion too, so no modifier leaks into the next test.
        juce::ModifierKeys::currentModifiers = {};
    }
};
} // namespace

TEST_F(SmoothScrollingWindowTest, RealWheelEventsScrollExactlyAsAJuceViewport)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    SideBySide window;
    window.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return window.isShowing(); }));
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);

    struct Case
    {
        const char* name;
        juce::MouseWheelDetails wheel;
        juce::ModifierKeys mods;
    };
    const Case cases[] = {
        {"notch down", wheelOf(0.0f, -0.25f), {}},
        {"two notches down", wheelOf(0.0f, -0.5f), {}},
        {"notch up", wheelOf(0.0f, 0.25f), {}},
        {"smooth", wheelOf(0.0f, -0.03f, true), {}},
        {"shift notch", wheelOf(0.0f, -0.25f), juce::ModifierKeys::shiftModifier},
        {"ctrl notch", wheelOf(0.0f, -0.25f), juce::ModifierKeys::ctrlModifier},
        {"sideways", wheelOf(-0.3f, 0.0f), {}},
    };

    auto time = juce::Time::currentTimeMillis();
    const auto send = [&](juce::Point<float> where, const Case& c)
    {
        // handleMouseWheel takes no modifiers argument; JUCE reads them from this global.
        juce::ModifierKeys::currentModifiers = c.mods;
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, where, time += 20, c.wheel);
        juce::ModifierKeys::currentModifiers = {};
    };

    for (int round = 0; round < 4; ++round)
        for (const auto& c : cases)
        {
            send({100.0f, 50.0f}, c);
            // The standard viewport starts at x = 220, so 320 is the same inner point as 100 in
            // the smooth one.
            send({320.0f, 50.0f}, c);
            EXPECT_EQ(window.smooth.getViewPosition(), window.standard.getViewPosition())
                << c.name << " in round " << round;
        }

    // Equal positions would also hold if neither viewport moved. The unmodified vertical deltas
    // add up to -0.53 a round, which leaves the view below the top.
    EXPECT_GT(window.standard.getViewPositionY(), 0) << "the events did scroll";
    EXPECT_FALSE(window.smooth.getAnimator().isAnimating());
    window.removeFromDesktop();
}

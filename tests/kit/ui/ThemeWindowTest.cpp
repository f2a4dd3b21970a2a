/*
 * Puts a small component tree on a real desktop peer and checks painting, Tab and mouse handling,
 * and how many repaints a change of the focus flag costs. The fixture's open() builds the content,
 * its peer and the tracker, and close() takes them down again. Each test checks for a display
 * before open(), and the ThemeTest base resets the process-wide flag around it.
 */
#include "ThemeTestSupport.h"

#include "kit/ui/BrandTitle.h"
#include "kit/ui/KeyboardNavigationFocus.h"

// A real top-level window under Xvfb: the word mark and two focusable
// children, with the focus tracker on the window's content.

using namespace Dunvane::test;
namespace theme = tavrel::theme;
namespace focus = tavrel::KeyboardNavigationFocus;
using theme::Role;

namespace
{
struct FocusableChild : juce::Component
{
    FocusableChild()
    {
        setWantsKeyboardFocus(true);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(theme::surface0);
    }
};

struct WindowContent : juce::Component
{
    WindowContent()
    {
        addAndMakeVisible(title);
        addAndMakeVisible(first);
        addAndMakeVisible(second);
        setSize(320, 110);
    }

    void resized() override
    {
        title.setBounds(0, 0, 300, 40);
        first.setBounds(10, 60, 60, 30);
        second.setBounds(90, 60, 60, 30);
    }

    void paint(juce::Graphics& g) override
    {
        ++paints;
        // Covers the full bounds, since open() declares the content opaque and JUCE then draws
        // nothing behind it.
        g.fillAll(theme::base);
    }

    tavrel::BrandTitle title{"Dunvane", theme::index(Role::base)};
    FocusableChild first, second;
    int paints = 0;
};

class ThemeWindowTest : public ThemeTest
{
protected:
    void open()
    {
        content = std::make_unique<WindowContent>();
        content->setOpaque(true);
        content->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        content->setVisible(true);
        tracker = std::make_unique<focus::Tracker>(*content);
        peer = content->getPeer();
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(pumpUntil([this] { return content->isShowing(); }));
    }

    // The tracker goes first because it was built on the content. The peer dies in
    // removeFromDesktop(), so the raw pointer is cleared and must not be used afterwards.
    void close()
    {
        tracker.reset();
        content->removeFromDesktop();
        content.reset();
        peer = nullptr;
    }

    // Handles a test that an ASSERT ended early, so the window is gone before the ThemeTest
    // destructor resets the theme. After an explicit close() content is null and nothing is closed
    // twice.
    ~ThemeWindowTest() override
    {
        if (content != nullptr)
            close();
    }

    std::unique_ptr<WindowContent> content;
    std::unique_ptr<focus::Tracker> tracker;
    juce::ComponentPeer* peer = nullptr;
};

TEST_F(ThemeWindowTest, ShowsPaintsThroughItsPeerAndCloses)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    open();

    content->repaint();
    peer->performAnyPendingRepaintsNow();
    // Read before the snapshot below, which calls paint() too and would raise the count by itself.
    EXPECT_GT(content->paints, 0);

    const auto image = content->createComponentSnapshot(content->getLocalBounds());
    saveRendering(image, "theme", "window");
    const auto boxes = wordMarkBoxes("Dunvane", 40);
    EXPECT_GT(countPixelsNear(image, boxes.product, theme::text, 0), 100);
    EXPECT_EQ(image.getPixelAt(40, 75), theme::surface0);
    // x 80 lies in the gap between the children (70 to 90) and y 100 is below both, so the
    // content's own fill shows.
    EXPECT_EQ(image.getPixelAt(80, 100), theme::base);

    close();
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), 0);
    EXPECT_TRUE(theme::state().listeners.isEmpty());
}

TEST_F(ThemeWindowTest, ARealTabTurnsTheTrackerOnAndMovesFocusOn)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    open();
    ASSERT_TRUE(giveKeyboardFocus(content->first));

    EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(juce::KeyPress::tabKey)));

    EXPECT_TRUE(focus::active);
    EXPECT_TRUE(content->second.hasKeyboardFocus(false)); // the tracker did not consume it

    // A real press through the peer turns it off again.
    const auto time = juce::Time::currentTimeMillis();
    // The content is itself the desktop window, so its child bounds serve as peer coordinates:
    // (90, 60, 60, 30) has its centre at (120, 75).
    const auto where = content->second.getBounds().getCentre().toFloat();
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where,
                           juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, time);
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys::noModifiers,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           time + 10);
    EXPECT_FALSE(focus::active);
}

TEST_F(ThemeWindowTest, OnlyAChangeOfTheFlagRepaintsTheFocusedChain)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();
    open();
    ASSERT_TRUE(giveKeyboardFocus(content->first));
    auto& repaints = RepaintCounter::installOn(content->first);
    auto& unfocused = RepaintCounter::installOn(content->second);
    const auto tab = juce::KeyPress(juce::KeyPress::tabKey);
    const auto press = mouseEventOn(content->first, {5, 5});

    // Called on the tracker directly, so the key does not travel through the peer and focus stays
    // on first. The counts then follow the flag: 1 after it turns on, 2 after it turns off.
    tracker->keyPressed(tab, &content->first);
    EXPECT_EQ(repaints.count(), 1);

    tracker->keyPressed(tab, &content->first); // already on
    EXPECT_EQ(repaints.count(), 1);

    tracker->mouseDown(press);
    EXPECT_EQ(repaints.count(), 2);

    tracker->mouseDown(press); // already off
    EXPECT_EQ(repaints.count(), 2);

    EXPECT_EQ(unfocused.count(), 0);
}
} // namespace

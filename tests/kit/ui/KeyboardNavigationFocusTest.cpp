/*
 * Checks the shared flag that says whether the user is navigating by keyboard. The tests call a
 * tracker's key and mouse handlers directly, then read the flag, so neither real focus nor event
 * dispatch is involved. Tab in either direction sets it and a mouse press clears it.
 */
#include "ThemeTestSupport.h"

#include "kit/ui/KeyboardNavigationFocus.h"

using namespace Dunvane::test;
namespace focus = tavrel::KeyboardNavigationFocus;

namespace
{
class KeyboardNavigationFocusTest : public ThemeTest
{
protected:
    KeyboardNavigationFocusTest()
    {
        owner.setSize(200, 100);
        owner.addAndMakeVisible(child);
        child.setBounds(10, 10, 40, 20);
    }

    juce::Component owner;
    juce::Component child;
};

TEST_F(KeyboardNavigationFocusTest, TabTurnsItOnAndAPressTurnsItOff)
{
    focus::Tracker tracker(owner);
    const juce::KeyPress tab(juce::KeyPress::tabKey);
    const juce::KeyPress shiftTab(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

    EXPECT_FALSE(focus::active);
    EXPECT_FALSE(tracker.keyPressed(tab, &owner)); // never consumed
    EXPECT_TRUE(focus::active);

    // The press lands on a child, not on the tracker's own component, and still has to clear the
    // flag.
    tracker.mouseDown(mouseEventOn(child, {5, 5}));
    EXPECT_FALSE(focus::active);

    EXPECT_FALSE(tracker.keyPressed(shiftTab, &child));
    EXPECT_TRUE(focus::active);
    EXPECT_FALSE(tracker.keyPressed(tab, &child));
    EXPECT_TRUE(focus::active);
}

TEST_F(KeyboardNavigationFocusTest, OtherKeysLeaveItAlone)
{
    focus::Tracker tracker(owner);

    for (const auto& key : {juce::KeyPress(juce::KeyPress::spaceKey), juce::KeyPress(juce::KeyPress::returnKey),
                            juce::KeyPress('t', juce::ModifierKeys::commandModifier, 't')})
        EXPECT_FALSE(tracker.keyPressed(key, &owner));

    EXPECT_FALSE(focus::active);
}

TEST_F(KeyboardNavigationFocusTest, TheFlagOutlivesTrackersAndIsShared)
{
    auto first = std::make_unique<focus::Tracker>(owner);
    // Declared before its tracker, so it is destroyed after it.
    juce::Component otherEditor;
    focus::Tracker second(otherEditor);

    // The flag belongs to no single tracker: the one that set it is gone, yet it stays on until
    // another tracker, watching an unrelated component, sees a press.
    first->keyPressed(juce::KeyPress(juce::KeyPress::tabKey), &owner);
    first.reset();
    EXPECT_TRUE(focus::active);

    second.mouseDown(mouseEventOn(otherEditor, {1, 1}));
    EXPECT_FALSE(focus::active);
}
} // namespace

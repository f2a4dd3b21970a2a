/*
 * Checks how a slider whose value chip opens a text field reacts to presses, drags, keys and typed
 * text, and how a sheet of widgets draws focus and places its combo box menu. Most tests share a
 * fixture that shows a small window, puts a listener on its slider and compares value, field
 * visibility and logged events after each gesture. Mouse and key handlers are mostly called
 * directly with built events, while one test sends them through the window's peer. Focus and
 * popups arrive through the message loop, so tests wait with pumpUntil before relying on them.
 */
#include "WidgetSheet.h"

#include "kit/ui/KeyboardNavigationFocus.h"
#include "support/UiTestSupport.h"
#include "ui/widgets/ThemedLookAndFeel.h"
#include "ui/widgets/TypedValueSlider.h"

#include <gtest/gtest.h>

#include <vector>

// The typed-value slider in a real window under Xvfb (the field opens only
// on a showing slider), and the widget sheet shown in a window with a real
// combo box popup.

using namespace Dunvane::test;
namespace theme = tavrel::theme;
using DunvaneTheme::TypedValueSlider;

namespace
{
// Records what listeners hear, in order.
struct GestureLog : juce::Slider::Listener
{
    void sliderValueChanged(juce::Slider*) override
    {
        events.push_back("value");
    }

    void sliderDragStarted(juce::Slider*) override
    {
        events.push_back("start");
    }

    void sliderDragEnded(juce::Slider*) override
    {
        events.push_back("end");
    }

    std::vector<std::string> events;
};

// Holds the slider under test and a button that serves as a second keyboard focus target. The look
// and feel is declared before the children, so it is destroyed after them.
struct Window : juce::Component
{
    Window()
    {
        setLookAndFeel(&lookAndFeel);
        slider.setName("Chance");
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        // Without JUCE's own text box, the value can be typed only through the field that the
        // slider opens over its chip.
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.getProperties().set("visualKind", "chance");
        // The range has to come before the value: a JUCE slider starts with the range 0 to 10, so
        // setting 30 first would clamp it to 10.
        slider.setRange(0.0, 100.0, 1.0);
        slider.setValue(30.0, juce::dontSendNotification);
        slider.setWantsKeyboardFocus(true);
        other.setWantsKeyboardFocus(true);
        addAndMakeVisible(slider);
        addAndMakeVisible(other);
        slider.setBounds(20, 20, 300, 44);
        other.setBounds(20, 80, 100, 28);
        setSize(360, 130);
    }

    ~Window() override
    {
        // Detaches the look and feel while it still exists, because members are destroyed only
        // after this body has run.
        setLookAndFeel(nullptr);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(theme::base);
    }

    DunvaneTheme::LookAndFeel lookAndFeel;
    TypedValueSlider slider;
    juce::TextButton other{"Other"};
};

// Gives each test a fresh window with the value at 30 and an empty log.
class TypedValueSliderTest : public GuiTest
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the window is made. GoogleTest then leaves out the
        // test body but still calls TearDown.
        if (!hasDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";

        window = std::make_unique<Window>();
        window->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        window->setVisible(true);
        ASSERT_TRUE(pumpUntil([this] { return window->isShowing(); }));
        // Added last, so nothing from building or showing the window reaches the log.
        window->slider.addListener(&log);
    }

    void TearDown() override
    {
        // The window is null when SetUp skipped for lack of a display.
        if (window != nullptr)
        {
            // The log is declared after the window and so would be destroyed first; removing it
            // here keeps the slider from holding a dangling listener.
            window->slider.removeListener(&log);
            window->removeFromDesktop();
            window.reset();
        }
    }

    // In the slider's own coordinates. The bounds are worked out anew at each call, so a point
    // taken before the value or a property changed may no longer be the centre.
    juce::Point<float> chipCentre()
    {
        return DunvaneTheme::valueTextBounds(window->slider).getCentre();
    }

    TypedValueSlider& slider()
    {
        return window->slider;
    }

    // Opens the field, types the text into it and presses Return there.
    void typeAndReturn(const juce::String& text)
    {
        ASSERT_TRUE(slider().showValueField(true));
        slider().getValueField().setText(text, false);
        slider().getValueField().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    }

    std::unique_ptr<Window> window;
    GestureLog log;
};
} // namespace

// Needs no window, as the bounds come from a static function. The field stays centred on the chip
// and is at least 64 wide at chip height 18; a wider chip gets 4 more on each side. A 40 wide chip
// at x 100 has its centre at 120, so the field runs from 88 to 152, while a 100 wide chip gives
// 108.
TEST(TypedValueSliderField, SizesTheFieldFromTheChip)
{
    struct Case
    {
        juce::Rectangle<float> chip;
        juce::Rectangle<int> field;
    };

    // In the scaled row 22.5 / 18 = 1.25, so the width is 64 * 1.25 = 80. Vertically 8.75 to 33.75
    // is widened to whole pixels, 8 to 34, which gives height 26. In the last row the uncut field
    // would run from -12 to 52 and from -1 to 19, and the cut leaves 52 by 19.
    const Case cases[] = {
        {{100.0f, 10.0f, 40.0f, 18.0f}, {88, 9, 64, 20}},
        {{100.0f, 10.0f, 100.0f, 18.0f}, {96, 9, 108, 20}},
        // Scaled by 1.25: every unit grows with the chip.
        {{100.0f, 10.0f, 40.0f, 22.5f}, {80, 8, 80, 26}},
        // Cut to the slider's bounds.
        {{0.0f, 0.0f, 40.0f, 18.0f}, {0, 0, 52, 19}},
    };

    for (const auto& c : cases)
        EXPECT_EQ(TypedValueSlider::valueFieldBounds(c.chip, {0, 0, 400, 60}), c.field) << c.chip.toString();
}

// The press alone can't tell a click from the start of a drag, so the slider holds it back and
// decides on release. The empty log shows that such a click never reaches the normal slider
// handling.
TEST_F(TypedValueSliderTest, APlainClickOnTheChipOpensTheFieldOnRelease)
{
    const auto at = chipCentre();
    slider().mouseDown(pointerEvent(slider(), at, at));
    EXPECT_FALSE(slider().getValueField().isVisible()) << "the press is held back";
    EXPECT_FALSE(slider().pointerPressActive);

    slider().mouseUp(pointerEvent(slider(), at, at, {}));
    EXPECT_TRUE(slider().getValueField().isVisible());
    EXPECT_EQ(slider().getValue(), 30.0);
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(slider().getValueField().getBounds().contains(at.toInt()));
    EXPECT_EQ(slider().getValueField().getText(), "30");
}

TEST_F(TypedValueSliderTest, ADragFromTheChipDragsLikeAnyOtherDrag)
{
    // The same gesture on a plain slider of the same size is the reference.
    juce::Slider reference(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    reference.setLookAndFeel(&window->lookAndFeel);
    reference.setRange(0.0, 100.0, 1.0);
    reference.setValue(30.0, juce::dontSendNotification);
    reference.setBounds(slider().getBounds());
    window->addAndMakeVisible(reference);

    // All three points start from the same press position, which is also passed with each later
    // event so that the slider can measure the drag from it.
    const auto press = chipCentre();
    const auto small = press.translated(1.0f, 0.0f);
    const auto far = press.translated(60.0f, 0.0f);

    slider().mouseDown(pointerEvent(slider(), press, press));
    // One pixel of travel with the last argument false still counts as a possible click, so the
    // held press must not change the value.
    slider().mouseDrag(pointerEvent(slider(), small, press, juce::ModifierKeys::leftButtonModifier, 1, false));
    EXPECT_EQ(slider().getValue(), 30.0) << "not yet a drag";
    // Now the event counts as a drag, and the held press has to be handed on before it. That is
    // why pointerPressActive turns true only here.
    slider().mouseDrag(pointerEvent(slider(), far, press, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_TRUE(slider().pointerPressActive);
    slider().mouseUp(pointerEvent(slider(), far, press, {}, 1, true));

    // The reference skips the small move. Equal values at the end therefore show that holding back
    // the press loses nothing and adds no offset.
    reference.mouseDown(pointerEvent(reference, press, press));
    reference.mouseDrag(pointerEvent(reference, far, press, juce::ModifierKeys::leftButtonModifier, 1, true));
    reference.mouseUp(pointerEvent(reference, far, press, {}, 1, true));

    EXPECT_EQ(slider().getValue(), reference.getValue());
    EXPECT_NE(slider().getValue(), 30.0);
    EXPECT_FALSE(slider().getValueField().isVisible());
    EXPECT_FALSE(slider().pointerPressActive);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.front(), "start");
    EXPECT_EQ(log.events.back(), "end");
    reference.setLookAndFeel(nullptr);
}

// Only a plain single left click is held back for the field. For these presses pointerPressActive
// is true right after mouseDown, and the release clears it without opening the field.
TEST_F(TypedValueSliderTest, ModifiedRightAndDoubleClicksGoStraightToTheSlider)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys modifiers;
        int clicks;
    };

    const Case cases[] = {
        {"shift", juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier), 1},
        {"ctrl", juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), 1},
        {"right", juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 1},
        {"double", juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 2},
    };

    for (const auto& c : cases)
    {
        // Taken again in each round, because the previous press went to the slider and may have
        // changed the value and with it the chip.
        const auto at = chipCentre();
        slider().mouseDown(pointerEvent(slider(), at, at, c.modifiers, c.clicks));
        EXPECT_TRUE(slider().pointerPressActive) << c.name;
        slider().mouseUp(pointerEvent(slider(), at, at, {}, c.clicks));
        EXPECT_FALSE(slider().getValueField().isVisible()) << c.name;
        EXPECT_FALSE(slider().pointerPressActive) << c.name;
    }
}

TEST_F(TypedValueSliderTest, NoValueLeavesTheChipToTheSlider)
{
    const auto at = chipCentre();
    const juce::MouseCursor textCursor(juce::MouseCursor::IBeamCursor);

    slider().mouseMove(pointerEvent(slider(), at, at, {}));
    EXPECT_TRUE(slider().getMouseCursor() == textCursor);
    slider().mouseExit(pointerEvent(slider(), at, at, {}));
    EXPECT_FALSE(slider().getMouseCursor() == textCursor);

    slider().getProperties().set("noValue", true);
    // The property changes what the chip shows, so its centre is measured again instead of reusing
    // the earlier point.
    const auto dash = DunvaneTheme::valueTextBounds(slider()).getCentre();

    slider().mouseMove(pointerEvent(slider(), dash, dash, {}));
    EXPECT_FALSE(slider().getMouseCursor() == textCursor);

    slider().mouseDown(pointerEvent(slider(), dash, dash));
    EXPECT_TRUE(slider().pointerPressActive);
    slider().mouseUp(pointerEvent(slider(), dash, dash, {}));
    EXPECT_FALSE(slider().getValueField().isVisible());

    // Return and a direct call are refused too, so no way into the field is left while there is no
    // value to edit.
    slider().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_FALSE(slider().getValueField().isVisible());
    EXPECT_FALSE(slider().showValueField(true));
}

TEST_F(TypedValueSliderTest, ReturnOnTheSliderOpensTheField)
{
    EXPECT_TRUE(slider().keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(slider().getValueField().isVisible());
    EXPECT_FALSE(slider().showValueField(true)) << "already open";
}

TEST_F(TypedValueSliderTest, CommittingAppliesCleanValuesAsOneGesture)
{
    typeAndReturn("42");
    EXPECT_EQ(slider().getValue(), 42.0);
    EXPECT_FALSE(slider().getValueField().isVisible());
    // One commit from 30 to 42 must give a single value change enclosed by one drag, so that a
    // listener can treat it like a mouse gesture.
    EXPECT_EQ(log.events, (std::vector<std::string>{"start", "value", "end"}));

    // Outside the range: the nearest end.
    typeAndReturn("250");
    EXPECT_EQ(slider().getValue(), 100.0);
    typeAndReturn("-7");
    EXPECT_EQ(slider().getValue(), 0.0);

    // The shown text again, with other spaces: nothing is applied.
    log.events.clear();
    typeAndReturn("  0 ");
    EXPECT_TRUE(log.events.empty());

    // Text that is not a number leaves the value.
    typeAndReturn("abc");
    EXPECT_EQ(slider().getValue(), 0.0);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(TypedValueSliderTest, AChangedEditContextIsReportedInsteadOfApplied)
{
    // The callback returns this variable by reference, so changing it while the field is open
    // changes what the slider reads on Return. The context at opening differs from the one at
    // commit, and 77 is reported once instead of being written to the wrong target.
    juce::String context = "section 1";
    int reports = 0;
    slider().editContext = [&context] { return context; };
    slider().onEditContextChanged = [&reports] { ++reports; };

    ASSERT_TRUE(slider().showValueField(true));
    slider().getValueField().setText("77", false);
    context = "section 2";
    slider().getValueField().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));

    EXPECT_EQ(reports, 1);
    EXPECT_EQ(slider().getValue(), 30.0);
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(slider().getValueField().isVisible());
}

TEST_F(TypedValueSliderTest, EscapeHandsFocusBackAndDisablingClosesWithoutApplying)
{
    auto& other = window->other;
    // The window system may grant focus late, so the grab is repeated until it holds. The button
    // must own the focus before the field opens, or there would be nothing to hand back.
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            other.grabKeyboardFocus();
            return other.hasKeyboardFocus(false);
        }));

    ASSERT_TRUE(slider().showValueField(true));
    ASSERT_TRUE(pumpUntil([this] { return slider().getValueField().hasKeyboardFocus(false); }));
    slider().getValueField().setText("90", false);
    slider().getValueField().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));

    EXPECT_FALSE(slider().getValueField().isVisible());
    EXPECT_TRUE(other.hasKeyboardFocus(false));
    EXPECT_EQ(slider().getValue(), 30.0);

    // Opened a second time because Escape closed it; disabling must drop the typed 90 just as
    // Escape did.
    ASSERT_TRUE(slider().showValueField(true));
    slider().getValueField().setText("90", false);
    slider().setEnabled(false);
    EXPECT_FALSE(slider().getValueField().isVisible());
    EXPECT_EQ(slider().getValue(), 30.0);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(TypedValueSliderTest, ADoubleClickOnTheUntouchedFieldReturnsToTheDefault)
{
    slider().setDoubleClickReturnValue(true, 50.0);
    const auto at = chipCentre();
    slider().mouseDown(pointerEvent(slider(), at, at));
    slider().mouseUp(pointerEvent(slider(), at, at, {}));
    ASSERT_TRUE(slider().getValueField().isVisible());

    // The reference is kept across both openings, so the test relies on getValueField giving the
    // same editor each time.
    auto& field = slider().getValueField();
    const auto inField = field.getLocalBounds().getCentre().toFloat();
    // The click count of 2 makes this the second press of a double click whose first click opened
    // the field. With the text still untouched, the field closes and the slider takes 50.
    field.mouseDown(pointerEvent(field, inField, inField, juce::ModifierKeys::leftButtonModifier, 2));

    EXPECT_FALSE(field.isVisible());
    EXPECT_EQ(slider().getValue(), 50.0);

    // Once the text was edited, a double click selects a word instead.
    slider().setValue(30.0, juce::dontSendNotification);
    slider().mouseDown(pointerEvent(slider(), at, at));
    slider().mouseUp(pointerEvent(slider(), at, at, {}));
    ASSERT_TRUE(field.isVisible());
    // The text now differs from the one shown at opening, which is enough to keep the double click
    // inside the editor.
    field.setText("31", false);
    field.mouseDown(pointerEvent(field, inField, inField, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_TRUE(field.isVisible());
    EXPECT_EQ(slider().getValue(), 30.0);
}

TEST_F(TypedValueSliderTest, AValueTypedThroughTheWindowsOwnEventsIsApplied)
{
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);

    // The peer expects window coordinates, so the slider's position is added to the chip's local
    // centre.
    const auto at = chipCentre() + slider().getPosition().toFloat();
    const auto time = juce::Time::currentTimeMillis();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent(mouse, at, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, time);
    peer->handleMouseEvent(mouse, at, {}, juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, time + 20);

    ASSERT_TRUE(slider().getValueField().isVisible());
    ASSERT_TRUE(pumpUntil([this] { return slider().getValueField().hasKeyboardFocus(false); }));

    // Typing must replace the old text: if 30 stayed, the field would hold 3042 or 4230, and the
    // commit would clamp to 100 instead of giving 42.
    peer->handleKeyPress(juce::KeyPress('4', {}, '4'));
    peer->handleKeyPress(juce::KeyPress('2', {}, '2'));
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));

    EXPECT_EQ(slider().getValue(), 42.0);
    EXPECT_FALSE(slider().getValueField().isVisible());
}

namespace
{
class WidgetSheetWindowTest : public GuiTest
{
protected:
    ~WidgetSheetWindowTest() override
    {
        // The flag is shared by the whole process and would carry over into later tests. Clearing
        // it in the destructor covers skipped and failed runs as well.
        tavrel::KeyboardNavigationFocus::active = false;
    }
};
} // namespace

TEST_F(WidgetSheetWindowTest, ComboBoxMenusOpenInsideTheWindowThroughTheHost)
{
    DUNVANE_SKIP_WITHOUT_DISPLAY();

    WidgetSheet sheet;
    sheet.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    sheet.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return sheet.isShowing(); }));

    // A focused button of the last column shows its ring while the user navigates by keyboard.
    auto& focused = sheet.buttonAt(0, 5);
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            focused.grabKeyboardFocus();
            return focused.hasKeyboardFocus(false);
        }));
    const auto snapshot = sheet.createComponentSnapshot(sheet.getLocalBounds());
    saveRendering(snapshot, "look-and-feel", "widget-sheet-window");
    EXPECT_GT(countPixelsNear(snapshot, focused.getBounds(), theme::focusColour(), 2), 20);

    // A disabled button never shows a ring, even with focus in its row.
    const auto disabled = sheet.buttonAt(0, 4).getBounds();
    EXPECT_EQ(countPixelsNear(snapshot, disabled, theme::focusColour(), 2), 0);

    sheet.combo.showPopup();
    // The menu is added as a child of the host, not as a desktop window of its own, so a child
    // count above zero shows that it opened there.
    ASSERT_TRUE(pumpUntil([&] { return sheet.host.getNumChildComponents() > 0; }));

    // Upper half: the host spans from the box's bottom to the inset bottom edge.
    EXPECT_EQ(sheet.host.getBounds(), juce::Rectangle<int>(4, sheet.combo.getBottom(), 1352, 816 - sheet.combo.getBottom()));
    auto* menu = sheet.host.getChildComponent(0);
    // The menu can exist before it is laid out. An empty rectangle would make the checks below
    // meaningless, so wait for real bounds.
    ASSERT_TRUE(pumpUntil([&] { return menu->isVisible() && !menu->getBounds().isEmpty(); }));
    EXPECT_TRUE(sheet.host.getLocalBounds().contains(menu->getBounds())) << menu->getBounds().toString();
    EXPECT_GE(menu->getWidth(), sheet.combo.getWidth());

    juce::PopupMenu::dismissAllActiveMenus();
    // Closing the menu also takes turns of the message loop, so let the host empty before the
    // sheet, a local object, goes away.
    pumpUntil([&] { return sheet.host.getNumChildComponents() == 0; });
    sheet.removeFromDesktop();
}

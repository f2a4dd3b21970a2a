/*
 * Lets a slider's value be typed in place: a plain click on the value chip, or Return, opens a
 * text field over it, and the text is parsed, snapped, clamped and set on commit. A press on the
 * chip is held in pendingClick until it proves a click or a drag, so the base slider sees only
 * presses that are not chip clicks. Opening records the text, edit context and focused component,
 * which committing and closing later rely on. The closing flag keeps the focus change made by
 * closing from counting as a commit.
 */
#include "ui/widgets/TypedValueSlider.h"

#include "kit/ApproximatelyEqual.h"
#include "ui/widgets/ThemedLookAndFeel.h"

#include <cmath>

namespace DunvaneTheme
{
void WheelSlider::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Calls Component's handler and not Slider's, so an unused wheel move travels on to the parent
    // without the slider's built-in stepping.
    if (!stepSliderByWheel(*this, wheelAccumulator, wheel))
        juce::Component::mouseWheelMove(event, wheel);
}

TypedValueSlider::ValueField::~ValueField() = default;

void TypedValueSlider::ValueField::returnPressed()
{
    if (onReturn)
        onReturn();
}

void TypedValueSlider::ValueField::escapePressed()
{
    if (onEscape)
        onEscape();
}

void TypedValueSlider::ValueField::focusLost(juce::Component::FocusChangeType cause)
{
    juce::TextEditor::focusLost(cause);

    if (onFocusLost)
        onFocusLost();
}

void TypedValueSlider::ValueField::mouseDown(const juce::MouseEvent& event)
{
    if (event.getNumberOfClicks() >= 2 && onDoubleClick && onDoubleClick(event))
        return;

    juce::TextEditor::mouseDown(event);
}

TypedValueSlider::TypedValueSlider()
{
    valueField.setMultiLine(false, true);
    valueField.setReturnKeyStartsNewLine(false);
    valueField.setSelectAllWhenFocused(true);
    valueField.setJustification(juce::Justification::centred);
    valueField.setInputRestrictions(12);

    // Return hides the field while committing, so the focus loss that follows finds nothing left
    // to commit.
    valueField.onReturn = [this] { commitValueField(); };
    valueField.onFocusLost = [this] { commitValueField(); };
    valueField.onEscape = [this]
    {
        if (valueField.isVisible() && !closing)
            closeValueField();
    };
    valueField.onDoubleClick = [this](const juce::MouseEvent& event)
    {
        // A double click on the untouched field means what it means on the
        // slider: back to the default value.
        if (!openedByPointer || !isDoubleClickReturnEnabled() || valueField.getText() != textAtOpen)
            return false;

        closeValueField();
        juce::Slider::mouseDoubleClick(event.getEventRelativeTo(this));
        return true;
    };

    addChildComponent(valueField);
}

TypedValueSlider::~TypedValueSlider()
{
    pendingClick.reset();
    focusBeforeOpen = nullptr;
}

bool TypedValueSlider::showsNoValue() const
{
    return static_cast<bool>(getProperties().getWithDefault("noValue", false));
}

void TypedValueSlider::setHoverOnValueChip(bool hovering)
{
    if (hoverOnValueChip == hovering)
        return;

    hoverOnValueChip = hovering;
    updateMouseCursor();
}

// Centres the field on the chip and scales it by chip height, 18 being unit 1. A 40 by 18 chip at
// (100, 10) gives width max(64, 48) = 64 and height 20, so a field at (88, 9), then clipped to the
// slider.
juce::Rectangle<int> TypedValueSlider::valueFieldBounds(juce::Rectangle<float> chip, juce::Rectangle<int> sliderBounds)
{
    const auto unit = chip.getHeight() / 18.0f;
    const auto width = juce::jmax(64.0f * unit, chip.getWidth() + 8.0f * unit);
    const auto height = chip.getHeight() + 2.0f * unit;
    const juce::Rectangle<float> field(chip.getX() + (chip.getWidth() - width) / 2.0f,
                                       chip.getY() + (chip.getHeight() - height) / 2.0f, width, height);

    return field.getSmallestIntegerContainer().getIntersection(sliderBounds);
}

bool TypedValueSlider::showValueField(bool fromKeyboard)
{
    if (valueField.isVisible() || !isEnabled() || !isShowing() || showsNoValue())
        return false;

    const auto chip = valueTextBounds(*this);

    // Written as a negated test so that NaN sizes are refused along with empty ones.
    if (!(chip.getWidth() > 0.0f && chip.getHeight() > 0.0f))
        return false;

    const auto unit = chip.getHeight() / 18.0f;

    // Must be read before the field grabs the focus, or closing would have nowhere to return it.
    focusBeforeOpen = juce::Component::getCurrentlyFocusedComponent();
    openedByPointer = !fromKeyboard;
    contextAtOpen = editContext ? editContext() : juce::String();
    textAtOpen = editTextFromValue ? editTextFromValue(getValue()) : getTextFromValue(getValue());

    valueField.setName(getName() + " value");
    valueField.setTitle(getName());
    valueField.setIndents(4, 0);
    valueField.setFont(juce::Font(11.5f * unit, juce::Font::bold));
    valueField.setText(textAtOpen, false);

    valueField.setBounds(valueFieldBounds(chip, getLocalBounds()));
    valueField.setVisible(true);
    valueField.toFront(false);
    valueField.grabKeyboardFocus();
    valueField.selectAll();

    setHoverOnValueChip(false);
    return true;
}

// Discards the text. Focus moves while closing is set, so the resulting focusLost reaches
// commitValueField and stops there; otherwise Escape would commit. The old flag value is restored
// so that a nested call doesn't clear it early.
void TypedValueSlider::closeValueField()
{
    const auto wasClosing = closing;
    closing = true;

    if (valueField.hasKeyboardFocus(true))
    {
        auto* before = focusBeforeOpen.get();

        if (before != nullptr && before != &valueField && before->isShowing() && before->getWantsKeyboardFocus())
            before->grabKeyboardFocus();
        else if (getWantsKeyboardFocus())
            grabKeyboardFocus();
        else
            valueField.giveAwayKeyboardFocus();
    }

    valueField.setVisible(false);
    focusBeforeOpen = nullptr;
    repaint();
    closing = wasClosing;
}

void TypedValueSlider::commitValueField()
{
    if (!valueField.isVisible() || closing)
        return;

    const auto text = valueField.getText().trim();
    closeValueField();

    // Unchanged text never rewrites the value: 0.3333 shown as 0.33 keeps its full precision.
    if (text == textAtOpen.trim() || !isEnabled())
        return;

    auto value = getValueFromText(text);

    if (!std::isfinite(value))
        return;

    // The text was typed for the context at opening; if that has changed since, the value is
    // dropped and not applied to something else.
    if (editContext && editContext() != contextAtOpen)
    {
        if (onEditContextChanged)
            onEditContextChanged();

        return;
    }

    // Clamping comes after snapping, which could itself leave the range. With a range of 0 to 10,
    // 14 becomes 10 and -3 becomes 0.
    value = snapValue(value, juce::Slider::notDragging);
    value = value < getMinimum() ? getMinimum() : juce::jmin(value, getMaximum());

    if (!tavrel::approximatelyEqual(value, getValue()))
    {
        // Listeners see a typed value as one gesture, as they see a drag.
        const juce::Slider::ScopedDragNotification gesture(*this);
        // Sent synchronously so listeners get the change before the gesture ends with this scope.
        setValue(value, juce::sendNotificationSync);
    }
}

void TypedValueSlider::mouseMove(const juce::MouseEvent& event)
{
    setHoverOnValueChip(isEnabled() && !showsNoValue() && valueTextBounds(*this).contains(event.position));
    juce::Slider::mouseMove(event);
}

void TypedValueSlider::mouseExit(const juce::MouseEvent& event)
{
    setHoverOnValueChip(false);
    juce::Slider::mouseExit(event);
}

void TypedValueSlider::mouseDown(const juce::MouseEvent& event)
{
    pendingClick.reset();
    pointerPressActive = false;

    // Only a single click qualifies; the second press of a double click goes straight to the base
    // slider.
    const bool plainClickOnChip = event.mods.isLeftButtonDown() && !event.mods.isAnyModifierKeyDown()
                               && event.getNumberOfClicks() == 1 && isEnabled() && !showsNoValue()
                               && valueTextBounds(*this).contains(event.position);

    if (plainClickOnChip)
    {
        // Held back until it is clear whether this is a click or a drag.
        pendingClick.emplace(event);
        return;
    }

    pointerPressActive = true;
    juce::Slider::mouseDown(event);
}

void TypedValueSlider::mouseDrag(const juce::MouseEvent& event)
{
    if (pendingClick.has_value())
    {
        if (!event.mouseWasDraggedSinceMouseDown())
            return;

        // Copied before the reset destroys it, then replayed so the drag starts from the original
        // press position.
        const auto press = *pendingClick;
        pendingClick.reset();
        setHoverOnValueChip(false);
        pointerPressActive = true;
        juce::Slider::mouseDown(press);
    }

    juce::Slider::mouseDrag(event);
}

void TypedValueSlider::mouseUp(const juce::MouseEvent& event)
{
    if (pendingClick.has_value())
    {
        // The base slider never saw this press, so it isn't sent the release either.
        pendingClick.reset();
        showValueField(false);
        return;
    }

    juce::Slider::mouseUp(event);
    pointerPressActive = false;
}

bool TypedValueSlider::keyPressed(const juce::KeyPress& key)
{
    // If the field can't open, Return falls through to the base slider.
    if (key.getKeyCode() == juce::KeyPress::returnKey && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys()
        && showValueField(true))
        return true;

    return juce::Slider::keyPressed(key);
}

void TypedValueSlider::visibilityChanged()
{
    if (!isVisible())
        pointerPressActive = false;

    juce::Slider::visibilityChanged();
}

void TypedValueSlider::enablementChanged()
{
    // Any change of enablement closes an open field without committing its text.
    if (valueField.isVisible() && !closing)
        closeValueField();

    pointerPressActive = false;
    juce::Slider::enablementChanged();
}

juce::MouseCursor TypedValueSlider::getMouseCursor()
{
    return hoverOnValueChip ? juce::MouseCursor(juce::MouseCursor::IBeamCursor) : juce::Slider::getMouseCursor();
}
} // namespace DunvaneTheme

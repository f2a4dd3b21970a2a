#pragma once

#include "ui/widgets/ThemePainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The inspector's sliders. Message thread only.

namespace DunvaneTheme
{
// A slider whose mouse wheel moves the value in whole steps; a wheel event
// it does not use goes to the parent, never to juce::Slider's own handling.
class WheelSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    WheelAccumulator wheelAccumulator;
};

// A linear slider whose value can also be typed: a plain click on the value
// chip (the value text the look-and-feel draws) opens a small text field
// over it. Return or leaving the field applies the typed value, Escape
// discards it. Every other press, and any drag that starts on the chip, is
// an ordinary slider gesture. With the property "noValue" set the chip is
// not clickable and the field never opens.
class TypedValueSlider : public WheelSlider
{
public:
    class ValueField : public juce::TextEditor
    {
    public:
        ~ValueField() override;

        void returnPressed() override;
        void escapePressed() override;
        void focusLost(juce::Component::FocusChangeType cause) override;
        void mouseDown(const juce::MouseEvent& event) override;

        // Offered presses of two or more clicks first; true consumes the press.
        std::function<bool(const juce::MouseEvent&)> onDoubleClick;
        std::function<void()> onReturn, onEscape, onFocusLost;
    };

    TypedValueSlider();
    ~TypedValueSlider() override;

    // Opens the field over the value chip; false when it did not open (already
    // open, disabled, not showing, "noValue", or no chip).
    bool showValueField(bool fromKeyboard);
    // Hides the field without applying anything.
    void closeValueField();
    // Applies the field's text and closes it.
    void commitValueField();

    // The field's bounds for a value chip: at least 64 chip-units wide and
    // 4 units wider than the chip on each side, 1 unit taller above and
    // below (a unit is the chip height / 18), rounded outward and cut to the
    // slider's bounds.
    static juce::Rectangle<int> valueFieldBounds(juce::Rectangle<float> chip, juce::Rectangle<int> sliderBounds);

    ValueField& getValueField() noexcept
    {
        return valueField;
    }

    // True while the field is being closed, as part of applying its text or
    // not: the field may still show, but it is already on its way out.
    bool isValueFieldClosing() const noexcept
    {
        return closing;
    }

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void visibilityChanged() override;
    void enablementChanged() override;
    juce::MouseCursor getMouseCursor() override;

    // The text the field opens with; the slider's own value text when empty.
    std::function<juce::String(double)> editTextFromValue;
    // Names what a typed value applies to; read when the field opens and
    // again before applying.
    std::function<juce::String()> editContext;
    // Called instead of applying when editContext changed while the field was open.
    std::function<void()> onEditContextChanged;

private:
    bool showsNoValue() const;
    void setHoverOnValueChip(bool hovering);

    ValueField valueField;
    juce::String textAtOpen;
    juce::String contextAtOpen;
    juce::WeakReference<juce::Component> focusBeforeOpen;
    std::optional<juce::MouseEvent> pendingClick;
    bool openedByPointer = false;
    bool closing = false;
    bool hoverOnValueChip = false;

public:
    // True from a press handed to juce::Slider until its release, a hide or a
    // disable: tells a pointer drag from keyboard, wheel and typed changes.
    bool pointerPressActive = false;
};
} // namespace DunvaneTheme

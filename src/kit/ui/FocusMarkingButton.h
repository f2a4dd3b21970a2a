#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavrel
{
// The kit's menu buttons show a focus ring only when focus came by the Tab
// key, never after a click. Message thread only.
class FocusMarkingButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void focusGained(juce::Component::FocusChangeType cause) override
    {
        if (cause == juce::Component::focusChangedByTabKey)
            keyboardFocusVisible = true;
        else if (cause == juce::Component::focusChangedByMouseClick)
            keyboardFocusVisible = false;

        juce::TextButton::focusGained(cause);
    }

    void mouseDown(const juce::MouseEvent& event) override
    {
        keyboardFocusVisible = false;
        repaint();
        juce::TextButton::mouseDown(event);
    }

    // Whether a keyboard-focused button shows its ring.
    bool showsFocusRing() const
    {
        return keyboardFocusVisible && hasKeyboardFocus(false);
    }

    bool keyboardFocusVisible = false;
};
} // namespace tavrel

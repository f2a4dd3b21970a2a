#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Whether the user is moving around by keyboard. Focus rings are drawn only
// while it is so: a Tab press turns it on, any mouse press turns it off. The
// flag is shared by every editor of every instance in the process and
// outlives them. Message thread only.

namespace tavrel::KeyboardNavigationFocus
{
inline bool active = false;

// Watches one window (its owner and everything inside it) for Tab presses
// and mouse presses and flips the flag, repainting the focused component and
// its parents so rings appear and vanish at once.
class Tracker : public juce::MouseListener, public juce::KeyListener
{
public:
    explicit Tracker(juce::Component& owner);
    ~Tracker() override;

    // Never consumes the key: focus traversal goes on as usual.
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    juce::Component& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tracker)
};
} // namespace tavrel::KeyboardNavigationFocus

/*
 * Keeps the shared flag in step with the input reaching one owner: Tab sets it, a mouse press
 * clears it. Repaints happen only when the flag changes.
 */
#include "kit/ui/KeyboardNavigationFocus.h"

namespace tavrel::KeyboardNavigationFocus
{
namespace
{
void repaintFocusedChain()
{
    for (auto* component = juce::Component::getCurrentlyFocusedComponent(); component != nullptr;
         component = component->getParentComponent())
        component->repaint();
}
} // namespace

Tracker::Tracker(juce::Component& ownerToWatch) : owner(ownerToWatch)
{
    // The true argument also delivers presses on nested children, so the owner must outlive the
    // tracker.
    owner.addMouseListener(this, true);
    owner.addKeyListener(this);
}

Tracker::~Tracker()
{
    owner.removeKeyListener(this);
    owner.removeMouseListener(this);
}

bool Tracker::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() == juce::KeyPress::tabKey && !active)
    {
        active = true;
        repaintFocusedChain();
    }

    return false;
}

void Tracker::mouseDown(const juce::MouseEvent&)
{
    if (active)
    {
        active = false;
        repaintFocusedChain();
    }
}
} // namespace tavrel::KeyboardNavigationFocus

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps every popup menu inside the editor window. The editor owns one Host,
// a child that sits above everything else; a placed menu becomes a child of
// the host, which is sized to the room above or below the menu's target.
// Message thread only.

namespace tavrel::PopupMenuPlacement
{
// The owner makes it always on top and lets clicks through to its children
// only (setInterceptsMouseClicks (false, true)); place() sizes it per menu.
class Host : public juce::Component
{
};

// The layer through which combo-box menus are placed.
template <typename Base>
class LookAndFeel : public Base
{
public:
    using Base::Base;
};

// The first host found among the direct children of the target component or
// of one of its parents; null when there is none.
Host* findHost(juce::Component* start);

// Opens the menu inside the host's parent (less a 4 px margin): downwards
// from the target when its centre lies in the upper half, upwards otherwise,
// over the whole area when less than 48 px of room remain on that side; the
// menu opens right beside its target. The options come back unchanged
// without a target component or a host.
juce::PopupMenu::Options place(const juce::PopupMenu::Options& options);

// The options retargeted at the parent of the host found from the component
// upwards, keeping their target screen area; unchanged without a host or
// when the host has no parent.
juce::PopupMenu::Options withHost(const juce::PopupMenu::Options& options, juce::Component& component);
} // namespace tavrel::PopupMenuPlacement

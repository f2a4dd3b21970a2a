#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dimming layer behind a modal dialog. It takes clicks itself, its
// children none, and follows the one dialog it was placed behind until that
// dialog is hidden or deleted; only showBehind shows it again.
class DialogBackdrop : public juce::Component, private juce::ComponentListener
{
public:
    DialogBackdrop();
    ~DialogBackdrop() override;

    // Covers the dialog's parent and sits directly behind the dialog; a
    // dialog without a parent only stops the following of the previous one.
    void showBehind(juce::Component& dialog);

    juce::Component* getWatchedDialog() const noexcept
    {
        return watched.getComponent();
    }

    void paint(juce::Graphics& g) override;

private:
    void forget();
    void componentMovedOrResized(juce::Component&, bool, bool) override;
    void componentVisibilityChanged(juce::Component&) override;
    void componentBeingDeleted(juce::Component&) override;

    juce::Component::SafePointer<juce::Component> watched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DialogBackdrop)
};

/*
 * Lays a dimming sheet over a dialog's parent and listens to that dialog to keep the sheet's size
 * and lifetime in step with it. showBehind starts the watch; hiding or deleting the dialog ends it
 * and hides the sheet.
 */
#include "ui/dialogs/DialogBackdrop.h"

#include "kit/ui/DialogParts.h"

DialogBackdrop::DialogBackdrop()
{
    setName("Dialog backdrop");
    setInterceptsMouseClicks(true, false);
}

DialogBackdrop::~DialogBackdrop()
{
    // The dialog must not keep a listener pointer to a destroyed backdrop.
    forget();
}

void DialogBackdrop::forget()
{
    if (auto* dialog = watched.getComponent())
        dialog->removeComponentListener(this);
    watched = nullptr;
}

void DialogBackdrop::showBehind(juce::Component& dialog)
{
    forget();
    auto* parent = dialog.getParentComponent();
    if (parent == nullptr)
        return;

    watched = &dialog;
    dialog.addComponentListener(this);

    // Joining the new parent hidden avoids showing the sheet before its bounds are set; toBehind
    // then needs both to be siblings.
    if (getParentComponent() != parent)
    {
        setVisible(false);
        parent->addChildComponent(this);
    }
    setBounds(parent->getLocalBounds());
    setVisible(true);
    toBehind(&dialog);
}

void DialogBackdrop::paint(juce::Graphics& g)
{
    g.fillAll(tavrel::dialogs::dimColour());
}

void DialogBackdrop::componentMovedOrResized(juce::Component& dialog, bool, bool)
{
    if (auto* parent = dialog.getParentComponent())
        setBounds(parent->getLocalBounds());
}

// A dialog that hides has closed: showing it again later must not bring the
// dimming back by itself.
void DialogBackdrop::componentVisibilityChanged(juce::Component& dialog)
{
    if (dialog.isVisible())
        return;
    forget();
    setVisible(false);
}

void DialogBackdrop::componentBeingDeleted(juce::Component& dialog)
{
    dialog.removeComponentListener(this);
    watched = nullptr;
    setVisible(false);
}

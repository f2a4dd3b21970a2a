#include "ui/dialogs/DialogBackdrop.h"

DialogBackdrop::DialogBackdrop()
{
    setName("Dialog backdrop");
    setInterceptsMouseClicks(true, false);
}

DialogBackdrop::~DialogBackdrop()
{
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

    if (getParentComponent() != parent)
    {
        setVisible(false);
        parent->addChildComponent(this);
    }
    setBounds(parent->getLocalBounds());
    setVisible(true);
    toBehind(&dialog);
}

void DialogBackdrop::componentMovedOrResized(juce::Component&, bool, bool)
{
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
}

void DialogBackdrop::componentVisibilityChanged(juce::Component& dialog)
{
    setVisible(dialog.isVisible());
}

void DialogBackdrop::componentBeingDeleted(juce::Component& dialog)
{
    dialog.removeComponentListener(this);
    watched = nullptr;
    setVisible(false);
}

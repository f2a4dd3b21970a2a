/*
 * Holds the modal backdrop, the preview state shared by the previewing dialogs and the size fit of
 * the import dialog. The backdrop listens to one dialog at a time and copies its visibility. A
 * stop request goes through the installed action when there is one, otherwise straight to the
 * dialog's own state.
 */
#include "ui/dialogs/ToolDialogs.h"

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
    // The pointer reads null once the dialog is destroyed, so a dead dialog is never asked to drop
    // its listener.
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
        // Hidden while it changes parents, so it appears only once its bounds are set below.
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

//==============================================================================
void PreviewingDialog::setSuspended(bool hostIsPlaying)
{
    suspendedCalls.push_back(hostIsPlaying);
    // The button is visible exactly when the host is stopped, so equal values mean a real change:
    // playing (true) with a visible button (true) goes on, and a repeated call returns here.
    if (hostIsPlaying != playButtonVisible)
        return;
    if (hostIsPlaying)
        stopPreview();
    playButtonVisible = !hostIsPlaying;
}

void PreviewingDialog::setPreviewPlaying(bool playing)
{
    previewPlayingCalls.push_back(playing);
    previewPlaying = playing;
    if (!playing)
        previewPosition = -1.0;
}

void PreviewingDialog::setPreviewPosition(double fraction)
{
    previewPositionCalls.push_back(fraction);
    previewPosition = fraction;
}

void PreviewingDialog::stopPreview()
{
    if (!previewPlaying)
        return;
    // The action is expected to report back through setPreviewPlaying; this method leaves the flag
    // alone.
    if (preview)
        preview(false);
    else
        setPreviewPlaying(false);
}

//==============================================================================
int CantheraImportDialog::fitWidth(int available)
{
    // The steps meet without a jump: 840 gives 760 and 1200 gives 1120.
    if (available < 840)
        return 760;
    if (available > 1200)
        return 1120;
    return available - 80;
}

int CantheraImportDialog::fitHeight(int available)
{
    if (available < 620)
        return 560;
    if (available > 740)
        return 680;
    return available - 60;
}

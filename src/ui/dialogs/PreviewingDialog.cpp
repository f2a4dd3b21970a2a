/*
 * Keeps the preview state the dialogs share and logs each setter call before acting on it, even
 * one that changes nothing.
 */
#include "ui/dialogs/PreviewingDialog.h"

void PreviewingDialog::setSuspended(bool hostIsPlaying)
{
    suspendedCalls.push_back(hostIsPlaying);
    // The button shows exactly while the host is stopped, so unequal values mean nothing has to
    // change.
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
    if (play)
        play(false);
    else
        setPreviewPlaying(false);
}

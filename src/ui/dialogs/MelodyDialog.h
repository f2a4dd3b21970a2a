#pragma once

#include "ui/dialogs/PreviewingDialog.h"

// The melody dialog: records its calls and never shows.
class MelodyDialog : public PreviewingDialog
{
public:
    MelodyDialog()
    {
        setName("Melody dialog");
    }

    // Recomputes the preview from the dialog's choices against the song.
    void refreshPreview()
    {
        ++refreshPreviewCount;
    }

    int refreshPreviewCount = 0;
};

#pragma once

#include "ui/dialogs/PreviewingDialog.h"

// The performance tool dialog (Arpeggio, Chop, Bassline): records its calls
// and never shows.
class PerformanceToolDialog : public PreviewingDialog
{
public:
    PerformanceToolDialog()
    {
        setName("Performance tool dialog");
    }

    // Recomputes the preview from the dialog's choices against the song.
    void refreshPreview()
    {
        ++refreshPreviewCount;
    }

    int refreshPreviewCount = 0;
};

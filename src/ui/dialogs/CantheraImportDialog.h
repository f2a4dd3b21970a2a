#pragma once

#include "ui/dialogs/PreviewingDialog.h"

// The sibling-import dialog: records its calls and never shows.
class CantheraImportDialog : public PreviewingDialog
{
public:
    CantheraImportDialog()
    {
        setName("Canthera import dialog");
    }

    // The dialog's size for the room the editor has: a fixed size in small
    // and large windows, the room less a margin in between.
    static int fitWidth(int available);
    static int fitHeight(int available);

    // Re-runs the dialog's check of the sibling's song and refreshes its
    // Import button.
    void refreshStatus()
    {
        ++refreshStatusCount;
    }

    int refreshStatusCount = 0;
};

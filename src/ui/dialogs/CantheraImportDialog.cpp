#include "ui/dialogs/CantheraImportDialog.h"

int CantheraImportDialog::fitWidth(int available)
{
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

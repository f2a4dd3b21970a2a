#pragma once

#include "kit/ui/HelpDialog.h"

// The help sheet over the editor's content.
class HelpOverlay : public tavrel::HelpDialog
{
public:
    using tavrel::HelpDialog::HelpDialog;
};

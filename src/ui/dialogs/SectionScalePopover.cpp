#include "ui/dialogs/SectionScalePopover.h"

#include "ui/dialogs/ToolHelpDock.h"

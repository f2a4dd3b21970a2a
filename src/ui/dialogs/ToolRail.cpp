#include "ui/dialogs/ToolRail.h"

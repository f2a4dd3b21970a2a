#include "ui/dialogs/ProjectDirtyOverlay.h"

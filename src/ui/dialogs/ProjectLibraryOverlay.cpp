#include "ui/dialogs/ProjectLibraryOverlay.h"

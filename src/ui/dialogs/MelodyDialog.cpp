#include "ui/dialogs/MelodyDialog.h"

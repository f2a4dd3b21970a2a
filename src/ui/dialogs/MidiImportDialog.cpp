#include "ui/dialogs/MidiImportDialog.h"

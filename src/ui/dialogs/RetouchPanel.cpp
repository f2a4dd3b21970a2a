#include "ui/dialogs/RetouchPanel.h"

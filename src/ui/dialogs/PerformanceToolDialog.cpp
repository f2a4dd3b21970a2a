#include "ui/dialogs/PerformanceToolDialog.h"

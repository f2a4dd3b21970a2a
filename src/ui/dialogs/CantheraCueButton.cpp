#include "ui/dialogs/CantheraCueButton.h"

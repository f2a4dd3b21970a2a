#include "ui/dialogs/DictionaryIdeasPanel.h"

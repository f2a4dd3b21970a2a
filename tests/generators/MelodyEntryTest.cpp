#include "MelodyFixtures.h"

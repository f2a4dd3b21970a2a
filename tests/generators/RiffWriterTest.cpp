#include "generators/RiffWriter.h"

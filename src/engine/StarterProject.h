#pragma once

#include "model/SongRecords.h"

namespace Dunvane
{
// The song a new instance starts with: one fresh "Section 1" (see
// makeDefaultSection), so it plays silence until something is written. Also
// what deleting the last Section leaves behind.
Project makeDefaultProject();
} // namespace Dunvane

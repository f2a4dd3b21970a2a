#pragma once

#include "model/SongRecords.h"

namespace Dunvane
{
// The song a new instance starts with: one Section holding one empty 16-beat
// Pattern, so it plays silence until something is written. Also the template
// for a fresh Section wherever one is needed.
Project makeDefaultProject();
} // namespace Dunvane

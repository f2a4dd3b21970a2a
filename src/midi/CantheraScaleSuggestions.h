#pragma once

#include "midi/CantheraSharedFolder.h"
#include "model/SongRecords.h"

#include <vector>

// Song scales the sibling import offers besides Canthera's key and the song's
// own: fuller seven-tone scales on the current root that keep every current
// tone, and pentatonic scales, both ranked by how well they fit what the
// chosen Canthera Sections play. Message thread; values only.

namespace Dunvane::CantheraImport
{
std::vector<ScaleSpec> fullerScaleSuggestions(const Snapshot& snapshot, const std::vector<int>& indices,
                                              const ScaleSpec& current, const std::vector<ScaleSpec>& leaveOut,
                                              int maxCount);

std::vector<ScaleSpec> pentatonicSuggestions(const Snapshot& snapshot, const std::vector<int>& indices,
                                             const std::vector<ScaleSpec>& leaveOut, int maxCount);
} // namespace Dunvane::CantheraImport

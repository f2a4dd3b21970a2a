#pragma once

#include <map>
#include <string>
#include <vector>

// Canthera, the sibling plug-in, writes each chord of a progression as a root
// followed by a quality name in its own vocabulary ("maj7", "mMaj7", "7sus",
// "13sus" ...). This table says which tones each of its quality names stands
// for, so a progression it published can be read here.

namespace Dunvane::CantheraImport
{
// Quality name, exactly as Canthera writes it (compared byte by byte on the
// UTF-8 text, case-sensitive), to the chord's tones in semitones above the
// root, root first and in Canthera's order (not sorted). Values above 11 are
// extensions an octave up; a sharp eleventh is 6.
//
// Built on the first call, safely from any thread, and never changed after:
// callers trim the quality, use "maj" for an empty one and treat a missing
// name as an unreadable chord; the table does none of that.
using ChordQualityTable = std::map<std::string, std::vector<int>>;

const ChordQualityTable& cantheraChordQualities();
} // namespace Dunvane::CantheraImport

#pragma once

#include "model/Harmony.h"
#include "model/SongRecords.h"

#include <vector>

// The harmony of one pass of a Section's chord progression, heard the way
// playback resolves it with no keys held. Keeps no state; message thread or
// any worker.

namespace Dunvane
{
// At most this many chord tones go into one Section's analysis.
inline constexpr int maxSectionProgressionTones = 32768;

// Lays the progression events of every Pattern and repeat end to end over one
// pass of the Section, resolves their pitches and analyses them with the given
// overrides and options. spans change only on success.
juce::Result buildSectionProgression(juce::Result& result, const Project& project, int sectionIndex,
                                     std::vector<HarmonySpan>& spans, const std::vector<HarmonyOverride>& overrides,
                                     const HarmonicPhraseOptions& options);
} // namespace Dunvane

#pragma once

#include "model/SongRecords.h"

#include <cstdint>
#include <utility>
#include <vector>

// The one gate every Project passes before it becomes the song. Checks run in
// a fixed order and the first fault is reported as "<JSON path>: <rule>".
// Validation never changes anything.

namespace Dunvane
{
// Per-Pattern values that only older project files carry.
struct LegacyPatternValues
{
    double density = 1.0;
    std::vector<double> importance; // one per note, then one per progression event
};

// The voice list of a Pattern in an old file, checked once after reading.
struct PatternVoiceCheck
{
    juce::String patternPath;
    std::vector<std::pair<std::uint32_t, juce::String>> voices; // id, name
    std::vector<int> noteVoiceIds;                              // one per note
};

juce::Result validateProject(const Project& project);

// Validates a Pattern on its own: as the only Pattern, played once, of a
// one-Section song in C major with the given Section name.
juce::Result validatePatternInOneSectionSong(const Performance& pattern, const juce::String& sectionName);

// legacy: null, or one record per Pattern in document order.
juce::Result validateProjectWithLegacyValues(const Project& project, const std::vector<LegacyPatternValues>* legacy);

juce::Result validatePerformance(const Performance& pattern, const juce::String& path,
                                 const LegacyPatternValues* legacy);

juce::Result validateModifiers(const PerformanceModifiers& modifiers, const juce::String& path,
                               const LegacyPatternValues* legacy);

juce::Result validatePatternVoices(const PatternVoiceCheck& check);
} // namespace Dunvane

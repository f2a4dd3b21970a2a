#pragma once

#include "model/SongRecords.h"

// The project JSON: the one external form of a song, version 11.

namespace Dunvane
{
// The JSON value of a Project, keys in their fixed order. Trusts its input:
// it neither validates nor repairs.
juce::var projectToJson(const Project& project);

juce::var scaleJsonObject(const ScaleSpec& scale);
juce::var sectionJsonObject(const Section& section);
juce::var performanceJsonObject(const Performance& pattern, bool sectionHasProgression);
juce::var noteEventJsonObject(const NoteEvent& note);
juce::var targetJsonObject(const NoteTarget& target);
juce::var pedalEventJsonObject(const PedalEvent& pedal);
juce::var modifiersJsonObject(const PerformanceModifiers& modifiers);

// The JSON literals of the enumerations; empty for a code outside its list.
juce::String pitchSourceLiteral(PitchSource source);
juce::String sectionPlaybackModeLiteral(SectionPlaybackMode mode);
juce::String quantizationLiteral(Quantization quantization);
juce::String targetBasisLiteral(TargetBasis basis);

// Reads a project JSON value of versions 1 to 7, 10 or 11 into a validated
// version 11 Project on its Pattern grids. On failure out is unchanged and
// the message names the offending element by its JSON path.
juce::Result parseProject(const juce::var& json, Project& out);
} // namespace Dunvane

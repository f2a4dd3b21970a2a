#pragma once

#include "generators/PerformanceSettings.h"

#include <vector>

// The named presets of the three performance modes, as the performance dialog
// lists them. Every preset is a whole settings record of its mode that starts
// from a default-made record. Each call builds a fresh list in the dialog's
// order; pure functions, safe on any thread.

namespace Dunvane
{
template <typename Settings>
struct PerformPreset
{
    juce::String id;          // stable kebab-case key, such as "rolling-8ths"
    juce::String displayName; // as the dialog shows it, such as "Rolling 8ths"
    Settings settings;

    bool operator==(const PerformPreset&) const = default;
};

std::vector<PerformPreset<ArpeggioSettings>> getArpeggioPresets();
std::vector<PerformPreset<ChopSettings>> getChopPresets();
std::vector<PerformPreset<BassLineSettings>> getBassLinePresets();
} // namespace Dunvane

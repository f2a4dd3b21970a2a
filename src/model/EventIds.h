#pragma once

#include "model/SongRecords.h"

#include <juce_core/juce_core.h>

#include <set>

namespace Dunvane
{
// Adds the id of every note, progression event and pedal event in the
// Section's Patterns: the ids that a new event must not take.
void insertEventIds(const Section& section, std::set<juce::String>& ids);
} // namespace Dunvane

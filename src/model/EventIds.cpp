/*
 * Gathers ids into a set that the caller owns, so entries already there stay and a repeated id is
 * stored once.
 */
#include "model/EventIds.h"

namespace Dunvane
{
void insertEventIds(const Section& section, std::set<juce::String>& ids)
{
    for (const auto& pattern : section.sequence)
    {
        for (const auto& note : pattern.notes)
            ids.insert(note.id);
        for (const auto& event : pattern.progression)
            ids.insert(event.id);
        for (const auto& pedal : pattern.pedal)
            ids.insert(pedal.id);
    }
}
} // namespace Dunvane

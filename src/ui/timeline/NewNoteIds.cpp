/*
 * Gathers the note, progression and pedal ids of a Pattern into one set, then counts upward until
 * an insert succeeds, so an id handed out once is also taken for later calls.
 */
#include "ui/timeline/NewNoteIds.h"

NewNoteIds::NewNoteIds(const Dunvane::Performance& pattern)
    : number(pattern.notes.size() + pattern.progression.size() + 1)
{
    used.reserve(pattern.notes.size() + pattern.progression.size() + pattern.pedal.size());
    for (const auto* list : {&pattern.notes, &pattern.progression})
        for (const auto& note : *list)
            used.insert(note.id);
    for (const auto& pedal : pattern.pedal)
        used.insert(pedal.id);
}

juce::String NewNoteIds::next()
{
    for (;; ++number)
    {
        auto id = "note-user-" + juce::String((juce::int64)number);
        if (used.insert(id).second)
        {
            ++number;
            return id;
        }
    }
}

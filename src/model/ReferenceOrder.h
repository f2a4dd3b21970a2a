#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

// The order of events (notes, progression events, pedal holds) as a list had
// them before an edit, by id. An edit that rebuilds a list puts its events
// back into this order, so that one change leaves the rest of the list as it
// was. Message thread; keeps nothing beyond the object's own life.

namespace Dunvane
{
template <typename Event>
class ReferenceOrder
{
public:
    // The reference must outlive nothing: positions are copied out of it.
    explicit ReferenceOrder(const std::vector<Event>& reference) : absent(reference.size())
    {
        positions.reserve(reference.size());

        // emplace keeps the first element of a repeated id.
        for (std::size_t i = 0; i < reference.size(); ++i)
            positions.emplace(reference[i].id, i);
    }

    // Index of the first reference element with this id; the reference's
    // length when none has it, so that unknown events sort after all others.
    std::size_t position(const juce::String& id) const
    {
        const auto found = positions.find(id);
        return found != positions.end() ? found->second : absent;
    }

    bool operator()(const Event& a, const Event& b) const
    {
        return position(a.id) < position(b.id);
    }

private:
    std::unordered_map<juce::String, std::size_t> positions;
    std::size_t absent;
};

// a comes before b in the reference's order. For one comparison; a sort
// builds one ReferenceOrder and compares with it.
template <typename Event>
bool referenceOrderLess(const Event& a, const Event& b, const std::vector<Event>& reference)
{
    return ReferenceOrder<Event>(reference)(a, b);
}

// Stable: events the reference does not know keep their relative order, last.
template <typename Event>
void sortInReferenceOrder(std::vector<Event>& events, const std::vector<Event>& reference)
{
    if (events.size() < 2)
        return;

    std::stable_sort(events.begin(), events.end(), ReferenceOrder<Event>(reference));
}

// The first event of the range with this id, or last.
template <typename Iterator>
Iterator findNoteById(Iterator first, Iterator last, const juce::String& id)
{
    return std::find_if(first, last, [&id](const auto& event) { return event.id == id; });
}

template <typename Range>
auto findNoteById(Range& range, const juce::String& id)
{
    return findNoteById(std::begin(range), std::end(range), id);
}
} // namespace Dunvane

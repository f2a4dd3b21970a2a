/*
 * Lays out one pass of a Section on a single line of time. flattenSection walks the sequence
 * Pattern by Pattern and repeat by repeat with a running beat offset, copying events with prefixed
 * ids, shifted starts and, for notes, the register offset added to the octave. An origin record is
 * stored beside each copy, so event lists and origin lists match index for index, and
 * applySectionEdit uses them to map edits back.
 */
#include "model/SectionFlattening.h"

#include <algorithm>
#include <cstdint>

namespace Dunvane
{
namespace
{
// The clamp loses information: octave 4 with offset 3 gives 6, not 7, so the stored octave can't
// always be worked out from the result.
int flattenedOctave(int octave, int registerOffset) noexcept
{
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{octave} + registerOffset, -6, 6));
}

template <typename Event>
size_t unrolledCount(const std::vector<Performance>& sequence, std::vector<Event> Performance::*list)
{
    size_t count = 0;

    // Counts of zero or less are skipped, as a negative one cast to size_t would make reserve ask
    // for a huge amount.
    for (const auto& pattern : sequence)
        if (pattern.repeatCount > 0)
            count += static_cast<size_t>(pattern.repeatCount) * (pattern.*list).size();

    return count;
}

// "section:<pattern>:<repeat>:", built once per Pattern repeat rather than per event.
juce::String flattenedIdPrefix(int patternIndex, int repeatIndex)
{
    return "section:" + juce::String(patternIndex) + ":" + juce::String(repeatIndex) + ":";
}

void appendNotes(const std::vector<NoteEvent>& source, std::vector<NoteEvent>& flattened,
                 std::vector<FlatSection::NoteOrigin>& origins, int patternIndex, int repeatIndex, double offset,
                 int registerOffset, const juce::String& idPrefix)
{
    for (const auto& note : source)
    {
        auto& copy = flattened.emplace_back(note);
        copy.id = idPrefix + note.id;
        copy.startBeat = note.startBeat + offset;
        copy.octave = flattenedOctave(note.octave, registerOffset);
        // Recorded after id, start and octave are rewritten, since later comparisons need the
        // flattened form.
        origins.push_back({patternIndex, repeatIndex, offset, note.id, copy});
    }
}
} // namespace

juce::String flattenedEventId(int patternIndex, int repeatIndex, const juce::String& ownId)
{
    return flattenedIdPrefix(patternIndex, repeatIndex) + ownId;
}

FlatSection flattenSection(const Project& project, int sectionIndex)
{
    FlatSection flat;

    if (sectionIndex < 0 || sectionIndex >= static_cast<int>(project.sections.size()))
        return flat;

    const auto& section = project.sections[static_cast<size_t>(sectionIndex)];

    if (section.sequence.empty())
        return flat;

    auto& performance = flat.performance;
    // The first Pattern supplies the fields not set below, quantization among them.
    performance = section.sequence.front();
    performance.name = section.name;
    performance.repeatCount = 1;
    performance.notes.clear();
    performance.progression.clear();
    performance.pedal.clear();
    // The offsets are already in the note octaves and would otherwise count twice.
    performance.modifiers.registerOffset = 0;

    const auto noteCount = unrolledCount(section.sequence, &Performance::notes);
    const auto progressionCount = unrolledCount(section.sequence, &Performance::progression);
    const auto pedalCount = unrolledCount(section.sequence, &Performance::pedal);
    performance.notes.reserve(noteCount);
    flat.noteOrigins.reserve(noteCount);
    performance.progression.reserve(progressionCount);
    flat.progressionOrigins.reserve(progressionCount);
    performance.pedal.reserve(pedalCount);
    flat.pedalOrigins.reserve(pedalCount);

    double offset = 0.0;

    for (size_t i = 0; i < section.sequence.size(); ++i)
    {
        const auto& pattern = section.sequence[i];
        const auto p = static_cast<int>(i);
        const auto registerOffset = pattern.modifiers.registerOffset;

        for (int r = 0; r < pattern.repeatCount; ++r)
        {
            const auto idPrefix = flattenedIdPrefix(p, r);
            appendNotes(pattern.notes, performance.notes, flat.noteOrigins, p, r, offset, registerOffset, idPrefix);
            appendNotes(pattern.progression, performance.progression, flat.progressionOrigins, p, r, offset,
                        registerOffset, idPrefix);

            for (const auto& pedal : pattern.pedal)
            {
                auto& copy = performance.pedal.emplace_back(pedal);
                copy.id = idPrefix + pedal.id;
                copy.startBeat = pedal.startBeat + offset;
                flat.pedalOrigins.push_back({p, r, offset, pedal.id, copy});
            }

            // Pattern 0 of 4 beats played twice, then Pattern 1 of 8 beats once, gives offsets 0,
            // 4 and 8 and a length of 16. Note n1 at beat 1 of Pattern 0 appears in the second
            // repeat as section:0:1:n1 at beat 5.
            offset += pattern.lengthBeats;
        }
    }

    performance.lengthBeats = offset;
    return flat;
}
} // namespace Dunvane

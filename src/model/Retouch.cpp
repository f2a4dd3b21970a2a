#include "model/Retouch.h"

#include "model/ProjectValidation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Dunvane
{
namespace
{
constexpr double maximumStrumBeats = 0.5;
constexpr double minimumLengthFactor = 0.05;
constexpr double maximumLengthFactor = 2.0;
constexpr double minimumQuantizeBeats = 1.0 / 24.0;
constexpr double maximumQuantizeBeats = 4.0;

// Slack for starts and ends that arithmetic left a hair off a grid line or the Pattern end.
constexpr double timingTolerance = 1.0e-9;

// Distance from the nearest grid line beyond which a start counts as placed off the grid.
constexpr double offGridTolerance = 1.0e-6;

// Where the Pattern-grid snap parks a note whose nearest line is the Pattern end.
constexpr double endClearanceBeats = 0.001;

bool isAmountInRange(RetouchOperation operation, double amount) noexcept
{
    if (!std::isfinite(amount))
        return false;

    switch (operation)
    {
    case RetouchOperation::strum: return amount >= 0.0 && amount <= maximumStrumBeats;
    case RetouchOperation::noteLength: return amount >= minimumLengthFactor && amount <= maximumLengthFactor;
    case RetouchOperation::quantize: return amount >= minimumQuantizeBeats && amount <= maximumQuantizeBeats;
    }

    // A tool code from nowhere has no range an amount could lie in.
    return false;
}

bool isKnownDirection(StrumDirection direction) noexcept
{
    return direction == StrumDirection::up || direction == StrumDirection::down
           || direction == StrumDirection::alternate;
}

// Collects the indexes of the notes a tool edits; false when the selection no
// longer matches the Pattern's notes one to one.
bool findEditedNotes(const Performance& pattern, const juce::StringArray& selectedIds, std::vector<size_t>& edited)
{
    edited.clear();

    if (selectedIds.isEmpty())
    {
        for (size_t i = 0; i < pattern.notes.size(); ++i)
            edited.push_back(i);

        return true;
    }

    std::vector<juce::String> sortedIds(selectedIds.begin(), selectedIds.end());
    std::sort(sortedIds.begin(), sortedIds.end());

    if (std::adjacent_find(sortedIds.begin(), sortedIds.end()) != sortedIds.end())
        return false;

    for (size_t i = 0; i < pattern.notes.size(); ++i)
        if (std::binary_search(sortedIds.begin(), sortedIds.end(), pattern.notes[i].id))
            edited.push_back(i);

    // A Pattern that carries a selected id twice matches more notes than were
    // selected; the tool cannot tell which one the user meant.
    return edited.size() == sortedIds.size();
}

// Orders adaptive notes by tone index rather than sounding pitch. Wide
// arithmetic keeps out-of-range fields of an unchecked note from overflowing.
std::int64_t pitchKey(const NoteEvent& note) noexcept
{
    const std::int64_t tone = note.target.basis == TargetBasis::fixed ? note.target.fixedMidiNote : note.target.index;
    return tone + static_cast<std::int64_t>(note.target.chromaticOffset) + 12 * static_cast<std::int64_t>(note.octave);
}

// Start order that stays a strict weak ordering when a start is NaN (sorted
// last), so that an unchecked Pattern reaches validation instead of breaking the sort.
bool startsBefore(double a, double b) noexcept
{
    if (std::isnan(a) || std::isnan(b))
        return !std::isnan(a) && std::isnan(b);

    return a < b;
}

bool strumsBefore(const NoteEvent& a, const NoteEvent& b) noexcept
{
    if (startsBefore(a.startBeat, b.startBeat))
        return true;

    if (startsBefore(b.startBeat, a.startBeat))
        return false;

    const auto keyA = pitchKey(a);
    const auto keyB = pitchKey(b);

    if (keyA != keyB)
        return keyA < keyB;

    return a.id.compare(b.id) < 0;
}

void strumNotes(std::vector<NoteEvent>& notes, std::vector<size_t> edited, double amount, StrumDirection direction)
{
    if (amount <= 0.0)
        return;

    std::sort(edited.begin(), edited.end(), [&notes](size_t a, size_t b) { return strumsBefore(notes[a], notes[b]); });

    int strummedGroups = 0;
    size_t groupBegin = 0;

    while (groupBegin < edited.size())
    {
        const auto groupStart = notes[edited[groupBegin]].startBeat;
        auto groupEnd = groupBegin + 1;

        while (groupEnd < edited.size() && notes[edited[groupEnd]].startBeat == groupStart)
            ++groupEnd;

        const auto count = groupEnd - groupBegin;

        if (count >= 2)
        {
            const auto reversed = direction == StrumDirection::down
                                  || (direction == StrumDirection::alternate && strummedGroups % 2 == 1);
            const auto span = static_cast<double>(count - 1);

            for (size_t position = 0; position < count; ++position)
            {
                const auto step = reversed ? count - 1 - position : position;
                auto& note = notes[edited[groupBegin + position]];
                note.startBeat = groupStart + static_cast<double>(step) * amount / span;
                note.freeTiming = true;
            }

            ++strummedGroups;
        }

        groupBegin = groupEnd;
    }
}

void quantizeNote(NoteEvent& note, double gridBeats, double lengthBeats, double patternStepBeats) noexcept
{
    auto start = std::max(std::round(note.startBeat / gridBeats) * gridBeats, 0.0);

    // The tool stays on its own grid: a note rounded onto the end goes back to the last line before it.
    if (start >= lengthBeats - timingTolerance)
        start = std::max(std::floor((lengthBeats - timingTolerance) / gridBeats) * gridBeats, 0.0);

    if (note.startBeat + note.durationBeats <= lengthBeats + timingTolerance)
        note.durationBeats = std::min(lengthBeats - start, note.durationBeats);

    note.startBeat = start;
    note.freeTiming = isOffGrid(start, patternStepBeats);
}

bool snapToGrid(NoteEvent& event, double stepBeats, double lengthBeats) noexcept
{
    if (event.freeTiming)
        return false;

    const auto snapped = std::min(std::max(std::round(event.startBeat / stepBeats) * stepBeats, 0.0),
                                  std::max(lengthBeats - endClearanceBeats, 0.0));

    if (std::abs(snapped - event.startBeat) <= timingTolerance)
        return false;

    if (event.startBeat + event.durationBeats <= lengthBeats + timingTolerance)
        event.durationBeats = std::min(lengthBeats - snapped, event.durationBeats);

    event.startBeat = snapped;
    return true;
}

void markEventsOffGrid(std::vector<NoteEvent>& events, double stepBeats) noexcept
{
    for (auto& event : events)
        if (isOffGrid(event.startBeat, stepBeats))
            event.freeTiming = true;
}

juce::Result checkToolChoice(RetouchOperation operation, double amount, StrumDirection direction)
{
    if (!isAmountInRange(operation, amount))
        return juce::Result::fail("Tool amount is out of range");

    if (!isKnownDirection(direction))
        return juce::Result::fail("Unknown strum direction");

    return juce::Result::ok();
}
} // namespace

juce::Result retouchNotes(Performance& pattern, const juce::StringArray& selectedIds, RetouchOperation operation,
                          double amount, StrumDirection direction)
{
    if (auto checked = checkToolChoice(operation, amount, direction); checked.failed())
        return checked;

    auto edited = pattern;
    std::vector<size_t> editedNotes;

    if (!findEditedNotes(edited, selectedIds, editedNotes))
        return juce::Result::fail("The note selection has changed; reopen the tool");

    if (editedNotes.empty())
        return juce::Result::fail("There are no notes to edit");

    switch (operation)
    {
    case RetouchOperation::noteLength:
        for (const auto index : editedNotes)
            edited.notes[index].durationBeats *= amount;
        break;

    case RetouchOperation::quantize:
    {
        const auto patternStep = quantizationStepBeats(edited.quantization);

        for (const auto index : editedNotes)
            quantizeNote(edited.notes[index], amount, edited.lengthBeats, patternStep);
        break;
    }

    case RetouchOperation::strum: strumNotes(edited.notes, std::move(editedNotes), amount, direction); break;
    }

    if (auto result = validatePerformance(edited, "Pattern", nullptr); result.failed())
        return result;

    pattern = std::move(edited);
    return juce::Result::ok();
}

juce::Result strumChords(std::vector<NoteEvent>& notes, double amount, StrumDirection direction)
{
    if (auto checked = checkToolChoice(RetouchOperation::strum, amount, direction); checked.failed())
        return checked;

    std::vector<size_t> every(notes.size());
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = i;

    strumNotes(notes, std::move(every), amount, direction);
    return juce::Result::ok();
}

bool applyPatternQuantization(Project& project)
{
    auto moved = false;

    for (auto& section : project.sections)
    {
        for (auto& pattern : section.sequence)
        {
            const auto step = quantizationStepBeats(pattern.quantization);

            if (step <= 0.0)
                continue;

            const auto length = std::max(pattern.lengthBeats, 0.0);

            for (auto& note : pattern.notes)
                moved = snapToGrid(note, step, length) || moved;

            for (auto& event : pattern.progression)
                moved = snapToGrid(event, step, length) || moved;
        }
    }

    return moved;
}

void markOffGridAsFreeTiming(Performance& pattern)
{
    const auto step = quantizationStepBeats(pattern.quantization);

    if (step <= 0.0)
        return;

    markEventsOffGrid(pattern.notes, step);
    markEventsOffGrid(pattern.progression, step);
}

bool isOffGrid(double position, double step) noexcept
{
    if (!(step > 0.0))
        return false;

    return std::abs(position - std::round(position / step) * step) > offGridTolerance;
}
} // namespace Dunvane

#include "model/SectionCommands.h"

#include "model/ProjectValidation.h"
#include "model/SectionFlattening.h"

#include <algorithm>
#include <cmath>

namespace Dunvane
{
namespace
{
constexpr double longestSectionBeats = 256.0;

template <typename Event>
bool anyStartsAtOrAfter(const std::vector<Event>& events, double beat)
{
    return std::any_of(events.begin(), events.end(), [beat](const Event& event) { return event.startBeat >= beat; });
}

void lengthen(std::vector<Performance>& sequence, double missingBeats)
{
    auto& last = sequence.back();

    if (last.repeatCount == 1)
    {
        last.lengthBeats += missingBeats;
        return;
    }

    auto extension = last;
    extension.notes.clear();
    extension.progression.clear();
    extension.pedal.clear();
    extension.repeatCount = 1;
    extension.lengthBeats = missingBeats;
    sequence.push_back(std::move(extension));
}

void shorten(std::vector<Performance>& sequence, double durationBeats)
{
    std::vector<Performance> kept;
    double start = 0.0;

    for (const auto& pattern : sequence)
    {
        if (start >= durationBeats)
            break;

        const auto end = start + pattern.lengthBeats * pattern.repeatCount;

        if (end <= durationBeats)
        {
            kept.push_back(pattern);
            start = end;
            continue;
        }

        // The new end falls inside this Pattern: one single copy per repeat
        // that still starts before it, the last cut at the new end.
        for (int r = 0; r < pattern.repeatCount && start < durationBeats; ++r)
        {
            auto& copy = kept.emplace_back(pattern);
            copy.repeatCount = 1;
            copy.lengthBeats = std::min(pattern.lengthBeats, durationBeats - start);
            start += pattern.lengthBeats;
        }

        break;
    }

    sequence = std::move(kept);
}
} // namespace

juce::Result sectionWithDuration(Project& project, int sectionIndex, double durationBeats)
{
    if (sectionIndex < 0 || sectionIndex >= static_cast<int>(project.sections.size()) || !std::isfinite(durationBeats)
        || !(durationBeats > 0.0) || durationBeats > longestSectionBeats)
        return juce::Result::fail("Choose a Section duration between 1 and 64 bars");

    const auto flat = flattenSection(project, sectionIndex);
    const auto currentBeats = flat.performance.lengthBeats;

    if (durationBeats == currentBeats)
        return juce::Result::ok();

    const auto& section = project.sections[static_cast<size_t>(sectionIndex)];

    if (section.hasProgression)
        return juce::Result::fail(
            "This Section follows its progression duration. Import a new progression to change it.");

    if (anyStartsAtOrAfter(flat.performance.notes, durationBeats)
        || anyStartsAtOrAfter(flat.performance.progression, durationBeats))
        return juce::Result::fail(
            "Notes start beyond that duration. Move or remove them before shortening the Section.");

    if (anyStartsAtOrAfter(flat.performance.pedal, durationBeats))
        return juce::Result::fail(
            "Sustain starts beyond that duration. Move or remove it before shortening the Section.");

    auto copy = project;
    auto& sequence = copy.sections[static_cast<size_t>(sectionIndex)].sequence;

    if (!sequence.empty())
    {
        if (durationBeats > currentBeats)
            lengthen(sequence, durationBeats - currentBeats);
        else
            shorten(sequence, durationBeats);
    }

    if (auto r = validateProject(copy); r.failed())
        return r;

    project = std::move(copy);
    return juce::Result::ok();
}
} // namespace Dunvane

/*
 * Weighs a Project for the undo history and swaps whole song snapshots in and out through one
 * callback. Both perform and undo go through install, which hands the stored snapshot to that
 * callback and reduces its answer to a bool. Merging builds a fresh action from this one's
 * callback and before, plus the next one's after.
 */
#include "model/UndoableChange.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Dunvane
{
namespace
{
constexpr std::uint64_t projectBaseBytes = 1024;
constexpr std::uint64_t patternBaseBytes = 512;
constexpr std::uint64_t eventBytes = 160;
constexpr unsigned bytesPerUnitShift = 8; // 256 bytes per undo unit
} // namespace

std::uint64_t estimatedProjectBytes(const Project& project) noexcept
{
    auto bytes = projectBaseBytes;

    for (const auto& section : project.sections)
    {
        for (const auto& pattern : section.sequence)
        {
            const auto events = static_cast<std::uint64_t>(pattern.notes.size())
                                + static_cast<std::uint64_t>(pattern.progression.size())
                                + static_cast<std::uint64_t>(pattern.pedal.size());
            // A Project holding one Pattern of 10 events weighs 1024 + 512 + 1600 = 3136 bytes.
            bytes += patternBaseBytes + eventBytes * events;
        }
    }

    return bytes;
}

ProjectChangeAction::ProjectChangeAction(ApplyFunction applyToUse, Project projectBefore, Project projectAfter)
    : apply(std::move(applyToUse)), before(std::move(projectBefore)), after(std::move(projectAfter))
{
}

ProjectChangeAction::~ProjectChangeAction() = default;

bool ProjectChangeAction::install(const Project& project) const
{
    // Calling an empty std::function would throw, so a missing callback becomes a failed action.
    if (!apply)
        return false;

    return apply(project).wasOk();
}

bool ProjectChangeAction::perform()
{
    return install(after);
}

bool ProjectChangeAction::undo()
{
    return install(before);
}

int ProjectChangeAction::getSizeInUnits()
{
    // Two such snapshots give 6272 bytes, and the shift makes that 24 units. Clamping happens in
    // 64 bits, before the cast to int.
    const auto units = (estimatedProjectBytes(after) + estimatedProjectBytes(before)) >> bytesPerUnitShift;

    // The manager sums units in an int; no Project that fits in memory comes near the limit.
    return static_cast<int>(
        std::min<std::uint64_t>(units, static_cast<std::uint64_t>(std::numeric_limits<int>::max())));
}

juce::UndoableAction* ProjectChangeAction::createCoalescedAction(juce::UndoableAction* next)
{
    auto* nextChange = dynamic_cast<ProjectChangeAction*>(next);

    if (nextChange == nullptr)
        return nullptr;

    // The song already is next's after, so the merged action is stored without being performed.
    return new ProjectChangeAction(apply, before, std::move(nextChange->after));
}
} // namespace Dunvane

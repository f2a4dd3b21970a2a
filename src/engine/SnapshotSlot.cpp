/*
 * Keeps one hook for all slots and calls it on the reporting thread, so a hook that blocks pauses
 * that step.
 */
#include "engine/SnapshotSlot.h"

namespace Dunvane
{
namespace
{
std::atomic<SnapshotStepHook> stepHook{nullptr};
} // namespace

void setSnapshotStepHook(SnapshotStepHook hook) noexcept
{
    stepHook.store(hook, std::memory_order_release);
}

void reportSnapshotStep(SnapshotStep step)
{
    if (const auto hook = stepHook.load(std::memory_order_acquire))
        hook(step);
}
} // namespace Dunvane

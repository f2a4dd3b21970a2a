// Snapshots that the audio thread may read are made here and report their
// birth and death to the lifetime hook.

#include "engine/SnapshotLifetime.h"

#include <atomic>
#include <utility>

namespace Dunvane
{
namespace
{
std::atomic<SnapshotLifetimeHook> lifetimeHook{nullptr};

void reportLifetime(SnapshotKind kind, SnapshotEvent event)
{
    if (const auto hook = lifetimeHook.load(std::memory_order_acquire))
        hook(kind, event);
}

template <typename T>
std::shared_ptr<const T> makeTrackedCopy(T value, SnapshotKind kind)
{
    auto owned = std::make_unique<const T>(std::move(value));
    reportLifetime(kind, SnapshotEvent::created);
    return std::shared_ptr<const T>(owned.release(),
                                    [kind](const T* object)
                                    {
                                        reportLifetime(kind, SnapshotEvent::destroyed);
                                        delete object;
                                    });
}
} // namespace

void setSnapshotLifetimeHook(SnapshotLifetimeHook hook) noexcept
{
    lifetimeHook.store(hook, std::memory_order_release);
}

std::shared_ptr<const Project> makeProjectSnapshot(Project project)
{
    return makeTrackedCopy(std::move(project), SnapshotKind::project);
}

std::shared_ptr<const CompiledProject> trackCompiledSnapshot(std::shared_ptr<const CompiledProject> compiled)
{
    if (compiled == nullptr)
        return compiled;
    // The compiler made the object; an outer owner whose deleter reports and
    // then lets the compiler's reference go keeps the destruction on the
    // thread that drops the last outer reference.
    const auto* object = compiled.get();
    reportLifetime(SnapshotKind::compiledProject, SnapshotEvent::created);
    return std::shared_ptr<const CompiledProject>(object,
                                                  [inner = std::move(compiled)](const CompiledProject*) mutable
                                                  {
                                                      reportLifetime(SnapshotKind::compiledProject,
                                                                     SnapshotEvent::destroyed);
                                                      inner.reset();
                                                  });
}

std::shared_ptr<const CompiledTimeline> makeTimelineSnapshot(const CompiledTimeline& timeline)
{
    return makeTrackedCopy(timeline, SnapshotKind::previewTimeline);
}
} // namespace Dunvane

#pragma once

#include "engine/CompiledProject.h"
#include "model/SongRecords.h"

#include <memory>

namespace Dunvane
{
// What a snapshot shared with the audio thread holds.
enum class SnapshotKind
{
    project,
    compiledProject,
    previewTimeline
};

enum class SnapshotEvent
{
    created,
    destroyed
};

// Observer of the life of every snapshot that the audio thread may read. It is
// called on the thread that creates or destroys the object, so tests can prove
// that no snapshot ever dies on the audio thread and none outlives its owner.
// Null (the default) costs one relaxed load per snapshot.
using SnapshotLifetimeHook = void (*)(SnapshotKind, SnapshotEvent);
void setSnapshotLifetimeHook(SnapshotLifetimeHook hook) noexcept;

// Shared copies whose deleters report to the lifetime hook. Every snapshot that
// is published to the audio thread is made by one of these.
std::shared_ptr<const Project> makeProjectSnapshot(Project project);
std::shared_ptr<const CompiledProject> trackCompiledSnapshot(std::shared_ptr<const CompiledProject> compiled);
std::shared_ptr<const CompiledTimeline> makeTimelineSnapshot(const CompiledTimeline& timeline);
} // namespace Dunvane

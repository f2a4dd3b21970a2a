#pragma once

#include "engine/SnapshotLifetime.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <thread>

namespace Dunvane::test
{
// Counts every snapshot made and destroyed while it exists, and which of them
// died on the thread named as the audio thread. It installs the processor's
// lifetime hook for its own lifetime, so it must outlive the processors it
// watches.
class LifetimeLog
{
public:
    static constexpr size_t kinds = 3;

    LifetimeLog()
    {
        active() = this;
        setSnapshotLifetimeHook(&record);
    }

    ~LifetimeLog()
    {
        setSnapshotLifetimeHook(nullptr);
        active() = nullptr;
    }

    int live(SnapshotKind kind) const
    {
        const auto k = static_cast<size_t>(kind);
        return created[k].load() - destroyed[k].load();
    }

    std::atomic<std::thread::id> audioThread{};
    std::array<std::atomic<int>, kinds> created{};
    std::array<std::atomic<int>, kinds> destroyed{};
    std::array<std::atomic<int>, kinds> destroyedOnAudioThread{};

private:
    static LifetimeLog*& active()
    {
        static LifetimeLog* log = nullptr;
        return log;
    }

    static void record(SnapshotKind kind, SnapshotEvent event)
    {
        auto& log = *active();
        const auto k = static_cast<size_t>(kind);

        if (event == SnapshotEvent::created)
        {
            ++log.created[k];
            return;
        }

        ++log.destroyed[k];
        if (std::this_thread::get_id() == log.audioThread.load())
            ++log.destroyedOnAudioThread[k];
    }

    JUCE_DECLARE_NON_COPYABLE(LifetimeLog)
};
} // namespace Dunvane::test

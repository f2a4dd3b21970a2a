#pragma once

#include "model/SongRecords.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>

// One undoable change of the song: the whole Project before and after it, and
// the callback that installs a Project as the current song. Undo and redo
// install the stored Project wholesale, so neither depends on the state the
// song is in by then.

namespace Dunvane
{
// A cheap size weight of a Project for the undo history, from list lengths
// only: 1024, plus 512 + 160 per event for every Pattern. It is not the JSON
// size; the undo manager asks for it on every perform and merge, so it must
// never write JSON.
std::uint64_t estimatedProjectBytes(const Project& project) noexcept;

class ProjectChangeAction : public juce::UndoableAction
{
public:
    // Installs the given Project as the current song; ok when it did.
    using ApplyFunction = std::function<juce::Result(const Project&)>;

    ProjectChangeAction(ApplyFunction apply, Project before, Project after);
    ~ProjectChangeAction() override;

    // Installs after (perform) or before (undo). False without a callback or
    // when the callback fails; the failure's message is not kept.
    bool perform() override;
    bool undo() override;

    // (estimate of after + estimate of before) / 256, rounded down.
    int getSizeInUnits() override;

    // Any two Project changes merge: the result spans from this action's
    // before to next's after. The undo manager discards next right after a
    // merge, so its after is taken over by move rather than copied; this
    // action stays untouched, because the manager still asks it for its size.
    // Null when next is not a ProjectChangeAction.
    juce::UndoableAction* createCoalescedAction(juce::UndoableAction* next) override;

    const Project& getBefore() const noexcept
    {
        return before;
    }
    const Project& getAfter() const noexcept
    {
        return after;
    }

private:
    bool install(const Project& project) const;

    ApplyFunction apply;
    Project before;
    Project after;

    JUCE_DECLARE_NON_COPYABLE(ProjectChangeAction)
};
} // namespace Dunvane

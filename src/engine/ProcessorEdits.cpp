// How the song changes: every edit is validated, compiled and published as a
// whole new snapshot on the message thread, and every snapshot it replaces is
// kept until the audio thread can no longer be holding it.

#include "engine/DunvaneAudioProcessor.h"

#include "engine/SectionCompiler.h"
#include "engine/SectionParameter.h"
#include "engine/StarterProject.h"
#include "model/ProjectValidation.h"
#include "model/Retouch.h"
#include "model/ScaleChanges.h"
#include "model/UndoableChange.h"

#include <unordered_map>

namespace
{
using Dunvane::CompiledProject;
using Dunvane::Project;

// Content ignores names, the song's name and the selected Section; the
// current Section goes first because an edit usually changes that one.
bool sameSongContent(const Project& before, const Project& after, bool ignoreProgressionSound)
{
    // The count check comes first because sameAt uses one index for both lists; with equal counts
    // no lookup can run past the end of before.
    if (before.sections.size() != after.sections.size() || !Dunvane::sameSongSettings(before, after))
        return false;

    // The index can be negative when no Section is current. The early check is then skipped, and
    // the loop below compares every Section because no index equals a negative first.
    const auto first = after.currentSectionIndex();
    const auto sameAt = [&](size_t index)
    { return Dunvane::sameSection(before.sections[index], after.sections[index], true, ignoreProgressionSound); };

    if (first >= 0 && !sameAt(static_cast<size_t>(first)))
        return false;
    for (size_t index = 0; index < after.sections.size(); ++index)
        if (static_cast<int>(index) != first && !sameAt(index))
            return false;
    return true;
}

// Tells commitProject whether the host must read the Section names again. A missing old song
// counts as changed, so the first commit refreshes them too. Names are compared by index, so
// swapping two differently named Sections also returns true.
bool sectionListChanged(const Project* before, const Project& after)
{
    if (before == nullptr || before->sections.size() != after.sections.size())
        return true;
    for (size_t index = 0; index < after.sections.size(); ++index)
        if (before->sections[index].name != after.sections[index].name)
            return true;
    return false;
}

// Works in two steps: at least one Section must have a different progression sound, and the songs
// must be equal once that sound is ignored. Without the first step two identical songs would pass
// as well. If a note moved along with the sound, the second step fails and the edit is treated as
// an ordinary one.
bool onlyProgressionSoundChanged(const Project& before, const Project& after)
{
    if (before.sections.size() != after.sections.size())
        return false;
    bool soundChanged = false;
    for (size_t index = 0; index < after.sections.size(); ++index)
        soundChanged =
            soundChanged || before.sections[index].progressionSound != after.sections[index].progressionSound;
    return soundChanged && sameSongContent(before, after, true);
}

// Equal Section lengths let sounding notes continue; a NaN counts as changed.
bool sameTiming(const CompiledProject* a, const CompiledProject* b)
{
    // A missing song on either side counts as changed timing, so the callers ask for a restart
    // rather than a refresh. Lengths are compared one by one, not as a total: 16 and 8 beats
    // against 8 and 16 is a change although both add up to 24.
    if (a == nullptr || b == nullptr || a->sections.size() != b->sections.size())
        return false;
    for (size_t index = 0; index < a->sections.size(); ++index)
        if (!(a->sections[index].lengthBeats == b->sections[index].lengthBeats))
            return false;
    return true;
}

// All four fields are compared whatever the basis is, so a difference in any one of them makes
// takeCarriedPitches treat the note as edited and leave its pitch alone.
bool sameTarget(const Dunvane::NoteTarget& a, const Dunvane::NoteTarget& b)
{
    return a.basis == b.basis && a.index == b.index && a.fixedMidiNote == b.fixedMidiNote
           && a.chromaticOffset == b.chromaticOffset;
}

// Gaining or losing an own scale is a difference in itself. Two Sections that both have none are
// equal here, even when the song's scale differs between them; the caller checks that separately.
bool ownScalesDiffer(const Dunvane::Section& a, const Dunvane::Section& b)
{
    if (a.scale.has_value() != b.scale.has_value())
        return true;
    return a.scale.has_value() && !Dunvane::sameScale(*a.scale, *b.scale);
}

// The Section pairs whose own scale an edit changed: same count, same name at
// the index, different own scale.
std::vector<size_t> sectionsWithChangedOwnScale(const Project& current, const Project& incoming)
{
    std::vector<size_t> changed;
    // With different counts an index no longer points to the same Section in both songs, so no
    // pair is reported.
    if (current.sections.size() != incoming.sections.size())
        return changed;
    // A Section that was renamed in the same edit is not paired, so its new own scale is not
    // applied to the copy that supplies the carried pitches.
    for (size_t index = 0; index < current.sections.size(); ++index)
        if (current.sections[index].name == incoming.sections[index].name
            && ownScalesDiffer(current.sections[index], incoming.sections[index]))
            changed.push_back(index);
    return changed;
}

// Events of incoming that the edit left as they were in current take their
// pitch from moved (current after the scale change), matched by id.
void takeCarriedPitches(const std::vector<Dunvane::NoteEvent>& current, const std::vector<Dunvane::NoteEvent>& moved,
                        std::vector<Dunvane::NoteEvent>& incoming)
{
    // Ids are looked up through a map so that long patterns are not searched once per event.
    // emplace does not overwrite, so with a duplicate id at indices 2 and 5 the event at 2 is the
    // one compared and carried.
    std::unordered_map<juce::String, size_t> firstById;
    firstById.reserve(current.size());
    for (size_t index = 0; index < current.size(); ++index)
        firstById.emplace(current[index].id, index);

    for (auto& event : incoming)
    {
        const auto found = firstById.find(event.id);
        // An event that is new in incoming has no earlier pitch to carry and keeps its own. The
        // size check guards the lookup in moved, which relies on the scale change leaving events
        // at the same index as in current.
        if (found == firstById.end() || found->second >= moved.size())
            continue;
        const auto& before = current[found->second];
        // A different octave or target means the edit itself set this pitch. Taking the moved one
        // would overwrite what the user just entered.
        if (before.octave != event.octave || !sameTarget(before.target, event.target))
            continue;
        const auto& after = moved[found->second];
        // The three pitch fields are taken together so they describe one and the same note;
        // everything else in the event, such as a changed position, stays as the edit left it.
        event.octave = after.octave;
        event.target = after.target;
        event.scalePosition = after.scalePosition;
    }
}
} // namespace

//==============================================================================
DunvaneAudioProcessor::RetiredSnapshots::RetiredSnapshots(const Dunvane::SnapshotReader& audioReader) noexcept
    : reader(audioReader)
{
}

// The timer stops first so that no further purge is started. The entries are swapped out under the
// lock and destroyed after it is released. The reader is not consulted here, so the audio thread
// must be done with every snapshot before this object goes.
DunvaneAudioProcessor::RetiredSnapshots::~RetiredSnapshots()
{
    stopTimer();
    std::vector<Entry> released;
    {
        const juce::ScopedLock scope(lock);
        released.swap(entries);
    }
}

// Takes over a snapshot that was just swapped out of its slot. Null is accepted because a slot
// that was still empty gives null back, as on the first commit or when no audition was set.
void DunvaneAudioProcessor::RetiredSnapshots::retire(std::shared_ptr<const void> snapshot)
{
    if (snapshot == nullptr)
        return;
    {
        const juce::ScopedLock scope(lock);
        // The stamp is taken after the caller's exchange, so any block that could have read the
        // old snapshot began before it. Retiring a snapshot that is still published would break
        // this, because later blocks could pick it up again.
        entries.push_back({std::move(snapshot), reader.stamp()});
    }
    Dunvane::reportSnapshotStep(Dunvane::SnapshotStep::retired);
}

void DunvaneAudioProcessor::RetiredSnapshots::purge()
{
    std::vector<Entry> released;
    {
        const juce::ScopedLock scope(lock);
        std::vector<Entry> kept;
        for (auto& entry : entries)
        {
            // The entry holds one reference itself, so a count of 1 means nobody else shares the
            // snapshot. An editor that still holds one makes it 2, and the entry waits for a later
            // pass. The count alone is not enough: the audio thread may read through a plain
            // pointer, which only the stamp covers.
            const bool free = entry.snapshot.use_count() < 2 && reader.hasLeftSince(entry.stamp);
            (free ? released : kept).push_back(std::move(entry));
        }
        entries.swap(kept);
        Dunvane::reportSnapshotStep(Dunvane::SnapshotStep::purgeSorted);

        // The timer runs only while something is left waiting, so snapshots are released even if
        // no further edit comes. A running timer is not started again, because that would reset
        // its interval and a quick series of edits could keep putting the next tick off.
        if (entries.empty())
            stopTimer();
        else if (!isTimerRunning())
            startTimer(purgeIntervalMs);
    }
    Dunvane::reportSnapshotStep(Dunvane::SnapshotStep::purgeUnlocked);
    // released goes out of scope here, outside the lock: the snapshots die on this thread.
}

size_t DunvaneAudioProcessor::RetiredSnapshots::size() const
{
    const juce::ScopedLock scope(lock);
    return entries.size();
}

// The timer is started by purge, not by retire, so this can still be false between retiring a
// snapshot and the next purge.
bool DunvaneAudioProcessor::RetiredSnapshots::isWaiting() const
{
    return isTimerRunning();
}

void DunvaneAudioProcessor::RetiredSnapshots::timerCallback()
{
    purge();
}

//==============================================================================
Dunvane::Project DunvaneAudioProcessor::getProject() const
{
    // The shared pointer keeps the snapshot alive while it is copied, even if another commit
    // replaces it meanwhile. Before the first commit callers get the default song instead of null.
    if (const auto project = getProjectSnapshot())
        return *project;
    return Dunvane::makeDefaultProject();
}

std::shared_ptr<const Dunvane::Project> DunvaneAudioProcessor::getProjectSnapshot() const
{
    return currentProject.load();
}

std::shared_ptr<const Dunvane::Project> DunvaneAudioProcessor::getWrittenProjectSnapshot() const
{
    return writtenProject.load();
}

std::shared_ptr<const Dunvane::CompiledProject> DunvaneAudioProcessor::getCompiledProjectSnapshot() const
{
    return committedCompiled.load();
}

std::shared_ptr<const Dunvane::CompiledProject> DunvaneAudioProcessor::getAuditionProjectSnapshot() const
{
    return auditionCompiled.load();
}

bool DunvaneAudioProcessor::hasUnwrittenEdits() const
{
    const auto written = writtenProject.load();
    // Without a baseline there is nothing to compare with, so the song counts as having no
    // unwritten edits.
    if (written == nullptr)
        return false;
    const auto current = currentProject.load();
    // writeProjectEdits puts the same snapshot in both slots, so right after it this pointer check
    // answers without comparing the whole songs.
    if (current == written)
        return false;
    if (current == nullptr)
        return true;
    return !Dunvane::sameProject(*current, *written, true);
}

juce::Result DunvaneAudioProcessor::replaceProject(const Dunvane::Project& project, bool undoable,
                                                   bool moveWrittenNotesWithScale)
{
    const juce::ScopedLock edit(editLock);
    // The song is checked as it was given, before anything is changed, so a refused song leaves
    // the current one and the undo history as they were.
    if (auto valid = Dunvane::validateProject(project); valid.failed())
        return valid;

    auto snappedProject = project;
    const bool snapped = Dunvane::applyPatternQuantization(snappedProject);

    // This path leaves no undo step and returns before the scale carry, so
    // moveWrittenNotesWithScale has no effect here. A snapped song is validated again by the
    // compiler because its notes differ from those checked above.
    if (!undoable)
        return commitProject(snappedProject, !snapped);

    // Taken before the carry because it serves both as the reference for finding untouched notes
    // and as the state an undo returns to.
    auto before = getProject();
    bool changed = false;
    if (auto carried = carryWrittenNotesAcrossScaleChange(before, snappedProject, moveWrittenNotesWithScale, &changed);
        carried.failed())
        return carried;

    // Snapping or carrying may have moved a note out of range, so only an
    // untouched song skips the compiler's validation.
    editAlreadyValidated = !snapped && !changed;
    auto apply = [this](const Dunvane::Project& next)
    {
        // The flag is good for one commit only. The undo action keeps this function, so a later
        // call for an undo or redo finds the flag cleared and goes through full validation.
        const bool validated = editAlreadyValidated;
        editAlreadyValidated = false;
        return commitProject(next, validated);
    };
    auto action =
        std::make_unique<Dunvane::ProjectChangeAction>(std::move(apply), std::move(before), std::move(snappedProject));
    // release passes ownership to the undo manager, which deletes the action itself, also when
    // performing it fails.
    const bool performed = undoManager.perform(action.release(), "Edit Dunvane project");
    // Cleared again in case the action never called apply; a flag left set would let some later
    // undo skip validation.
    editAlreadyValidated = false;

    // The undo manager reports only success or failure, so the text of a failed commit is replaced
    // by a general one.
    return performed ? juce::Result::ok() : juce::Result::fail("Could not apply project edit");
}

juce::Result DunvaneAudioProcessor::commitProject(const Dunvane::Project& project, bool alreadyValidated)
{
    // replaceProject already holds this lock when it calls here; a JUCE critical section may be
    // entered again by the same thread.
    const juce::ScopedLock edit(editLock);
    retiredSnapshots.purge();

    std::shared_ptr<const Dunvane::CompiledProject> compiled;
    // Compiling comes before anything is published, so a failure returns with the old song, the
    // preview and the audition still in place.
    if (auto result = alreadyValidated ? Dunvane::compileProjectUnchecked(project, compiled)
                                       : Dunvane::compileProject(project, compiled);
        result.failed())
        return result;
    compiled = Dunvane::trackCompiledSnapshot(std::move(compiled));

    // Any successful commit ends the preview and the audition, even one that only selects another
    // Section, so that playback returns to the committed song. The audition is retired rather than
    // dropped because a running block may still be reading it.
    stopPreview();
    retiredSnapshots.retire(auditionCompiled.exchange(nullptr));

    // The old song is compared while this reference still holds it; after the exchanges below the
    // slot gives only the new one.
    auto oldProject = currentProject.load();
    const bool namesChanged = sectionListChanged(oldProject.get(), project);
    const bool sameContent = oldProject != nullptr && sameSongContent(*oldProject, project, false);
    // A kept unreadable state stands for the user's song until the song
    // really changes; this commit's own change message tells the editor.
    if (!sameContent)
        unreadableState.forget();
    bool timingKept = false;
    {
        // The inner scope ends this extra reference early. If it lived on, the old compiled song
        // would have a use count of 2 at the purge below and would have to wait for another pass.
        const auto oldCompiled = committedCompiled.load();
        timingKept = sameTiming(oldCompiled.get(), compiled.get());
    }

    // Auto-Advance chosen through the host's parameter is the host's choice,
    // not the song's: an edit that leaves the song's own mode as it was (a
    // Section selected, a note moved) keeps it. A restored song, or a change
    // of the song's own mode, sets the step from the song.
    const bool keepHostAutoAdvance = !restoringState && oldProject != nullptr && isAutoAdvanceSelected()
                                     && oldProject->sectionPlaybackMode == project.sectionPlaybackMode;

    retiredSnapshots.retire(currentProject.exchange(Dunvane::makeProjectSnapshot(project)));
    retiredSnapshots.retire(committedCompiled.exchange(std::move(compiled)));

    if (sectionParameter != nullptr)
    {
        // The parameter has one step per Section and one more for Auto-Advance. With 4 Sections
        // the steps 0 to 3 select a Section and step 4, equal to count, means Auto-Advance. The
        // step is set again on each commit because the count may have changed.
        const auto count = static_cast<int>(project.sections.size());
        const auto index =
            keepHostAutoAdvance || project.sectionPlaybackMode == Dunvane::SectionPlaybackMode::advanceSections
                ? count
                : project.activeSectionIndex;
        setParameterValueSilently(Dunvane::SectionParameter::valueForIndex(index, count));
    }

    // The parameter's texts are the Section names.
    if (namesChanged)
        updateHostDisplay(ChangeDetails().withParameterInfoChanged(true));

    // Worked out here because it still needs the old song, which is let go on the next line.
    const bool onlyProgressionSound =
        oldProject != nullptr && !sameContent && onlyProgressionSoundChanged(*oldProject, project);

    // The purge counts references, so this one must go first or the old song could not be released
    // in this pass.
    oldProject.reset();
    retiredSnapshots.purge();

    if (beforeCommitPlaybackRequests)
        beforeCommitPlaybackRequests();

    // Kept lengths let sounding notes continue where the new song still plays
    // them; changed lengths restart the position. Names, selection, the
    // progression sound and a mode switch leave playback alone.
    if (!sameContent && !onlyProgressionSound && !modeSwitchInProgress)
    {
        // These requests come after the new snapshots are published, so a block that sees a
        // request also finds the song it refers to.
        if (timingKept)
        {
            refreshRequested.store(true);
        }
        else
        {
            restartRequested.store(true);
            resyncRequested.store(true);
        }
    }

    sendChangeMessage();
    return juce::Result::ok();
}

void DunvaneAudioProcessor::stopPreview()
{
    preview.stop();
}

// Lets a song be heard without committing it: the current song, the baseline and the undo history
// stay as they are. If it does not compile, whatever was playing goes on.
juce::Result DunvaneAudioProcessor::setAuditionProject(const Dunvane::Project& project)
{
    const juce::ScopedLock edit(editLock);
    std::shared_ptr<const Dunvane::CompiledProject> compiled;
    if (auto result = Dunvane::compileProject(project, compiled); result.failed())
        return result;
    publishAudition(Dunvane::trackCompiledSnapshot(std::move(compiled)));
    return juce::Result::ok();
}

void DunvaneAudioProcessor::cancelAudition()
{
    const juce::ScopedLock edit(editLock);
    // Without this check a cancel with no audition would still request a refresh or restart of a
    // song that has not changed.
    if (auditionCompiled.load() != nullptr)
        publishAudition(nullptr);
}

void DunvaneAudioProcessor::publishAudition(std::shared_ptr<const Dunvane::CompiledProject> compiled)
{
    bool timingKept = false;
    {
        const auto committed = committedCompiled.load();
        const auto audition = auditionCompiled.load();
        // An audition takes precedence over the committed song, so the comparison is between what
        // sounds now and what will sound next. Cancelling an audition of 16 beats over a song of 8
        // therefore restarts, while equal lengths only refresh.
        const auto* playingNow = audition != nullptr ? audition.get() : committed.get();
        const auto* playingNext = compiled != nullptr ? compiled.get() : committed.get();
        timingKept = sameTiming(playingNow, playingNext);
    }

    // Must follow the comparison, since compiled is moved away here. The scope above has already
    // ended its own references, so they do not hold the old audition back from the purge.
    retiredSnapshots.retire(auditionCompiled.exchange(std::move(compiled)));
    retiredSnapshots.purge();

    if (timingKept)
    {
        refreshRequested.store(true);
    }
    else
    {
        restartRequested.store(true);
        resyncRequested.store(true);
    }
}

void DunvaneAudioProcessor::writeProjectEdits()
{
    const juce::ScopedLock edit(editLock);
    // The audio thread never reads the baseline slot, so the old baseline may
    // go at once.
    writtenProject.exchange(currentProject.load());
    // The old baseline may also be waiting in the retired list, held back by the slot's reference;
    // now that the slot has let go, this pass can release it.
    retiredSnapshots.purge();
    // Closes the current undo step, so that edits made after writing are not merged with those
    // made before it.
    undoManager.beginNewTransaction();
    updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
    sendChangeMessage();
}

juce::Result DunvaneAudioProcessor::revertProjectEdits()
{
    const juce::ScopedLock edit(editLock);
    const auto baseline = writtenProject.load();
    // With nothing to revert this succeeds without adding an undo step or notifying the host.
    if (baseline == nullptr || !hasUnwrittenEdits())
        return juce::Result::ok();

    // The user stays on the Section they are looking at when the baseline has it.
    auto project = *baseline;
    const auto current = currentProject.load();
    const auto active = current != nullptr ? current->activeSectionIndex : 0;
    // Limits the selection to the baseline's own Sections: with index 5 selected and a baseline of
    // 3 Sections, Section 2 is chosen. The max keeps the limit at 0 for an empty list.
    const auto lastIndex = std::max(0, static_cast<int>(project.sections.size()) - 1);
    project.activeSectionIndex = active < 0 ? 0 : std::min(active, lastIndex);

    // One transaction is opened before the revert and another after it, so a single undo brings
    // back exactly the reverted edits.
    undoManager.beginNewTransaction("Revert project changes");
    // The baseline already has the pitches that belong to its scale. Moving notes with the scale
    // would shift those the edits had left alone, and the result would no longer match the
    // baseline.
    auto result = replaceProject(project, true, false);
    undoManager.beginNewTransaction();

    if (result.wasOk())
    {
        notifyHostOfActiveSection();
        updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
    }
    return result;
}

juce::Result DunvaneAudioProcessor::selectSection(int index, bool notifyHost)
{
    const juce::ScopedLock edit(editLock);
    auto project = getProject();
    // Checked before anything is queued or committed, so a bad index from the caller has no
    // effect.
    if (index < 0 || index >= static_cast<int>(project.sections.size()))
        return juce::Result::fail("Section index is out of range");
    project.activeSectionIndex = index;

    // In Auto-Advance the host position decides the Section, so nothing is queued.
    const bool queued = sectionParameter == nullptr || !isAutoAdvanceSelected();
    if (queued)
        pendingSectionSwitch.store(index);

    // Committed without undo, so browsing through the Sections does not fill the undo history.
    auto result = replaceProject(project, false, true);
    // Only a switch queued by this call is withdrawn; -1 stands for no pending switch.
    if (result.failed() && queued)
        pendingSectionSwitch.store(-1);
    if (result.wasOk() && notifyHost)
        notifyHostOfActiveSection();
    return result;
}

juce::Result DunvaneAudioProcessor::setSectionPlaybackMode(int mode, bool syncHostParameter)
{
    const juce::ScopedLock edit(editLock);
    auto project = getProject();
    project.sectionPlaybackMode = static_cast<Dunvane::SectionPlaybackMode>(mode);
    const bool advance = project.sectionPlaybackMode == Dunvane::SectionPlaybackMode::advanceSections;

    // The audio thread switches its Section cursor at its next block.
    pendingPlaybackMode.store(advance ? 1 : 0);
    juce::Result result = juce::Result::ok();
    {
        // While this is set, commitProject requests neither refresh nor restart, because the
        // pending mode already tells the audio thread what to do. The setter restores the old
        // value on leaving the scope, whether or not the edit succeeded.
        const juce::ScopedValueSetter<bool> switching(modeSwitchInProgress, true);
        result = replaceProject(project, true, true);
    }
    if (result.failed())
    {
        // Withdraws the request made above, so the audio thread does not change to a mode the song
        // did not take.
        pendingPlaybackMode.store(-1);
        return result;
    }

    if (syncHostParameter && sectionParameter != nullptr)
    {
        // Leaving Auto-Advance puts the parameter on the Section that is playing. With 4 Sections,
        // switching Auto-Advance on gives step 4, and switching it off during Section 2 gives step
        // 2; a negative playing index becomes 0.
        const auto count = getSectionCount();
        const auto playing = playingSectionIndex.load();
        moveParameterInGesture(Dunvane::SectionParameter::valueForIndex(advance ? count : std::max(playing, 0), count));
    }
    return result;
}

juce::Result DunvaneAudioProcessor::carryWrittenNotesAcrossScaleChange(const Dunvane::Project& current,
                                                                       Dunvane::Project& incoming,
                                                                       bool moveWrittenNotesWithScale, bool* changed)
{
    bool touched = false;
    // Every return goes through here, so the caller learns whether incoming may have been altered
    // on the failing paths too.
    const auto finish = [&](juce::Result result)
    {
        if (changed != nullptr)
            *changed = touched;
        return result;
    };

    const auto changedOwnScales = sectionsWithChangedOwnScale(current, incoming);
    const bool songScaleChanged = !Dunvane::sameScale(current.scale, incoming.scale);
    const bool scaleChange = songScaleChanged || !changedOwnScales.empty();

    // Without the move nothing in incoming is altered, not even its scale positions.
    if (!moveWrittenNotesWithScale)
        return finish(juce::Result::ok());

    const auto written = Dunvane::PitchSource::written;
    // Both songs must use written pitches; an edit that also switches the pitch source carries
    // nothing.
    if (current.pitchSource == written && incoming.pitchSource == written && scaleChange)
    {
        // Set before any note is compared, so it can be true although no pitch changed. That only
        // costs the commit a full validation.
        touched = true;
        // The scales are applied to a copy of the current song, which gives each old note a before
        // and an after. Incoming receives only the pitches, so the rest of the edit is kept.
        auto moved = current;
        if (auto result = Dunvane::applyProjectScale(moved, incoming.scale); result.failed())
            return finish(result);
        // The song's scale is already in place at this point, so each Section's change is applied
        // on top of it. Incoming's own scale may be absent here, when the edit removed it.
        for (const auto index : changedOwnScales)
            if (auto result =
                    Dunvane::applySectionScale(moved, static_cast<int>(index), incoming.sections[index].scale);
                result.failed())
                return finish(result);

        const auto sectionCount = std::min(current.sections.size(), incoming.sections.size());
        for (size_t s = 0; s < sectionCount; ++s)
        {
            const auto& before = current.sections[s].sequence;
            const auto& after = moved.sections[s].sequence;
            auto& target = incoming.sections[s].sequence;
            // Patterns are paired by index and their events by id. A pattern that exists on one
            // side only is skipped, so added patterns keep their pitches as entered.
            const auto patternCount = std::min(before.size(), target.size());
            for (size_t p = 0; p < patternCount && p < after.size(); ++p)
            {
                takeCarriedPitches(before[p].notes, after[p].notes, target[p].notes);
                takeCarriedPitches(before[p].progression, after[p].progression, target[p].progression);
            }
        }
    }

    // Runs even when no scale changed. An update here counts as a change, which makes the commit
    // validate the song again.
    if (incoming.refreshScalePositions())
        touched = true;
    return finish(juce::Result::ok());
}

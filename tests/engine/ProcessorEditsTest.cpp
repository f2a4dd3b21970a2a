/*
 * Tests how DunvaneAudioProcessor turns edits into published snapshots, requests to the audio
 * thread, undo steps and host notifications. A typical test installs a song with startWith,
 * performs an operation and then compares the slot pointers, the pending atomics, the flags from
 * takeRequests and the calls a HostDisplayRecorder saw. The SnapshotLifetimeTest cases count
 * destructions through a LifetimeLog while a second thread, or a block entered by hand, may still
 * be using old snapshots. They establish an ownership rule: what is replaced stays in a list of
 * the message thread until the audio side has let go, so it is freed there.
 */
#include "engine/ProcessorTestSupport.h"

#include "engine/PluginState.h"
#include "engine/SectionCompiler.h"
#include "model/ProjectValidation.h"

#include <array>
#include <atomic>
#include <functional>
#include <thread>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// Installs the lifetime hook before the processor exists, so every snapshot it makes is counted.
class SnapshotLifetimeTest : public ::testing::Test
{
protected:
    SnapshotLifetimeTest()
    {
        processor = makeProcessor();
    }

    int live(SnapshotKind kind) const
    {
        return log.live(kind);
    }

    // Members are built in this order and destroyed in reverse, so the processor goes first, while
    // JUCE is still initialised and the log still counts. With the log below the processor, the
    // processor's last destructions would be missed.
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    LifetimeLog log;
    std::unique_ptr<DunvaneAudioProcessor> processor;
};

// A stand-in for the audio thread: loads what a block loads and keeps it until told to let go.
class HoldingThread
{
public:
    // Returns once the thread holds its snapshots, so whatever a test commits next replaces
    // snapshots that are in use.
    explicit HoldingThread(DunvaneAudioProcessor& processor, LifetimeLog* log = nullptr)
        : thread(
            [this, &processor, log]
            {
                if (log != nullptr)
                    log->audioThread.store(std::this_thread::get_id());
                // These locals are dropped when the lambda returns, on this thread. If one of them
                // were the last owner, the log would count a destruction on the audio thread.
                auto project = processor.getProjectSnapshot();
                auto compiled = processor.getCompiledProjectSnapshot();
                auto audition = processor.getAuditionProjectSnapshot();
                loaded.store(true);
                while (!release.load())
                    std::this_thread::yield();
            })
    {
        while (!loaded.load())
            std::this_thread::yield();
    }

    // The join makes the release complete on return, so a purge called next finds none of the
    // pointers still held by the thread.
    void letGo()
    {
        release.store(true);
        thread.join();
    }

    // A failed ASSERT can leave a test before it calls letGo, and destroying a std::thread that is
    // still joinable ends the program. After letGo the thread is not joinable and nothing is left
    // to do.
    ~HoldingThread()
    {
        if (thread.joinable())
            letGo();
    }

private:
    // Both flags stand above the thread because members are initialised in order of declaration
    // and the thread uses them as soon as it starts.
    std::atomic<bool> loaded{false};
    std::atomic<bool> release{false};
    std::thread thread;
};

// The four slots at one moment, compared by address: an equal song published in a new snapshot
// counts as a change. Holding shared owners also keeps the old objects alive, so a new snapshot
// cannot reuse an address and pass for the old one.
struct SlotPointers
{
    std::shared_ptr<const Project> current;
    std::shared_ptr<const Project> written;
    std::shared_ptr<const CompiledProject> compiled;
    std::shared_ptr<const CompiledProject> audition;

    explicit SlotPointers(const DunvaneAudioProcessor& processor)
        : current(processor.getProjectSnapshot()), written(processor.getWrittenProjectSnapshot()),
          compiled(processor.getCompiledProjectSnapshot()), audition(processor.getAuditionProjectSnapshot())
    {
    }

    bool operator==(const SlotPointers&) const = default;
};

//==============================================================================
TEST_F(ProcessorTest, InvalidSongChangesNoSlotFlagOrUndoStep)
{
    startWith(songWithSections(2));
    const SlotPointers before(*processor);
    auto invalid = songWithSections(2);
    invalid.midiChannel = 0;
    // The text comes from the validator itself, so the test demands that this message reaches the
    // caller without fixing its wording.
    const auto expected = validateProject(invalid).getErrorMessage();
    ASSERT_TRUE(expected.isNotEmpty());

    for (const bool undoable : {false, true})
    {
        SCOPED_TRACE(undoable ? "undoable" : "direct");
        const auto result = processor->replaceProject(invalid, undoable, true);

        EXPECT_EQ(result.getErrorMessage(), expected);
        EXPECT_TRUE(SlotPointers(*processor) == before);
        EXPECT_EQ(takeRequests(*processor), Requests{});
        EXPECT_FALSE(processor->undoManager.canUndo());
    }
}

TEST_F(ProcessorTest, SelectingASectionOutsideTheSongFails)
{
    startWith(songWithSections(3));
    const SlotPointers before(*processor);

    // Three Sections have the indices 0 to 2, so these are the nearest values outside on either
    // side.
    for (const int index : {-1, 3})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(processor->selectSection(index, true).getErrorMessage(), "Section index is out of range");
        EXPECT_EQ(processor->pendingSectionSwitch.load(), -1);
        EXPECT_TRUE(SlotPointers(*processor) == before);
    }
}

TEST_F(ProcessorTest, CommitAsksTheAudioThreadOnlyForWhatTheEditChanged)
{
    struct Case
    {
        const char* name;
        std::function<void(DunvaneAudioProcessor&, Project&)> edit;
        // In the cases below the first flag goes with a changed pitch, which keeps the lengths,
        // and the other two go with a changed Pattern length.
        Requests requests;
        bool unwritten;
        int parameterInfoChanges;
    };
    const auto replace = [](DunvaneAudioProcessor& p, Project& song)
    {
        const auto result = p.replaceProject(song, true, true);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    };
    // Choosing a Section is not an unwritten edit, although it commits. The name and the
    // progression sound do have to be written but ask nothing of playback, and the rename is the
    // one case that reports changed parameter info to the host.
    const std::vector<Case> cases{
        {"select another Section",
         [](DunvaneAudioProcessor& p, Project&) { ASSERT_TRUE(p.selectSection(2, false).wasOk()); },
         {},
         false,
         0},
        {"rename a Section",
         [&](DunvaneAudioProcessor& p, Project& song)
         {
             song.sections[1].name = "Bridge";
             replace(p, song);
         },
         {},
         true,
         1},
        {"change one pitch",
         [&](DunvaneAudioProcessor& p, Project& song)
         {
             song.sections[0].sequence[0].notes[0].target.fixedMidiNote = 70;
             replace(p, song);
         },
         {true, false, false},
         true,
         0},
        {"lengthen a Pattern",
         [&](DunvaneAudioProcessor& p, Project& song)
         {
             song.sections[1].sequence[0].lengthBeats = 8.0;
             replace(p, song);
         },
         {false, true, true},
         true,
         0},
        {"toggle progression sound only",
         [&](DunvaneAudioProcessor& p, Project& song)
         {
             song.sections[2].progressionSound = !song.sections[2].progressionSound;
             replace(p, song);
         },
         {},
         true,
         0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto start = songWithSections(3);
        start.sections[2].hasProgression = true;
        startWith(start);
        // Writing makes the start song the baseline and taking the requests empties them, so the
        // checks see what the edit alone caused. The recorder is attached after this for the same
        // reason.
        processor->writeProjectEdits();
        takeRequests(*processor);
        HostDisplayRecorder recorder;
        processor->addListener(&recorder);
        auto song = processor->getProject();

        c.edit(*processor, song);

        // The recorder lives for one round, so it has to be detached before it goes out of scope.
        processor->removeListener(&recorder);
        EXPECT_EQ(takeRequests(*processor), c.requests);
        EXPECT_EQ(processor->hasUnwrittenEdits(), c.unwritten);
        EXPECT_EQ(recorder.parameterInfoChanges, c.parameterInfoChanges);
    }
}

TEST_F(ProcessorTest, EditsWithoutANewTransactionBetweenThemUndoAsOne)
{
    const auto original = songWithSections(2);
    startWith(original);
    auto song = original;

    song.sections[0].sequence[0].notes[0].target.fixedMidiNote = 70;
    // JUCE's UndoManager adds actions to the current transaction until a new one is begun. Neither
    // commit begins one, so the single undo below takes back both the 71 and the 70.
    ASSERT_TRUE(processor->replaceProject(song, true, true).wasOk());
    song.sections[1].sequence[0].notes[0].target.fixedMidiNote = 71;
    ASSERT_TRUE(processor->replaceProject(song, true, true).wasOk());

    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Edit Dunvane project");
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_TRUE(sameProject(*processor->getProjectSnapshot(), original, false));
}

TEST_F(ProcessorTest, OffGridNotesAreSnappedBeforeTheyArePublished)
{
    startWith(songWithSections(1));
    auto song = songWithSections(1);
    song.sections[0].sequence[0].notes[0].startBeat = 0.26;

    ASSERT_TRUE(processor->replaceProject(song, true, true).wasOk());

    EXPECT_DOUBLE_EQ(processor->getProjectSnapshot()->sections[0].sequence[0].notes[0].startBeat, 0.25);
}

//==============================================================================
TEST_F(ProcessorTest, WriteAndRevertMoveTheEditBaseline)
{
    startWith(songWithSections(3));
    processor->writeProjectEdits();
    EXPECT_FALSE(processor->hasUnwrittenEdits());
    // Equal pointers mean that the baseline shares the current snapshot and is not a copy of it.
    EXPECT_EQ(processor->getWrittenProjectSnapshot(), processor->getProjectSnapshot());

    auto edited = processor->getProject();
    edited.sections[0].sequence[0].notes[0].target.fixedMidiNote = 70;
    ASSERT_TRUE(processor->replaceProject(edited, true, true).wasOk());
    // The current song now differs from the baseline in two ways, the pitch and the active
    // Section. The revert has to take back the first and keep the second.
    ASSERT_TRUE(processor->selectSection(2, false).wasOk());
    EXPECT_TRUE(processor->hasUnwrittenEdits());

    ASSERT_TRUE(processor->revertProjectEdits().wasOk());

    EXPECT_FALSE(processor->hasUnwrittenEdits());
    EXPECT_EQ(processor->getProjectSnapshot()->activeSectionIndex, 2) << "the user stays on the Section they see";
    EXPECT_EQ(processor->getProjectSnapshot()->sections[0].sequence[0].notes[0].target.fixedMidiNote, 60);

    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(processor->getProjectSnapshot()->sections[0].sequence[0].notes[0].target.fixedMidiNote, 70)
        << "a revert is an undoable step of its own";
}

TEST_F(ProcessorTest, RevertWithoutUnwrittenEditsDoesNothing)
{
    startWith(songWithSections(2));
    processor->writeProjectEdits();
    const SlotPointers before(*processor);
    HostDisplayRecorder recorder;
    processor->addListener(&recorder);

    // Having nothing to revert still counts as success, so a caller need not ask hasUnwrittenEdits
    // first.
    const auto result = processor->revertProjectEdits();

    processor->removeListener(&recorder);
    EXPECT_TRUE(result.wasOk());
    EXPECT_TRUE(SlotPointers(*processor) == before);
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_EQ(recorder.nonParameterStateChanges, 0);
}

TEST_F(ProcessorTest, WriteStartsANewUndoStepAndTellsTheHost)
{
    startWith(songWithSections(2));
    auto song = processor->getProject();
    song.sections[0].sequence[0].notes[0].target.fixedMidiNote = 70;
    ASSERT_TRUE(processor->replaceProject(song, true, true).wasOk());
    HostDisplayRecorder recorder;
    processor->addListener(&recorder);

    // The write falls between two edits of the same note, to 70 and then to 72, and the undo has
    // to return to 70. If the write did not start a new step, both edits would merge and the undo
    // would go back to the pitch before the 70.
    processor->writeProjectEdits();
    song.sections[0].sequence[0].notes[0].target.fixedMidiNote = 72;
    ASSERT_TRUE(processor->replaceProject(song, true, true).wasOk());

    processor->removeListener(&recorder);
    // The recorder was attached after the first edit and stayed on through the second, so the
    // count of 1 covers the write and the second edit together.
    EXPECT_EQ(recorder.nonParameterStateChanges, 1);
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(processor->getProjectSnapshot()->sections[0].sequence[0].notes[0].target.fixedMidiNote, 70);
}

//==============================================================================
TEST_F(ProcessorTest, AuditionPlaysWithoutTouchingTheSongOrItsHistory)
{
    startWith(songWithSections(3));
    const auto current = processor->getProjectSnapshot();

    ASSERT_TRUE(processor->setAuditionProject(songWithSections(5)).wasOk());

    const auto audition = processor->getAuditionProjectSnapshot();
    ASSERT_NE(audition, nullptr);
    EXPECT_EQ(audition->sections.size(), 5u);
    EXPECT_EQ(processor->getProjectSnapshot(), current);
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_EQ(takeRequests(*processor), (Requests{false, true, true})) << "Section count changed";

    // An audition is compared with the one it replaces, not with the committed song. This step
    // differs from the last audition in one velocity, so it asks as little as a changed pitch
    // does, although the committed song has three Sections and not five.
    auto knobStep = songWithSections(5);
    knobStep.sections[0].sequence[0].notes[0].velocity = 40;
    ASSERT_TRUE(processor->setAuditionProject(knobStep).wasOk());
    EXPECT_EQ(takeRequests(*processor), (Requests{true, false, false})) << "lengths kept";

    processor->cancelAudition();
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
    EXPECT_EQ(takeRequests(*processor), (Requests{false, true, true})) << "back to the committed three Sections";

    processor->cancelAudition();
    EXPECT_EQ(takeRequests(*processor), Requests{}) << "nothing to withdraw";
}

TEST_F(ProcessorTest, NextCommitEndsTheAudition)
{
    startWith(songWithSections(3));
    ASSERT_TRUE(processor->setAuditionProject(songWithSections(4)).wasOk());

    // Selecting a Section changes no note, yet it is a commit, and that is enough to end the
    // audition.
    ASSERT_TRUE(processor->selectSection(1, false).wasOk());

    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
}

TEST_F(ProcessorTest, AuditionThatDoesNotCompilePublishesNothing)
{
    startWith(songWithSections(2));
    auto invalid = songWithSections(2);
    invalid.sections[0].sequence[0].lengthBeats = -1.0;
    std::shared_ptr<const CompiledProject> unused;
    // The compiler runs here for its message alone. Comparing the texts shows that
    // setAuditionProject failed for this reason and not for another.
    const auto expected = compileProject(invalid, unused).getErrorMessage();

    EXPECT_EQ(processor->setAuditionProject(invalid).getErrorMessage(), expected);
    EXPECT_EQ(processor->getAuditionProjectSnapshot(), nullptr);
    EXPECT_EQ(takeRequests(*processor), Requests{});
}

TEST_F(ProcessorTest, CommitStopsAPreview)
{
    startWith(songWithSections(2));
    // No block renders this preview, so the checks below see what the commit does on the message
    // thread: it clears both active and the request without help from the audio thread.
    processor->preview.play(processor->getCompiledProjectSnapshot()->sections[0]);

    ASSERT_TRUE(processor->selectSection(1, false).wasOk());

    EXPECT_FALSE(processor->preview.active.load());
    EXPECT_EQ(processor->preview.request.load(), nullptr);
}

//==============================================================================
TEST_F(SnapshotLifetimeTest, ReplacedSnapshotsWaitForTheAudioThreadAndDieOnTheMessageThread)
{
    const auto destroyed = [this](SnapshotKind kind) { return log.destroyed[static_cast<size_t>(kind)].load(); };
    ASSERT_TRUE(processor->replaceProject(songWithSections(2), false, true).wasOk());
    // Once written, the song is both the current one and the baseline. The asserts then make sure
    // that nothing is left waiting from before, which would distort the counts below.
    processor->writeProjectEdits();
    ASSERT_EQ(processor->retiredSnapshots.size(), 0u);
    ASSERT_FALSE(processor->retiredSnapshots.isWaiting());
    const auto projectsBefore = destroyed(SnapshotKind::project);
    const auto compiledBefore = destroyed(SnapshotKind::compiledProject);

    HoldingThread audio(*processor, &log);
    // The thread still holds the old Project and its compiled form, so the commit can retire both
    // but free neither.
    ASSERT_TRUE(processor->replaceProject(songWithSections(3), false, true).wasOk());

    EXPECT_EQ(processor->retiredSnapshots.size(), 2u) << "the old Project and its compiled form";
    EXPECT_TRUE(processor->retiredSnapshots.isWaiting());
    EXPECT_EQ(destroyed(SnapshotKind::project), projectsBefore);
    EXPECT_EQ(destroyed(SnapshotKind::compiledProject), compiledBefore);

    audio.letGo();
    // With the thread gone, the compiled form has no owner besides the retired list and is freed.
    // The Project has another one, the written baseline, and stays until writeProjectEdits moves
    // that baseline on.
    processor->retiredSnapshots.purge();

    EXPECT_EQ(destroyed(SnapshotKind::compiledProject), compiledBefore + 1);
    EXPECT_EQ(processor->retiredSnapshots.size(), 1u) << "the old Project is still the edit baseline";
    EXPECT_TRUE(processor->retiredSnapshots.isWaiting());

    processor->writeProjectEdits();

    EXPECT_EQ(destroyed(SnapshotKind::project), projectsBefore + 1);
    EXPECT_EQ(processor->retiredSnapshots.size(), 0u);
    EXPECT_FALSE(processor->retiredSnapshots.isWaiting());
    // The list was still an owner when the thread dropped its pointers, so that drop was not the
    // last one and ran no destructor.
    for (size_t k = 0; k < LifetimeLog::kinds; ++k)
        EXPECT_EQ(log.destroyedOnAudioThread[k].load(), 0) << k;
}

TEST_F(SnapshotLifetimeTest, NoSnapshotDiesOnTheAudioThreadUnderAThousandCommits)
{
    const auto base = songWithSections(3);
    ASSERT_TRUE(processor->replaceProject(base, false, true).wasOk());
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::atomic<long> blocks{0};

    std::thread audio(
        [&]
        {
            log.audioThread.store(std::this_thread::get_id());
            running.store(true);
            while (!stop.load())
            {
                // Each round takes shared owners and drops them again on this thread. No block is
                // marked here, so a snapshot must be kept because it is still shared, not because
                // a block is in progress.
                const auto project = processor->getProjectSnapshot();
                const auto committed = processor->getCompiledProjectSnapshot();
                const auto audition = processor->getAuditionProjectSnapshot();
                const auto preview = processor->preview.request.load();
                if (project != nullptr && committed != nullptr && !project->sections.empty())
                    ++blocks;
            }
        });
    // The commits begin once the thread is running, so that the two overlap.
    while (!running.load())
        std::this_thread::yield();

    auto song = base;
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_NO_FATAL_FAILURE(editStormStep(*processor, song, i));
    }

    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    // The thread is joined before this, so it holds nothing any more. The undo history can still
    // own old Projects and the slots own the latest snapshots, so both have to go before the live
    // counts can reach 0.
    processor->retiredSnapshots.purge();
    processor->undoManager.clearUndoHistory();
    processor.reset();

    for (size_t k = 0; k < LifetimeLog::kinds; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(log.destroyedOnAudioThread[k].load(), 0);
        // A kind that was not created during the run would pass the other two checks without
        // having tested anything.
        EXPECT_GT(log.created[k].load(), 0);
        EXPECT_EQ(live(static_cast<SnapshotKind>(k)), 0) << "every snapshot is gone with its processor";
    }
}

// The audio thread reads the slots inside blocks it marks. A snapshot replaced
// while it is inside a block waits until that block is over; one replaced
// while it is outside every block (also a host that stopped processing) goes
// at the next purge.
TEST_F(SnapshotLifetimeTest, AReplacedSnapshotWaitsOnlyForTheBlockThatCouldHaveSeenIt)
{
    struct Case
    {
        const char* name;
        bool insideBlockAtCommit;
    };
    const std::vector<Case> cases{{"outside every block", false}, {"inside a block that then ends", true}};
    // Compiled forms are counted because the replaced Project is still the written baseline, so it
    // would not be freed in either case.
    const auto destroyedCompiled = [this]
    { return log.destroyed[static_cast<size_t>(SnapshotKind::compiledProject)].load(); };

    auto& reader = processor->snapshotReader;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(processor->replaceProject(songWithSections(2), false, true).wasOk());
        processor->writeProjectEdits();
        // Blocks have run before: only the one in progress at the commit counts.
        for (int i = 0; i < 3; ++i)
        {
            reader.enterBlock();
            reader.leaveBlock();
        }
        const auto before = destroyedCompiled();

        // The test enters and leaves the block itself on the message thread, so whether the commit
        // falls inside a block is decided by the case and not by timing.
        if (c.insideBlockAtCommit)
            reader.enterBlock();
        ASSERT_TRUE(processor->replaceProject(songWithSections(3), false, true).wasOk());

        if (!c.insideBlockAtCommit)
        {
            EXPECT_EQ(destroyedCompiled(), before + 1) << "the commit's own purge frees it";
            continue;
        }

        EXPECT_EQ(destroyedCompiled(), before) << "the block in progress may be playing it";
        EXPECT_TRUE(processor->retiredSnapshots.isWaiting());
        // The host stops calling the block callback after this block.
        reader.leaveBlock();

        // The purge timer is served by the message loop, so the loop has to be run here, in slices
        // of 10 ms. The 10 seconds are an upper limit: a purge that does not come ends in a failed
        // expectation and not in a hang.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (destroyedCompiled() == before && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        EXPECT_EQ(destroyedCompiled(), before + 1) << "the purge timer frees it";
    }
    for (size_t k = 0; k < LifetimeLog::kinds; ++k)
        EXPECT_EQ(log.destroyedOnAudioThread[k].load(), 0) << k;
}

TEST_F(SnapshotLifetimeTest, ThePreviewKeepsWhatTheAudioThreadPlaysAndWhatABlockMayStillPickUp)
{
    const auto compiled = processor->getCompiledProjectSnapshot();
    ASSERT_NE(compiled, nullptr);
    const auto destroyed = [this]
    { return log.destroyed[static_cast<size_t>(SnapshotKind::previewTimeline)].load(); };
    auto& preview = processor->preview;
    auto& reader = processor->snapshotReader;
    juce::MidiBuffer midi;
    const auto render = [&]
    {
        // Uses the processor's own reader, the same one that is entered by hand below, because the
        // preview judges by it what a block may still reach.
        const SnapshotReader::Block block(reader);
        preview.render(64, 120.0, midi, processor->player, 1);
    };

    preview.play(compiled->sections[0]);
    render(); // the audio thread plays the first timeline
    const auto before = destroyed();

    // A block that began before the second play may still pick the first request up.
    reader.enterBlock();
    // Each play makes a timeline of its own, even from the same Section. Of the three so far, the
    // first is current, the second is requested and replaced at once, and the third is the open
    // request.
    preview.play(compiled->sections[0]);
    preview.play(compiled->sections[0]);
    EXPECT_EQ(destroyed(), before) << "the block in progress could reach every request replaced in it";
    reader.leaveBlock();

    preview.purgeRetained();
    EXPECT_EQ(destroyed(), before + 1) << "the second request, never played and out of reach";
    EXPECT_EQ(preview.retained.size(), 2u) << "what the audio thread plays and what it is asked to play";

    render(); // switches to the third
    preview.purgeRetained();
    EXPECT_EQ(destroyed(), before + 2);
    ASSERT_EQ(preview.retained.size(), 1u);
    EXPECT_EQ(preview.retained.front().get(), preview.current.load());
    EXPECT_EQ(log.destroyedOnAudioThread[static_cast<size_t>(SnapshotKind::previewTimeline)].load(), 0);
}

//==============================================================================
TEST_F(ProcessorTest, ModeSwitchLeavesPlaybackAloneEvenWhenTheAudioThreadTookThePendingMode)
{
    startWith(songWithSections(3));
    // An Auto-Advance block takes the pending mode before the commit decides its requests.
    int commits = 0;
    // The hook runs inside the commit, before its requests are decided, and empties the pending
    // mode as an audio block could. A commit that looked at pendingPlaybackMode to recognise a
    // mode switch would find -1 here and miss it.
    processor->beforeCommitPlaybackRequests = [&]
    {
        ++commits;
        processor->pendingPlaybackMode.store(-1);
    };
    auto& parameter = sectionParameterOf(*processor);

    ASSERT_TRUE(processor->setSectionPlaybackMode(1, true).wasOk());
    EXPECT_EQ(takeRequests(*processor), Requests{});
    EXPECT_TRUE(processor->isAutoAdvanceSelected());
    EXPECT_EQ(parameter.getValue(), 1.0f);
    EXPECT_EQ(processor->getProjectSnapshot()->sectionPlaybackMode, SectionPlaybackMode::advanceSections);

    ASSERT_TRUE(processor->setSectionPlaybackMode(0, true).wasOk());
    EXPECT_EQ(takeRequests(*processor), Requests{});
    EXPECT_FALSE(processor->isAutoAdvanceSelected());
    EXPECT_EQ(parameter.getValue(), 0.0f) << "no Section plays, so the first";
    // Shows that the hook ran in both switches. Without this check the test could pass without
    // having met the situation it is about.
    EXPECT_EQ(commits, 2);

    auto song = processor->getProject();
    song.sections[0].sequence[0].notes[0].target.fixedMidiNote = 70;
    ASSERT_TRUE(processor->replaceProject(song, true, true).wasOk());
    EXPECT_EQ(takeRequests(*processor), (Requests{true, false, false})) << "later edits ask again";
}

TEST_F(ProcessorTest, ModeSwitchQueuesTheModeForTheAudioThreadAndIsUndoable)
{
    startWith(songWithSections(3));
    HostDisplayRecorder recorder;
    processor->addListener(&recorder);

    ASSERT_TRUE(processor->setSectionPlaybackMode(1, true).wasOk());

    processor->removeListener(&recorder);
    // No hook empties the pending mode in this test and no block runs, so the queued value is
    // still there to be seen.
    EXPECT_EQ(processor->pendingPlaybackMode.load(), 1);
    EXPECT_EQ(recorder.gestureBegins, 1);
    EXPECT_EQ(recorder.gestureEnds, 1);
    EXPECT_TRUE(processor->undoManager.canUndo());
}

TEST_F(ProcessorTest, FailedModeSwitchLeavesNoPendingMode)
{
    startWith(songWithSections(3));

    // Mode 7 is refused. The pending value has to be -1 afterwards, because a block could
    // otherwise take up a mode that the song itself never took.
    EXPECT_TRUE(processor->setSectionPlaybackMode(7, true).failed());
    EXPECT_EQ(processor->pendingPlaybackMode.load(), -1);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(ProcessorTest, SelectingInAutoAdvanceQueuesNoSwitch)
{
    startWith(songWithSections(3));
    ASSERT_TRUE(processor->setSectionPlaybackMode(1, true).wasOk());
    // Clears whatever the mode switch may have queued, so that a value found later can come from
    // selectSection alone.
    processor->pendingSectionSwitch.store(-1);

    ASSERT_TRUE(processor->selectSection(2, true).wasOk());

    EXPECT_EQ(processor->getProjectSnapshot()->activeSectionIndex, 2);
    EXPECT_EQ(processor->pendingSectionSwitch.load(), -1);
    EXPECT_TRUE(processor->isAutoAdvanceSelected());
}

TEST_F(ProcessorTest, AutoAdvanceTheHostChoseStaysThroughEditsUntilTheSongsOwnModeOrARestoreSetsTheStep)
{
    // The host moves the parameter to its last step; the song's own mode stays Loop Section.
    struct Case
    {
        const char* name;
        std::function<void(DunvaneAudioProcessor&)> change;
        // Three Sections and Auto-Advance make four steps at 0, 1/3, 2/3 and 1. Section index 1
        // therefore reads 1/3, and Auto-Advance stays the last step at 1.0 for any number of
        // Sections.
        float valueAfter;
    };
    const auto withNoteMoved = [](DunvaneAudioProcessor& p)
    {
        auto song = p.getProject();
        song.sections[0].sequence[0].notes[0].startBeat = 1.0;
        ASSERT_TRUE(p.replaceProject(song, true, true).wasOk());
    };
    // Adding a Section moves the steps: with four Sections the old step number 3 would read 3/4
    // and mean the new Section, so the value has to stay at 1.0. Setting the mode to 0 moves the
    // parameter to the first step although the song's own mode is 0 already, because an explicit
    // choice overrides the host's.
    const std::vector<Case> cases{
        {"a Section selected", [](DunvaneAudioProcessor& p) { ASSERT_TRUE(p.selectSection(2, false).wasOk()); }, 1.0f},
        {"a note moved", withNoteMoved, 1.0f},
        {"a Section added",
         [](DunvaneAudioProcessor& p)
         {
             auto song = p.getProject();
             song.sections.push_back(song.sections[0]);
             song.sections.back().name = "Section 4";
             ASSERT_TRUE(p.replaceProject(song, true, true).wasOk());
         },
         1.0f},
        {"the edit undone",
         [&](DunvaneAudioProcessor& p)
         {
             withNoteMoved(p);
             ASSERT_TRUE(p.undoManager.undo());
         },
         1.0f},
        {"the song's own mode switched off",
         [](DunvaneAudioProcessor& p) { ASSERT_TRUE(p.setSectionPlaybackMode(0, true).wasOk()); }, 0.0f},
        {"a song restored",
         [](DunvaneAudioProcessor& p)
         {
             // A restore replaces the host's choice with the state of the restored song. Its
             // active Section has index 1, so the parameter leaves the last step for 1/3.
             auto song = songWithSections(3);
             song.activeSectionIndex = 1;
             juce::MemoryBlock state;
             appendPluginState(state, song, nullptr);
             p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
         },
         1.0f / 3.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        startWith(songWithSections(3));
        // Moves the parameter as a host would, without touching the song, so Auto-Advance is
        // selected here through the parameter alone.
        sectionParameterOf(*processor).setValue(1.0f);
        ASSERT_TRUE(processor->isAutoAdvanceSelected());

        c.change(*processor);

        EXPECT_FLOAT_EQ(sectionParameterOf(*processor).getValue(), c.valueAfter);
        EXPECT_EQ(processor->pendingSectionSwitch.load(), -1) << "Auto-Advance queues no switch";
    }
}

TEST_F(ProcessorTest, SelectingASectionQueuesTheSwitchWithoutAnUndoStep)
{
    startWith(songWithSections(3));
    HostDisplayRecorder recorder;
    processor->addListener(&recorder);

    ASSERT_TRUE(processor->selectSection(1, true).wasOk());

    processor->removeListener(&recorder);
    // The switch is queued for the audio thread and the host hears of the new value once, but the
    // choice of a Section leaves nothing to undo.
    EXPECT_EQ(processor->pendingSectionSwitch.load(), 1);
    EXPECT_FALSE(processor->undoManager.canUndo());
    ASSERT_EQ(recorder.notifiedValues.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.notifiedValues[0], 1.0f / 3.0f);
}

//==============================================================================
TEST_F(ProcessorTest, PeerChoiceBeyondTheSongChangesNothing)
{
    startWith(songWithSections(3));
    int refreshes = 0;
    processor->onSharedSectionChange = [&] { ++refreshes; };
    const SlotPointers before(*processor);

    // Index 5 lies past the three Sections and -1 names none. Both are dropped without a trace, as
    // is switching Auto-Advance off when it is off, so the editor is not refreshed either.
    processor->onSectionChanged(5, false);
    processor->onSectionChanged(-1, true);
    processor->onAutoAdvanceChanged(false); // already off

    EXPECT_TRUE(SlotPointers(*processor) == before);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(processor->pendingSectionSwitch.load(), -1);
    EXPECT_EQ(processor->pendingPlaybackMode.load(), -1);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(ProcessorTest, PeerChoiceMovesTheSectionAndTheParameterInOneGesture)
{
    startWith(songWithSections(3));
    int refreshes = 0;
    processor->onSharedSectionChange = [&] { ++refreshes; };
    HostDisplayRecorder recorder;
    processor->addListener(&recorder);

    // A peer's choice has the effects of a selection made here: a new active index, a queued
    // switch and one parameter change, with no undo step. In addition it refreshes the editor and
    // wraps the parameter change in a gesture.
    processor->onSectionChanged(1, false);

    processor->removeListener(&recorder);
    EXPECT_EQ(processor->getProjectSnapshot()->activeSectionIndex, 1);
    EXPECT_EQ(processor->pendingSectionSwitch.load(), 1);
    EXPECT_EQ(recorder.gestureBegins, 1);
    EXPECT_EQ(recorder.gestureEnds, 1);
    ASSERT_EQ(recorder.notifiedValues.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.notifiedValues[0], 1.0f / 3.0f);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(ProcessorTest, PeersSwitchThisInstanceThroughTheSharedFile)
{
    startWith(songWithSections(3));
    int refreshes = 0;
    processor->onSharedSectionChange = [&] { ++refreshes; };

    struct Case
    {
        const char* name;
        juce::StringArray peerSections;
        bool autoAdvance;
        int section;
        int expectedActive;
        bool expectedAutoAdvance;
    };
    // The rounds build on each other because the song is set up once, before the loop: the second
    // and third expect Section index 2 because the first chose it, so their order matters. Names
    // match regardless of case and outer spaces, and a section of -1 changes Auto-Advance alone.
    const std::vector<Case> cases{
        {"a Section of a song with the same names", {"section 1", " Section 2", "SECTION 3"}, false, 2, 2, false},
        {"a song with other names is ignored", {"Intro", "Verse", "Chorus"}, false, 0, 2, false},
        {"Auto-Advance switched on", {"Section 1", "Section 2", "Section 3"}, true, -1, 2, true},
        {"a Section chosen with Auto-Advance off", {"Section 1", "Section 2", "Section 3"}, false, 0, 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The peer is a second object on the same file, so the choice travels through that file as
        // it would between instances. Polling by hand right after the publish keeps the test free
        // of waiting.
        tavrel::SharedAutoAdvance peer(processor->sharedAutoAdvance.getSharedFile());
        peer.sectionNames = [&] { return c.peerSections; };

        peer.publish(c.autoAdvance, c.section);
        processor->sharedAutoAdvance.pollSharedFile();

        EXPECT_EQ(processor->getProjectSnapshot()->activeSectionIndex, c.expectedActive);
        EXPECT_EQ(processor->isAutoAdvanceSelected(), c.expectedAutoAdvance);
    }
    // The first and the last round choose a Section. The song with other names and the round that
    // switches Auto-Advance on add nothing to the count.
    EXPECT_EQ(refreshes, 2) << "only Section choices refresh the editor";
}
} // namespace

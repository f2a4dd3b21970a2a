#pragma once

#include "engine/AudioBlockState.h"
#include "engine/CompiledProject.h"
#include "engine/MidiScheduler.h"
#include "engine/PluginState.h"
#include "engine/PreviewPlayer.h"
#include "engine/SnapshotLifetime.h"
#include "engine/SnapshotSlot.h"
#include "kit/HostContext.h"
#include "kit/McpPluginBridge.h"
#include "kit/SharedAutoAdvance.h"
#include "kit/TelemetryClient.h"
#include "kit/UpdateChecker.h"
#include "model/SongRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Dunvane
{
class SectionParameter;
} // namespace Dunvane

// The one object the host creates per plug-in instance. It owns the song as
// published snapshots, the undo history, the MIDI players, the "activeSection"
// parameter and the kit services, and it outlives any editor window.
//
// Threads: construction, destruction, prepareToPlay, releaseResources and
// every operation below that is not marked otherwise run on the message
// thread. processBlock runs on the host's audio thread; it only loads the
// snapshot slots and exchanges the atomic requests. Functions marked "any
// thread" are plain atomic loads.
//
// The host saves and restores the state on its own thread, which on Linux is
// not JUCE's message thread until an editor attaches the host's run loop. The
// edit lock serialises the state calls with every edit, commit, Write, Revert,
// audition and the bridge and shared auto-advance callbacks; it is recursive,
// the audio thread never takes it, and nothing waits for another thread while
// holding it.
class DunvaneAudioProcessor : public juce::AudioProcessor,
                              public juce::ChangeBroadcaster,
                              public juce::VST3ClientExtensions
{
public:
    using PreviewPlayer = Dunvane::PreviewPlayer;

    // Keeps every replaced snapshot alive until only this list still holds it
    // and the audio thread can no longer be reading it, so that no snapshot is
    // ever freed under a block that plays it. Message thread only.
    class RetiredSnapshots : private juce::Timer
    {
    public:
        explicit RetiredSnapshots(const Dunvane::SnapshotReader& audioReader) noexcept;
        ~RetiredSnapshots() override;

        // Keeps the object, with the reader's block count taken now (after its
        // replacement became visible), until a purge finds it unshared and
        // unreachable; an empty pointer is ignored.
        void retire(std::shared_ptr<const void> snapshot);

        // Destroys, on the calling thread, every entry that nobody else holds
        // and that the audio thread has not been able to see since the block it
        // was in when the entry was retired; keeps the timer running while
        // other entries remain.
        void purge();

        size_t size() const;
        bool isWaiting() const; // the purge timer runs
        static constexpr int purgeIntervalMs = 250;

    private:
        void timerCallback() override;

        struct Entry
        {
            std::shared_ptr<const void> snapshot;
            std::uint64_t stamp = 0; // the reader's block count when it was retired
        };

        const Dunvane::SnapshotReader& reader;
        juce::CriticalSection lock;
        std::vector<Entry> entries;

        JUCE_DECLARE_NON_COPYABLE(RetiredSnapshots)
    };

    DunvaneAudioProcessor();
    ~DunvaneAudioProcessor() override;

    //==============================================================================
    // The JUCE interface.
    const juce::String getName() const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override; // audio thread

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    // The window is supplied from outside, so that the engine carries no
    // window code: the plug-in's entry installs the editor's factory right
    // after construction. Without one (the engine's own tests) there is no
    // editor.
    using EditorFactory = juce::AudioProcessorEditor* (*)(DunvaneAudioProcessor&);
    void setEditorFactory(EditorFactory factory) noexcept;
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    // The song as one line of project JSON, with the edit baseline while there
    // are unwritten edits; or, after a state that could not be restored, that
    // state's bytes exactly. Host thread, under the edit lock.
    void getStateInformation(juce::MemoryBlock& destData) override;
    // Restores the song under a name no live peer uses, with its baseline, and
    // starts a fresh undo history. A state that cannot be restored changes no
    // song and is kept for the next save. Host thread, under the edit lock.
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Why the last state could not be restored, while its bytes are kept;
    // empty otherwise. A change message follows every change of it.
    juce::String getStateRestoreError() const;

    // Held while the song changes. Whoever reads currentProject and
    // committedCompiled as one pair takes it; any thread but the audio thread.
    const juce::CriticalSection& getEditLock() const noexcept
    {
        return editLock;
    }

    // JUCE 7.0.5's VST3 wrapper finds the client extensions by casting the
    // processor; the host application interface goes on to hostContext.
    // Called on the thread on which the host initialises the plug-in.
    void setIHostApplication(Steinberg::FUnknown* host) override;

    //==============================================================================
    // Snapshots and edits.
    Dunvane::Project getProject() const;                                                // the starter song when none
    std::shared_ptr<const Dunvane::Project> getProjectSnapshot() const;                 // any thread
    std::shared_ptr<const Dunvane::Project> getWrittenProjectSnapshot() const;          // any thread
    std::shared_ptr<const Dunvane::CompiledProject> getCompiledProjectSnapshot() const; // any thread
    std::shared_ptr<const Dunvane::CompiledProject> getAuditionProjectSnapshot() const; // any thread
    bool hasUnwrittenEdits() const;

    // The one entry point of every song edit: validates, snaps notes to their
    // grids, and commits, as an undoable change when asked. It never begins an
    // undo transaction: a caller that wants its own step begins one first.
    juce::Result replaceProject(const Dunvane::Project& project, bool undoable, bool moveWrittenNotesWithScale);

    // Compiles the song and publishes it for playback only: no undo step, the
    // current song untouched. The next commit or cancelAudition ends it.
    juce::Result setAuditionProject(const Dunvane::Project& project);
    void cancelAudition();

    // Stops a timeline preview: the audio thread lets it go at its next block.
    void stopPreview();

    // The current song becomes the edit baseline.
    void writeProjectEdits();
    // Restores the edit baseline as an undoable change; ok and nothing done
    // when there is no baseline or no unwritten edit.
    juce::Result revertProjectEdits();

    // mode 0 loops the active Section, 1 advances through the Sections.
    juce::Result setSectionPlaybackMode(int mode, bool syncHostParameter);

    // In Written mode, moves the written notes that an edit only carried along
    // through a scale change to the same degrees of the new scale, and
    // refreshes the scale positions of incoming. changed tells whether
    // incoming was touched.
    static juce::Result carryWrittenNotesAcrossScaleChange(const Dunvane::Project& current, Dunvane::Project& incoming,
                                                           bool moveWrittenNotesWithScale, bool* changed = nullptr);

    //==============================================================================
    // The Section parameter and Section selection.
    int getSectionCount() const; // any thread
    juce::String getSectionName(int index) const;
    bool isAutoAdvanceSelected() const;
    juce::Result selectSection(int index, bool notifyHost);
    void notifyHostOfActiveSection();
    Dunvane::SectionParameter* getSectionParameter() const noexcept
    {
        return sectionParameter;
    }

    // What the shared auto-advance file asks of this instance.
    void onAutoAdvanceChanged(bool on);
    juce::StringArray sectionNames() const;
    void onSectionChanged(int section, bool autoAdvance);

    //==============================================================================
    // The MCP bridge's operations.
    juce::var exportProjectJson() const;
    juce::Result validateProjectJson(const juce::var& json) const;
    juce::Result applyProjectJson(const juce::var& json, bool undoable);
    juce::Result normaliseProjectJson(const juce::var& candidate, juce::var& normalised) const;
    tavrel::McpPluginBridge::Description describeMcpInstance() const;
    void notifyMcpProjectChanged(const juce::String& changeId);
    juce::String getMcpInstanceId() const; // empty without a bridge
    // Names of the live Dunvane instances other than ownInstanceId.
    static juce::StringArray livePeerInstanceNames(const juce::String& ownInstanceId);

    // Asks telemetry to send its heartbeat now (after the user gave consent).
    void runTelemetryHeartbeat();

    //==============================================================================
    // Installed by the editor while it exists; called after a peer's shared
    // auto-advance change moved this instance.
    std::function<void()> onSharedSectionChange;

    // Editor preferences that outlive the editor window.
    bool stayInScale = true;
    bool toolChordSourceIsScale = false;
    bool melodyChordSourceIsScale = true;

    // The project library's record of the song, kept for the life of the
    // instance and never saved with the state: the library file it was loaded
    // from or last saved to (none when empty), that file's name, description
    // and digest as read or written, and the song as it was then. A closed
    // and reopened editor thus still knows which edits are unsaved. Message
    // thread.
    juce::File currentProjectFile;
    juce::String currentProjectName;
    juce::String loadedDescription;
    juce::String loadedHash;
    // Empty when there is none: then every song counts as unsaved.
    std::shared_ptr<const Dunvane::Project> cleanBaseline;
    // Set once the instance's first editor has taken the song at its start as saved.
    bool cleanBaselineTaken = false;

    // The sibling import's memory, kept for the life of the instance and never
    // saved: the Canthera content keys the editor has seen (the last
    // maxSeenContentKeys, oldest first, without duplicates), the publisher the
    // user imported from or acknowledged, and the one the header cue last
    // glowed for. Message thread.
    static constexpr size_t maxSeenContentKeys = 256;
    std::vector<juce::String> seenContentKeys;
    juce::String handledPublisherId, cuedPublisherId;
    // The time in milliseconds since 1970 the sibling import polls by; the
    // system's clock when empty. Message thread.
    std::function<double()> clock;
    double clockMs() const
    {
        return clock ? clock() : (double)juce::Time::currentTimeMillis();
    }

private:
    EditorFactory editorFactory = nullptr;

    juce::CriticalSection editLock;
    // Guarded by editLock.
    Dunvane::UnreadableState unreadableState;

    // Snapshot slots. Stored only on the message thread; every replaced
    // pointer of the first, third and fourth slot goes to retiredSnapshots.
    // The audio thread reads the first, third and fourth inside its blocks.
    Dunvane::SnapshotSlot<Dunvane::Project> currentProject;
    Dunvane::SnapshotSlot<Dunvane::Project> writtenProject;
    Dunvane::SnapshotSlot<Dunvane::CompiledProject> committedCompiled;
    Dunvane::SnapshotSlot<Dunvane::CompiledProject> auditionCompiled;

public:
    // Marks where the audio thread's blocks begin and end, so that replaced
    // snapshots are freed only once no block can still be reading them.
    Dunvane::SnapshotReader snapshotReader;
    RetiredSnapshots retiredSnapshots{snapshotReader};

    Dunvane::MidiScheduler player;
    PreviewPlayer preview{snapshotReader};
    juce::UndoManager undoManager{30000, 30};

private:
    bool editAlreadyValidated = false;
    // Set by setSectionPlaybackMode around its edit, so that the commit does
    // not restart playback for the mode change itself. The audio thread takes
    // pendingPlaybackMode whenever it likes, so the commit cannot read that.
    bool modeSwitchInProgress = false;
    // Set by setStateInformation around its commit: a restored song sets the
    // Section parameter's step from its own choice.
    bool restoringState = false;

    std::unique_ptr<tavrel::McpPluginBridge> mcpBridge;

public:
    tavrel::UpdateChecker updateChecker;
    tavrel::TelemetryHostContext hostContext;
    tavrel::TelemetryClient telemetry;

    //==============================================================================
    // Requests to the audio thread; each is taken with an exchange, so it acts once.
    std::atomic<bool> stopAllRequested{false};
    std::atomic<bool> restartRequested{false};
    std::atomic<bool> refreshRequested{false};
    std::atomic<bool> resyncRequested{true}; // the first playing block starts cleanly
    std::atomic<std::int32_t> pendingSectionSwitch{-1};
    std::atomic<std::int32_t> pendingPlaybackMode{-1}; // -1 none, 0 loop, 1 advance

    // Status written by the audio thread for the editor.
    std::atomic<bool> hostIsPlaying{false};
    std::atomic<bool> notesCanSound{false};
    std::atomic<std::int32_t> playingSectionIndex{-1};
    std::atomic<std::int32_t> playingPatternIndex{-1};
    std::atomic<float> sectionProgress{0.0f};

    // Test seam: called by every commit just before it decides its playback
    // requests, where an Auto-Advance block may take pendingPlaybackMode.
    std::function<void()> beforeCommitPlaybackRequests;

    //==============================================================================
    // What the editor reads of the block callback without a lock (any thread).
    // The held chord's name ("C", "Am7", "C/E"), empty while no key is held.
    juce::String getCurrentChordName() const;
    // The held chord's name, or the song's preview chord while no key is held.
    juce::String getExportChordName() const;
    // Copies the held keys, ascending, into pitches (room for 16); returns how many.
    int getHeldNotes(int* pitches) const;
    // The play position of the last block; false when every attempt overlapped a write.
    bool readPlayPosition(Dunvane::PlayPosition::Values& values) const;

private:
    // Held keys, input table, transport, Section cursor and play position:
    // the audio thread's own state, reset by prepareToPlay while no block runs.
    Dunvane::AudioBlockState blockState;

    Dunvane::SectionParameter* sectionParameter = nullptr; // owned by the parameter list

public:
    tavrel::SharedAutoAdvance sharedAutoAdvance;

private:
    static BusesProperties busesFor(WrapperType wrapperType);
    explicit DunvaneAudioProcessor(WrapperType wrapperType);

    juce::Result commitProject(const Dunvane::Project& project, bool alreadyValidated);
    void publishAudition(std::shared_ptr<const Dunvane::CompiledProject> compiled);
    void releaseSoundingNotesLater();
    void setParameterValueSilently(float value);
    void moveParameterInGesture(float value);
    void publishStarterProject();
    tavrel::McpPluginBridge::Config makeBridgeConfig();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DunvaneAudioProcessor)
};

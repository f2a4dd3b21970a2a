/*
 * Stands between the host and the song: it builds the buses, saves and restores the plug-in state,
 * and passes edits from the MCP bridge and the shared auto-advance setting on to the song. The
 * song is published as snapshots, which readers fetch through getProjectSnapshot, while restoring,
 * replacing and exporting it hold editLock. A starter song is published first during construction,
 * because the Section parameter and the bridge both read it through callbacks. A saved state is
 * read without the lock, then committed under it; if either step fails, its bytes are kept and
 * written back at the next save.
 */
#include "engine/DunvaneAudioProcessor.h"

#include "dunvane/BuildInfo.h"
#include "engine/InstanceNames.h"
#include "engine/ProductConfig.h"
#include "engine/ProductInfo.h"
#include "engine/SectionCompiler.h"
#include "engine/SectionParameter.h"
#include "engine/StarterProject.h"
#include "model/ProjectJson.h"
#include "model/ProjectValidation.h"
#include "model/Retouch.h"

namespace
{
// JUCE hands the wrapper type of the instance being created to the
// AudioProcessor base constructor only. The buses depend on it and have to be
// known before that constructor runs, so a bare AudioProcessor reads it first.
class WrapperTypeProbe final : public juce::AudioProcessor
{
public:
    // No buses are needed, since the probe exists only to have its wrapperType read. The overrides
    // below are stubs that make the class concrete.
    WrapperTypeProbe() : AudioProcessor(BusesProperties()) {}

    const juce::String getName() const override
    {
        return {};
    }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override
    {
        return 0.0;
    }
    bool acceptsMidi() const override
    {
        return false;
    }
    bool producesMidi() const override
    {
        return false;
    }
    juce::AudioProcessorEditor* createEditor() override
    {
        return nullptr;
    }
    bool hasEditor() const override
    {
        return false;
    }
    int getNumPrograms() override
    {
        return 1;
    }
    int getCurrentProgram() override
    {
        return 0;
    }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override
    {
        return {};
    }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// Has to run on the thread that is creating the plug-in, while JUCE still holds the wrapper type
// for it. The delegating constructor evaluates this call before the real AudioProcessor base is
// built, which is early enough to choose the buses.
juce::AudioProcessor::WrapperType wrapperTypeOfNextInstance()
{
    return WrapperTypeProbe().wrapperType;
}

// Three decisions hang on this one answer and must agree: busesFor, isBusesLayoutSupported and
// isMidiEffect. A VST3 gets a stereo output and is no MIDI effect; an Audio Unit gets no buses at
// all and reports itself as a MIDI effect.
bool hasAudioOutput(juce::AudioProcessor::WrapperType type)
{
    return type == juce::AudioProcessor::wrapperType_VST3 || type == juce::AudioProcessor::wrapperType_Standalone;
}
} // namespace

//==============================================================================
DunvaneAudioProcessor::DunvaneAudioProcessor() : DunvaneAudioProcessor(wrapperTypeOfNextInstance()) {}

DunvaneAudioProcessor::DunvaneAudioProcessor(WrapperType type)
    : AudioProcessor(busesFor(type)), updateChecker(Dunvane::makeUpdateCheckerConfig()),
      telemetry(Dunvane::createTelemetryConfig(type, hostContext)),
      sharedAutoAdvance(tavrel::SharedAutoAdvance::getDefaultSharedFile())
{
    // Comes before the parameter and the bridge, since both reach the song through
    // getProjectSnapshot or the export callbacks.
    publishStarterProject();

    auto parameter = std::make_unique<Dunvane::SectionParameter>([this] { return getProjectSnapshot(); });
    // The raw pointer is kept for later use, while addParameter hands ownership to the
    // AudioProcessor base, which keeps the parameter alive as long as the processor.
    sectionParameter = parameter.get();
    addParameter(parameter.release());
    if (const auto project = getProjectSnapshot())
        setParameterValueSilently(Dunvane::SectionParameter::valueForIndex(project->activeSectionIndex,
                                                                           static_cast<int>(project->sections.size())));

    // Created once the song and the parameter exist, because a client's request may call back into
    // the processor from here on.
    mcpBridge = std::make_unique<tavrel::McpPluginBridge>(makeBridgeConfig());

    sharedAutoAdvance.onAutoAdvanceChanged = [this](bool on) { onAutoAdvanceChanged(on); };
    sharedAutoAdvance.sectionNames = [this] { return sectionNames(); };
    sharedAutoAdvance.onSectionChanged = [this](int section, bool autoAdvance)
    { onSectionChanged(section, autoAdvance); };

    updateChecker.checkForUpdates();
}

DunvaneAudioProcessor::~DunvaneAudioProcessor()
{
    // A request arriving now must not call back into a processor whose members
    // are already going; the remaining members go in reverse declaration order.
    mcpBridge.reset();
}

// Gives a new instance something to play and to save before the host restores any state. The
// bridge does not exist yet at this point, so the search for peer names is made without an
// instance id. Only the name "Main" is replaced by a fresh unique one; a starter song with another
// name keeps it.
void DunvaneAudioProcessor::publishStarterProject()
{
    auto project = Dunvane::makeDefaultProject();
    if (project.name == "Main")
        project.name = Dunvane::makeUniqueInstanceName(Dunvane::makeFreshInstanceName(), livePeerInstanceNames({}));

    // A starter song that does not compile leaves nothing to play until the
    // next successful commit; construction itself goes on.
    std::shared_ptr<const Dunvane::CompiledProject> compiled;
    // Compiling has to come before the snapshot is made, because the project is moved into the
    // snapshot and is not usable afterwards.
    const auto compiledOk = Dunvane::compileProject(project, compiled).wasOk();

    auto snapshot = Dunvane::makeProjectSnapshot(std::move(project));
    // The current and the written project start out as the same snapshot, so the starter song is
    // its own baseline.
    currentProject.exchange(snapshot);
    writtenProject.exchange(std::move(snapshot));
    if (compiledOk)
        committedCompiled.exchange(Dunvane::trackCompiledSnapshot(std::move(compiled)));
}

// Every callback captures this, so the bridge must not outlive the processor's members. Songs
// applied through the bridge are passed on as undoable.
tavrel::McpPluginBridge::Config DunvaneAudioProcessor::makeBridgeConfig()
{
    tavrel::McpPluginBridge::Config config;
    config.exportJson = [this] { return exportProjectJson(); };
    config.validateJson = [this](const juce::var& json) { return validateProjectJson(json); };
    config.applyJson = [this](const juce::var& json) { return applyProjectJson(json, true); };
    config.normaliseJson = [this](const juce::var& candidate, juce::var& normalised)
    { return normaliseProjectJson(candidate, normalised); };
    config.describe = [this] { return describeMcpInstance(); };
    config.onProjectChanged = [this](const juce::String& changeId) { notifyMcpProjectChanged(changeId); };
    // Choosing another Section is no change of the song's content for AI clients.
    config.revisionIgnoredKeys = juce::StringArray{"activeSectionIndex"};
    return config;
}

juce::AudioProcessor::BusesProperties DunvaneAudioProcessor::busesFor(WrapperType type)
{
    if (!hasAudioOutput(type))
        return BusesProperties();
    return BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

//==============================================================================
const juce::String DunvaneAudioProcessor::getName() const
{
    return Dunvane::ProductInfo::productName;
}

// With an audio output, exactly one stereo output and no input is accepted: mono, or a second
// output bus, is refused. Without one, only a layout with no buses passes.
bool DunvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (!hasAudioOutput(wrapperType))
        return layouts.inputBuses.isEmpty() && layouts.outputBuses.isEmpty();
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void DunvaneAudioProcessor::prepareToPlay(double newSampleRate, int)
{
    telemetry.prepare(newSampleRate);
    blockState.prepare(newSampleRate);
    // Section and Pattern indexes count from 0, so -1 says that nothing is playing until a block
    // reports otherwise.
    playingSectionIndex.store(-1, std::memory_order_relaxed);
    playingPatternIndex.store(-1, std::memory_order_relaxed);
    sectionProgress.store(0.0f, std::memory_order_relaxed);
    releaseSoundingNotesLater();
    preview.reset(newSampleRate);
}

// The host passes no sample rate here, so the preview is reset with the one that prepareToPlay
// last stored in blockState.
void DunvaneAudioProcessor::releaseResources()
{
    releaseSoundingNotesLater();
    preview.reset(blockState.sampleRate);
}

// A pedal that is down counts as sounding even when no voice is left, since its release must still
// be sent. In that case the player keeps its state and only the restart flag is raised; otherwise
// it is reset at once.
void DunvaneAudioProcessor::releaseSoundingNotesLater()
{
    // Notes still sounding when the host stops processing (to change the
    // sample rate, or to deactivate the plug-in) would hang in whatever plays
    // this MIDI if their voices were dropped: the next block releases them.
    if (player.activeVoiceCount() > 0 || player.pedalState().down)
        restartRequested.store(true);
    else
        player.reset();
}

double DunvaneAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool DunvaneAudioProcessor::acceptsMidi() const
{
    return true;
}

bool DunvaneAudioProcessor::producesMidi() const
{
    return true;
}

bool DunvaneAudioProcessor::isMidiEffect() const
{
    return !hasAudioOutput(wrapperType);
}

// The editor is supplied from outside, so the engine does not depend on any editor class. With a
// null factory hasEditor answers false and createEditor returns null, which keeps the two
// consistent.
void DunvaneAudioProcessor::setEditorFactory(EditorFactory factory) noexcept
{
    editorFactory = factory;
}

bool DunvaneAudioProcessor::hasEditor() const
{
    return editorFactory != nullptr;
}

juce::AudioProcessorEditor* DunvaneAudioProcessor::createEditor()
{
    return editorFactory != nullptr ? editorFactory(*this) : nullptr;
}

int DunvaneAudioProcessor::getNumPrograms()
{
    return 1;
}

int DunvaneAudioProcessor::getCurrentProgram()
{
    return 0;
}

void DunvaneAudioProcessor::setCurrentProgram(int) {}

const juce::String DunvaneAudioProcessor::getProgramName(int)
{
    return "Default";
}

void DunvaneAudioProcessor::changeProgramName(int, const juce::String&) {}

void DunvaneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::ScopedLock edit(editLock);
    // A state that could not be restored goes back to the host byte for byte, in place of the
    // present song, so saving the session does not destroy it.
    if (unreadableState.isKept())
    {
        destData.append(unreadableState.getBytes().getData(), unreadableState.getBytes().getSize());
        return;
    }

    const auto current = getProjectSnapshot();
    // Holds the fallback song for the rest of the method, because the reference below may point
    // into it.
    std::optional<Dunvane::Project> starter;
    if (current == nullptr)
        starter = Dunvane::makeDefaultProject();
    const auto& song = current != nullptr ? *current : *starter;

    const auto written = getWrittenProjectSnapshot();
    // The baseline is added only while there are unwritten edits. Without one, setStateInformation
    // takes the restored song itself as the baseline.
    const auto* baseline = written != nullptr && hasUnwrittenEdits() ? written.get() : nullptr;
    Dunvane::appendPluginState(destData, song, baseline);
}

// Works in two stages: reading and naming fill a local state, then the commit publishes it under
// editLock. When reading fails no commit is tried, so the song in place stays. The baseline and
// the undo history are replaced only after a successful commit.
void DunvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto size = static_cast<size_t>(sizeInBytes);

    // Reading and naming touch nothing of this instance, so the message thread
    // is not held up for them.
    Dunvane::PluginStateContent state;
    auto result = Dunvane::readPluginState(data, size, state);
    if (result.wasOk())
        Dunvane::nameRestoredState(state, livePeerInstanceNames(getMcpInstanceId()));

    const juce::ScopedLock edit(editLock);
    if (result.wasOk())
    {
        // The flag covers the commit alone and returns to its former value at the end of this
        // block, before success or failure is handled.
        const juce::ScopedValueSetter<bool> restoring(restoringState, true);
        result = commitProject(state.song, false);
    }

    if (result.failed())
    {
        if (unreadableState.keep(data, size, result.getErrorMessage()))
            sendChangeMessage();
        return;
    }

    // The audio thread never reads the baseline, so the old one may go at once.
    writtenProject.exchange(Dunvane::makeProjectSnapshot(std::move(state.editBaseline).value_or(std::move(state.song))));
    // The recorded undo steps belong to the song that was just replaced, so they must not be
    // applied to the restored one.
    undoManager.clearUndoHistory();
    if (unreadableState.forget())
        sendChangeMessage();
}

juce::String DunvaneAudioProcessor::getStateRestoreError() const
{
    const juce::ScopedLock edit(editLock);
    return unreadableState.getError();
}

void DunvaneAudioProcessor::setIHostApplication(Steinberg::FUnknown* host)
{
    hostContext.setIHostApplication(host);
}

void DunvaneAudioProcessor::runTelemetryHeartbeat()
{
    telemetry.sendHeartbeat();
}

//==============================================================================
int DunvaneAudioProcessor::getSectionCount() const
{
    const auto project = getProjectSnapshot();
    return project != nullptr ? static_cast<int>(project->sections.size()) : 0;
}

// The range check and the read use the same snapshot, so a song published in between cannot make
// the index invalid. An index out of range gives an empty name.
juce::String DunvaneAudioProcessor::getSectionName(int index) const
{
    const auto project = getProjectSnapshot();
    if (project == nullptr || index < 0 || index >= static_cast<int>(project->sections.size()))
        return {};
    return project->sections[static_cast<size_t>(index)].name;
}

// Auto-advance is the parameter position after the last Section. With four Sections, indexes 0 to
// 3 choose a Section and 4 means auto-advance, so the answer depends on the present Section count.
bool DunvaneAudioProcessor::isAutoAdvanceSelected() const
{
    if (sectionParameter == nullptr)
        return false;
    const auto count = getSectionCount();
    return Dunvane::SectionParameter::indexForValue(sectionParameter->getValue(), count) >= count;
}

// Calling setValue directly leaves the host uninformed, unlike moveParameterInGesture, whose begin
// and end calls let the host record the move as one automation gesture.
void DunvaneAudioProcessor::setParameterValueSilently(float value)
{
    if (sectionParameter != nullptr)
        sectionParameter->setValue(value);
}

void DunvaneAudioProcessor::moveParameterInGesture(float value)
{
    if (sectionParameter == nullptr)
        return;
    sectionParameter->beginChangeGesture();
    sectionParameter->setValueNotifyingHost(value);
    sectionParameter->endChangeGesture();
}

void DunvaneAudioProcessor::notifyHostOfActiveSection()
{
    if (sectionParameter == nullptr)
        return;
    const auto project = getProjectSnapshot();
    // While auto-advance is selected the parameter has to stay at its own position; moving it to
    // the active Section would switch auto-advance off.
    if (project == nullptr || isAutoAdvanceSelected())
        return;
    moveParameterInGesture(Dunvane::SectionParameter::valueForIndex(project->activeSectionIndex,
                                                                    static_cast<int>(project->sections.size())));
}

void DunvaneAudioProcessor::onAutoAdvanceChanged(bool on)
{
    const juce::ScopedLock edit(editLock);
    // Acts only on a real difference, so a value this instance already has does not set the mode
    // again.
    if (on != isAutoAdvanceSelected())
        setSectionPlaybackMode(on ? 1 : 0, true);
}

juce::StringArray DunvaneAudioProcessor::sectionNames() const
{
    // Each pass of the loop loads a fresh snapshot. Holding the lock throughout keeps edits made
    // under it from changing the Section list halfway, and JUCE's lock may be taken again by the
    // same thread.
    const juce::ScopedLock edit(editLock);
    juce::StringArray names;
    for (int index = 0; index < getSectionCount(); ++index)
        names.add(getSectionName(index));
    return names;
}

// Takes over a choice made through the shared setting: first the playback mode, then the Section.
// An index this song does not have is ignored completely, mode included, as instances may hold
// songs of different lengths.
void DunvaneAudioProcessor::onSectionChanged(int section, bool autoAdvance)
{
    const juce::ScopedLock edit(editLock);
    if (section < 0 || section >= getSectionCount())
        return;

    if (autoAdvance != isAutoAdvanceSelected())
        setSectionPlaybackMode(autoAdvance ? 1 : 0, true);

    // Loaded after the mode switch, so the comparison sees whatever song that step left in place.
    const auto project = getProjectSnapshot();
    if (project != nullptr && section != project->currentSectionIndex())
        selectSection(section, true);

    if (onSharedSectionChange)
        onSharedSectionChange();
}

//==============================================================================
juce::var DunvaneAudioProcessor::exportProjectJson() const
{
    const juce::ScopedLock edit(editLock);
    return Dunvane::projectToJson(getProject());
}

// A dry run: the song is parsed and compiled into locals that are then dropped, so neither the
// current song nor editLock is touched.
juce::Result DunvaneAudioProcessor::validateProjectJson(const juce::var& json) const
{
    Dunvane::Project project;
    if (auto read = Dunvane::parseProject(json, project); read.failed())
        return read;
    std::shared_ptr<const Dunvane::CompiledProject> compiled;
    return Dunvane::compileProject(project, compiled);
}

juce::Result DunvaneAudioProcessor::applyProjectJson(const juce::var& json, bool undoable)
{
    const juce::ScopedLock edit(editLock);
    Dunvane::Project project;
    if (auto read = Dunvane::parseProject(json, project); read.failed())
        return read;
    auto result = replaceProject(project, undoable, true);
    // The host is told only about a successful replacement, so that it knows the saved state is
    // out of date although no parameter need have moved.
    if (result.wasOk())
        updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
    return result;
}

// The result depends on the current song as well as on the candidate, since written notes are
// carried over from one to the other; the lock keeps that song still meanwhile. The output is
// assigned only when every step succeeds.
juce::Result DunvaneAudioProcessor::normaliseProjectJson(const juce::var& candidate, juce::var& normalised) const
{
    const juce::ScopedLock edit(editLock);
    Dunvane::Project project;
    if (auto read = Dunvane::parseProject(candidate, project); read.failed())
        return read;
    if (auto valid = Dunvane::validateProject(project); valid.failed())
        return valid;
    // The same preparation as replaceProject, so that the song the bridge
    // expects is the one the processor exports after applying it.
    Dunvane::applyPatternQuantization(project);
    if (auto carried = carryWrittenNotesAcrossScaleChange(getProject(), project, true); carried.failed())
        return carried;
    normalised = Dunvane::projectToJson(project);
    return juce::Result::ok();
}

tavrel::McpPluginBridge::Description DunvaneAudioProcessor::describeMcpInstance() const
{
    const juce::ScopedLock edit(editLock);
    const auto project = getProject();
    tavrel::McpPluginBridge::Description description;
    description.product = Dunvane::ProductInfo::productName;
    description.pluginVersion = Dunvane::BuildInfo::version;
    description.displayName = juce::String(Dunvane::ProductInfo::productName) + " - " + project.name;
    description.instanceName = project.name;
    // A song without a current Section leaves the active name at its default.
    if (const auto* section = project.currentSection())
        description.activeSectionName = section->name;
    description.sectionCount = static_cast<int>(project.sections.size());
    description.writable = true;
    return description;
}

void DunvaneAudioProcessor::notifyMcpProjectChanged(const juce::String&)
{
    sendChangeMessage();
}

// Empty before the constructor has made the bridge and after the destructor has removed it.
juce::String DunvaneAudioProcessor::getMcpInstanceId() const
{
    return mcpBridge != nullptr ? mcpBridge->instanceId : juce::String();
}

juce::StringArray DunvaneAudioProcessor::livePeerInstanceNames(const juce::String& ownInstanceId)
{
    return Dunvane::collectPeerInstanceNames(ownInstanceId, tavrel::McpPluginBridge::instancesFolder(), {});
}

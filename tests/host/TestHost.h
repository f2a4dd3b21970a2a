#pragma once

#include "model/SongRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small DAW for tests: it finds the built Dunvane.vst3 through JUCE's own
// VST3 hosting code, creates instances, drives them block by block under a
// transport the test controls, and saves and restores their state the two ways
// a host does. It knows the plug-in only from outside, through what the VST3
// interfaces and JUCE's host classes report.
//
// Threads: everything here runs on the thread that owns the
// juce::ScopedJuceInitialiser_GUI (the host's message thread); the tests also
// call processBlock from it, as a host's offline render would.
//
// Kept free of platform APIs: the same code runs as a Windows program under Wine.

namespace Dunvane::TestHost
{
inline constexpr double defaultSampleRate = 48000.0;
inline constexpr int defaultBlockSize = 480;

// The bundle folder the build produced (Dunvane.vst3).
juce::File bundleFolder();

// What the host is pointed at: the bundle folder, or on Windows the module inside it.
juce::File pluginFileToScan();

// Scans the bundle as a host's plug-in scanner does and creates instances of
// what it found. The VST3 module stays loaded while the host lives.
class BundleHost
{
public:
    BundleHost();

    const juce::OwnedArray<juce::PluginDescription>& getDescriptions() const noexcept
    {
        return descriptions;
    }

    // An instance of the first plug-in found, set up for the given rate and
    // block size but not yet prepared to play. Empty on failure, with the
    // host's message in error.
    std::unique_ptr<juce::AudioPluginInstance>
    createInstance(juce::String& error, double sampleRate = defaultSampleRate, int blockSize = defaultBlockSize);

private:
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

//==============================================================================
// The host's transport, moved by hand. Position is in samples from the song
// start; the musical position follows from tempo and sample rate, with bars of
// the given time signature starting at position 0.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    explicit FakePlayHead(double sampleRate = defaultSampleRate) : sampleRate(sampleRate) {}

    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    juce::int64 samplePosition = 0;
    bool playing = true;

    double ppqPosition() const noexcept;
    double ppqPositionOfLastBarStart() const noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate;
};

//==============================================================================
// One MIDI message the plug-in answered with, placed on the host's time line.
struct TimedMidi
{
    juce::int64 sample = 0; // block start + position in the block
    int block = 0;
    int sampleInBlock = 0;
    int blockLength = 0;
    juce::MidiMessage message;

    bool liesInsideItsBlock() const noexcept
    {
        return sampleInBlock >= 0 && sampleInBlock < blockLength;
    }
};

struct Playback
{
    std::vector<TimedMidi> events;
    bool audioSilent = true; // every output sample of every block was exactly zero

    std::vector<TimedMidi> noteOns() const;
    std::vector<TimedMidi> noteOffs() const; // note-offs and note-ons of velocity 0
};

//==============================================================================
// The MIDI of a run as text, so that the run on one platform can be compared
// with the same run on another byte for byte: one event a line, its sample on
// the host's time line and its bytes in hex ("96000 90 3c 64").
std::string describeMidi(const Playback& playback);

// Where the test host keeps its recordings: host-midi beside the test program
// (build/release/tests/host-midi on Linux). The Windows build compares its own
// recordings with the Linux build's.
juce::File midiRecordingFolder();

// One test's recording, <name>.txt in midiRecordingFolder(). A recording left
// from an earlier run is deleted at once, so a test that stops early leaves
// none rather than a stale one.
class MidiRecording
{
public:
    explicit MidiRecording(const juce::String& name);

    // Appends a run under a heading line ("# <heading>").
    void add(const juce::String& heading, const Playback& playback);

    // Writes the recording; false when the file could not be written.
    bool save() const;

    juce::File getFile() const
    {
        return file;
    }

private:
    juce::File file;
    std::string text;
};

// Runs blockCount blocks of blockSize samples through the instance, which
// must be prepared. The output buffer is filled with a non-zero signal before
// each block, so a plug-in that leaves it alone is caught. With a play head,
// its position advances by one block after each block while it plays; without
// one, the instance runs with no play head at all.
Playback playBlocks(juce::AudioPluginInstance& instance, FakePlayHead* playHead, int blockCount,
                    int blockSize = defaultBlockSize);

//==============================================================================
// The state a host stores. getStateInformation wraps the component's and the
// controller's VST3 state in JUCE's own host-side format; the component's
// state is the plug-in's block followed by JUCE's private data.

// JUCE's host-side state: IComponent and IEditController state, base64 in XML.
juce::MemoryBlock getHostState(juce::AudioPluginInstance& instance);
void setHostState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostState);

// The IComponent state inside a host-side state; empty when it holds none.
std::optional<juce::MemoryBlock> componentStateOf(const juce::MemoryBlock& hostState);

// A host-side state holding only the given IComponent state, as a host built
// on JUCE would hand over a song saved elsewhere.
juce::MemoryBlock makeHostState(const juce::MemoryBlock& componentState);

// The component's state straight through IComponent::getState/setState.
// getComponentState is empty when the call fails; setComponentState tells
// whether the component accepted the stream.
std::optional<juce::MemoryBlock> getComponentState(juce::AudioPluginInstance& instance);
bool setComponentState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState);

// JUCE's VST3 wrapper appends private data (bypass) to the plug-in's block: a
// zero 64-bit word, the data, its 64-bit size and "JUCEPrivateData". Split
// returns nothing when the block does not end that way.
struct SplitComponentState
{
    juce::MemoryBlock pluginBlock;
    juce::MemoryBlock jucePrivateData; // everything after the plug-in's block
};
std::optional<SplitComponentState> splitJucePrivateData(const juce::MemoryBlock& componentState);

// The plug-in's own block: through the component, without JUCE's private data.
std::optional<juce::MemoryBlock> getPluginBlock(juce::AudioPluginInstance& instance);

// A song as the plug-in stores it: one line of project JSON.
juce::MemoryBlock songState(const Project& project);
juce::MemoryBlock jsonState(const juce::var& json);

//==============================================================================
// Live instances publish their names for peers in their presence files, on
// their own timers. A host that duplicates a track right after a restore may
// act before the name is out; a user never does. This pumps the host's message
// loop (which drives the plug-in's timers where the host's thread is its
// message thread) until a live instance shows the name, and tells whether one
// did within timeoutMs.
bool waitUntilLiveInstanceNamed(const juce::String& name, int timeoutMs = 20000);

//==============================================================================
// Programs as the component reports them through IUnitInfo.
struct ProgramList
{
    std::int32_t id = 0;
    juce::String name;
    std::vector<juce::String> programNames;
};

// Empty when the component offers no IUnitInfo.
std::optional<std::vector<ProgramList>> readProgramLists(juce::AudioPluginInstance& instance);

//==============================================================================
// Parameters as the host sees them.

// The VST3 parameter id JUCE 7.0.5's wrapper gives a parameter whose JUCE id
// is text: the 32-bit String::hashCode (h = 31 h + c over the code points)
// with the sign bit cleared (JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS, on by
// default).
constexpr std::uint32_t juceVst3ParameterId(std::u32string_view parameterId)
{
    std::uint32_t hash = 0;
    for (const auto c : parameterId)
        hash = hash * 31u + static_cast<std::uint32_t>(c);
    return hash & 0x7fffffffu;
}

// The VST3 id of a hosted parameter; nothing for a parameter of another format.
std::optional<std::uint32_t> vst3ParameterId(const juce::AudioProcessorParameter& parameter);

// The parameters JUCE's VST3 wrapper adds to every plug-in: "Bypass" and the
// "MIDI CC <channel>|<controller>" parameters that carry MIDI controllers.
bool isJuceWrapperParameter(const juce::AudioProcessorParameter& parameter);

// Every parameter the plug-in itself declares.
std::vector<juce::AudioProcessorParameter*> pluginParameters(juce::AudioPluginInstance& instance);

// The first parameter of that name, or null.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name);
} // namespace Dunvane::TestHost

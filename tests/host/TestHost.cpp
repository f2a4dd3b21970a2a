/*
 * Loads the plug-in bundle through JUCE's VST3 host classes and lets tests drive it and inspect it
 * as a host would. BundleHost scans once and creates instances, playBlocks runs one of them
 * against an optional FakePlayHead and gathers its MIDI output into a Playback, and MidiRecording
 * turns such playbacks into a text file. State can be reached at three depths: the XML wrapping of
 * JUCE's host, the raw component state passed through a MemoryStream, and the plug-in's own bytes
 * without JUCE's trailer. Nothing here calls prepareToPlay, so callers have to prepare an instance
 * before playing it.
 */
#include "host/TestHost.h"

#include "engine/InstanceNames.h"
#include "kit/Json.h"
#include "model/ProjectJson.h"

// Mutes these warnings for the VST3 SDK headers only. The matching END macro restores them, so the
// code below is still checked in full.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wshadow-field-in-constructor", "-Wnon-virtual-dtor", "-Wshadow", "-Wpedantic",
                                    "-Wextra-semi", "-Wzero-as-null-pointer-constant", "-Wold-style-cast",
                                    "-Wunused-parameter")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <cmath>
#include <cstring>

namespace Dunvane::TestHost
{
namespace
{
constexpr const char* jucePrivateDataMagic = "JUCEPrivateData";
// These two tags are used both to unpack a host state and to build one, and must stay equal to the
// element names JUCE's VST3 host writes.
constexpr const char* hostStateTag = "VST3PluginState";
constexpr const char* componentStateTag = "IComponent";

// What JUCE's wrapper numbers its own parameters with when the plug-in's
// parameters all carry text ids: 'byps' for Bypass, 'mdm*' onwards for the
// 16 x 130 MIDI-controller parameters.
constexpr std::uint32_t bypassParameterId = 0x62797073;
constexpr std::uint32_t firstMidiControllerParameterId = 0x6d636d00;
constexpr std::uint32_t midiControllerParameterCount = 16 * 130;

// An in-memory IBStream, sizeable like the streams hosts pass, so that the
// wrapper reads it in one piece.
class MemoryStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream(const juce::MemoryBlock& initial) : data(initial) {}

    // The reference is valid only while the stream lives, so a caller that releases the stream
    // afterwards has to copy the block first.
    const juce::MemoryBlock& getData() const noexcept
    {
        return data;
    }

    // Both bases derive from FUnknown, so a request for FUnknown must settle on one of them. It
    // goes through IBStream each time, which keeps the returned identity pointer the same. A
    // successful query adds a reference that the caller must release.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual(iid, Steinberg::FUnknown_iid) || iidEqual(iid, Steinberg::IBStream_iid))
        {
            addRef();
            *object = static_cast<Steinberg::IBStream*>(this);
            return Steinberg::kResultOk;
        }
        if (iidEqual(iid, Steinberg::ISizeableStream_iid))
        {
            addRef();
            *object = static_cast<Steinberg::ISizeableStream*>(this);
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override
    {
        return ++references;
    }

    Steinberg::uint32 PLUGIN_API release() override
    {
        // The count is kept in a local because the object, including its counter, is gone after
        // the delete.
        const auto remaining = --references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
            return Steinberg::kInvalidArgument;
        const auto available = static_cast<juce::int64>(data.getSize()) - position;
        // Clamps the request to what is left: with 10 bytes stored and the position at 8, a
        // request for 4 yields 2. After a seek past the end, available is negative and the count
        // becomes 0. A short read still returns kResultOk, so the reader learns of the end only
        // through numBytesRead.
        const auto count = static_cast<Steinberg::int32>(juce::jlimit<juce::int64>(0, numBytes, available));
        if (count > 0)
            std::memcpy(buffer, static_cast<const char*>(data.getData()) + position, static_cast<size_t>(count));
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
            return Steinberg::kInvalidArgument;
        // Writing past the end grows the block and zero-fills any gap. With 4 bytes stored and the
        // position at 6, writing 2 bytes gives a size of 8 with bytes 4 and 5 zero. Writing inside
        // the block overwrites without shrinking it.
        const auto end = static_cast<size_t>(position) + static_cast<size_t>(numBytes);
        if (end > data.getSize())
            data.setSize(end, true);
        if (numBytes > 0)
            data.copyFrom(buffer, static_cast<int>(position), static_cast<size_t>(numBytes));
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    // Moves the position relative to the start, the current position or the end. A target before
    // the start is refused and leaves the position as it was, while one past the end is accepted,
    // which read and write both allow for.
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        Steinberg::int64 target = pos;
        if (mode == kIBSeekCur)
            target += position;
        else if (mode == kIBSeekEnd)
            target += static_cast<Steinberg::int64>(data.getSize());
        else if (mode != kIBSeekSet)
            return Steinberg::kInvalidArgument;

        if (target < 0)
            return Steinberg::kInvalidArgument;
        position = target;
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return Steinberg::kInvalidArgument;
        *pos = position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API getStreamSize(Steinberg::int64& size) override
    {
        size = static_cast<Steinberg::int64>(data.getSize());
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API setStreamSize(Steinberg::int64 size) override
    {
        if (size < 0)
            return Steinberg::kInvalidArgument;
        // Shrinks or zero-extends the data but does not move the position, which may then lie past
        // the new end.
        data.setSize(static_cast<size_t>(size), true);
        return Steinberg::kResultTrue;
    }

private:
    ~MemoryStream() = default; // reference counted: only release() deletes

    // Starts at 1 for whoever creates the stream. StreamReleaser gives that reference back, so the
    // stream outlives its StreamPtr if the plug-in still holds a reference of its own.
    std::atomic<Steinberg::uint32> references{1};
    juce::MemoryBlock data;
    Steinberg::int64 position = 0;
};

struct StreamReleaser
{
    void operator()(MemoryStream* stream) const noexcept
    {
        stream->release();
    }
};
using StreamPtr = std::unique_ptr<MemoryStream, StreamReleaser>;

// Asks the hosted instance for its VST3 component through JUCE's extension visitor. The visit
// happens inside getExtensions, so the pointer is set by the time that call returns, and it stays
// null if the instance is not a VST3 client. No reference is added, so callers must not release
// the result or use it after the instance is gone.
Steinberg::Vst::IComponent* componentOf(juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;

        void visitVST3Client(const VST3Client& client) override
        {
            component = client.getIComponentPtr();
        }
    };

    Visitor visitor;
    instance.getExtensions(visitor);
    return visitor.component;
}

juce::String fromString128(const Steinberg::Vst::String128 text)
{
    // The reinterpret_cast below is only meaningful while both character types have the same
    // width. The text must be null-terminated, because its length is not passed on.
    static_assert(sizeof(Steinberg::Vst::TChar) == sizeof(juce::CharPointer_UTF16::CharType));
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}

bool isMidiControllerParameterName(const juce::String& name)
{
    // "MIDI CC <channel>|<controller>"
    if (!name.startsWith("MIDI CC "))
        return false;
    // "MIDI CC 3|74" splits into "3" and "74" and matches, while "MIDI CC 3" and "MIDI CC |74" do
    // not. Only the form is checked, not whether the numbers are in the MIDI range.
    const auto numbers = name.fromFirstOccurrenceOf("MIDI CC ", false, false);
    const auto channel = numbers.upToFirstOccurrenceOf("|", false, false);
    const auto controller = numbers.fromFirstOccurrenceOf("|", false, false);
    return numbers.contains("|") && channel.isNotEmpty() && controller.isNotEmpty()
           && channel.containsOnly("0123456789") && controller.containsOnly("0123456789");
}
} // namespace

juce::File bundleFolder()
{
    return juce::File(DUNVANE_VST3_BUNDLE);
}

juce::File pluginFileToScan()
{
#if JUCE_WINDOWS
    // JUCE 7.0.5's Windows host loads the module inside the bundle, not the bundle folder.
    return bundleFolder().getChildFile("Contents").getChildFile("x86_64-win").getChildFile("Dunvane.vst3");
#else
    return bundleFolder();
#endif
}

// Scans the bundle once. A failed scan is not reported here: it leaves descriptions empty, which
// createInstance turns into an error message.
BundleHost::BundleHost()
{
    format.findAllTypesForFile(descriptions, pluginFileToScan().getFullPathName());
}

std::unique_ptr<juce::AudioPluginInstance> BundleHost::createInstance(juce::String& error, double sampleRate,
                                                                      int blockSize)
{
    if (descriptions.isEmpty())
    {
        error = "No plug-in found in " + pluginFileToScan().getFullPathName();
        return {};
    }
    // Uses the first plug-in found in the bundle. On failure JUCE returns null and puts the reason
    // into error.
    return format.createInstanceFromDescription(*descriptions.getFirst(), sampleRate, blockSize, error);
}

//==============================================================================
double FakePlayHead::ppqPosition() const noexcept
{
    // Position in quarter notes: 48000 samples at 48000 Hz are one second, which at 120 bpm gives
    // 1 * 120 / 60 = 2.
    return static_cast<double>(samplePosition) / sampleRate * bpm / 60.0;
}

double FakePlayHead::ppqPositionOfLastBarStart() const noexcept
{
    // Bar length in quarter notes, not in units of the denominator: 6/8 gives 4.0 * 6 / 8 = 3. A
    // position of 7.5 is then in the third bar, which starts at floor(2.5) * 3 = 6. The 4.0 keeps
    // the division in floating point, so 7/8 gives 3.5.
    const double beatsPerBar = 4.0 * numerator / denominator;
    return std::floor(ppqPosition() / beatsPerBar) * beatsPerBar;
}

// Every time value is derived from samplePosition on each call, so samples, seconds and quarter
// notes agree with one another even after a test jumps to a new position.
juce::Optional<juce::AudioPlayHead::PositionInfo> FakePlayHead::getPosition() const
{
    PositionInfo info;
    info.setTimeInSamples(samplePosition);
    info.setTimeInSeconds(static_cast<double>(samplePosition) / sampleRate);
    info.setBpm(bpm);
    info.setTimeSignature(TimeSignature{numerator, denominator});
    info.setPpqPosition(ppqPosition());
    info.setPpqPositionOfLastBarStart(ppqPositionOfLastBarStart());
    info.setIsPlaying(playing);
    return info;
}

//==============================================================================
std::vector<TimedMidi> Playback::noteOns() const
{
    std::vector<TimedMidi> result;
    for (const auto& event : events)
        if (event.message.isNoteOn())
            result.push_back(event);
    return result;
}

std::vector<TimedMidi> Playback::noteOffs() const
{
    std::vector<TimedMidi> result;
    for (const auto& event : events)
        if (event.message.isNoteOff())
            result.push_back(event);
    return result;
}

// Runs blockCount blocks and collects the MIDI that comes out. The play head may be null. One that
// is playing is left at the position after the last block, so a second call with the same play
// head continues from there.
Playback playBlocks(juce::AudioPluginInstance& instance, FakePlayHead* playHead, int blockCount, int blockSize)
{
    Playback playback;
    instance.setPlayHead(playHead);

    // processBlock works in place, so the buffer needs room for the larger of the input and output
    // counts. The minimum of 1 keeps the buffer usable for a plug-in without audio channels.
    const int channels = juce::jmax(instance.getTotalNumOutputChannels(), instance.getTotalNumInputChannels(), 1);
    juce::AudioBuffer<float> audio(channels, blockSize);
    juce::MidiBuffer midi;
    juce::int64 blockStart = playHead != nullptr ? playHead->samplePosition : 0;

    for (int block = 0; block < blockCount; ++block)
    {
        // Refills the buffer with a non-zero level before each block, so that audio counts as
        // silent only if the plug-in really clears it. A buffer left untouched would show up as
        // sound.
        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::fill(audio.getWritePointer(channel), 0.25f, blockSize);
        // The buffer carries input and output. Without this, the events from the previous block
        // would be fed back in as input and could be recorded twice.
        midi.clear();

        instance.processBlock(audio, midi);

        for (int channel = 0; channel < channels; ++channel)
            if (audio.getMagnitude(channel, 0, blockSize) != 0.0f)
                playback.audioSilent = false;

        // Stores each event with its absolute position as well as its offset in the block:
        // starting from 0 with 512-sample blocks, offset 10 in block 2 becomes sample 1034.
        for (const auto metadata : midi)
            playback.events.push_back({blockStart + metadata.samplePosition, block, metadata.samplePosition, blockSize,
                                       metadata.getMessage()});

        // The play head moves only while playing, and only after the block has been processed.
        // blockStart moves regardless, so events keep distinct, rising times even when the
        // transport is stopped or there is no play head.
        if (playHead != nullptr && playHead->playing)
            playHead->samplePosition += blockSize;
        blockStart += blockSize;
    }

    // The play head belongs to the caller and may be destroyed before the instance, so the
    // instance must not keep a pointer to it.
    instance.setPlayHead(nullptr);
    return playback;
}

//==============================================================================
std::string describeMidi(const Playback& playback)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string text;
    for (const auto& event : playback.events)
    {
        text += std::to_string(event.sample);
        const auto* bytes = event.message.getRawData();
        for (int index = 0; index < event.message.getRawDataSize(); ++index)
        {
            text += ' ';
            text += hexDigits[(bytes[index] >> 4) & 0x0f];
            text += hexDigits[bytes[index] & 0x0f];
        }
        text += '\n';
    }
    return text;
}

juce::File midiRecordingFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile("host-midi");
}

MidiRecording::MidiRecording(const juce::String& name) : file(midiRecordingFolder().getChildFile(name + ".txt"))
{
    // Removes the file of an earlier run at once, so a test that stops before save() leaves no
    // outdated recording behind.
    file.deleteFile();
}

// Only gathers text in memory; nothing reaches the disk until save().
void MidiRecording::add(const juce::String& heading, const Playback& playback)
{
    text += "# " + heading.toStdString() + '\n';
    text += describeMidi(playback);
}

bool MidiRecording::save() const
{
    // Test processes that ctest runs side by side may create the folder at the same moment.
    const auto folder = file.getParentDirectory();
    folder.createDirectory();
    // The folder is checked instead of the result of createDirectory. The fixed "\n" keeps the
    // line endings the same on every platform, so recordings can be compared byte for byte.
    return folder.isDirectory() && file.replaceWithText(juce::String(text), false, false, "\n");
}

//==============================================================================
juce::MemoryBlock getHostState(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    return state;
}

void setHostState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostState)
{
    instance.setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
}

// Unpacks what getHostState returns. The result is empty if the data is not JUCE's binary XML, has
// another root tag, lacks the component element or cannot be decoded.
std::optional<juce::MemoryBlock> componentStateOf(const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (xml == nullptr || !xml->hasTagName(hostStateTag))
        return std::nullopt;
    const auto* component = xml->getChildByName(componentStateTag);
    if (component == nullptr)
        return std::nullopt;

    juce::MemoryBlock state;
    if (!state.fromBase64Encoding(component->getAllSubText()))
        return std::nullopt;
    return state;
}

juce::MemoryBlock makeHostState(const juce::MemoryBlock& componentState)
{
    juce::XmlElement xml(hostStateTag);
    // MemoryBlock's text encoding is JUCE's own variant with the size in front, not standard
    // Base64, so it has to be paired with fromBase64Encoding as in componentStateOf. Only the
    // component element is written.
    xml.createNewChildElement(componentStateTag)->addTextElement(componentState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(xml, hostState);
    return hostState;
}

std::optional<juce::MemoryBlock> getComponentState(juce::AudioPluginInstance& instance)
{
    auto* component = componentOf(instance);
    if (component == nullptr)
        return std::nullopt;

    // The stream is released on each way out. The returned block is copied from it before that
    // happens.
    StreamPtr stream(new MemoryStream());
    if (component->getState(stream.get()) != Steinberg::kResultOk)
        return std::nullopt;
    return stream->getData();
}

bool setComponentState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState)
{
    auto* component = componentOf(instance);
    if (component == nullptr)
        return false;

    // The stream works on its own copy of the state and starts at position 0, so the caller's
    // block stays unchanged whatever the plug-in does with the stream.
    StreamPtr stream(new MemoryStream(componentState));
    return component->setState(stream.get()) == Steinberg::kResultOk;
}

// Separates the plug-in's own bytes from the trailer by working backwards from the end. With 100
// plug-in bytes and 20 private bytes, the block is 100 + 8 + 20 + 8 + 15 = 151 bytes long. The
// size is read at 151 - 15 - 8 = 128, and the plug-in part is 151 - 31 - 20 = 100 bytes.
std::optional<SplitComponentState> splitJucePrivateData(const juce::MemoryBlock& componentState)
{
    const auto magicLength = std::strlen(jucePrivateDataMagic);
    const auto size = componentState.getSize();
    const auto* bytes = static_cast<const char*>(componentState.getData());

    // A zero word, the private data, its size, the magic text.
    if (size < magicLength + 2 * sizeof(juce::uint64))
        return std::nullopt;
    if (std::memcmp(bytes + size - magicLength, jucePrivateDataMagic, magicLength) != 0)
        return std::nullopt;

    juce::uint64 privateSize = 0;
    // Copied rather than read through a cast pointer, because the plug-in block can have any
    // length and the word may be unaligned. The size is stored little-endian.
    std::memcpy(&privateSize, bytes + size - magicLength - sizeof(juce::uint64), sizeof(privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian(privateSize);

    const auto trailer = magicLength + 2 * sizeof(juce::uint64);
    // Compares by subtraction because adding the trailer to a huge stored size could wrap around.
    // The length check above ensures that size - trailer is not negative, and this check does the
    // same for pluginSize.
    if (privateSize > size - trailer)
        return std::nullopt;
    const auto pluginSize = static_cast<size_t>(size - trailer - privateSize);

    juce::uint64 zeroWord = 0;
    std::memcpy(&zeroWord, bytes + pluginSize, sizeof(zeroWord));
    if (zeroWord != 0)
        return std::nullopt;

    SplitComponentState split;
    split.pluginBlock.replaceAll(bytes, pluginSize);
    // The second part keeps the zero word, size and magic text, so joining both parts again gives
    // the original state.
    split.jucePrivateData.replaceAll(bytes + pluginSize, size - pluginSize);
    return split;
}

std::optional<juce::MemoryBlock> getPluginBlock(juce::AudioPluginInstance& instance)
{
    const auto state = getComponentState(instance);
    if (!state.has_value())
        return std::nullopt;
    auto split = splitJucePrivateData(*state);
    if (!split.has_value())
        return std::nullopt;
    return std::move(split->pluginBlock);
}

juce::MemoryBlock songState(const Project& project)
{
    return jsonState(projectToJson(project));
}

juce::MemoryBlock jsonState(const juce::var& json)
{
    const auto text = tavrel::json::toString(json, true);
    // The block holds the UTF-8 bytes without a terminating null.
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
bool waitUntilLiveInstanceNamed(const juce::String& name, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    for (;;)
    {
        if (collectPeerInstanceNames(juce::String()).contains(name))
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        // Dispatches messages for up to 50 ms instead of sleeping, so that timers and asynchronous
        // callbacks on this thread can run while waiting. The wait can therefore overrun the
        // timeout by about one such step.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
}

//==============================================================================
std::optional<std::vector<ProgramList>> readProgramLists(juce::AudioPluginInstance& instance)
{
    auto* component = componentOf(instance);
    if (component == nullptr)
        return std::nullopt;

    Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
    if (component->queryInterface(Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**>(&unitInfo))
            != Steinberg::kResultOk
        || unitInfo == nullptr)
        return std::nullopt;

    std::vector<ProgramList> lists;
    for (Steinberg::int32 listIndex = 0; listIndex < unitInfo->getProgramListCount(); ++listIndex)
    {
        Steinberg::Vst::ProgramListInfo info{};
        if (unitInfo->getProgramListInfo(listIndex, info) != Steinberg::kResultOk)
            continue;

        ProgramList list;
        list.id = info.id;
        list.name = fromString128(info.name);
        for (Steinberg::int32 program = 0; program < info.programCount; ++program)
        {
            Steinberg::Vst::String128 name{};
            // Names that cannot be read are left out, so an index into programNames equals the
            // program number only if every earlier name was read.
            if (unitInfo->getProgramName(info.id, program, name) == Steinberg::kResultOk)
                list.programNames.push_back(fromString128(name));
        }
        lists.push_back(std::move(list));
    }
    // Gives back the reference that queryInterface added. The lists hold their own copies of the
    // texts and do not depend on the interface.
    unitInfo->release();
    return lists;
}

//==============================================================================
std::optional<std::uint32_t> vst3ParameterId(const juce::AudioProcessorParameter& parameter)
{
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*>(&parameter);
    if (hosted == nullptr)
        return std::nullopt;
    const auto text = hosted->getParameterID();
    // Ten digits are enough for the largest 32-bit value, 4294967295, and cannot overflow the
    // 64-bit parse. 4294967296 also has ten digits and is turned away by the comparison below.
    if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 10)
        return std::nullopt;
    const auto value = text.getLargeIntValue();
    if (value > 0xffffffffLL)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Requires both the id and the name to match, so a plug-in parameter whose id happens to fall into
// the wrapper's range is not mistaken for one of JUCE's.
bool isJuceWrapperParameter(const juce::AudioProcessorParameter& parameter)
{
    const auto id = vst3ParameterId(parameter);
    if (!id.has_value())
        return false;
    const auto name = parameter.getName(1024);
    if (*id == bypassParameterId)
        return name == "Bypass";
    // The lower bound is tested first because the unsigned subtraction would wrap for smaller ids.
    // The accepted offsets run from 0 to 2079.
    return *id >= firstMidiControllerParameterId && *id - firstMidiControllerParameterId < midiControllerParameterCount
           && isMidiControllerParameterName(name);
}

// Keeps the instance's parameter order. The pointers belong to the instance and must not outlive
// it.
std::vector<juce::AudioProcessorParameter*> pluginParameters(juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
        if (!isJuceWrapperParameter(*parameter))
            result.push_back(parameter);
    return result;
}

// Searches the wrapper's parameters too, so "Bypass" can be found here although pluginParameters
// leaves it out. If names repeat, the first match wins; without a match the result is null.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(1024) == name)
            return parameter;
    return nullptr;
}
} // namespace Dunvane::TestHost

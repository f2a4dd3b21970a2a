#include "midi/MidiFiles.h"

#include "kit/Utf8Text.h"
#include "midi/CantheraMidiMetadata.h"
#include "model/SectionLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Dunvane
{
namespace
{
constexpr int midiChannelCount = 16;
constexpr int midiKeyCount = 128;
constexpr double shortestPairedNoteBeats = 0.01;
constexpr double shortestUnendedNoteBeats = 0.25;
constexpr double patternGridBeats = 0.25;
constexpr auto unparsableMessage = "Could not parse Standard MIDI File";

std::filesystem::path nativePath(const juce::File& file)
{
#if JUCE_WINDOWS
    return std::filesystem::path(file.getFullPathName().toWideCharPointer());
#else
    return std::filesystem::path(file.getFullPathName().toStdString());
#endif
}

// Only regular files are read: a FIFO or device would block the caller or
// never end, so it is treated like a missing file. A symbolic link counts by
// what it points to.
bool isExistingRegularFile(const std::filesystem::path& path, std::uintmax_t& size)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);

    if (error || !std::filesystem::is_regular_file(status))
        return false;

    size = std::filesystem::file_size(path, error);
    return !error;
}

bool isNoteMessage(const juce::MidiMessage& message) noexcept
{
    if (message.getRawDataSize() < 1)
        return false;

    const auto kind = message.getRawData()[0] & 0xf0;
    return kind == 0x80 || kind == 0x90;
}

// JUCE's reader reorders each track so that, at equal ticks, note-offs come
// before note-ons. A note whose note-off follows its note-on at the same tick
// (a zero-length drum hit, say) would then begin after its own end and sound
// until the key's next event. Pairing needs the order the file stores, so the
// bytes that JUCE has already accepted are walked again here, chunk by chunk
// and message by message with JUCE's own message reader, as JUCE walks them
// but without the reordering.
class FileOrderReader
{
public:
    explicit FileOrderReader(const juce::MemoryBlock& bytes)
        : data(static_cast<const juce::uint8*>(bytes.getData())), size(bytes.getSize())
    {
    }

    // The events of the trackIndex-th track chunk in file order; false when the bytes hold no such track.
    bool readTrack(int trackIndex, juce::MidiMessageSequence& events)
    {
        const juce::uint8* chunk = nullptr;
        std::uint32_t chunkSize = 0;

        if (!findTrackChunk(trackIndex, chunk, chunkSize))
            return false;

        readEvents(chunk, static_cast<int>(chunkSize), events);
        return true;
    }

private:
    bool readWord(std::uint32_t& value)
    {
        if (size - position < 4)
            return false;

        value = juce::ByteOrder::bigEndianInt(data + position);
        position += 4;
        return true;
    }

    bool findTrackChunk(int trackIndex, const juce::uint8*& chunk, std::uint32_t& chunkSize)
    {
        const auto headerId = juce::ByteOrder::bigEndianInt("MThd");
        const auto trackId = juce::ByteOrder::bigEndianInt("MTrk");
        std::uint32_t word = 0;
        position = 0;

        if (!readWord(word))
            return false;

        // Like JUCE, accept a RIFF wrapper whose header starts within its first eight words.
        if (word != headerId)
        {
            if (word != juce::ByteOrder::bigEndianInt("RIFF"))
                return false;

            bool found = false;

            for (int i = 0; i < 8 && !found; ++i)
            {
                if (!readWord(word))
                    return false;

                found = word == headerId;
            }

            if (!found)
                return false;
        }

        // JUCE reads the three header fields after the length word, whatever that says.
        if (!readWord(word) || size - position < 6)
            return false;

        // JUCE takes the chunk count as a signed 16-bit number.
        const int declaredChunks = static_cast<short>(juce::ByteOrder::bigEndianShort(data + position + 2));
        position += 6;
        int trackNumber = 0;

        for (int i = 0; i < declaredChunks; ++i)
        {
            std::uint32_t chunkId = 0;

            if (!readWord(chunkId) || !readWord(chunkSize) || size - position < chunkSize)
                return false;

            if (chunkId == trackId && trackNumber++ == trackIndex)
            {
                chunk = data + position;
                return true;
            }

            position += chunkSize;
        }

        return false;
    }

    static void readEvents(const juce::uint8* bytes, int remaining, juce::MidiMessageSequence& events)
    {
        double ticks = 0.0;
        juce::uint8 lastStatusByte = 0;

        while (remaining > 0)
        {
            const auto delay = juce::MidiMessage::readVariableLengthValue(bytes, remaining);

            if (!delay.isValid())
                break;

            bytes += delay.bytesUsed;
            remaining -= delay.bytesUsed;
            ticks += delay.value;

            if (remaining <= 0)
                break;

            int bytesUsed = 0;
            const juce::MidiMessage message(bytes, remaining, bytesUsed, lastStatusByte, ticks);

            if (bytesUsed <= 0)
                break;

            bytes += bytesUsed;
            remaining -= bytesUsed;
            events.addEvent(message); // keeps file order among equal times

            if ((message.getRawData()[0] & 0xf0) != 0xf0)
                lastStatusByte = message.getRawData()[0];
        }
    }

    const juce::uint8* data;
    size_t size;
    size_t position = 0;
};

bool startsWithMetadataPrefix(const juce::MidiMessage& message)
{
    const auto prefixLength = std::strlen(cantheraMetadataFamilyPrefix);
    return static_cast<size_t>(message.getMetaEventLength()) >= prefixLength
           && std::memcmp(message.getMetaEventData(), cantheraMetadataFamilyPrefix, prefixLength) == 0;
}

// The text of a text event; nothing when its bytes are not UTF-8.
std::optional<juce::String> textOfMetaEvent(const juce::MidiMessage& message)
{
    const auto length = message.getMetaEventLength();
    return length > 0 ? tavrel::textFromUtf8(message.getMetaEventData(), static_cast<size_t>(length))
                      : std::optional<juce::String>(juce::String());
}

struct KeySlot
{
    bool held = false;
    double startBeat = 0.0;
    int velocity = 0;
};
} // namespace

juce::String midiNoteSourceName(int track, int channel)
{
    return "Track " + juce::String(track + 1) + " - Ch " + juce::String(channel);
}

double midiTicksToBeats(double ticks, short timeFormat) noexcept
{
    const int format = timeFormat;

    if (format > 0)
        return ticks / format;

    if (format < 0)
    {
        const int framesPerSecond = -(format >> 8);
        const int ticksPerFrame = format & 0xff;

        if (framesPerSecond > 0 && ticksPerFrame > 0)
            return ticks / (static_cast<double>(framesPerSecond) * ticksPerFrame) * 2.0;
    }

    return 0.0;
}

std::vector<RawMidiNote> pairMidiSourceNotes(const juce::MidiMessageSequence& track, int channel, short timeFormat)
{
    std::vector<RawMidiNote> notes;

    if (channel < 1 || channel > midiChannelCount)
        return notes;

    std::array<KeySlot, midiKeyCount> slots{};
    double lastBeat = 0.0;

    for (const auto* holder : track)
    {
        const auto& message = holder->message;

        if (message.getRawDataSize() < 1 || !message.isForChannel(channel))
            continue;

        const auto beat = midiTicksToBeats(message.getTimeStamp(), timeFormat);
        lastBeat = std::max(lastBeat, beat);

        if (!isNoteMessage(message) || message.getRawDataSize() < 3)
            continue;

        // A data byte with its top bit set names no key; such a message is malformed and skipped.
        const auto key = static_cast<int>(message.getRawData()[1]);
        const auto velocity = static_cast<int>(message.getRawData()[2]);

        if (key >= midiKeyCount)
            continue;

        auto& slot = slots[static_cast<size_t>(key)];

        const bool startsNote = (message.getRawData()[0] & 0xf0) == 0x90 && velocity > 0;

        // A note-on of a key that still sounds ends the sounding note there, as a note-off would.
        if (slot.held)
        {
            notes.push_back(
                {slot.startBeat, std::max(slot.startBeat + shortestPairedNoteBeats, beat), key, slot.velocity});
            slot.held = false;
        }

        if (startsNote)
            slot = {true, beat, velocity};
    }

    for (int key = 0; key < midiKeyCount; ++key)
    {
        const auto& slot = slots[static_cast<size_t>(key)];

        if (slot.held)
            notes.push_back(
                {slot.startBeat, std::max(slot.startBeat + shortestUnendedNoteBeats, lastBeat), key, slot.velocity});
    }

    return notes;
}

namespace
{
// Reads and parses the file, keeping its bytes for a second walk in file order.
//
// JUCE's matching note-offs go at the time of an existing note-on of the same
// channel, so they change neither the channels that carry notes nor the
// latest event time; the pairing here walks the file order and ends a
// retriggered key itself. The listing and the source reader therefore skip
// them: finding them searches the rest of the track for every note-on, which
// for a file at the size limit with unreleased keys costs seconds per parse.
juce::Result loadMidiFile(const juce::File& file, juce::MemoryBlock& bytes, juce::MidiFile& midiFile,
                          bool createMatchingNoteOffs)
{
    std::uintmax_t size = 0;

    if (!isExistingRegularFile(nativePath(file), size))
        return juce::Result::fail("MIDI file does not exist");

    const auto sizeLimitMessage = "MIDI file exceeds the 16 MiB import limit";

    if (size > static_cast<std::uintmax_t>(maxMidiFileBytes))
        return juce::Result::fail(sizeLimitMessage);

    juce::FileInputStream stream(file);

    if (!stream.openedOk())
        return juce::Result::fail("Could not open MIDI file");

    // The file may have grown since it was measured; never hold more than the limit allows.
    juce::MemoryBlock data;
    stream.readIntoMemoryBlock(data, maxMidiFileBytes + 1);

    if (data.getSize() > static_cast<size_t>(maxMidiFileBytes))
        return juce::Result::fail(sizeLimitMessage);

    juce::MemoryInputStream memory(data, false);
    juce::MidiFile parsed;

    if (!parsed.readFrom(memory, createMatchingNoteOffs, nullptr))
        return juce::Result::fail(unparsableMessage);

    if (parsed.getNumTracks() == 0)
        return juce::Result::fail("MIDI file contains no tracks");

    bytes = std::move(data);
    midiFile = std::move(parsed);
    return juce::Result::ok();
}
} // namespace

juce::Result readMidiFile(const juce::File& file, juce::MidiFile& midiFile)
{
    juce::MemoryBlock bytes;
    return loadMidiFile(file, bytes, midiFile, true);
}

namespace
{
juce::Result listSources(const juce::MidiFile& midiFile, MidiFileInfo& info)
{
    info = MidiFileInfo{};
    const auto timeFormat = midiFile.getTimeFormat();
    bool metadataFound = false;

    for (int trackIndex = 0; trackIndex < midiFile.getNumTracks(); ++trackIndex)
    {
        std::array<bool, midiChannelCount> channelHasNotes{};

        for (const auto* holder : *midiFile.getTrack(trackIndex))
        {
            const auto& message = holder->message;
            info.lengthBeats = std::max(info.lengthBeats, midiTicksToBeats(message.getTimeStamp(), timeFormat));

            if (message.isTextMetaEvent())
            {
                const auto text = textOfMetaEvent(message);

                // Metadata whose bytes are not UTF-8 is unusable like any other faulty metadata.
                if (!text.has_value() && startsWithMetadataPrefix(message))
                    return juce::Result::fail(invalidCantheraMetadataMessage);

                if (text.has_value() && text->startsWith(cantheraMetadataFamilyPrefix))
                {
                    if (auto result = parseCantheraMetadata(*text, info, metadataFound); result.failed())
                        return result;

                    metadataFound = true;
                }
            }
            else if (isNoteMessage(message))
            {
                channelHasNotes[static_cast<size_t>(message.getChannel() - 1)] = true;
            }
        }

        for (int channel = 1; channel <= midiChannelCount; ++channel)
            if (channelHasNotes[static_cast<size_t>(channel - 1)])
                info.sources.push_back({trackIndex, channel, midiNoteSourceName(trackIndex, channel)});
    }

    if (info.sources.empty())
        return juce::Result::fail("MIDI file contains no note events");

    return juce::Result::ok();
}

// The Pattern of one channel of a track, read in file order.
juce::Result readSourcePattern(const juce::MidiMessageSequence& trackInFileOrder, int channel, short timeFormat,
                               const juce::String& name, Performance& pattern)
{
    auto notes = pairMidiSourceNotes(trackInFileOrder, channel, timeFormat);

    if (notes.empty())
        return juce::Result::fail("Selected track and channel contain no complete notes");

    if (notes.size() > static_cast<size_t>(maxMidiSourceNotes))
        return juce::Result::fail("Selected MIDI source exceeds " + juce::String(maxMidiSourceNotes) + " notes");

    std::stable_sort(notes.begin(), notes.end(),
                     [](const RawMidiNote& a, const RawMidiNote& b)
                     { return a.startBeat != b.startBeat ? a.startBeat < b.startBeat : a.pitch < b.pitch; });

    double latestEnd = 0.0;

    for (const auto& note : notes)
        latestEnd = std::max(latestEnd, note.endBeat);

    Performance imported;
    imported.name = name;
    imported.category = "Imported";
    imported.quantization = Quantization::free;
    imported.lengthBeats = std::max(std::ceil(latestEnd / patternGridBeats) * patternGridBeats, 1.0);
    imported.notes.reserve(notes.size());

    int number = 0;

    for (const auto& note : notes)
    {
        NoteEvent event;
        event.id = "imported-" + juce::String(++number);
        event.startBeat = note.startBeat;
        event.durationBeats = std::max(note.endBeat - note.startBeat, shortestPairedNoteBeats);
        event.velocity = std::clamp(note.velocity, 1, 127);
        event.chance = 1.0;
        event.octave = 0;
        event.target = {TargetBasis::fixed, 0, note.pitch, 0};
        imported.notes.push_back(std::move(event));
    }

    // Only the check matters here: the caller receives the whole Pattern and
    // cuts it into fragments itself when it lays it into a Section.
    std::vector<Performance> fragments;

    if (auto result = loadPatternIntoSlots(imported, maxPatternsPerSection, fragments); result.failed())
        return result;

    pattern = std::move(imported);
    return juce::Result::ok();
}

} // namespace

juce::Result ParsedMidiFile::load(const juce::File& file)
{
    trackInFileOrder.clear();
    trackRead = -1;
    name = file.getFileNameWithoutExtension();
    return loadMidiFile(file, bytes, midiFile, false);
}

juce::Result ParsedMidiFile::readInfo(MidiFileInfo& info) const
{
    return listSources(midiFile, info);
}

juce::Result ParsedMidiFile::readNoteSource(const MidiNoteSource& source, Performance& pattern)
{
    if (source.track < 0 || source.track >= midiFile.getNumTracks())
        return juce::Result::fail("Selected MIDI track is unavailable");

    if (source.channel < 1 || source.channel > midiChannelCount)
        return juce::Result::fail("Selected MIDI channel is invalid");

    if (source.track != trackRead)
    {
        trackInFileOrder.clear();
        trackRead = -1;

        if (!FileOrderReader(bytes).readTrack(source.track, trackInFileOrder))
            return juce::Result::fail(unparsableMessage); // JUCE accepted these bytes; never expected

        trackRead = source.track;
    }

    return readSourcePattern(trackInFileOrder, source.channel, midiFile.getTimeFormat(), name, pattern);
}

juce::Result readMidiFileInfo(const juce::File& file, MidiFileInfo& info)
{
    ParsedMidiFile parsed;

    if (auto result = parsed.load(file); result.failed())
        return result;

    return parsed.readInfo(info);
}

juce::Result readMidiNoteSource(const juce::File& file, const MidiNoteSource& source, Performance& pattern)
{
    ParsedMidiFile parsed;

    if (auto result = parsed.load(file); result.failed())
        return result;

    return parsed.readNoteSource(source, pattern);
}

juce::Result readAllMidiNotes(const juce::File& file, std::vector<NoteEvent>& notes, double& lengthBeats)
{
    notes.clear();

    // One read and one parse for every source: a file may hold thousands.
    ParsedMidiFile parsed;
    MidiFileInfo info;

    if (auto result = parsed.load(file); result.failed())
        return result;

    if (auto result = parsed.readInfo(info); result.failed())
        return result;

    std::vector<NoteEvent> collected;
    double length = info.lengthBeats;

    for (const auto& source : info.sources)
    {
        Performance pattern;

        if (auto result = parsed.readNoteSource(source, pattern); result.failed())
            return result;

        for (auto& note : pattern.notes)
        {
            length = std::max(length, note.startBeat + note.durationBeats);
            collected.push_back(std::move(note));
        }
    }

    notes = std::move(collected);
    lengthBeats = length;
    return juce::Result::ok();
}
} // namespace Dunvane

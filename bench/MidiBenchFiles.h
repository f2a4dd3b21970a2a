#pragma once

// A MIDI file at the 16 MiB import limit for the benchmarks: 16 note sources (16 tracks, one channel each) of 2,048
// notes over 256 beats, the most a source may hold, padded to exactly 16,777,216 bytes with controller messages at
// the end of every track (about 5.6 million events in all). With heldKeys every track starts with 128 note-ons that
// are never released. The files are built in a new folder under the temporary folder on first use and removed when
// the program ends.

#include "kit/PlatformFiles.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace Dunvane::bench
{
inline constexpr int sourceCount = 16;
inline constexpr int notesPerSource = 2048;
inline constexpr int ticksPerBeat = 960;
inline constexpr int noteSpacingTicks = 120; // 2,048 notes fill 256 beats
inline constexpr std::size_t fileBytes = 16'777'216;

inline void appendBigEndian(std::string& bytes, std::uint32_t value, int byteCount)
{
    for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xffu));
}

inline void appendEvent(std::string& bytes, int delta, std::initializer_list<int> message)
{
    bytes.push_back(static_cast<char>(delta)); // every delta here is below 128: one byte
    for (const int byte : message)
        bytes.push_back(static_cast<char>(byte));
}

// One track of exactly trackBytes event bytes on channel (0-based).
inline std::string makeTrack(int channel, std::size_t trackBytes, bool heldKeys)
{
    std::string track;
    int ticksSinceLast = 0;

    // The held keys count against the source's 2,048 notes.
    const int keyCount = heldKeys ? 128 : 0;

    for (int key = 0; key < keyCount; ++key)
        appendEvent(track, 0, {0x90 | channel, key, 1});

    for (int i = 0; i < notesPerSource - keyCount; ++i)
    {
        const int key = 36 + (i * 7) % 48;
        appendEvent(track, i == 0 ? 0 : ticksSinceLast, {0x90 | channel, key, 100});
        appendEvent(track, noteSpacingTicks / 2, {0x80 | channel, key, 64});
        ticksSinceLast = noteSpacingTicks / 2;
    }

    // Padding: a short text event absorbs what the 3-byte controller messages cannot, then the controllers
    // (running status after the first) and the end of the track, all at the last note's tick.
    const std::size_t endOfTrackBytes = 4;
    const std::size_t textHeadBytes = 4;
    const auto left = trackBytes - track.size() - endOfTrackBytes - textHeadBytes;
    const auto controllers = (left - 1) / 3;
    const auto textLength = left - (3 * controllers + 1);

    appendEvent(track, 0, {0xff, 0x01, static_cast<int>(textLength)});
    track.append(textLength, 'x');
    appendEvent(track, 0, {0xb0 | channel, 7, 100});

    for (std::size_t i = 1; i < controllers; ++i)
        appendEvent(track, 0, {7, static_cast<int>(i % 128)});

    appendEvent(track, 0, {0xff, 0x2f, 0x00});

    if (track.size() != trackBytes)
        throw std::logic_error("benchmark track has the wrong size");

    return track;
}

inline std::string makeFile(bool heldKeys)
{
    std::string bytes = "MThd";
    appendBigEndian(bytes, 6, 4);
    appendBigEndian(bytes, 1, 2);
    appendBigEndian(bytes, sourceCount, 2);
    appendBigEndian(bytes, ticksPerBeat, 2);

    const std::size_t chunkHeadBytes = 8;
    const auto perTrack = (fileBytes - bytes.size()) / sourceCount;

    for (int t = 0; t < sourceCount; ++t)
    {
        // The last track takes the bytes that do not divide evenly.
        const auto chunkBytes = t + 1 < sourceCount ? perTrack : fileBytes - bytes.size();
        const auto track = makeTrack(t, chunkBytes - chunkHeadBytes, heldKeys);
        bytes += "MTrk";
        appendBigEndian(bytes, static_cast<std::uint32_t>(track.size()), 4);
        bytes += track;
    }

    if (bytes.size() != fileBytes)
        throw std::logic_error("benchmark file has the wrong size");

    return bytes;
}

// A format 1 file of trackCount tracks, each holding notesPerChannel notes on each of channels
// (0-based 0..channels-1), one after the other.
inline std::string makeSourcesFile(int trackCount, int channels, int notesPerChannel)
{
    std::string bytes = "MThd";
    appendBigEndian(bytes, 6, 4);
    appendBigEndian(bytes, 1, 2);
    appendBigEndian(bytes, static_cast<std::uint32_t>(trackCount), 2);
    appendBigEndian(bytes, ticksPerBeat, 2);

    for (int t = 0; t < trackCount; ++t)
    {
        std::string track;

        for (int channel = 0; channel < channels; ++channel)
        {
            for (int i = 0; i < notesPerChannel; ++i)
            {
                const int key = 36 + (i * 5 + t) % 48;
                appendEvent(track, 0, {0x90 | channel, key, 100});
                appendEvent(track, 60, {0x80 | channel, key, 64});
            }
        }

        appendEvent(track, 0, {0xff, 0x2f, 0x00});
        bytes += "MTrk";
        appendBigEndian(bytes, static_cast<std::uint32_t>(track.size()), 4);
        bytes += track;
    }

    return bytes;
}

class BenchFiles
{
public:
    BenchFiles()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("dunvane-midi-file-bench", ""))
    {
        if (!folder.createDirectory().wasOk())
            throw std::runtime_error("cannot create the benchmark folder");

        write(plain, "sixteen-sources.mid", makeFile(false));
        write(held, "held-keys.mid", makeFile(true));
        write(manySources, "many-sources.mid", makeSourcesFile(800, 16, 1));
        write(megabyte, "megabyte.mid", makeSourcesFile(64, 1, 2000));
        write(megabyteOfSources, "megabyte-of-sources.mid", makeSourcesFile(128, 16, 64));
    }

    ~BenchFiles()
    {
        tavrel::removeEntry(folder);
    }

    juce::File plain, held, manySources, megabyte;
    juce::File megabyteOfSources; // 2,048 sources (128 tracks of 16 channels) of 64 notes: 1 MiB

private:
    void write(juce::File& file, const char* name, const std::string& bytes)
    {
        file = folder.getChildFile(name);
        juce::FileOutputStream stream(file);

        if (!stream.openedOk() || !stream.write(bytes.data(), bytes.size()))
            throw std::runtime_error("cannot write a benchmark file");
    }

    juce::File folder;
};

inline const BenchFiles& benchFiles()
{
    static const BenchFiles files;
    return files;
}
} // namespace Dunvane::bench

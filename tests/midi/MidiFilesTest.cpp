/*
 * Builds MIDI files, some from JUCE messages and some byte by byte, and checks how they are
 * opened, listed and turned into notes. The readers cover growing steps: readMidiFile opens and
 * parses, readMidiFileInfo lists track and channel pairs with note messages, readMidiNoteSource
 * turns one pair into a Pattern, and readAllMidiNotes gives the notes of the whole file.
 * midiTicksToBeats and pairMidiSourceNotes are also called on their own. A beat is a quarter note,
 * 480 ticks unless a test sets another time format.
 */
#include "midi/MidiFiles.h"
#include "support/MidiFileFixtures.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
using namespace Dunvane;

constexpr int ticksPerBeat = 480;

juce::MidiMessage atBeat(juce::MidiMessage message, double beat)
{
    message.setTimeStamp(beat * ticksPerBeat);
    return message;
}

juce::MidiMessage noteOn(int channel, int key, int velocity, double beat)
{
    // The cast selects JUCE's overload for a velocity of 0 to 127 instead of the float one from 0
    // to 1. A velocity of 0 is allowed and makes a message that ends a note.
    return atBeat(juce::MidiMessage::noteOn(channel, key, static_cast<juce::uint8>(velocity)), beat);
}

juce::MidiMessage noteOff(int channel, int key, double beat)
{
    return atBeat(juce::MidiMessage::noteOff(channel, key), beat);
}

// An event that is neither note-on nor note-off. Tests place it to move the last event of a
// channel or file without adding a note.
juce::MidiMessage controller(int channel, double beat)
{
    return atBeat(juce::MidiMessage::controllerEvent(channel, 7, 100), beat);
}

using Track = std::vector<juce::MidiMessage>;

// Events keep the order given here among equal times, as a file would store them.
juce::MidiMessageSequence sequenceOf(const Track& events)
{
    juce::MidiMessageSequence sequence;

    for (const auto& event : events)
        sequence.addEvent(event);

    return sequence;
}

void appendBigEndian(std::string& bytes, std::uint32_t value, int byteCount)
{
    // Starts with the highest byte: 480 in two bytes gives 0x01 at shift 8 and 0xe0 at shift 0.
    for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xffu));
}

void appendVariableLength(std::string& bytes, std::uint32_t value)
{
    // MIDI stores such numbers in groups of 7 bits, highest first, with the top bit set on every
    // byte but the last. The groups are collected lowest first and appended backwards: 480 gives
    // 0x60, then 0x83, and is written as 0x83 0x60. Taking the first group before the loop gives 0
    // its one byte.
    std::string reversed(1, static_cast<char>(value & 0x7fu));

    while ((value >>= 7) != 0)
        reversed.push_back(static_cast<char>(0x80u | (value & 0x7fu)));

    bytes.append(reversed.rbegin(), reversed.rend());
}

// A format 1 file at 480 ticks per quarter note holding one track of raw event bytes.
std::string singleTrackFile(const std::string& trackBytes, int trackCount = 1)
{
    std::string bytes = "MThd";
    // The header chunk holds 6 bytes: format, track count and ticks per quarter note, 2 bytes
    // each.
    appendBigEndian(bytes, 6, 4);
    appendBigEndian(bytes, 1, 2);
    appendBigEndian(bytes, static_cast<std::uint32_t>(trackCount), 2);
    appendBigEndian(bytes, ticksPerBeat, 2);

    // The count goes into the header as given, while at most one track chunk is written. With 0
    // there is no chunk at all; a caller that passes 2 has to insert the other chunk itself.
    if (trackCount > 0)
    {
        bytes += "MTrk";
        appendBigEndian(bytes, static_cast<std::uint32_t>(trackBytes.size()), 4);
        bytes += trackBytes;
    }

    return bytes;
}

// A valid file of exactly totalBytes: one note padded out by a long text event.
std::string paddedFile(std::size_t totalBytes)
{
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    const std::string note("\x00\x90\x3c\x64\x83\x60\x80\x3c\x40\x00\xff\x2f\x00", 13);
    const std::size_t fixedBytes = 14 + 8 + 3 + 4 + note.size(); // headers, text event head, 4-byte length
    // The fixed part is 14 + 8 + 3 + 4 + 13 = 42 bytes, so a total of 16,777,216 leaves 16,777,174
    // of text. The total comes out exact while the text length needs 4 bytes in variable-length
    // form, from 2,097,152 to 268,435,455; a total below 42 would wrap around.
    const auto textLength = static_cast<std::uint32_t>(totalBytes - fixedBytes);

    std::string track("\x00\xff\x01", 3);
    appendVariableLength(track, textLength);
    track.append(textLength, 'x');
    track += note;
    return singleTrackFile(track);
}

class MidiFileTest : public ::testing::Test
{
protected:
    juce::File writeTracks(const juce::String& name, const std::vector<Track>& tracks, int timeFormat = ticksPerBeat)
    {
        const auto file = folder.getChildFile(name);
        EXPECT_TRUE(test::writeMidiFixture(file, tracks, timeFormat));
        return file;
    }

    juce::File writeBytes(const juce::String& name, const std::string& bytes)
    {
        const auto file = folder.getChildFile(name);
        // JUCE's output stream appends to a file that already exists, and tests reuse names, so
        // the old file goes first.
        file.deleteFile();
        juce::FileOutputStream stream(file);
        EXPECT_TRUE(stream.openedOk());
        EXPECT_TRUE(stream.write(bytes.data(), bytes.size()));
        // The stream is flushed and closed when the function returns, so callers see the complete
        // file.
        return file;
    }

    Dunvane::test::TemporaryFolder temporary{"dunvane-midi-files-test-"};
    const juce::File folder = temporary.get();
};

juce::String messageOf(const juce::Result& result)
{
    return result.failed() ? result.getErrorMessage() : juce::String("ok");
}

// --- Opening files -----------------------------------------------------------

TEST_F(MidiFileTest, PathsThatAreNotRegularFilesCountAsMissing)
{
    std::vector<juce::File> paths{folder.getChildFile("absent.mid")};

    // The .mid ending is not enough: a folder by such a name has to be refused as well.
    const auto directory = folder.getChildFile("folder.mid");
    ASSERT_TRUE(directory.createDirectory().wasOk());
    paths.push_back(directory);

#if JUCE_LINUX || JUCE_MAC
    // Opening a FIFO would block until a writer appears; a link to a device would read forever.
    const auto fifo = folder.getChildFile("x.mid");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    paths.push_back(fifo);

    const auto deviceLink = folder.getChildFile("zero.mid");
    ASSERT_EQ(symlink("/dev/zero", deviceLink.getFullPathName().toRawUTF8()), 0);
    paths.push_back(deviceLink);
#endif

    for (const auto& path : paths)
    {
        SCOPED_TRACE(path.getFileName().toStdString());
        juce::MidiFile midiFile;
        // Both entry points are tried. A reader that opened some of these paths could hang here
        // instead of failing.
        EXPECT_EQ(messageOf(readMidiFile(path, midiFile)), "MIDI file does not exist");
        MidiFileInfo info;
        EXPECT_EQ(messageOf(readMidiFileInfo(path, info)), "MIDI file does not exist");
    }
}

TEST_F(MidiFileTest, LinkToARegularFileIsRead)
{
#if JUCE_LINUX || JUCE_MAC
    // A link is judged by what it leads to: the test above refuses one that leads to a device.
    const auto target = writeTracks("target.mid", {{noteOn(1, 60, 100, 0.0), noteOff(1, 60, 1.0)}});
    const auto link = folder.getChildFile("link.mid");
    ASSERT_EQ(symlink(target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    juce::MidiFile midiFile;
    EXPECT_TRUE(readMidiFile(link, midiFile).wasOk());
#else
    GTEST_SKIP() << "symbolic links need a POSIX system";
#endif
}

TEST_F(MidiFileTest, SizeLimitAllowsExactlySixteenMebibytes)
{
    const auto atLimit = writeBytes("limit.mid", paddedFile(16'777'216));
    // Confirms that paddedFile hit the size exactly; otherwise the limit would be tested at the
    // wrong byte.
    ASSERT_EQ(atLimit.getSize(), 16'777'216);

    juce::MidiFile midiFile;
    EXPECT_TRUE(readMidiFile(atLimit, midiFile).wasOk());
    EXPECT_EQ(midiFile.getNumTracks(), 1);
}

TEST_F(MidiFileTest, SizeLimitRefusesOneByteMoreBeforeOpening)
{
    // The file would parse: the size alone refuses it.
    const auto overLimit = writeBytes("over.mid", paddedFile(16'777'217));
    ASSERT_EQ(overLimit.getSize(), 16'777'217);
#if JUCE_LINUX || JUCE_MAC
    // Unreadable as well: the size is checked before any attempt to open.
    chmod(overLimit.getFullPathName().toRawUTF8(), 0);
#endif

    juce::MidiFile midiFile;
    // An attempt to open would give "Could not open MIDI file" to a user bound by file modes. For
    // one who may read any file the chmod has no effect, but the expected message is the same.
    EXPECT_EQ(messageOf(readMidiFile(overLimit, midiFile)), "MIDI file exceeds the 16 MiB import limit");
}

TEST_F(MidiFileTest, UnreadableFileCannotBeOpened)
{
#if JUCE_LINUX || JUCE_MAC
    const auto file = writeTracks("locked.mid", {{noteOn(1, 60, 100, 0.0), noteOff(1, 60, 1.0)}});
    chmod(file.getFullPathName().toRawUTF8(), 0);

    // File modes do not bind every user, root for one, so the test first tries whether the file is
    // really locked.
    if (juce::FileInputStream(file).openedOk())
        GTEST_SKIP() << "this user may read any file";

    juce::MidiFile midiFile;
    EXPECT_EQ(messageOf(readMidiFile(file, midiFile)), "Could not open MIDI file");
#else
    GTEST_SKIP() << "file modes need a POSIX system";
#endif
}

TEST_F(MidiFileTest, MalformedContentIsRefused)
{
    struct Case
    {
        const char* description;
        std::string bytes;
        const char* message;
    };

    const std::string note("\x00\x90\x3c\x64\x83\x60\x80\x3c\x40\x00\xff\x2f\x00", 13);
    auto truncated = singleTrackFile(note);
    // Cutting the end off leaves the length in the track chunk 4 bytes larger than what follows
    // it.
    truncated.resize(truncated.size() - 4);

    // Stray bytes after the track are enough to refuse a file whose header and track are well
    // formed. The last row gets past the parser and is refused for its lack of tracks, hence the
    // different message.
    const std::vector<Case> cases{
        {"not a MIDI file", "plain text, not MIDI", "Could not parse Standard MIDI File"},
        {"empty file", "", "Could not parse Standard MIDI File"},
        {"track chunk cut short", truncated, "Could not parse Standard MIDI File"},
        {"bytes after the last chunk", singleTrackFile(note) + "junk", "Could not parse Standard MIDI File"},
        {"header without tracks", singleTrackFile("", 0), "MIDI file contains no tracks"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        juce::MidiFile midiFile;
        EXPECT_EQ(messageOf(readMidiFile(writeBytes("bad.mid", c.bytes), midiFile)), c.message);
    }
}

// --- Beat times ----------------------------------------------------------------

TEST(MidiFileBeatTimes, FollowTheTimeFormat)
{
    struct Case
    {
        const char* description;
        double ticks;
        int timeFormat;
        double beats;
    };

    // SMPTE formats count ticks per second, and a second is taken as 2 beats: 25 * 40 = 1000 ticks
    // make one second, as do 30 * 80 = 2400. A division of 0, or no ticks per frame, has to give
    // beat 0 instead of a division by zero.
    const std::vector<Case> cases{
        {"480 per quarter note", 960.0, 480, 2.0},
        {"SMPTE 25 fps x 40 ticks", 1000.0, 0xe728, 2.0},
        {"SMPTE 30 fps x 80 ticks", 2400.0, 0xe250, 2.0},
        {"division 0", 960.0, 0, 0.0},
        {"SMPTE without ticks per frame", 960.0, 0xe700, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        // As a short, 0xe728 is negative, which is how a MIDI header marks an SMPTE format.
        EXPECT_DOUBLE_EQ(midiTicksToBeats(c.ticks, static_cast<short>(c.timeFormat)), c.beats);
    }
}

TEST_F(MidiFileTest, SmpteFileTimesAreSecondsAtOneHundredTwentyBeatsPerMinute)
{
    // Stamped in ticks by hand, because atBeat counts 480 to the beat. At 25 * 40 ticks a second,
    // 1000 ticks are one second, or 2 beats.
    auto lateOff = juce::MidiMessage::noteOff(1, 60);
    lateOff.setTimeStamp(1000.0);
    const auto file =
        writeTracks("smpte.mid", {{atBeat(juce::MidiMessage::noteOn(1, 60, juce::uint8(90)), 0.0), lateOff}}, 0xe728);

    MidiFileInfo info;
    ASSERT_TRUE(readMidiFileInfo(file, info).wasOk());
    EXPECT_DOUBLE_EQ(info.lengthBeats, 2.0);
}

TEST_F(MidiFileTest, TempoAndTimeSignatureEventsChangeNoBeat)
{
    const Track notes{noteOn(1, 60, 100, 1.0), noteOff(1, 60, 2.5), noteOn(1, 64, 100, 3.0), noteOff(1, 64, 4.0)};
    // The same notes with tempo events added. The second one falls at beat 2, inside the first
    // note, which must still last 1.5 beats: beats come from ticks, and tempo changes just how
    // many seconds a beat takes.
    auto withTempo = notes;
    withTempo.push_back(atBeat(juce::MidiMessage::tempoMetaEvent(1'000'000), 0.0)); // 60 beats per minute
    withTempo.push_back(atBeat(juce::MidiMessage::tempoMetaEvent(300'000), 2.0));
    withTempo.push_back(atBeat(juce::MidiMessage::timeSignatureMetaEvent(6, 8), 0.0));

    std::vector<NoteEvent> plainNotes, tempoNotes;
    double plainLength = 0.0, tempoLength = 0.0;
    ASSERT_TRUE(readAllMidiNotes(writeTracks("plain.mid", {notes}), plainNotes, plainLength).wasOk());
    ASSERT_TRUE(readAllMidiNotes(writeTracks("tempo.mid", {withTempo}), tempoNotes, tempoLength).wasOk());

    EXPECT_TRUE(sameNoteEvents(plainNotes, tempoNotes));
    EXPECT_DOUBLE_EQ(plainLength, tempoLength);
    ASSERT_EQ(tempoNotes.size(), 2u);
    EXPECT_DOUBLE_EQ(tempoNotes[0].startBeat, 1.0);
    EXPECT_DOUBLE_EQ(tempoNotes[0].durationBeats, 1.5);
}

// --- Listing note sources --------------------------------------------------------

TEST_F(MidiFileTest, SourcesAreListedByTrackThenChannel)
{
    // Channel 10 sounds first and the tempo track carries no notes; neither changes the order.
    const Track tempoTrack{atBeat(juce::MidiMessage::tempoMetaEvent(500'000), 0.0)};
    const Track firstTrack{noteOn(10, 36, 100, 0.0), noteOff(10, 36, 0.5), noteOn(1, 60, 100, 1.0),
                           noteOff(1, 60, 2.0)};
    const Track secondTrack{noteOn(10, 38, 100, 0.0), noteOff(10, 38, 1.0)};
    const auto file = writeTracks("sources.mid", {tempoTrack, firstTrack, secondTrack});

    MidiFileInfo info;
    ASSERT_TRUE(readMidiFileInfo(file, info).wasOk());

    struct Expected
    {
        int track;
        int channel;
        const char* name;
    };

    // The track number counts from 0 and the name from 1. The tempo track gives no source but
    // keeps its number, so the first source is track 1, named "Track 2".
    const std::vector<Expected> expected{
        {1, 1, "Track 2 - Ch 1"}, {1, 10, "Track 2 - Ch 10"}, {2, 10, "Track 3 - Ch 10"}};
    ASSERT_EQ(info.sources.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(info.sources[i].track, expected[i].track);
        EXPECT_EQ(info.sources[i].channel, expected[i].channel);
        EXPECT_EQ(info.sources[i].name, expected[i].name);
    }

    EXPECT_TRUE(info.role.isEmpty());
    EXPECT_FALSE(info.sourceKey.has_value());
}

TEST_F(MidiFileTest, OneTrackWithChannelsOneAndTenListsBothInChannelOrder)
{
    // Channel 10 comes first at the shared tick, so file order and channel order differ.
    const auto file = writeTracks(
        "drums.mid", {{noteOn(10, 36, 100, 0.0), noteOn(1, 60, 100, 0.0), noteOff(10, 36, 1.0), noteOff(1, 60, 1.0)}});

    MidiFileInfo info;
    ASSERT_TRUE(readMidiFileInfo(file, info).wasOk());
    ASSERT_EQ(info.sources.size(), 2u);
    EXPECT_EQ(info.sources[0].name, "Track 1 - Ch 1");
    EXPECT_EQ(info.sources[1].name, "Track 1 - Ch 10");
}

TEST_F(MidiFileTest, ChannelWithOnlyNoteOffsIsListedButHasNoCompleteNotes)
{
    // A lone note-off is enough for a channel to be listed, so a listed source can still fail to
    // load; channel 3 is one.
    const auto file = writeTracks("offs.mid", {{noteOn(1, 60, 100, 0.0), noteOff(1, 60, 1.0), noteOff(3, 62, 2.0)}});

    MidiFileInfo info;
    ASSERT_TRUE(readMidiFileInfo(file, info).wasOk());
    ASSERT_EQ(info.sources.size(), 2u);
    EXPECT_EQ(info.sources[1].name, "Track 1 - Ch 3");

    Performance pattern;
    EXPECT_EQ(messageOf(readMidiNoteSource(file, info.sources[1], pattern)),
              "Selected track and channel contain no complete notes");
}

TEST_F(MidiFileTest, FileWithoutNoteMessagesHasNoSources)
{
    const auto file =
        writeTracks("empty.mid", {{controller(1, 0.0), atBeat(juce::MidiMessage::textMetaEvent(1, "x"), 1.0)}});

    MidiFileInfo info;
    EXPECT_EQ(messageOf(readMidiFileInfo(file, info)), "MIDI file contains no note events");
}

TEST_F(MidiFileTest, LengthIsTheLatestEventOfAnyKind)
{
    // The last note ends at 6, but the end-of-track event at 8 sets the length.
    const auto endAtEight = writeTracks(
        "eight.mid", {{noteOn(1, 60, 100, 0.0), noteOff(1, 60, 6.0), atBeat(juce::MidiMessage::endOfTrack(), 8.0)}});
    const auto otherTrackLater =
        writeTracks("later.mid", {{noteOn(1, 60, 100, 0.0), noteOff(1, 60, 2.0)}, {controller(2, 5.5)}});

    MidiFileInfo info;
    ASSERT_TRUE(readMidiFileInfo(endAtEight, info).wasOk());
    EXPECT_DOUBLE_EQ(info.lengthBeats, 8.0);
    // The same info is filled again: 5.5 after 8.0 shows that a read replaces the old length
    // rather than keeping the larger one.
    ASSERT_TRUE(readMidiFileInfo(otherTrackLater, info).wasOk());
    EXPECT_DOUBLE_EQ(info.lengthBeats, 5.5);
}

// --- Reading one note source --------------------------------------------------------

struct ExpectedNote
{
    double start;
    double duration;
    int pitch;
    int velocity;
};

TEST_F(MidiFileTest, NoteSourcePairsNotesOfItsChannel)
{
    struct Case
    {
        const char* description;
        // Order matters among events at the same tick: note-on then note-off is one very short
        // note, while note-off then note-on is the seam between two.
        Track events;
        std::vector<ExpectedNote> notes;
        double lengthBeats;
    };

    // A Pattern's length is the end of its last note, rounded up to a quarter beat and at least 1:
    // 1.01 gives 1.25, 3.1 gives 3.25 and 0.3 gives 1. The controller at beat 2 does not extend
    // it. Other events matter for a note without an end, which lasts until the last event of its
    // own channel, or for 0.25 beat if that is longer: the note starting at 2.0, itself the last
    // event, ends at 2.25.
    const std::vector<Case> cases{
        {"note-off pairs with the held note-on",
         {noteOn(1, 60, 90, 0.5), noteOff(1, 60, 1.5)},
         {{0.5, 1.0, 60, 90}},
         1.5},
        {"note-on with velocity 0 ends the note",
         {noteOn(1, 60, 90, 0.0), noteOn(1, 60, 0, 1.5)},
         {{0.0, 1.5, 60, 90}},
         1.5},
        {"note-off of a key that is not held changes nothing",
         {noteOff(1, 62, 0.5), noteOn(1, 60, 70, 1.0), noteOff(1, 60, 2.0), noteOff(1, 60, 3.0)},
         {{1.0, 1.0, 60, 70}},
         2.0},
        {"second note-on of a held key ends the first there",
         {noteOn(1, 60, 80, 0.0), noteOn(1, 60, 100, 1.0), noteOff(1, 60, 3.0)},
         {{0.0, 1.0, 60, 80}, {1.0, 2.0, 60, 100}},
         3.0},
        {"note-on and note-off at one tick give a hundredth of a beat",
         {noteOn(1, 60, 90, 1.0), noteOff(1, 60, 1.0), controller(1, 2.0)},
         {{1.0, 0.01, 60, 90}},
         1.25},
        {"note-off then note-on at one tick end one note and start the next",
         {noteOn(1, 60, 90, 0.0), noteOff(1, 60, 1.0), noteOn(1, 60, 80, 1.0), noteOff(1, 60, 2.0)},
         {{0.0, 1.0, 60, 90}, {1.0, 1.0, 60, 80}},
         2.0},
        {"unended note lasts until the channel's last event",
         {noteOn(1, 60, 90, 0.0), controller(1, 3.0), controller(2, 5.0)},
         {{0.0, 3.0, 60, 90}},
         3.0},
        {"unended note lasts at least a quarter beat",
         {noteOn(1, 60, 90, 0.0), noteOff(1, 60, 1.0), noteOn(1, 62, 90, 2.0)},
         {{0.0, 1.0, 60, 90}, {2.0, 0.25, 62, 90}},
         2.25},
        {"notes ending at 3.1 give 3.25 beats",
         {noteOn(1, 60, 90, 0.0), noteOff(1, 60, 3.1)},
         {{0.0, 3.1, 60, 90}},
         3.25},
        {"notes ending at 0.3 give 1 beat", {noteOn(1, 60, 90, 0.0), noteOff(1, 60, 0.3)}, {{0.0, 0.3, 60, 90}}, 1.0},
        {"equal starts come lower pitch first",
         {noteOn(1, 67, 50, 0.0), noteOn(1, 60, 60, 0.0), noteOn(1, 64, 70, 0.0), noteOff(1, 67, 1.0),
          noteOff(1, 60, 1.0), noteOff(1, 64, 2.0)},
         {{0.0, 1.0, 60, 60}, {0.0, 2.0, 64, 70}, {0.0, 1.0, 67, 50}},
         2.0},
        {"notes come in start order, not end order",
         {noteOn(1, 48, 90, 0.0), noteOn(1, 72, 90, 1.0), noteOff(1, 72, 2.0), noteOff(1, 48, 4.0)},
         {{0.0, 4.0, 48, 90}, {1.0, 1.0, 72, 90}},
         4.0},
        {"other channels are ignored",
         {noteOn(2, 40, 90, 0.0), noteOn(1, 60, 90, 1.0), noteOff(1, 60, 2.0), noteOff(2, 40, 7.0)},
         {{1.0, 1.0, 60, 90}},
         2.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        const auto file = writeTracks("source.mid", {c.events});
        Performance pattern;
        ASSERT_TRUE(readMidiNoteSource(file, {0, 1, "Track 1 - Ch 1"}, pattern).wasOk());

        EXPECT_DOUBLE_EQ(pattern.lengthBeats, c.lengthBeats);
        ASSERT_EQ(pattern.notes.size(), c.notes.size());

        for (size_t i = 0; i < c.notes.size(); ++i)
        {
            const auto& note = pattern.notes[i];
            // Numbers follow the sorted order, by start and then by pitch, not the order in the
            // file.
            EXPECT_EQ(note.id, "imported-" + juce::String(static_cast<int>(i) + 1));
            // Times come from divided ticks and differences, so tiny rounding errors are allowed.
            // The Pattern length above is a multiple of a quarter and is compared more strictly.
            EXPECT_NEAR(note.startBeat, c.notes[i].start, 1e-9);
            EXPECT_NEAR(note.durationBeats, c.notes[i].duration, 1e-9);
            EXPECT_EQ(note.target.fixedMidiNote, c.notes[i].pitch);
            EXPECT_EQ(note.velocity, c.notes[i].velocity);
        }
    }
}

TEST_F(MidiFileTest, NoteSourceBecomesAFreeFixedPitchPattern)
{
    const auto file = writeTracks("Bass line.mid", {{noteOn(1, 40, 127, 0.25), noteOff(1, 40, 1.0)}});

    Performance pattern;
    ASSERT_TRUE(readMidiNoteSource(file, {0, 1, "Track 1 - Ch 1"}, pattern).wasOk());

    // Stands for the values a MIDI file says nothing about; they must stay as a new Performance
    // has them.
    const Performance defaults;
    EXPECT_EQ(pattern.name, "Bass line");
    EXPECT_EQ(pattern.category, "Imported");
    EXPECT_EQ(pattern.quantization, Quantization::free);
    EXPECT_EQ(pattern.repeatCount, defaults.repeatCount);
    EXPECT_EQ(pattern.modifiers.variationSeed, defaults.modifiers.variationSeed);
    EXPECT_TRUE(pattern.progression.empty());
    EXPECT_TRUE(pattern.pedal.empty());

    ASSERT_EQ(pattern.notes.size(), 1u);
    const auto& note = pattern.notes[0];
    EXPECT_EQ(note.velocity, 127);
    EXPECT_EQ(note.chance, 1.0);
    EXPECT_EQ(note.octave, 0);
    EXPECT_EQ(note.target.basis, TargetBasis::fixed);
    EXPECT_EQ(note.target.index, 0);
    EXPECT_EQ(note.target.chromaticOffset, 0);
    EXPECT_FALSE(note.scalePosition.has_value());
    // The Pattern as a whole is free through its quantization; the single note carries no mark of
    // its own.
    EXPECT_FALSE(note.freeTiming);
    EXPECT_FALSE(note.hold);
}

TEST(MidiNoteSourcePairing, NoteEndingAtItsOwnStartLastsOneHundredthOfABeat)
{
    // As a sequence delivers them: the note-off follows its note-on at the same tick.
    const auto track = sequenceOf({noteOn(1, 60, 100, 1.0), noteOff(1, 60, 1.0), noteOn(1, 62, 100, 2.0),
                                   juce::MidiMessage::noteOn(1, 62, juce::uint8(0)).withTimeStamp(2.0 * ticksPerBeat)});

    // Called directly, so the order of events at one tick does not depend on how a file is
    // written. The first note is ended by a note-off and the second by a note-on of velocity 0;
    // both get 0.01 beat, 1.0 to 1.01 and 2.0 to 2.01.
    const auto notes = pairMidiSourceNotes(track, 1, static_cast<short>(ticksPerBeat));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_DOUBLE_EQ(notes[0].startBeat, 1.0);
    EXPECT_DOUBLE_EQ(notes[0].endBeat, 1.01);
    EXPECT_DOUBLE_EQ(notes[1].endBeat, 2.01);
}

TEST(MidiNoteSourcePairing, MalformedKeyBytesAreSkipped)
{
    // A data byte with its top bit set can reach a message through a damaged file.
    const juce::uint8 badOn[] = {0x90, 0xc8, 0x40};
    const juce::uint8 badOff[] = {0x80, 0xc8, 0x40};
    const auto track = sequenceOf({juce::MidiMessage(badOn, 3, 0.0), noteOn(1, 60, 100, 0.0),
                                   juce::MidiMessage(badOff, 3, 480.0), noteOff(1, 60, 2.0)});

    const auto notes = pairMidiSourceNotes(track, 1, static_cast<short>(ticksPerBeat));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].pitch, 60);
}

TEST_F(MidiFileTest, NoteSourceSelectionIsChecked)
{
    const auto file = writeTracks("one.mid", {{noteOn(1, 60, 100, 0.0), noteOff(1, 60, 1.0)}});

    struct Case
    {
        int track;
        int channel;
        const char* message;
    };

    // Tracks count from 0 and channels from 1 to 16, so the rows try values just outside both
    // ranges. Channel 2 is valid but holds no notes in this file.
    const std::vector<Case> cases{
        {-1, 1, "Selected MIDI track is unavailable"},
        {1, 1, "Selected MIDI track is unavailable"},
        {0, 0, "Selected MIDI channel is invalid"},
        {0, 17, "Selected MIDI channel is invalid"},
        {0, 2, "Selected track and channel contain no complete notes"},
        {0, 1, "ok"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.track) + "/" + juce::String(c.channel));
        Performance pattern;
        // A mark to show that a refused read leaves the Pattern's name alone; a successful one
        // sets it to the file's name, "one".
        pattern.name = "untouched";
        const auto result = readMidiNoteSource(file, {c.track, c.channel, "chosen"}, pattern);
        EXPECT_EQ(messageOf(result), c.message);

        EXPECT_EQ(pattern.name, result.failed() ? "untouched" : "one");
    }
}

TEST_F(MidiFileTest, NoteSourceAcceptsAtMost2048Notes)
{
    for (const int count : {2048, 2049})
    {
        SCOPED_TRACE(count);
        Track events;

        for (int i = 0; i < count; ++i)
        {
            // Starts lie 30 ticks apart and notes last 15, both whole ticks, so notes neither
            // overlap nor get rounded. Even 2049 notes end just past beat 128, far below 256
            // beats, which leaves the count as the reason to refuse.
            events.push_back(noteOn(1, 36 + i % 48, 100, i / 16.0));
            events.push_back(noteOff(1, 36 + i % 48, i / 16.0 + 1.0 / 32.0));
        }

        Performance pattern;
        const auto result = readMidiNoteSource(writeTracks("many.mid", {events}), {0, 1, "Track 1 - Ch 1"}, pattern);

        if (count == 2048)
        {
            ASSERT_TRUE(result.wasOk());
            EXPECT_EQ(pattern.notes.size(), 2048u);
            EXPECT_EQ(pattern.notes.back().id, "imported-2048");
        }
        else
        {
            EXPECT_EQ(messageOf(result), "Selected MIDI source exceeds 2048 notes");
        }
    }
}

TEST_F(MidiFileTest, NoteSourceMustFitSixteenPatternSlots)
{
    Performance pattern;
    // Sixteen slots of 16 beats hold exactly 256 beats, and a single note may fill them.
    const auto fits = writeTracks("fits.mid", {{noteOn(1, 60, 100, 0.0), noteOff(1, 60, 256.0)}});
    ASSERT_TRUE(readMidiNoteSource(fits, {0, 1, "Track 1 - Ch 1"}, pattern).wasOk());
    EXPECT_DOUBLE_EQ(pattern.lengthBeats, 256.0);
    EXPECT_EQ(pattern.notes.size(), 1u); // the whole Pattern, not its fragments

    // By the rounding to quarter beats, 256.1 becomes 256.25 and no longer fits.
    const auto tooLong = writeTracks("long.mid", {{noteOn(1, 60, 100, 0.0), noteOff(1, 60, 256.1)}});
    const auto result = readMidiNoteSource(tooLong, {0, 1, "Track 1 - Ch 1"}, pattern);
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().startsWith("Cannot load 'long': it needs "));
    EXPECT_TRUE(result.getErrorMessage().endsWith("room for only 16"));
}

TEST_F(MidiFileTest, NoteSourceFindsItsTrackInFileLayouts)
{
    // A note whose note-off follows its note-on at the same tick: only the right track read in file order gives
    // 0.01 beat.
    const std::string trackBytes("\x00\x90\x3c\x64\x00\x80\x3c\x40\x83\x60\xb0\x07\x64\x00\xff\x2f\x00", 17);

    // A chunk of another kind between the header and the track is skipped, as JUCE skips it.
    auto foreignChunk = singleTrackFile(trackBytes, 2);
    std::string foreign = "XFIH";
    appendBigEndian(foreign, 3, 4);
    foreign += "abc";
    foreignChunk.insert(14, foreign);

    // An RMID file wraps the Standard MIDI File in a RIFF chunk.
    const auto plain = singleTrackFile(trackBytes);
    std::string riff = "RIFF";
    appendBigEndian(riff, static_cast<std::uint32_t>(plain.size() + 12), 4);
    riff += "RMIDdata";
    appendBigEndian(riff, static_cast<std::uint32_t>(plain.size()), 4);
    riff += plain;

    for (const auto& [description, bytes] : {std::pair{"foreign chunk", foreignChunk}, std::pair{"RIFF", riff}})
    {
        SCOPED_TRACE(description);
        const auto file = writeBytes("layout.mid", bytes);
        MidiFileInfo info;
        ASSERT_TRUE(readMidiFileInfo(file, info).wasOk());
        ASSERT_EQ(info.sources.size(), 1u);
        // The foreign chunk does not count as a track, so the source is still track 0.
        EXPECT_EQ(info.sources[0].track, 0);

        Performance pattern;
        ASSERT_TRUE(readMidiNoteSource(file, info.sources[0], pattern).wasOk());
        ASSERT_EQ(pattern.notes.size(), 1u);
        // A note-off taken before its note-on would leave the note without an end, which makes it
        // at least 0.25 beat long.
        EXPECT_DOUBLE_EQ(pattern.notes[0].durationBeats, 0.01);
    }
}

// --- Reading every note ------------------------------------------------------------

TEST_F(MidiFileTest, AllNotesFollowSourceOrderAndRestartTheirIds)
{
    const auto file = writeTracks("all.mid", {{noteOn(2, 50, 100, 0.0), noteOff(2, 50, 1.0), noteOn(1, 60, 100, 0.5),
                                               noteOff(1, 60, 1.0), noteOn(1, 62, 100, 1.0), noteOff(1, 62, 2.0)},
                                              {noteOn(1, 70, 100, 0.0), controller(1, 3.0), noteOn(1, 72, 100, 3.0)}});

    // Filled beforehand with three notes and an impossible length, to show that the call replaces
    // old content instead of adding to it.
    std::vector<NoteEvent> notes(3);
    double lengthBeats = -1.0;
    ASSERT_TRUE(readAllMidiNotes(file, notes, lengthBeats).wasOk());

    // Track first, then channel: channel 1 of the first track comes before its channel 2, although
    // channel 2 sounds earlier. Numbers restart per source, so ids repeat in this list, and a
    // caller that lays it into a song has to make them unique.
    const std::vector<std::pair<const char*, int>> expected{
        {"imported-1", 60}, {"imported-2", 62}, {"imported-1", 50}, {"imported-1", 70}, {"imported-2", 72}};
    ASSERT_EQ(notes.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(notes[i].id, expected[i].first);
        EXPECT_EQ(notes[i].target.fixedMidiNote, expected[i].second);
    }

    // The last events lie at beat 3; the unended note at 3 reaches 3.25.
    EXPECT_DOUBLE_EQ(lengthBeats, 3.25);
}

TEST_F(MidiFileTest, AllNotesKeepTheFileLengthWhenNotesEndEarlier)
{
    const auto file = writeTracks(
        "eight.mid", {{noteOn(1, 60, 100, 0.0), noteOff(1, 60, 6.0), atBeat(juce::MidiMessage::endOfTrack(), 8.0)}});

    std::vector<NoteEvent> notes;
    double lengthBeats = 0.0;
    ASSERT_TRUE(readAllMidiNotes(file, notes, lengthBeats).wasOk());
    // Unlike readMidiNoteSource, which measures the notes alone, this counts the file's last
    // event, so the length is 8 and not 6.
    EXPECT_DOUBLE_EQ(lengthBeats, 8.0);
}

TEST_F(MidiFileTest, AllNotesFailWithTheFirstFailingSource)
{
    const auto file = writeTracks("offs.mid", {{noteOn(1, 60, 100, 0.0), noteOff(1, 60, 1.0), noteOff(3, 62, 2.0)}});

    // Channel 1 could be read, but the failing channel 3 refuses the whole file. The two notes put
    // in beforehand must be gone, so no partial list is left.
    std::vector<NoteEvent> notes(2);
    double lengthBeats = 0.0;
    EXPECT_EQ(messageOf(readAllMidiNotes(file, notes, lengthBeats)),
              "Selected track and channel contain no complete notes");
    EXPECT_TRUE(notes.empty());

    EXPECT_EQ(messageOf(readAllMidiNotes(folder.getChildFile("absent.mid"), notes, lengthBeats)),
              "MIDI file does not exist");
}

// A text event that names itself metadata but is not UTF-8 made JUCE's string
// copy write past its buffer; it is now refused like other faulty metadata.
TEST_F(MidiFileTest, MetadataTextThatIsNotUtf8IsRefused)
{
    const std::string note("\x00\x90\x3c\x64\x83\x60\x80\x3c\x40\x00\xff\x2f\x00", 13);

    // The case: a lead byte, then ASCII letters; and an encoded surrogate inside the JSON.
    const std::vector<std::string> texts{
        std::string("TAVREL_CANTHERA_V1:\xf0") + "ABCDEFGHIJKLMNOP",
        std::string("TAVREL_CANTHERA_V1:{\"role\":\"Bass\xed\xa0\x80\",\"lengthBeats\":4}"),
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE(text);
        std::string track("\x00\xff\x01", 3);
        // The length counts bytes, not characters, so it is taken from the std::string.
        appendVariableLength(track, static_cast<std::uint32_t>(text.size()));
        track += text;
        track += note;
        const auto file = writeBytes("metadata.mid", singleTrackFile(track));

        MidiFileInfo info;
        EXPECT_EQ(messageOf(readMidiFileInfo(file, info)), "Invalid Canthera MIDI metadata");

        std::vector<NoteEvent> notes;
        double lengthBeats = 0.0;
        // Both readers have to refuse the text, because either may be called without the other.
        EXPECT_EQ(messageOf(readAllMidiNotes(file, notes, lengthBeats)), "Invalid Canthera MIDI metadata");

        // The same bytes in a text that is not metadata are skipped.
        std::string other("\x00\xff\x01", 3);
        // Metadata is recognised by its prefix at the very start of the text; the word before it
        // turns the same bytes into an ordinary text event.
        const auto plain = "lyrics " + text;
        appendVariableLength(other, static_cast<std::uint32_t>(plain.size()));
        other += plain;
        other += note;
        EXPECT_EQ(messageOf(readMidiFileInfo(writeBytes("text.mid", singleTrackFile(other)), info)), "ok");
    }
}

// Reading every note at once parses the file once; what it gives is still
// each source read on its own, in source order.
TEST_F(MidiFileTest, AllNotesOfManySourcesAreEachSourceReadAlone)
{
    std::vector<Track> tracks;

    // Steps of 1, 2 and 3 between channels give tracks of 16, 8 and 6 channels: four tracks of
    // each kind, 120 sources in all.
    for (int t = 0; t < 12; ++t)
    {
        Track track;

        for (int channel = 1; channel <= 16; channel += 1 + (t % 3))
        {
            track.push_back(noteOn(channel, 40 + t + channel, 90, 0.25 * channel));
            // Key 41 + t gets no note-off of its own, so above channel 1 this note is left without
            // an end. On channel 1 the other key is also 41 + t, which makes a repeated note-on:
            // for t = 0 the note-ons lie at 0.0 and 0.25 and the note-off at 1.25.
            track.push_back(noteOn(channel, 41 + t, 80, 0.5 * t));
            track.push_back(noteOff(channel, 40 + t + channel, 0.25 * channel + 1.0));
        }

        tracks.push_back(track);
    }

    const auto file = writeTracks("many.mid", tracks);

    MidiFileInfo info;
    ASSERT_EQ(messageOf(readMidiFileInfo(file, info)), "ok");
    std::vector<NoteEvent> oneByOne;

    for (const auto& source : info.sources)
    {
        Performance pattern;
        ASSERT_EQ(messageOf(readMidiNoteSource(file, source, pattern)), "ok");
        // Appending keeps the order of info.sources, in which readAllMidiNotes has to deliver the
        // notes.
        oneByOne.insert(oneByOne.end(), pattern.notes.begin(), pattern.notes.end());
    }

    std::vector<NoteEvent> all;
    double lengthBeats = 0.0;
    ASSERT_EQ(messageOf(readAllMidiNotes(file, all, lengthBeats)), "ok");
    ASSERT_EQ(all.size(), oneByOne.size());

    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i].id, oneByOne[i].id);
        // Compared without tolerance, since both ways should do the same arithmetic on the same
        // ticks.
        EXPECT_EQ(all[i].startBeat, oneByOne[i].startBeat);
        EXPECT_EQ(all[i].durationBeats, oneByOne[i].durationBeats);
        EXPECT_EQ(all[i].velocity, oneByOne[i].velocity);
        EXPECT_EQ(all[i].target.fixedMidiNote, oneByOne[i].target.fixedMidiNote);
    }
}
} // namespace

/*
 * Tests for exporting one Section as a Standard MIDI File and for suggesting scales from such a
 * file. Export tests build a small project, write it into a temporary folder and read the result
 * back through a separate parser, so expectations are plain lists of notes, controllers and ticks.
 * Failure tests drive the staged writer with sinks that break at a chosen point, then check the
 * error message, the old target and the folder listing. The scale tests write their own MIDI files
 * or feed an export back in, and compare the suggestions with a declared key or with the scale
 * detector's own answer.
 */
#include "midi/SectionMidiExport.h"

#include "engine/SectionCompiler.h"
#include "model/ChordSymbols.h"

#include "support/FolderEntries.h"
#include "support/SongBuilders.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aPedal;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::projectWith;

namespace
{
// Expected ticks below are beats times this value, written out as literals: beat 2.5 is tick 2400.
constexpr int ticksPerBeat = 960;

// Fields are filled by position in the expected lists, so their order matters: {3, 48, 20, 0, 960}
// is channel 3, pitch 48, velocity 20, sounding from tick 0 to 960.
struct ExportedNote
{
    int channel = 0;
    int pitch = 0;
    int velocity = 0;
    int onTick = 0;
    // Set to -1 by the reader at the note-on and replaced when the matching note-off arrives.
    int offTick = 0;

    bool operator==(const ExportedNote&) const = default;
};

struct ExportedController
{
    int channel = 0;
    int controller = 0;
    int value = 0;
    int tick = 0;

    bool operator==(const ExportedController&) const = default;
};

// An exported file read back into paired notes and controller messages.
struct ExportedTrack
{
    int trackCount = 0;
    short timeFormat = 0;
    std::vector<ExportedNote> notes; // in note-on order
    std::vector<ExportedController> controllers;
    int otherEvents = 0;         // anything that is neither a channel message nor the final end-of-track
    int endOfTrackTick = -1;     // -1 when the track does not end with one
    bool unpairedNotes = false;  // a note-on without note-off, or a note-off without note-on
    bool fractionalTick = false; // an event off the whole-tick grid
};

// Yields nullopt when the file cannot be opened or parsed. A file that parses but holds no track
// comes back with only its header fields set. Notes and controllers are taken from the first track
// alone, so callers check trackCount as well.
std::optional<ExportedTrack> readExport(const juce::File& file)
{
    juce::FileInputStream input(file);
    juce::MidiFile midiFile;

    // The false keeps JUCE from matching up notes itself, which could insert missing note-offs and
    // hide the very errors unpairedNotes is meant to show.
    if (!input.openedOk() || !midiFile.readFrom(input, false))
        return std::nullopt;

    ExportedTrack track;
    track.trackCount = midiFile.getNumTracks();
    track.timeFormat = midiFile.getTimeFormat();

    if (track.trackCount < 1)
        return track;

    const auto& sequence = *midiFile.getTrack(0);
    // Maps channel and pitch of each note still held to its index in track.notes. An index stays
    // valid while the vector grows, where a pointer or reference would not.
    std::map<std::pair<int, int>, std::size_t> sounding;

    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& message = sequence.getEventPointer(i)->message;
        const auto tick = juce::roundToInt(message.getTimeStamp());
        // Timestamps are doubles counted in ticks; one that differs from its rounded value marks
        // the whole track as off the grid.
        track.fractionalTick = track.fractionalTick || message.getTimeStamp() != tick;

        // Only an end-of-track in last place is accepted here. One that comes earlier falls
        // through to otherEvents, and the end tick stays -1 unless the last event is one too.
        if (message.isEndOfTrackMetaEvent() && i == sequence.getNumEvents() - 1)
        {
            track.endOfTrackTick = tick;
        }
        else if (message.isNoteOn())
        {
            const auto key = std::make_pair(message.getChannel(), message.getNoteNumber());
            // A second note-on for a key that is still held counts as unpaired. The map then
            // points to the newer note, so the older one keeps its -1.
            track.unpairedNotes = track.unpairedNotes || sounding.count(key) != 0;
            sounding[key] = track.notes.size();
            track.notes.push_back({key.first, key.second, message.getVelocity(), tick, -1});
        }
        else if (message.isNoteOff())
        {
            // JUCE counts a note-on with velocity 0 as a note-off, so both ways of ending a note
            // arrive here.
            const auto found = sounding.find({message.getChannel(), message.getNoteNumber()});

            if (found == sounding.end())
            {
                track.unpairedNotes = true;
                continue;
            }

            track.notes[found->second].offTick = tick;
            sounding.erase(found);
        }
        else if (message.isController())
        {
            track.controllers.push_back(
                {message.getChannel(), message.getControllerNumber(), message.getControllerValue(), tick});
        }
        else
        {
            ++track.otherEvents;
        }
    }

    // Whatever is still in the map at the end never got its note-off.
    track.unpairedNotes = track.unpairedNotes || !sounding.empty();
    return track;
}

// A file that cannot be read gives an empty block instead of an error, so a test has to check the
// export result or the size before relying on the content.
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

class SectionMidiExportTest : public ::testing::Test
{
protected:
    // Everything in the folder, hidden files included.
    juce::StringArray folderEntries() const
    {
        return Dunvane::test::entriesIn(folder);
    }

    // Takes the Section from the same project it passes on, which must have at least one. Leaving
    // out the chord passes an empty name, which lets the preview chord decide.
    juce::Result exportFirstSection(const juce::File& file, const Project& project, const juce::String& chord = {})
    {
        return exportSectionMidiFile(file, project.sections.front(), project, chord);
    }

    // Must stay declared before folder, because members are initialised in declaration order and
    // folder is read from it.
    Dunvane::test::TemporaryFolder temporary{"dunvane-section-export-"};
    const juce::File folder = temporary.get();
};

// Checks the raw header bytes first and the parsed events second, since a tolerant reader alone
// would not prove the exact format on disk.
TEST_F(SectionMidiExportTest, WritesOneFormatOneTrackOfChannelMessagesAt960TicksPerBeat)
{
    auto project = projectWith({aPattern("Pattern")
                                    .category("Custom")
                                    .notes({aNote("low").at(0.0).lasting(1.0).fixed(48).velocity(20),
                                            aNote("high").at(2.0).lasting(0.5).fixed(84).velocity(127)})
                                    .pedals({aPedal("pedal").at(1.0).lasting(2.0).value(100)})});
    project.midiChannel = 3;
    const auto file = folder.getChildFile("section.mid");

    ASSERT_TRUE(exportFirstSection(file, project).wasOk());

    const auto bytes = bytesOf(file);
    // 22 bytes are the 14-byte header chunk plus the 8 bytes of type and length that open the
    // track chunk; the reads below need them to be there.
    ASSERT_GE(bytes.getSize(), 22u);
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    const std::vector<unsigned char> header(data, data + 14);
    // After the type and a length of 6 come three big-endian 16-bit values: format 1, one track,
    // and 0x03C0, which is 960 ticks per beat.
    const std::vector<unsigned char> expectedHeader{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0};
    EXPECT_EQ(header, expectedHeader);
    EXPECT_EQ(juce::String::fromUTF8(reinterpret_cast<const char*>(data + 14), 4), "MTrk");

    const auto track = readExport(file);
    ASSERT_TRUE(track.has_value());
    EXPECT_EQ(track->trackCount, 1);
    EXPECT_EQ(track->timeFormat, ticksPerBeat);
    EXPECT_EQ(track->otherEvents, 0);
    EXPECT_FALSE(track->unpairedNotes);
    // The second note starts at beat 2.0, tick 1920, and lasts half a beat, 480 ticks, so it ends
    // at 2400.
    EXPECT_EQ(track->notes, (std::vector<ExportedNote>{{3, 48, 20, 0, 960}, {3, 84, 127, 1920, 2400}}));
    // A pedal becomes two messages of controller 64: its value at the start and 0 at the release.
    // From beat 1.0 for 2.0 beats that is tick 960 and tick 2880.
    EXPECT_EQ(track->controllers, (std::vector<ExportedController>{{3, 64, 100, 960}, {3, 64, 0, 2880}}));
    // 3840 ticks are 4 beats: the end follows the Section's length, not the pedal release at 2880.
    EXPECT_EQ(track->endOfTrackTick, 3840);
}

TEST_F(SectionMidiExportTest, EndOfTrackStandsAtTheSectionEndOrTheLastReleaseWhicheverIsLater)
{
    struct Case
    {
        const char* name;
        Project project;
        std::size_t noteCount;
        int endOfTrackTick;
    };

    auto repeated =
        projectWith({aPattern("Pattern").category("Custom").notes({aNote("n").at(0.0).lasting(1.0).fixed(60)})});
    // Two Pattern repeats inside two Section repeats give four passes of 4 beats: four notes, and
    // an end at 4 * 3840 = 15360.
    repeated.sections.front().sequence.front().repeatCount = 2;
    repeated.sections.front().repeatCount = 2;

    const std::vector<Case> cases{
        {"an empty Section ends at its length", projectWith({aPattern("Pattern").category("Custom").length(16.0)}), 0,
         15360},
        {"notes ending early end the track at the Section end",
         projectWith({aPattern("Pattern").category("Custom").notes({aNote("n").at(0.0).lasting(1.0).fixed(60)})}), 1,
         3840},
        {"a note ringing past the end stretches the track",
         projectWith({aPattern("Pattern").category("Custom").notes({aNote("n").at(3.5).lasting(1.0).fixed(60)})}), 1,
         4320},
        {"Section and Pattern repeats are laid out", repeated, 4, 15360},
    };

    // The cases share one file name, so every export after the first also replaces the previous
    // result. The ringing note starts at beat 3.5 and lasts one beat, so it releases at 4.5 * 960
    // = 4320, past the Section end at 3840.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.getChildFile("section.mid");
        ASSERT_TRUE(exportFirstSection(file, c.project).wasOk());

        const auto track = readExport(file);
        ASSERT_TRUE(track.has_value());
        EXPECT_EQ(track->notes.size(), c.noteCount);
        EXPECT_EQ(track->controllers.size(), 0u);
        EXPECT_EQ(track->otherEvents, 0);
        EXPECT_EQ(track->endOfTrackTick, c.endOfTrackTick);
    }
}

// The reader rounds ticks before storing them, so comparing notes alone would miss a timestamp
// slightly off the grid; the fractionalTick check catches it.
TEST_F(SectionMidiExportTest, NotesOnWholeBeatsLandOnWholeTicksAcrossRenderChunks)
{
    // Beats 10 and 12 lie inside the third and fourth 4096-tick chunks, where
    // the beat-to-sample fraction is not exact in binary.
    const auto project = projectWith({aPattern("Pattern").category("Custom").length(16.0).notes(
        {aNote("a").at(10.0).lasting(0.5).fixed(60), aNote("b").at(12.0).lasting(1.0).fixed(62)})});
    const auto file = folder.getChildFile("section.mid");

    ASSERT_TRUE(exportFirstSection(file, project).wasOk());

    const auto track = readExport(file);
    ASSERT_TRUE(track.has_value());
    EXPECT_FALSE(track->fractionalTick);
    // With 4096-tick chunks a boundary falls at 12288, so the second note starts before it at
    // 11520 and is released after it at 12480. The velocity of 96 is what the note builder gives
    // when none is set.
    EXPECT_EQ(track->notes, (std::vector<ExportedNote>{{1, 60, 96, 9600, 10080}, {1, 62, 96, 11520, 12480}}));
    EXPECT_EQ(track->endOfTrackTick, 15360);
}

TEST_F(SectionMidiExportTest, AdaptiveNotesResolveAgainstThePitchSourceOfTheSong)
{
    struct Case
    {
        const char* name;
        PitchSource pitchSource;
        TargetBasis basis;
        juce::String chordName;
        int pitch;
    };

    // Song in C Major, the Section in its own D Major; the preview chord is G7.
    const std::vector<Case> cases{
        {"scale notes follow the Section's own scale", PitchSource::scale, TargetBasis::scale, {}, 50},
        {"chord notes follow the given chord", PitchSource::chordInput, TargetBasis::chord, "F", 53},
        {"an empty chord name falls back to the preview chord", PitchSource::chordInput, TargetBasis::chord, {}, 55},
    };

    // Tone 0 is the root, and the expected pitches are 48 plus its pitch class: D gives 50, F
    // gives 53, G gives 55. A scale note resolved against the Song's C would land on 48 instead.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto project = projectWith(
            {aPattern("Pattern").category("Custom").notes({aNote("n").at(0.0).lasting(1.0).tone(c.basis, 0)})});
        project.pitchSource = c.pitchSource;
        project.previewChord = "G7";
        project.sections.front().scale = ScaleSpec{2, "Major"};
        const auto file = folder.getChildFile("section.mid");

        ASSERT_TRUE(exportFirstSection(file, project, c.chordName).wasOk());

        const auto track = readExport(file);
        ASSERT_TRUE(track.has_value());
        ASSERT_EQ(track->notes.size(), 1u);
        EXPECT_EQ(track->notes.front().pitch, c.pitch);
    }
}

// The exported Section is the second one, while the first is active and left without a sequence.
// The export therefore fails or shows the wrong notes if it validates the whole project or picks
// the active Section.
TEST_F(SectionMidiExportTest, RendersOnlyTheGivenSectionOnTheSongChannel)
{
    auto project =
        projectWith({aPattern("Pattern").category("Custom").notes({aNote("other").at(0.0).lasting(1.0).fixed(40)})});
    project.sections.front().sequence.clear(); // would not validate
    project.midiChannel = 16;
    project.activeSectionIndex = 0;

    Section exported;
    exported.name = "Chorus";
    exported.sequence.push_back(makePattern("Pattern", "Custom", 8.0));
    exported.sequence.front().notes.push_back(aNote("mine").at(4.0).lasting(2.0).fixed(72).velocity(80));
    // This may reallocate the vector, so the reference to the second Section is taken only
    // afterwards, in the export call.
    project.sections.push_back(exported);

    const auto file = folder.getChildFile("chorus.mid");
    ASSERT_TRUE(exportSectionMidiFile(file, project.sections[1], project, {}).wasOk());

    const auto track = readExport(file);
    ASSERT_TRUE(track.has_value());
    // Beat 4.0 for 2.0 beats gives ticks 3840 to 5760, and the Pattern's 8 beats end the track at
    // 7680. Channel 16 is the highest MIDI has.
    EXPECT_EQ(track->notes, (std::vector<ExportedNote>{{16, 72, 80, 3840, 5760}}));
    EXPECT_EQ(track->endOfTrackTick, 7680);
}

// Each case must report the message of the stage that refused it, keep the old content and add
// nothing to the folder.
TEST_F(SectionMidiExportTest, FailuresBeforeWritingLeaveAnExistingFileAlone)
{
    auto invalid = projectWith({aPattern("Pattern").category("Custom")});
    invalid.sections.front().sequence.clear();

    auto badChordName = projectWith(
        {aPattern("Pattern").category("Custom").notes({aNote("n").at(0.0).lasting(1.0).tone(TargetBasis::chord, 0)})});
    badChordName.pitchSource = PitchSource::chordInput;

    // Keeps the chord-based note and the chord input, and differs only in the preview chord; its
    // case passes no chord name, so the preview is what would be used.
    auto badPreview = badChordName;
    badPreview.previewChord = "H7";

    // Asking the parser for its message keeps the test independent of the wording.
    const auto parserMessage = []
    {
        ChordSymbol chord;
        return parseChordSymbol("H7", chord).getErrorMessage();
    }();

    // Cuts the project copy down to its first Section, the one exportFirstSection renders, and
    // returns the compiler's own message for it.
    const auto compileMessage = [](const Project& project)
    {
        auto single = project;
        single.sections.resize(1);
        std::shared_ptr<const CompiledProject> compiled;
        return compileProject(single, compiled).getErrorMessage();
    };

    struct Case
    {
        const char* name;
        Project project;
        juce::String chordName;
        juce::String message;
    };

    // An unparseable preview chord is already refused by the song's
    // validation, whose message carries the parser's.
    const std::vector<Case> cases{
        {"the Section does not compile", invalid, {}, compileMessage(invalid)},
        {"the given chord does not parse", badChordName, "H7", parserMessage},
        {"the preview chord does not parse", badPreview, {}, compileMessage(badPreview)},
    };

    // Every string ends with an empty one, so without this check the endsWith test below could
    // pass without proving anything.
    ASSERT_TRUE(parserMessage.isNotEmpty());
    EXPECT_TRUE(compileMessage(badPreview).endsWith(parserMessage));

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.getChildFile("section.mid");
        ASSERT_TRUE(file.replaceWithText("old file"));

        const auto result = exportFirstSection(file, c.project, c.chordName);

        EXPECT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), c.message);
        EXPECT_EQ(file.loadFileAsString(), "old file");
        // The listing includes hidden files, so a leftover temporary file would show up here
        // whatever it is called.
        EXPECT_EQ(folderEntries(), juce::StringArray("section.mid"));
    }
}

// The same project is exported to a fresh path and over 100000 bytes of filler. Any old bytes left
// behind the new data would make the two files differ.
TEST_F(SectionMidiExportTest, ExportingOverALongerFileLeavesExactlyTheNewFile)
{
    const auto project =
        projectWith({aPattern("Pattern").category("Custom").notes({aNote("n").at(0.0).lasting(1.0).fixed(60)})});
    const auto fresh = folder.getChildFile("fresh.mid");
    const auto existing = folder.getChildFile("existing.mid");
    ASSERT_TRUE(exportFirstSection(fresh, project).wasOk());
    ASSERT_TRUE(existing.replaceWithText(juce::String::repeatedString("x", 100000)));

    ASSERT_TRUE(exportFirstSection(existing, project).wasOk());

    EXPECT_EQ(bytesOf(existing), bytesOf(fresh));
    EXPECT_EQ(folderEntries(), juce::StringArray("existing.mid", "fresh.mid"));
}

// Passes the first budget bytes on and refuses every write after that.
class FailingStream final : public juce::OutputStream
{
public:
    // Keeps a reference, so the destination must outlive this stream.
    FailingStream(juce::OutputStream& destination, std::size_t budget) : destination(destination), budget(budget) {}

    void flush() override
    {
        destination.flush();
    }

    bool setPosition(juce::int64 position) override
    {
        return destination.setPosition(position);
    }

    juce::int64 getPosition() override
    {
        return destination.getPosition();
    }

    // A write larger than the remaining budget is refused whole: nothing reaches the destination
    // and the budget is not reduced. There are no partial writes.
    bool write(const void* data, std::size_t size) override
    {
        if (size > budget)
            return false;

        budget -= size;
        return destination.write(data, size);
    }

private:
    juce::OutputStream& destination;
    std::size_t budget;
};

// Writes into the real temporary file, so a failure leaves bytes there to clean up.
class InjectedSink final : public detail::MidiFileSink
{
public:
    InjectedSink(const juce::File& file, std::size_t budget, juce::Result finishResult)
        : output(file), failing(output, budget), finishResult(std::move(finishResult))
    {
    }

    juce::OutputStream& stream() override
    {
        return failing;
    }

    // Flushes first so that bytes really are in the temporary file, then returns the prepared
    // result whatever the flush did.
    juce::Result finish() override
    {
        output.flush();
        return finishResult;
    }

private:
    // Must stay declared before failing, which is constructed with a reference to it.
    juce::FileOutputStream output;
    FailingStream failing;
    juce::Result finishResult;
};

// Breaks the staged write at three points: before a stream exists, while the chunks are written,
// and at the final flush. After each one the target must hold its old text and be the only entry
// in the folder.
TEST_F(SectionMidiExportTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    enum class Failure
    {
        noStream,
        writeRefused,
        flushFailed
    };

    struct Case
    {
        const char* name;
        Failure failure;
        juce::String message;
    };

    const std::vector<Case> cases{
        {"the temporary stream cannot be opened", Failure::noStream, "Could not create MIDI file"},
        {"writing the chunks fails", Failure::writeRefused, "Could not write Standard MIDI File"},
        {"flushing fails", Failure::flushFailed, "Disk quota exceeded"},
    };

    const auto project =
        projectWith({aPattern("Pattern").category("Custom").notes({aNote("n").at(0.0).lasting(1.0).fixed(60)})});
    // Built once and shared by all cases, so that a failure in the loop comes from writing and not
    // from rendering.
    juce::MidiFile midiFile;
    ASSERT_TRUE(detail::buildSectionMidiFile(project.sections.front(), project, {}, midiFile).wasOk());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto target = folder.getChildFile("section.mid");
        ASSERT_TRUE(target.replaceWithText("the user's old file"));
        juce::File temporary;

        // Stands in for the normal way of opening a sink. It records the path the writer chose
        // before failing, so the path can be checked even when no stream is opened.
        const auto openSink = [&](const juce::File& file) -> std::unique_ptr<detail::MidiFileSink>
        {
            temporary = file;

            switch (c.failure)
            {
            case Failure::noStream: return nullptr;
            // Six bytes are fewer than the 14-byte header, so writing fails before the header is
            // complete.
            case Failure::writeRefused: return std::make_unique<InjectedSink>(file, 6, juce::Result::ok());
            case Failure::flushFailed:
                // With the largest possible budget no write is refused by the stream, which leaves
                // finish as the only source of failure.
                return std::make_unique<InjectedSink>(file, SIZE_MAX, juce::Result::fail("Disk quota exceeded"));
            }

            // Needed because an enum class can hold values outside its named ones, so the switch
            // does not count as returning on every path.
            return nullptr;
        };

        const auto result = detail::writeMidiFileStaged(target, midiFile, openSink);

        EXPECT_EQ(result.getErrorMessage(), c.message);
        EXPECT_TRUE(result.failed());
        // A sibling of the target is on the same file system, which a rename needs in order to
        // replace the target in one step.
        EXPECT_EQ(temporary.getParentDirectory(), folder);
        EXPECT_EQ(target.loadFileAsString(), "the user's old file");
        EXPECT_EQ(folderEntries(), juce::StringArray("section.mid"));
    }
}

// Runs the real file sink instead of an injected one, to show that an error from the operating
// system reaches the caller with its message intact.
TEST_F(SectionMidiExportTest, TheFileSinkReportsAWriteTheDiskRefused)
{
    // /dev/full accepts the open and refuses every byte, like a full disk.
    const juce::File full("/dev/full");

    if (!full.exists())
        GTEST_SKIP() << "no /dev/full on this system";

    const auto project =
        projectWith({aPattern("Pattern").category("Custom").notes({aNote("n").at(0.0).lasting(1.0).fixed(60)})});
    juce::MidiFile midiFile;
    ASSERT_TRUE(detail::buildSectionMidiFile(project.sections.front(), project, {}, midiFile).wasOk());
    const auto target = folder.getChildFile("section.mid");
    ASSERT_TRUE(target.replaceWithText("the user's old file"));

    // The lambda ignores the temporary path it is given and opens the device in its place.
    const auto result = detail::writeMidiFileStaged(
        target, midiFile, [&full](const juce::File&) { return detail::openMidiFileSink(full); });

    EXPECT_TRUE(result.failed());
    // Whatever the system said, as a stream of its own hears it.
    juce::FileOutputStream probe(full);
    // One byte only reaches the stream's buffer; the flush passes it to the system, and only then
    // does the status turn to failed.
    probe.writeByte(0);
    probe.flush();
    ASSERT_TRUE(probe.getStatus().failed());
    EXPECT_EQ(result.getErrorMessage(), probe.getStatus().getErrorMessage());
    EXPECT_EQ(target.loadFileAsString(), "the user's old file");
    EXPECT_EQ(folderEntries(), juce::StringArray("section.mid"));
}

TEST_F(SectionMidiExportTest, ATargetThatCannotBeReplacedReportsItAndLeavesNoTemporaryFile)
{
    const auto project =
        projectWith({aPattern("Pattern").category("Custom").notes({aNote("n").at(0.0).lasting(1.0).fixed(60)})});
    juce::MidiFile midiFile;
    ASSERT_TRUE(detail::buildSectionMidiFile(project.sections.front(), project, {}, midiFile).wasOk());
    const auto target = folder.getChildFile("section.mid");
    ASSERT_TRUE(target.replaceWithText("the user's old file"));

    // While the file is being written, something else puts a folder with
    // content in the target's place; not even root can rename over that.
    class FolderAppearsSink final : public detail::MidiFileSink
    {
    public:
        FolderAppearsSink(const juce::File& file, const juce::File& target) : output(file), target(target) {}

        juce::OutputStream& stream() override
        {
            return output;
        }

        // Runs after the chunks are written and before the target is replaced. Deleting the target
        // and then creating a file beneath its path makes JUCE create the parent folder, so the
        // path now names a folder that is not empty.
        juce::Result finish() override
        {
            output.flush();
            target.deleteFile();
            return target.getChildFile("keep.txt").create();
        }

    private:
        juce::FileOutputStream output;
        juce::File target;
    };

    const auto result = detail::writeMidiFileStaged(target, midiFile,
                                                    [&target](const juce::File& file)
                                                    { return std::make_unique<FolderAppearsSink>(file, target); });

    EXPECT_EQ(result.getErrorMessage(), "Could not replace MIDI file");
    EXPECT_TRUE(target.getChildFile("keep.txt").existsAsFile());
    // The single entry is now the folder that took the target's place; a temporary file left over
    // from the failed replacement would be a second one.
    EXPECT_EQ(folderEntries(), juce::StringArray("section.mid"));
}

// Covers a missing parent folder and a target path already taken by a folder, empty or not. All
// three must give the same message.
TEST_F(SectionMidiExportTest, NoFileIsCreatedWhereNoneCanStand)
{
    const auto project =
        projectWith({aPattern("Pattern").category("Custom").notes({aNote("n").at(0.0).lasting(1.0).fixed(60)})});
    // An empty folder can be deleted in one call, unlike a full one, so code that clears the
    // target first could remove it unnoticed; the check after the loop guards against that.
    const auto emptyFolder = folder.getChildFile("empty.mid");
    const auto fullFolder = folder.getChildFile("full.mid");
    ASSERT_TRUE(emptyFolder.createDirectory().wasOk());
    ASSERT_TRUE(fullFolder.getChildFile("keep.txt").create().wasOk());

    for (const auto& file : {folder.getChildFile("missing").getChildFile("section.mid"), emptyFolder, fullFolder})
    {
        SCOPED_TRACE(file.getFullPathName());
        EXPECT_EQ(exportFirstSection(file, project).getErrorMessage(), "Could not create MIDI file");
    }

    EXPECT_TRUE(emptyFolder.isDirectory());
    EXPECT_TRUE(fullFolder.getChildFile("keep.txt").existsAsFile());
    // Also shows that the missing parent folder was not created along the way.
    EXPECT_EQ(folderEntries(), juce::StringArray("empty.mid", "full.mid"));
}

// A one-track file at 960 ticks per beat: one-beat notes in sequence on channel 1, then metaText as a text event.
void writeNoteFile(const juce::File& file, const std::vector<int>& pitches, const juce::String& metaText = {})
{
    juce::MidiMessageSequence track;

    // Added without a time, so it stands at tick 0, ahead of the first note.
    if (metaText.isNotEmpty())
        track.addEvent(juce::MidiMessage::textMetaEvent(1, metaText));

    for (std::size_t i = 0; i < pitches.size(); ++i)
    {
        const auto start = static_cast<double>(i) * ticksPerBeat;
        track.addEvent(juce::MidiMessage::noteOn(1, pitches[i], static_cast<juce::uint8>(100)), start);
        track.addEvent(juce::MidiMessage::noteOff(1, pitches[i]), start + ticksPerBeat);
    }

    // Without pitches a single controller message goes in, giving a track that has an event but no
    // notes.
    if (pitches.empty())
        track.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100));

    track.updateMatchedPairs();
    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote(ticksPerBeat);
    midiFile.addTrack(track);

    // A JUCE FileOutputStream appends to a file that already exists, so an earlier file has to go
    // first or the new data would follow the old.
    file.deleteFile();
    juce::FileOutputStream output(file);
    // A failed ASSERT leaves only this helper, which must return void for that; the calling test
    // carries on.
    ASSERT_TRUE(output.openedOk());
    ASSERT_TRUE(midiFile.writeTo(output));
}

using SuggestMidiFileScalesTest = SectionMidiExportTest;

// The notes spell a C major scale while the tag names root 9, so the expected result can only come
// from the tag. The tag's name \"Natural Minor\" comes back as \"Minor\", with full weight.
TEST_F(SuggestMidiFileScalesTest, CantheraKeyIsTheOneSuggestionWhateverTheNotes)
{
    const auto file = folder.getChildFile("layer.mid");
    writeNoteFile(file, {60, 62, 64, 65, 67, 69, 71, 72},
                  R"(TAVREL_CANTHERA_V1:{"role":"Bass","lengthBeats":8,"root":9,"scale":"Natural Minor"})");
    std::vector<ScaleCandidate> candidates;

    ASSERT_TRUE(suggestMidiFileScales(file, candidates).wasOk());

    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].root, 9);
    EXPECT_EQ(candidates[0].scaleName, "Minor");
    EXPECT_EQ(candidates[0].weight, 1.0);
}

TEST_F(SuggestMidiFileScalesTest, NotesSuggestScalesOnlyWithFivePitchClassesOrMore)
{
    struct Case
    {
        const char* name;
        std::vector<int> pitches;
        juce::String tag;
        std::size_t count;
    };

    // Octaves do not count: 48, 60, 64, 67, 71, 76 and 83 reduce to the four classes 0, 4, 7 and
    // 11. Adding 62 to the first octave's notes brings in class 2 as the fifth.
    const std::vector<Case> cases{
        {"four pitch classes over several octaves", {48, 60, 64, 67, 71, 76, 83}, {}, 0},
        {"a fifth pitch class", {60, 64, 67, 71, 62}, {}, 4},
        {"a metadata tag without a key leaves the guess to the notes",
         {60, 62, 64, 65, 67, 69, 71, 72},
         R"(TAVREL_CANTHERA_V1:{"role":"Body","lengthBeats":8})",
         4},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.getChildFile("clip.mid");
        writeNoteFile(file, c.pitches, c.tag);
        std::vector<ScaleCandidate> candidates;

        ASSERT_TRUE(suggestMidiFileScales(file, candidates).wasOk());

        ASSERT_EQ(candidates.size(), c.count);

        if (c.count > 0)
        {
            // Rebuilds the notes just as writeNoteFile lays them out, one beat each in sequence,
            // so the detector sees the same pitches and lengths as the file holds.
            std::vector<NoteEvent> notes;
            for (std::size_t i = 0; i < c.pitches.size(); ++i)
                notes.push_back(fixedNote("n", static_cast<double>(i), 1.0, c.pitches[i]));

            // The detector is asked for four results and serves as the reference, so this test
            // checks how the file is read and passed on, not how scales are ranked.
            const auto expected = detectScales(notes, 4);
            ASSERT_EQ(expected.size(), candidates.size());

            for (std::size_t i = 0; i < expected.size(); ++i)
            {
                EXPECT_EQ(candidates[i].root, expected[i].root);
                EXPECT_EQ(candidates[i].scaleName, expected[i].scaleName);
                EXPECT_DOUBLE_EQ(candidates[i].weight, expected[i].weight);
            }
        }
    }
}

// Round trip without any tag: a C major scale of eight one-beat notes is exported, read back, and
// must rank root 0 Major first among four candidates.
TEST_F(SuggestMidiFileScalesTest, AnExportedSectionSuggestsItsKey)
{
    std::vector<NoteEvent> scale;
    const std::vector<int> pitches{60, 62, 64, 65, 67, 69, 71, 72};

    for (std::size_t i = 0; i < pitches.size(); ++i)
        scale.push_back(aNote("n" + juce::String(i)).at(static_cast<double>(i)).lasting(1.0).fixed(pitches[i]));

    const auto project = projectWith({aPattern("Pattern").category("Custom").length(8.0).notes(scale)});
    const auto file = folder.getChildFile("section.mid");
    ASSERT_TRUE(exportFirstSection(file, project).wasOk());
    std::vector<ScaleCandidate> candidates;

    ASSERT_TRUE(suggestMidiFileScales(file, candidates).wasOk());

    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates[0].root, 0);
    EXPECT_EQ(candidates[0].scaleName, "Major");
    EXPECT_EQ(candidates[0].weight, 1.0);
}

TEST_F(SuggestMidiFileScalesTest, AFileThatCannotBeReadLeavesNoCandidates)
{
    struct Case
    {
        const char* name;
        juce::String fileName;
        bool withoutNotes;
        juce::String message;
    };

    const std::vector<Case> cases{
        {"missing file", "missing.mid", false, "MIDI file does not exist"},
        {"no note events", "controllers.mid", true, "MIDI file contains no note events"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.getChildFile(c.fileName);

        if (c.withoutNotes)
            writeNoteFile(file, {});

        // Starts with a stale entry so that the final check proves a failed call empties the list
        // and does not merely leave it untouched.
        std::vector<ScaleCandidate> candidates{{0, "Major", 1.0}};
        const auto result = suggestMidiFileScales(file, candidates);

        EXPECT_EQ(result.getErrorMessage(), c.message);
        EXPECT_TRUE(candidates.empty());
    }
}
} // namespace

/*
 * Writes small MIDI files to a temporary folder and imports them into a song of four Patterns with
 * applyCantheraLayerMidi, then checks ids, pitches, timing and refusals. Events are built in beats
 * and stored in ticks; write puts the tracks on disk, and import reads them back and compares the
 * song with a copy if the file is refused. For a file of many sources, reading them one by one
 * gives the notes the import has to match. Tests start from a fresh project and folder.
 */
#include "midi/MidiFileImport.h"

#include "midi/CantheraMidiMetadata.h"
#include "midi/MidiFiles.h"
#include "support/MidiFileFixtures.h"
#include "support/SongBuilders.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
using namespace Dunvane;
using test::MidiTrackEvents;

constexpr int ticksPerBeat = 480;

juce::String messageOf(const juce::Result& result)
{
    return result.failed() ? result.getErrorMessage() : juce::String("ok");
}

// A note from beat `start` to `end` on a channel, as two events.
void addNote(MidiTrackEvents& track, int channel, int key, double start, double end, int velocity = 100)
{
    // The cast picks JUCE's overload for a velocity of 0 to 127; the other one takes a float from
    // 0 to 1. Events go in note by note, so overlapping notes leave the vector out of time order.
    track.push_back(juce::MidiMessage::noteOn(channel, key, static_cast<juce::uint8>(velocity))
                        .withTimeStamp(start * ticksPerBeat));
    track.push_back(juce::MidiMessage::noteOff(channel, key).withTimeStamp(end * ticksPerBeat));
}

// A text event whose text is the prefix followed by JSON. It makes the importer treat the file as
// a layer export with a role and length, and in some tests a key, instead of a plain file.
juce::MidiMessage cantheraMetadata(const juce::String& json)
{
    return juce::MidiMessage::textMetaEvent(1, cantheraMetadataPrefix + json);
}

MidiImportTarget target(int kind)
{
    MidiImportTarget t;
    t.kind = kind;
    return t;
}

class MidiFileImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = fourPatterns();
    }

    // Separate from SetUp so that a table test can also put a fresh song in place between rows.
    static Project fourPatterns()
    {
        return test::projectWith({test::makePattern("P0", "Lead"), test::makePattern("P1", "Lead"),
                                  test::makePattern("P2", "Lead"), test::makePattern("P3", "Lead")});
    }

    juce::File write(const std::vector<MidiTrackEvents>& tracks)
    {
        // Every call uses this one name, so a later write replaces the content behind a File
        // returned earlier.
        const auto file = folder.getChildFile("import.mid");
        EXPECT_TRUE(test::writeMidiFixture(file, tracks, ticksPerBeat));
        return file;
    }

    // Imports; a refusal must leave the song exactly as it was.
    juce::Result import(const juce::File& file, const MidiImportTarget& t)
    {
        const auto before = project;
        const auto result = applyCantheraLayerMidi(project, file, t);

        if (result.failed())
        {
            EXPECT_TRUE(sameProject(project, before, false)) << result.getErrorMessage();
        }

        return result;
    }

    const std::vector<NoteEvent>& notesOf(int pattern) const
    {
        return project.sections[0].sequence.at(static_cast<std::size_t>(pattern)).notes;
    }

    // Must stay declared before folder, which is set from it: members are built in this order.
    Dunvane::test::TemporaryFolder temporary{"dunvane-midi-file-import-test-"};
    const juce::File folder = temporary.get();
    Project project;
};

TEST_F(MidiFileImportTest, EverySourceOfAPlainFileBecomesOneClip)
{
    MidiTrackEvents first, second;
    addNote(first, 1, 60, 0.0, 1.0, 90);
    addNote(first, 2, 64, 0.5, 1.5);
    addNote(second, 1, 67, 1.0, 2.0);
    const auto file = write({first, second});

    ASSERT_EQ(messageOf(import(file, target(midiImportNotes))), "ok");

    const auto& notes = notesOf(0);
    ASSERT_EQ(notes.size(), 3u);
    // The id is built from the zero-based track, the one-based channel and the note's number
    // within that source, which restarts at 1 for the next source.
    EXPECT_EQ(notes[0].id, "midi-t0c1-imported-1");
    EXPECT_EQ(notes[1].id, "midi-t0c2-imported-1");
    EXPECT_EQ(notes[2].id, "midi-t1c1-imported-1");
    EXPECT_DOUBLE_EQ(notes[1].startBeat, 0.5);
    EXPECT_DOUBLE_EQ(notes[1].durationBeats, 1.0);
    EXPECT_EQ(notes[0].velocity, 90);

    for (const auto& note : notes)
    {
        EXPECT_EQ(note.octave, 0);
        // readMidiNoteSource hands out notes with freeTiming off; after the import it has to be
        // on.
        EXPECT_TRUE(note.freeTiming);
        EXPECT_EQ(note.target.basis, TargetBasis::fixed);
    }
}

TEST_F(MidiFileImportTest, IdsNameTrackChannelAndKind)
{
    MidiTrackEvents first, second;
    addNote(first, 1, 60, 0.0, 1.0);

    for (int n = 0; n < 3; ++n)
        addNote(second, 10, 40 + n, n * 1.0, n + 0.5);

    const auto file = write({first, second});

    ASSERT_EQ(messageOf(import(file, target(midiImportNotes))), "ok");
    EXPECT_EQ(notesOf(0).back().id, "midi-t1c10-imported-3");

    // Imports the same file again into the song that now holds its notes. The kind is part of the
    // id, so the progression's ids do not clash with them and need no numbered suffix.
    ASSERT_EQ(messageOf(import(file, target(midiImportProgression))), "ok");
    EXPECT_EQ(project.sections[0].sequence[0].progression.back().id, "midi-progression-t1c10-imported-3");
}

// The file is read and parsed once for every source; what the import lays in
// is still each source read on its own.
TEST_F(MidiFileImportTest, ImportOfManySourcesIsEachSourceReadAlone)
{
    // Steps of 1 to 4 between channels give tracks of 16, 8, 6 or 4 channels; over ten tracks that
    // is 92 sources with two notes apiece.
    std::vector<MidiTrackEvents> tracks;

    for (int t = 0; t < 10; ++t)
    {
        MidiTrackEvents track;

        // Channels in falling order, so a track's sources are not in file order.
        for (int channel = 16; channel >= 1; channel -= 1 + t % 4)
            for (int n = 0; n < 2; ++n)
                addNote(track, channel, 40 + t + channel, 0.25 * channel + 4.0 * n, 0.25 * channel + 4.0 * n + 0.5,
                        60 + t);

        tracks.push_back(track);
    }

    const auto file = write(tracks);
    ASSERT_EQ(messageOf(import(file, target(midiImportProgression))), "ok");

    std::map<juce::String, NoteEvent> imported;
    double patternStart = 0.0;

    for (const auto& pattern : project.sections[0].sequence)
    {
        for (auto event : pattern.progression)
        {
            // Events are stored relative to their Pattern. Adding the lengths of the Patterns
            // before it gives clip time, which is what the single-source read uses.
            event.startBeat += patternStart;
            imported.emplace(event.id, event);
        }

        patternStart += pattern.lengthBeats;
    }

    MidiFileInfo info;
    ASSERT_EQ(messageOf(readMidiFileInfo(file, info)), "ok");
    std::size_t expectedCount = 0;

    for (const auto& source : info.sources)
    {
        Performance alone;
        ASSERT_EQ(messageOf(readMidiNoteSource(file, source, alone)), "ok");
        expectedCount += alone.notes.size();

        for (const auto& note : alone.notes)
        {
            // Rebuilds the id the import should have given, so a match depends on track and
            // channel as well as on the note.
            const auto id =
                "midi-progression-t" + juce::String(source.track) + "c" + juce::String(source.channel) + "-" + note.id;
            SCOPED_TRACE(id);
            const auto found = imported.find(id);
            ASSERT_NE(found, imported.end());
            EXPECT_DOUBLE_EQ(found->second.startBeat, note.startBeat);
            EXPECT_DOUBLE_EQ(found->second.durationBeats, note.durationBeats);
            EXPECT_EQ(found->second.velocity, note.velocity);
            EXPECT_EQ(found->second.target.fixedMidiNote, note.target.fixedMidiNote);
        }
    }

    // The loop above found the expected events; equal counts rule out additional ids.
    EXPECT_EQ(imported.size(), expectedCount);
}

TEST_F(MidiFileImportTest, FileRefusals)
{
    struct Case
    {
        const char* what;
        std::vector<MidiTrackEvents> tracks;
        juce::String expected;
    };

    MidiTrackEvents twoChannels{cantheraMetadata(R"({"role":"Bass","lengthBeats":4})")};
    addNote(twoChannels, 1, 48, 0.0, 1.0);
    addNote(twoChannels, 2, 50, 0.0, 1.0);

    // The note ends at 0.5, but the controller at beat 300 sets the file's length, since events of
    // other kinds count as well.
    MidiTrackEvents late;
    addNote(late, 1, 60, 0.0, 0.5);
    late.push_back(juce::MidiMessage::controllerEvent(1, 7, 100).withTimeStamp(300.0 * ticksPerBeat));

    MidiTrackEvents noNotes{juce::MidiMessage::controllerEvent(1, 7, 100)};

    const std::vector<Case> cases{
        {"sibling layer with two sources",
         {twoChannels},
         "A Canthera layer export must contain exactly one note source"},
        {"last event at beat 300", {late}, "MIDI phrase exceeds 256 beats; import a shorter passage"},
        {"no notes", {noNotes}, "MIDI file contains no note events"},
    };

    // One project serves the rows, because import checks that a refusal left it unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(messageOf(import(write(c.tracks), target(midiImportNotes))), c.expected) << c.what;

    EXPECT_EQ(messageOf(import(folder.getChildFile("absent.mid"), target(midiImportNotes))),
              "MIDI file does not exist");

    MidiTrackEvents plain;
    addNote(plain, 1, 60, 0.0, 1.0);
    project.pitchSource = PitchSource::scale;
    EXPECT_EQ(messageOf(import(write({plain}), target(midiImportNotes))),
              "Switch the song to Written before importing MIDI");
}

TEST_F(MidiFileImportTest, ShortFileMakesAQuarterBeatClip)
{
    MidiTrackEvents track;
    addNote(track, 1, 60, 0.0, 0.05);
    // The file's last event lies at 0.1 beat, yet the clip has to come out 0.25 beat long.
    track.push_back(juce::MidiMessage::controllerEvent(1, 7, 100).withTimeStamp(0.1 * ticksPerBeat));

    // An exact-length progression ends the Section where the clip ends.
    auto t = target(midiImportProgression);
    t.exactLength = true;
    ASSERT_EQ(messageOf(import(write({track}), t)), "ok");
    EXPECT_NEAR(sectionLengthBeats(project.sections[0]), 0.25, 1e-9);
}

TEST_F(MidiFileImportTest, PitchesMoveIntoTheSectionScale)
{
    // Pitches move with the root, from the layer's to the Section's. D to C takes 62 and 69 down 2
    // to 60 and 67; A to C, below, takes 57 and 64 up 3 to the same pitches.
    MidiTrackEvents layer{cantheraMetadata(R"({"role":"Body","lengthBeats":4,"root":2,"scale":"Dorian"})")};
    addNote(layer, 1, 62, 0.0, 1.0);
    addNote(layer, 1, 69, 1.0, 2.0);

    // A to C goes up a minor third, not down a major sixth.
    MidiTrackEvents aMinorLayer{cantheraMetadata(R"({"role":"Body","lengthBeats":4,"root":9,"scale":"Minor"})")};
    addNote(aMinorLayer, 1, 57, 0.0, 1.0);
    addNote(aMinorLayer, 1, 64, 1.0, 2.0);

    // 61 is C sharp, outside C Major, and 64 is E, inside it. Imported as notes, 61 moves to 60;
    // in a progression it keeps its pitch and gets no scale position.
    MidiTrackEvents plain;
    addNote(plain, 1, 61, 0.0, 1.0);
    addNote(plain, 1, 64, 1.0, 2.0);

    struct Case
    {
        const char* what;
        MidiTrackEvents track;
        int kind;
        std::vector<int> pitches;
        std::vector<bool> positioned;
    };

    const std::vector<Case> cases{
        {"D Dorian layer as notes", layer, midiImportNotes, {60, 67}, {true, true}},
        {"A Minor layer as notes", aMinorLayer, midiImportNotes, {60, 67}, {true, true}},
        {"plain file as notes", plain, midiImportNotes, {60, 64}, {true, true}},
        {"plain file as progression", plain, midiImportProgression, {61, 64}, {false, true}},
    };

    for (const auto& c : cases)
    {
        // A successful import changes the song, so the rows cannot share one.
        project = fourPatterns();
        project.sections[0].scale = ScaleSpec{0, "Major"};
        ASSERT_EQ(messageOf(import(write({c.track}), target(c.kind))), "ok") << c.what;

        const auto& pattern = project.sections[0].sequence[0];
        const auto& events = c.kind == midiImportNotes ? pattern.notes : pattern.progression;
        ASSERT_EQ(events.size(), c.pitches.size()) << c.what;

        for (std::size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ(events[i].target.fixedMidiNote, c.pitches[i]) << c.what << " note " << i;
            EXPECT_EQ(events[i].scalePosition.has_value(), c.positioned[i]) << c.what << " note " << i;

            if (events[i].scalePosition)
            {
                // Fixed pitch and scale position describe the same note twice and must agree in
                // the Section's scale.
                EXPECT_EQ(events[i].scalePosition->pitchIn({0, "Major"}), c.pitches[i]) << c.what;
            }
        }
    }
}
} // namespace

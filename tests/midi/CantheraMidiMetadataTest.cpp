/*
 * Tests reading the layer metadata that a MIDI file can carry as a text event: a fixed prefix
 * followed by one JSON object. The first tests hand single texts to the parser, together with
 * whether metadata was found before, and check the message or the role, length and source key it
 * records. The later ones write small MIDI files and go through the file readers, which shows that
 * the same refusals reach their callers. Messages are compared in full, so changing their wording
 * breaks these tests.
 */
#include "midi/CantheraMidiMetadata.h"
#include "support/MidiFileFixtures.h"
#include "support/TemporaryFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace Dunvane;

// The part before the version number marks a text as metadata. A text that has it but goes on
// differently is refused, not passed over as an ordinary comment.
const juce::String prefix = "TAVREL_CANTHERA_V1:";

// Success becomes "ok", so one comparison covers both outcomes and a failing test prints the
// message it got.
juce::String messageOf(const juce::Result& result)
{
    return result.failed() ? result.getErrorMessage() : juce::String("ok");
}

// --- Checking one metadata text ------------------------------------------------

TEST(CantheraMetadataParse, RefusesEverythingButOneWellFormedObject)
{
    struct Case
    {
        const char* description;
        juce::String text;
        // Whether an earlier event already held metadata. If so, even a valid text is refused.
        bool alreadyFound;
        const char* message;
    };

    const juce::String valid = R"({"role":"Bass","lengthBeats":4})";
    const auto unsupported = "Unsupported or duplicate Canthera MIDI metadata";
    const auto invalid = "Invalid Canthera MIDI metadata";
    const auto unknown = "Unknown Canthera MIDI metadata field";
    const auto layer = "Invalid Canthera layer or phrase length (maximum 256 beats)";
    // Root and scale belong together: one without the other is refused, while leaving out both is
    // allowed.
    const auto key = "Canthera's source key or scale is unsupported; export with a supported reference scale";

    // The order of the checks shows where a text has two faults: with both "tempo" and the role
    // "none", the unknown member is reported. The 200,000 open brackets must end in an ordinary
    // error and not use up the stack. A root of 2.0 is refused although it is a whole number,
    // because it is written as a real.
    const std::vector<Case> cases{
        {"another version", "TAVREL_CANTHERA_V2:" + valid, false, unsupported},
        {"family prefix only", "TAVREL_CANTHERA_", false, unsupported},
        {"version without colon", "TAVREL_CANTHERA_V1" + valid, false, unsupported},
        {"second event", prefix + valid, true, unsupported},
        {"nothing after the prefix", prefix, false, invalid},
        {"array", prefix + "[1,2]", false, invalid},
        {"string", prefix + "\"Bass\"", false, invalid},
        {"malformed object", prefix + R"({"role":"Bass",)", false, invalid},
        {"deeply nested arrays", prefix + juce::String::repeatedString("[", 200'000), false, invalid},
        {"extra member", prefix + R"({"role":"Bass","lengthBeats":4,"tempo":120})", false, unknown},
        {"extra member before an invalid role", prefix + R"({"tempo":120,"role":"none"})", false, unknown},
        {"member names are case-sensitive", prefix + R"({"Role":"Bass","lengthBeats":4})", false, unknown},
        {"role missing", prefix + R"({"lengthBeats":4})", false, layer},
        {"role in lower case", prefix + R"({"role":"bass","lengthBeats":4})", false, layer},
        {"role not a string", prefix + R"({"role":1,"lengthBeats":4})", false, layer},
        {"length missing", prefix + R"({"role":"Body"})", false, layer},
        {"length zero", prefix + R"({"role":"Body","lengthBeats":0})", false, layer},
        {"length negative", prefix + R"({"role":"Body","lengthBeats":-4})", false, layer},
        {"length above 256", prefix + R"({"role":"Body","lengthBeats":256.5})", false, layer},
        {"length as text", prefix + R"({"role":"Body","lengthBeats":"8"})", false, layer},
        {"length as boolean", prefix + R"({"role":"Body","lengthBeats":true})", false, layer},
        {"root without scale", prefix + R"({"role":"Body","lengthBeats":4,"root":3})", false, key},
        {"scale without root", prefix + R"({"role":"Body","lengthBeats":4,"scale":"Major"})", false, key},
        {"root 12", prefix + R"({"role":"Body","lengthBeats":4,"root":12,"scale":"Major"})", false, key},
        {"root negative", prefix + R"({"role":"Body","lengthBeats":4,"root":-1,"scale":"Major"})", false, key},
        {"root as real", prefix + R"({"role":"Body","lengthBeats":4,"root":2.0,"scale":"Major"})", false, key},
        {"root as text", prefix + R"({"role":"Body","lengthBeats":4,"root":"2","scale":"Major"})", false, key},
        {"unknown scale", prefix + R"({"role":"Body","lengthBeats":4,"root":2,"scale":"Lydian Sharp"})", false, key},
        {"scale not a string", prefix + R"({"role":"Body","lengthBeats":4,"root":2,"scale":1})", false, key},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        MidiFileInfo info;
        EXPECT_EQ(messageOf(parseCantheraMetadata(c.text, info, c.alreadyFound)), c.message);
    }
}

TEST(CantheraMetadataParse, RecordsRoleLengthAndSourceKey)
{
    struct Case
    {
        const char* description;
        juce::String json;
        // Only the object; the prefix is put in front when the case runs.
        double lengthBefore;
        const char* role;
        // The longer of the two lengths wins. With events up to beat 6, a phrase of 8 gives 8, but
        // a phrase of 4 leaves 6, so metadata never shortens the file.
        double lengthAfter;
        std::optional<ScaleSpec> sourceKey;
    };

    const std::vector<Case> cases{
        {"longest phrase", R"({"role":"Bass","lengthBeats":256})", 0.0, "Bass", 256.0, std::nullopt},
        {"members in any order", R"({"lengthBeats":4.5,"role":"Shimmer"})", 0.0, "Shimmer", 4.5, std::nullopt},
        {"phrase longer than the events", R"({"role":"Body","lengthBeats":8})", 6.0, "Body", 8.0, std::nullopt},
        {"phrase shorter than the events", R"({"role":"Body","lengthBeats":4})", 6.0, "Body", 6.0, std::nullopt},
        {"long scale name", R"({"role":"Body","lengthBeats":8,"root":3,"scale":"Pentatonic Minor"})", 0.0, "Body", 8.0,
         ScaleSpec{3, "Pent. Minor"}},
        {"catalogue scale name", R"({"scale":"Dorian","root":0,"role":"Bass","lengthBeats":2})", 0.0, "Bass", 2.0,
         ScaleSpec{0, "Dorian"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        MidiFileInfo info;
        // Stands in for the length that reading the file's events would have given.
        info.lengthBeats = c.lengthBefore;
        ASSERT_TRUE(parseCantheraMetadata(prefix + c.json, info, false).wasOk());

        EXPECT_EQ(info.role, c.role);
        EXPECT_DOUBLE_EQ(info.lengthBeats, c.lengthAfter);
        // Has to stop the test on a mismatch, because the lines below dereference both keys.
        ASSERT_EQ(info.sourceKey.has_value(), c.sourceKey.has_value());

        if (c.sourceKey)
        {
            EXPECT_EQ(info.sourceKey->root, c.sourceKey->root);
            EXPECT_EQ(info.sourceKey->name, c.sourceKey->name);
        }
    }
}

// --- Metadata inside MIDI files -------------------------------------------------

juce::MidiMessage textEvent(int type, const juce::String& text, double ticks = 0.0)
{
    // The type is the number of the meta event; MIDI sets aside 1 to 15 for text.
    return juce::MidiMessage::textMetaEvent(type, text).withTimeStamp(ticks);
}

// A text meta event built from raw bytes, for texts that are not valid UTF-8.
juce::MidiMessage rawTextEvent(const std::string& text)
{
    // 0xFF starts a meta event and 0x01 makes it a text. The length follows as a single byte,
    // which works below 128 because MIDI stores lengths seven bits to a byte and a longer text
    // would need a second one.
    std::string bytes("\xff\x01", 2);
    bytes.push_back(static_cast<char>(text.size())); // texts here stay below 128 bytes
    bytes += text;
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()), 0.0);
}

// Writes one-file fixtures into a temporary folder that lasts as long as the test. The folder path
// is taken from the temporary object, so that member has to be declared first.
class CantheraMetadataFileTest : public ::testing::Test
{
protected:
    // Each track holds the given events plus one note on channel 1 from beat 0 to lastNoteBeat.
    juce::File writeLayer(const std::vector<std::vector<juce::MidiMessage>>& tracks, double lastNoteBeat = 6.0)
    {
        auto withNotes = tracks;

        for (auto& events : withNotes)
        {
            events.push_back(juce::MidiMessage::noteOn(1, 48, juce::uint8(100)));
            // Beats become ticks at the resolution given to the writer below, so the two 480s must
            // stay equal. The default of 6 beats is tick 2880.
            events.push_back(juce::MidiMessage::noteOff(1, 48).withTimeStamp(lastNoteBeat * 480.0));
        }

        // The name is fixed, so a second call in one test writes to the same path; each file has
        // to be read before the next is written.
        const auto file = folder.getChildFile("layer.mid");
        // An ASSERT cannot be used here, since it returns without a value and this function
        // returns a file.
        EXPECT_TRUE(test::writeMidiFixture(file, withNotes, 480));
        return file;
    }

    Dunvane::test::TemporaryFolder temporary{"dunvane-canthera-metadata-test-"};
    const juce::File folder = temporary.get();
};

TEST_F(CantheraMetadataFileTest, FileRecordsTheLayer)
{
    const auto file = writeLayer(
        {{textEvent(1, "A plain comment"),
          textEvent(1, prefix + R"({"role":"Bass","lengthBeats":8,"root":3,"scale":"Pentatonic Minor"})", 960.0)}});

    MidiFileInfo info;
    ASSERT_TRUE(readMidiFileInfo(file, info).wasOk());
    EXPECT_EQ(info.role, "Bass");
    EXPECT_DOUBLE_EQ(info.lengthBeats, 8.0); // the last event lies at beat 6
    ASSERT_TRUE(info.sourceKey.has_value());
    EXPECT_EQ(info.sourceKey->root, 3);
    EXPECT_EQ(info.sourceKey->name, "Pent. Minor");
    EXPECT_EQ(info.sources.size(), 1u);
}

TEST_F(CantheraMetadataFileTest, AnyTextTypeCarriesMetadata)
{
    // Types 3 and 5 are the track name and the lyric. The metadata claims 2 beats, but the note
    // ends at beat 6, so the length stays 6.
    for (const int type : {3, 5, 15})
    {
        SCOPED_TRACE(type);
        MidiFileInfo info;
        ASSERT_TRUE(
            readMidiFileInfo(writeLayer({{textEvent(type, prefix + R"({"role":"Body","lengthBeats":2})")}}), info)
                .wasOk());
        EXPECT_EQ(info.role, "Body");
        EXPECT_DOUBLE_EQ(info.lengthBeats, 6.0);
    }
}

TEST_F(CantheraMetadataFileTest, FileWithoutMetadataHasNoLayer)
{
    MidiFileInfo info;
    // Only a text that begins with the family prefix is metadata.
    const auto file = writeLayer({{textEvent(3, "Bass"), textEvent(5, "TAVREL"),
                                   textEvent(1, " " + prefix + R"({"role":"Bass","lengthBeats":8})")}});
    ASSERT_TRUE(readMidiFileInfo(file, info).wasOk());
    EXPECT_TRUE(info.role.isEmpty());
    EXPECT_FALSE(info.sourceKey.has_value());
}

TEST_F(CantheraMetadataFileTest, FileRefusesFaultyMetadata)
{
    const auto metadata = textEvent(1, prefix + R"({"role":"Bass","lengthBeats":4})");

    struct Case
    {
        const char* description;
        std::vector<std::vector<juce::MidiMessage>> tracks;
        const char* message;
    };

    // Metadata may appear once in the whole file, not once in each track, and a repeat is refused
    // even if it is identical. In the last case 0xF0 opens a four-byte UTF-8 character whose other
    // bytes are missing, so the event is built from raw bytes.
    const std::vector<Case> cases{
        {"identical events in one track", {{metadata, metadata}}, "Unsupported or duplicate Canthera MIDI metadata"},
        {"identical events in two tracks", {{metadata}, {metadata}}, "Unsupported or duplicate Canthera MIDI metadata"},
        {"other version", {{textEvent(1, "TAVREL_CANTHERA_V2:{}")}}, "Unsupported or duplicate Canthera MIDI metadata"},
        {"extra member",
         {{textEvent(1, prefix + R"({"role":"Bass","lengthBeats":4,"tempo":120})")}},
         "Unknown Canthera MIDI metadata field"},
        {"text cut inside a character",
         {{rawTextEvent(prefix.toStdString() + "{\"role\":\"\xf0")}},
         "Invalid Canthera MIDI metadata"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        MidiFileInfo info;
        EXPECT_EQ(messageOf(readMidiFileInfo(writeLayer(c.tracks), info)), c.message);
    }
}

TEST_F(CantheraMetadataFileTest, FaultyMetadataFailsEveryRead)
{
    // 300 beats is over the limit of 256. The caller below asks only for notes, yet it gets the
    // same error as a reader of the metadata.
    const auto metadata = textEvent(1, prefix + R"({"role":"Bass","lengthBeats":300})");
    const auto file = writeLayer({{metadata}});

    std::vector<NoteEvent> notes;
    double lengthBeats = 0.0;
    EXPECT_EQ(messageOf(readAllMidiNotes(file, notes, lengthBeats)),
              "Invalid Canthera layer or phrase length (maximum 256 beats)");
}
} // namespace

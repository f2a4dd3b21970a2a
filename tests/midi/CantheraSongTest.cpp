/*
 * Checks how song JSON becomes timed chords, note names, layer notes and whole sections, from the
 * smallest unit upwards. Progression text is split into tokens that are laid end to end in ticks,
 * and each name is resolved to a root, intervals and bass. Layer arrays become notes that are
 * filtered, cut to the section length and sorted, and the section tests then run these steps
 * together. The expected numbers share one scale: a bar is 512 ticks or 4 beats, so a beat is 128
 * ticks.
 */
#include "midi/CantheraSong.h"

#include "kit/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Dunvane::CantheraImport
{
namespace
{
// EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one. A parse failure is therefore recorded with its text, and the calling
// test goes on with whatever value holds.
juce::var parsed(const juce::String& json)
{
    juce::var value;
    EXPECT_TRUE(tavrel::json::parse(json, value).wasOk()) << json;
    return value;
}

TEST(CantheraProgressionTest, TokensAreTimedOneAfterAnother)
{
    // A plain number counts bars and a T number counts ticks: 2 bars give 1024, the rest starts
    // there and adds 512, and T256 starts at 1536 and ends at 1792.
    const auto progression = parseProgression("C:2 R:1 G7:T256");

    ASSERT_EQ(progression.chords.size(), 3u);
    EXPECT_EQ(progression.chords[0].kind, ChordKind::chord);
    EXPECT_EQ(progression.chords[0].startTicks, 0.0);
    EXPECT_EQ(progression.chords[0].lengthTicks, 1024.0);
    EXPECT_EQ(progression.chords[1].kind, ChordKind::rest);
    EXPECT_EQ(progression.chords[1].startTicks, 1024.0);
    EXPECT_EQ(progression.chords[1].lengthTicks, 512.0);
    EXPECT_EQ(progression.chords[2].name, "G7");
    EXPECT_EQ(progression.chords[2].startTicks, 1536.0);
    EXPECT_EQ(progression.chords[2].lengthTicks, 256.0);
    EXPECT_EQ(progression.lengthTicks, 1792.0);
    EXPECT_EQ(progression.unreadableChordCount, 0);
}

TEST(CantheraProgressionTest, LengthsAndDroppedTokens)
{
    // A token without a usable length is dropped, but counts as unreadable when it is a chord and
    // not when it is a rest. In the last row 3e305 bars are 1.536e308 ticks, which a double holds
    // once but not twice, so D stays, E is dropped and counted, and R is dropped uncounted.
    const struct
    {
        const char* text;
        size_t tokens;
        double lengthTicks;
        int unreadable;
    } cases[] = {
        {"Am:0", 1, 512.0, 0}, // a bar count of 0 is one bar
        {"Am:-2", 1, 512.0, 0},
        {"Am:2bars", 1, 1024.0, 0}, // trailing text ignored
        {"Am:T64", 1, 64.0, 0},
        {"Am:t64", 1, 64.0, 0},
        {"Am:", 1, 512.0, 0},
        {"Am:1:99", 1, 512.0, 0}, // further parts ignored
        {"Am:T0", 0, 0.0, 1},
        {"R:T0", 0, 0.0, 0},
        {"r:T-5", 0, 0.0, 0},
        {"  C   D  ", 2, 1024.0, 0}, // repeated spaces are no tokens
        {"C\tD", 1, 512.0, 1},       // a tab is no separator
        {"H7 7", 2, 1024.0, 2},      // unreadable tokens keep their length
        {"", 0, 0.0, 0},
        {"D:1e309", 0, 0.0, 1},     // a count beyond a double is no length, not an endless chord
        {"D:1e306 E", 1, 512.0, 1}, // nor one beyond ticks once counted in them
        {"D:T1e309", 0, 0.0, 1},
        {"R:1e309", 0, 0.0, 0},
        {"D:3e305 E:3e305 R:3e305", 1, 3e305 * 512.0, 1}, // nor one the total no longer holds
    };

    for (const auto& entry : cases)
    {
        const auto progression = parseProgression(entry.text);
        EXPECT_EQ(progression.chords.size(), entry.tokens) << entry.text;
        // Exact comparison works because the lengths are whole numbers or, in the last row, a
        // product with 512, a power of two that adds no rounding.
        EXPECT_EQ(progression.lengthTicks, entry.lengthTicks) << entry.text;
        EXPECT_EQ(progression.unreadableChordCount, entry.unreadable) << entry.text;
    }
}

TEST(CantheraProgressionTest, OnlyTheFirstAnnotationTagFoundIsRemoved)
{
    // One kind of tag is taken out wherever it occurs in the token: both {CM} leave the third
    // chord, while the second loses {TT} and keeps {CM}, which makes its name unreadable. The
    // length after the colon is split off as usual.
    const auto progression = parseProgression("Dm7{V/V}:1 G{TT}{CM} C{CM}maj7{CM}");

    ASSERT_EQ(progression.chords.size(), 3u);
    EXPECT_EQ(progression.chords[0].name, "Dm7");
    EXPECT_EQ(progression.chords[0].kind, ChordKind::chord);
    EXPECT_EQ(progression.chords[0].lengthTicks, 512.0);
    EXPECT_EQ(progression.chords[1].name, "G{CM}");
    EXPECT_EQ(progression.chords[1].kind, ChordKind::unreadable);
    EXPECT_EQ(progression.chords[2].name, "Cmaj7");
    EXPECT_EQ(progression.chords[2].kind, ChordKind::chord);
}

TEST(CantheraChordTokenTest, RootQualityAndBass)
{
    // Roots and basses are semitones above C, wrapped into 0 to 11, so Cb is 11 and B# is 0; a
    // bass of -1 means there is none. The flat sign may be b or B. The slash in C6/9 belongs to
    // the quality, where 14 is the ninth, an octave above 2.
    const struct
    {
        const char* name;
        int root;
        std::vector<int> intervals;
        int bass;
    } readable[] = {
        {"F#m7/A", 6, {0, 3, 7, 10}, 9},
        {"Bbmaj7", 10, {0, 4, 7, 11}, -1},
        {"BBmaj7", 10, {0, 4, 7, 11}, -1},
        {"C", 0, {0, 4, 7}, -1},
        {"c", 0, {0, 4, 7}, -1},
        {"C6/9", 0, {0, 4, 7, 9, 14}, -1},
        {"C/E", 0, {0, 4, 7}, 4},
        {"Ab m7 ", 8, {0, 3, 7, 10}, -1}, // the quality is trimmed
        {"Cb", 11, {0, 4, 7}, -1},
        {"B#7", 0, {0, 4, 7, 10}, -1},
    };

    for (const auto& entry : readable)
    {
        Chord token;
        parseChordToken(entry.name, token);
        EXPECT_EQ(token.kind, ChordKind::chord) << entry.name;
        EXPECT_EQ(token.root, entry.root) << entry.name;
        EXPECT_EQ(token.intervals, entry.intervals) << entry.name;
        EXPECT_EQ(token.bass, entry.bass) << entry.name;
    }

    // Quality names are case-sensitive, unlike the root letter, and text after a slash must be one
    // complete note name unless the whole quality is known, as 6/9 is.
    for (const char* name : {"C/E/G", "C/9", "C/Ebb", "H7", "7", "", "CMAJ7", "C\nmaj7", "Cxyz"})
    {
        Chord token;
        // A leftover root proves that a refused name resets the field to -1, whatever value a new
        // Chord starts with.
        token.root = 3;
        parseChordToken(name, token);
        EXPECT_EQ(token.kind, ChordKind::unreadable) << name;
        EXPECT_EQ(token.root, -1) << name;
        EXPECT_TRUE(token.intervals.empty()) << name;
    }
}

TEST(CantheraNoteNameTest, NamesAndRefusals)
{
    // Surrounding spaces and letter case do not matter, but at most one accidental may follow the
    // letter. Everything else gives -1.
    const struct
    {
        const char* text;
        int pitchClass;
    } cases[] = {{"C", 0},  {"a", 9},   {" G# ", 8}, {"Eb", 3},  {"EB", 3},  {"Cb", 11}, {"B#", 0},
                 {"H", -1}, {"Cx", -1}, {"C##", -1}, {"", -1},   {"0", -1},  {"Ebb", -1}};

    for (const auto& entry : cases)
        EXPECT_EQ(parseNoteName(entry.text), entry.pitchClass) << '"' << entry.text << '"';
}

TEST(CantheraLayerNotesTest, NotesAreRoundedCutAndFiltered)
{
    // Each entry is pitch, start, length and velocity. Halves round to the even number, so 60.5
    // gives 60 and 64.5 gives 64, while 127.6 becomes 128 and is dropped. Velocity is clamped to 1
    // to 127, but pitch is not clamped. The note at beat 15 is cut to the single beat left before
    // 16, and one starting at 16 is dropped.
    const auto notes = readLayerNotes(parsed("[[60.5, 0, 1, 64.5], [127.6, 0, 1, 90], [61, 15, 4, 90],"
                                             " [62, 16, 1, 90], [63, -1, 1, 90], [64, 1, 1, 0],"
                                             " [65, 2, 1, 500, \"extra\"], [true, 0, 1, 90], [\"66\", 0, 1, 90],"
                                             " [67, 0, 1], 68, [69, 3, 0, 90]]"),
                                      16.0);

    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].pitch, 60);
    EXPECT_EQ(notes[0].velocity, 64);
    EXPECT_EQ(notes[1].pitch, 64);
    EXPECT_EQ(notes[1].velocity, 1);
    EXPECT_EQ(notes[2].pitch, 65);
    EXPECT_EQ(notes[2].velocity, 127);
    EXPECT_EQ(notes[3].pitch, 61);
    EXPECT_EQ(notes[3].startBeat, 15.0);
    EXPECT_EQ(notes[3].lengthBeats, 1.0);
}

TEST(CantheraLayerNotesTest, HugeValuesAreDroppedNotConverted)
{
    // Converting a double outside the range of int is undefined in C++, so limits have to apply
    // before the conversion. Pitches and starts out of range lose the note, whereas velocity is
    // clamped and length is cut to the 16 beats available.
    const auto notes = readLayerNotes(parsed("[[1e300, 0, 1, 90], [-1e300, 0, 1, 90], [60, 0, 1, 1e300],"
                                             " [60, 1e300, 1, 90], [60, 0, 1e300, -1e300]]"),
                                      16.0);

    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].velocity, 127);
    EXPECT_EQ(notes[1].velocity, 1);
    EXPECT_EQ(notes[1].lengthBeats, 16.0);
}

TEST(CantheraLayerNotesTest, SortedByStartThenPitchKeepingFileOrderOfEquals)
{
    // Long enough to need merging past the short runs; starts within 1e-6
    // count as one start.
    juce::Array<juce::var> layer;

    for (int i = 0; i < 200; ++i)
    {
        const double start = (199 - i) % 50;
        const double jitter = (i % 2 == 0) ? 0.0 : 5e-7;
        // Start 49 comes from i = 0, 50, 100 and 150 with pitches 60, 62, 61 and 60 and velocities
        // 1, 26, 51 and 76. Sorted, the two notes of pitch 60 come first, velocity 1 before 76.
        // Velocities end at 100, below the clamp that would make them equal.
        layer.add(juce::Array<juce::var>{60 + (i % 3), start + jitter, 0.5, 1 + i / 2});
    }

    // The limit of 64 beats lies beyond the last start of 49, so no note is cut or dropped and the
    // count stays 200.
    const auto notes = readLayerNotes(juce::var(layer), 64.0);

    ASSERT_EQ(notes.size(), 200u);

    for (size_t i = 1; i < notes.size(); ++i)
    {
        const auto& a = notes[i - 1];
        const auto& b = notes[i];
        const bool sameStart = std::abs(a.startBeat - b.startBeat) <= 1e-6;
        ASSERT_TRUE(sameStart ? a.pitch <= b.pitch : a.startBeat < b.startBeat) << i;

        // Velocities rise with file position, so equal notes keep their order.
        if (sameStart && a.pitch == b.pitch)
        {
            ASSERT_LT(a.velocity, b.velocity) << i;
        }
    }
}

TEST(CantheraSectionTest, ReadsEveryField)
{
    // Xq is unreadable yet keeps its bar, which gives three tokens and 3 × 512 ticks. The two body
    // notes start together, so pitch 55 moves ahead of 60, and a layer that is not an array reads
    // as empty.
    const auto section = parseSection(parsed(R"({"name": "  Verse ", "progression": "C:1 Xq:1 G:1",
        "rootKey": "A", "scale": " Natural Minor ",
        "layers": {"bass": [[36, 0, 1, 90]], "body": [[60, 1, 1, 80], [55, 1, 1, 80]], "shimmer": "none"}})"),
                                      "fallback");

    EXPECT_EQ(section.name, "Verse");
    EXPECT_EQ(section.progressionText, "C:1 Xq:1 G:1");
    EXPECT_EQ(section.chords.size(), 3u);
    EXPECT_EQ(section.unreadableChordCount, 1);
    EXPECT_EQ(section.lengthTicks, 1536.0);
    EXPECT_EQ(section.rootKey, 9);
    EXPECT_EQ(section.scale, "Minor");
    ASSERT_EQ(section.layers[0].size(), 1u);
    ASSERT_EQ(section.layers[1].size(), 2u);
    EXPECT_EQ(section.layers[1][0].pitch, 55);
    EXPECT_TRUE(section.layers[2].empty());
}
TEST(CantheraSectionTest, MissingAndWrongValues)
{
    // Here layers is an array instead of an object with named keys, so its note is not picked up
    // by position.
    const auto bare = parseSection(parsed(R"({"rootKey": 0, "layers": [[[60, 0, 1, 90]]]})"), "A");
    EXPECT_EQ(bare.name, "A");
    EXPECT_EQ(bare.progressionText, "");
    EXPECT_TRUE(bare.chords.empty());
    EXPECT_EQ(bare.rootKey, -1); // a number is no note name
    EXPECT_EQ(bare.scale, "");
    EXPECT_TRUE(bare.layers[0].empty());

    for (const auto& value : {parsed("[]"), juce::var(3), juce::var("C:1"), juce::var()})
    {
        const auto section = parseSection(value, "");
        EXPECT_EQ(section.name, "") << value.toString();
        EXPECT_TRUE(section.chords.empty()) << value.toString();
        EXPECT_EQ(section.rootKey, -1) << value.toString();
    }
}

// JUCE gives an object the text "Object 0x" and its heap address, new on
// every parse, and an array "[Array]": neither is a name, a progression, a key
// or a scale, so such a field reads as missing.
TEST(CantheraSectionTest, FieldsWithoutTextReadAsMissing)
{
    for (const juce::String value : {R"({"name": "Verse"})", "{}", R"(["Verse"])"})
    {
        // The value is spliced in without quotes, so each field receives a real object or array
        // and not a string that looks like one.
        const auto section = parseSection(parsed(R"({"name": )" + value + R"(, "progression": )" + value
                                                 + R"(, "rootKey": )" + value + R"(, "scale": )" + value + "}"),
                                          "A");
        EXPECT_EQ(section.name, "A") << value;
        EXPECT_EQ(section.progressionText, "") << value;
        EXPECT_TRUE(section.chords.empty()) << value;
        EXPECT_EQ(section.rootKey, -1) << value;
        EXPECT_EQ(section.scale, "") << value;
    }

    // Numbers, booleans and null still read as their text.
    const auto scalars = parseSection(parsed(R"({"name": 7, "progression": true, "scale": null})"), "A");
    EXPECT_EQ(scalars.name, "7");
    EXPECT_EQ(scalars.progressionText, "1"); // as JUCE writes a boolean
    EXPECT_EQ(scalars.scale, "");
}

TEST(CantheraSectionTest, SectionsOverTheLimitKeepTokensButNoLayerNotes)
{
    // 64 bars are 256 beats exactly; one tick more is over the limit.
    const juce::String layers = R"("layers": {"bass": [[36, 0, 1, 90]]})";
    const auto atLimit = parseSection(parsed(R"({"progression": "C:64", )" + layers + "}"), "");
    // 64 × 512 is 32768 ticks, and D:T1 makes it 32769.
    const auto overLimit = parseSection(parsed(R"({"progression": "C:64 D:T1", )" + layers + "}"), "");

    EXPECT_EQ(atLimit.layers[0].size(), 1u);
    EXPECT_EQ(overLimit.chords.size(), 2u);
    EXPECT_TRUE(overLimit.layers[0].empty());
}

TEST(CantheraSectionTest, LayerKeys)
{
    EXPECT_EQ(layerKey(0), "bass");
    EXPECT_EQ(layerKey(1), "body");
    EXPECT_EQ(layerKey(2), "shimmer");
    // An index past the last layer yields the last key.
    EXPECT_EQ(layerKey(7), "shimmer");
}
} // namespace
} // namespace Dunvane::CantheraImport

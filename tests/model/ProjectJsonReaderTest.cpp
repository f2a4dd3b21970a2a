/*
 * Tests reading a song from JSON, from the current version 11 back to version 1, and writing it
 * out and reading it again. Fixture texts are altered by edited, parsed by jsonOf and handed to
 * parseProject; the result is compared with songs made by the builder functions. Rejected
 * documents go through expectFailures, which checks the exact message and that the caller's song
 * is unchanged. The tables also fix the order of checks: version first, then unknown keys, missing
 * keys and values, with the voice checks of old files ahead of the song validation. Later tests
 * cover folded chances, grid snapping and values that JSON text cannot express.
 */
#include "model/ProjectJson.h"

#include "kit/Json.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aPedal;
using Dunvane::test::aProject;
using Dunvane::test::aSection;
using Dunvane::test::makePattern;

namespace
{
// A current document: every required key, no optional one.
constexpr const char* songV11 = R"json({
    "version": 11,
    "identity": {"name": "Night Drive"},
    "midiChannel": 2,
    "pitchSource": "scale",
    "scale": {"root": 9, "name": "Minor"},
    "previewChord": "Am7",
    "sectionPlaybackMode": "advanceSections",
    "activeSectionIndex": 0,
    "sections": [
        {
            "name": "Verse",
            "sequence": [
                {
                    "name": "Groove",
                    "category": "Bass",
                    "lengthBeats": 4,
                    "quantization": "1/16",
                    "notes": [
                        {
                            "id": "note-1",
                            "startBeat": 0.5,
                            "durationBeats": 0.5,
                            "velocity": 100,
                            "chance": 1,
                            "octave": 0,
                            "target": {"basis": "scale", "index": 2, "fixedMidiNote": 60, "chromaticOffset": 0}
                        }
                    ],
                    "pedal": [{"id": "pedal-1", "startBeat": 0, "durationBeats": 2, "value": 127}],
                    "modifiers": {"registerOffset": 0, "spread": 0, "humanize": 0, "variationSeed": 7}
                }
            ]
        }
    ]
})json";

// The same song as a version 10 file: importance on every note, density on
// every Pattern.
constexpr const char* songV10 = R"json({
    "version": 10,
    "identity": {"name": "Night Drive"},
    "midiChannel": 2,
    "pitchSource": "scale",
    "scale": {"root": 9, "name": "Minor"},
    "previewChord": "Am7",
    "sectionPlaybackMode": "advanceSections",
    "activeSectionIndex": 0,
    "sections": [
        {
            "name": "Verse",
            "sequence": [
                {
                    "name": "Groove",
                    "category": "Bass",
                    "lengthBeats": 4,
                    "quantization": "1/16",
                    "notes": [
                        {
                            "id": "note-1",
                            "startBeat": 0.5,
                            "durationBeats": 0.5,
                            "velocity": 100,
                            "chance": 1,
                            "importance": 0,
                            "octave": 0,
                            "target": {"basis": "scale", "index": 2, "fixedMidiNote": 60, "chromaticOffset": 0}
                        }
                    ],
                    "pedal": [{"id": "pedal-1", "startBeat": 0, "durationBeats": 2, "value": 127}],
                    "modifiers": {"density": 1, "registerOffset": 0, "spread": 0, "humanize": 0, "variationSeed": 7}
                }
            ]
        }
    ]
})json";

// A version 10 song whose chances the reader has to fold: two Sections with
// different densities, notes and a progression with their own importance.
constexpr const char* weightedSongV10 = R"json({
    "version": 10,
    "identity": {"name": "Weighted"},
    "midiChannel": 1,
    "pitchSource": "written",
    "scale": {"root": 0, "name": "Major"},
    "previewChord": "Cmaj7",
    "sectionPlaybackMode": "loopSection",
    "activeSectionIndex": 1,
    "sections": [
        {
            "name": "A",
            "progressionSound": true,
            "sequence": [
                {
                    "name": "Chords",
                    "category": "Keys",
                    "lengthBeats": 4,
                    "quantization": "1/4",
                    "notes": [
                        {"id": "a1", "startBeat": 0, "durationBeats": 1, "velocity": 100, "chance": 0.8,
                         "importance": 0.5, "octave": 0,
                         "target": {"basis": "fixed", "index": 0, "fixedMidiNote": 60, "chromaticOffset": 0}},
                        {"id": "a2", "startBeat": 1, "durationBeats": 1, "velocity": 100, "chance": 1,
                         "importance": 1, "octave": 0,
                         "target": {"basis": "fixed", "index": 0, "fixedMidiNote": 64, "chromaticOffset": 0}}
                    ],
                    "progression": [
                        {"id": "p1", "startBeat": 0, "durationBeats": 4, "velocity": 80, "chance": 0.5,
                         "importance": 0.2, "octave": 0,
                         "target": {"basis": "fixed", "index": 0, "fixedMidiNote": 48, "chromaticOffset": 0}}
                    ],
                    "pedal": [],
                    "modifiers": {"density": 1.0, "registerOffset": 0, "spread": 0, "humanize": 0, "variationSeed": 1}
                }
            ]
        },
        {
            "name": "B",
            "sequence": [
                {
                    "name": "Line",
                    "category": "Bass",
                    "lengthBeats": 2,
                    "quantization": "1/8",
                    "notes": [
                        {"id": "b1", "startBeat": 0.5, "durationBeats": 0.5, "velocity": 90, "chance": 1,
                         "importance": 0, "octave": -1,
                         "target": {"basis": "fixed", "index": 0, "fixedMidiNote": 43, "chromaticOffset": 0}}
                    ],
                    "pedal": [],
                    "modifiers": {"density": 0.5, "registerOffset": 0, "spread": 0, "humanize": 0, "variationSeed": 1}
                }
            ]
        }
    ]
})json";

// The Section list every old-version fixture below shares: voices, voice ids,
// importance, density and a swing that no version reads.
constexpr const char* legacySections = R"json([
        {
            "name": "Intro",
            "repeatCount": 2,
            "sequence": [
                {
                    "name": "Riff",
                    "category": "Keys",
                    "lengthBeats": 4,
                    "quantization": "1/8",
                    "voices": [{"id": 0, "name": "Lead"}, {"id": 3, "name": "Pad"}],
                    "notes": [
                        {
                            "id": "n1",
                            "startBeat": 1,
                            "durationBeats": 1,
                            "voiceId": 3,
                            "velocity": 90,
                            "chance": 0.5,
                            "importance": 1,
                            "octave": 1,
                            "target": {"basis": "chord", "index": 1, "fixedMidiNote": 60, "chromaticOffset": 0}
                        }
                    ],
                    "pedal": [],
                    "modifiers": {"swing": 0.3, "density": 0.8, "registerOffset": 1, "spread": 0.25,
                                  "humanize": 0.1, "variationSeed": 42}
                }
            ]
        }
    ]
})json";

// Stops right after the "sections" key, because legacySections supplies the array and the closing
// brace of the document. With neither a pitch source nor a playback mode, the song must come out
// as chord input that loops its Section.
constexpr const char* headerV1 = R"json({
    "version": 1,
    "identity": {"name": "Old Song", "role": "keys", "instrument": "piano"},
    "midiChannel": 3,
    "scale": {"root": 2, "name": "Dorian"},
    "previewChord": "Dm7",
    "activeSectionIndex": 0,
    "sections": )json";

// Adds the pitch source to the version 1 keys. There is still no playback mode, so looping remains
// the result.
constexpr const char* headerV2 = R"json({
    "version": 2,
    "identity": {"name": "Old Song", "role": "keys", "instrument": "piano"},
    "midiChannel": 3,
    "pitchSource": "scale",
    "scale": {"root": 2, "name": "Dorian"},
    "previewChord": "Dm7",
    "activeSectionIndex": 0,
    "sections": )json";

// Adds the Section playback mode. Version 5 has the same root keys, so its tests reuse this header
// with only the number changed.
constexpr const char* headerV3 = R"json({
    "version": 3,
    "identity": {"name": "Old Song", "role": "keys", "instrument": "piano"},
    "midiChannel": 3,
    "pitchSource": "scale",
    "scale": {"root": 2, "name": "Dorian"},
    "previewChord": "Dm7",
    "sectionPlaybackMode": "advanceSections",
    "activeSectionIndex": 0,
    "sections": )json";

// The one version with a note playback mode. The key is required and its value is checked, but
// both known values lead to the same song.
constexpr const char* headerV4 = R"json({
    "version": 4,
    "identity": {"name": "Old Song", "role": "keys", "instrument": "piano"},
    "midiChannel": 3,
    "pitchSource": "scale",
    "notePlaybackMode": "arpeggiator",
    "scale": {"root": 2, "name": "Dorian"},
    "previewChord": "Dm7",
    "sectionPlaybackMode": "advanceSections",
    "activeSectionIndex": 0,
    "sections": )json";

// From here on the identity holds only a name; a role is an unknown property. Version 7 tests use
// this header with another number.
constexpr const char* headerV6 = R"json({
    "version": 6,
    "identity": {"name": "Old Song"},
    "midiChannel": 3,
    "pitchSource": "scale",
    "scale": {"root": 2, "name": "Dorian"},
    "previewChord": "Dm7",
    "sectionPlaybackMode": "advanceSections",
    "activeSectionIndex": 0,
    "sections": )json";

juce::String legacyDocument(const char* header)
{
    // Neither half is valid JSON by itself: the header leaves the root object open and the Section
    // list closes it.
    return juce::String(header) + legacySections;
}

// Applies text edits to a document; each original text must occur exactly
// once, so an edit can never silently miss.
juce::String edited(const juce::String& text, std::initializer_list<std::pair<const char*, const char*>> edits)
{
    auto result = text;

    // Edits run one after another on the same text, so a later one searches the result of those
    // before it. Rows with two edits need texts that stay unique after the first.
    for (const auto& [from, to] : edits)
    {
        // The second search starts one character further on, so even an overlapping repeat would
        // be found. A missing text gives -1, which fails the first half of the check.
        const auto first = result.indexOf(from);
        EXPECT_TRUE(first >= 0 && result.indexOf(first + 1, from) < 0) << "edit must match once: " << from;
        result = result.replace(from, to);
    }

    return result;
}

juce::String utf8(const char* text)
{
    // Marks the bytes as UTF-8 explicitly, since JUCE's plain constructor for char pointers is
    // meant for ASCII text. The emoji in the song names depend on this.
    return juce::String(juce::CharPointer_UTF8(text));
}

juce::var jsonOf(const juce::String& text)
{
    juce::var json;
    const auto parsed = tavrel::json::parse(text, json);
    // A parse failure here means a mistake in the fixture or an edit, not in parseProject. EXPECT
    // records it and lets the helper return, because an ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(parsed.wasOk()) << parsed.getErrorMessage();
    return json;
}

// What songV11 describes.
Project nightDrive()
{
    // Repeat counts that the text leaves out are 1 in the song. The seed is 7 and the note sits at
    // 0.5, which is on the sixteenth grid, so snapping does not move it.
    return aProject()
        .named("Night Drive")
        .channel(2)
        .pitchSource(PitchSource::scale)
        .scale({9, "Minor"})
        .previewChord("Am7")
        .playbackMode(SectionPlaybackMode::advanceSections)
        .sections(
            {aSection("Verse").patterns({aPattern("Groove")
                                             .category("Bass")
                                             .length(4.0)
                                             .repeats(1)
                                             .quantized(Quantization::sixteenth)
                                             .notes({aNote("note-1").at(0.5).lasting(0.5).scaleTone(2).velocity(100)})
                                             .pedals({aPedal("pedal-1").at(0.0).lasting(2.0).value(127)})
                                             .seed(7)})});
}

// What every old-version fixture describes, before its version's own settings.
Project oldSong(PitchSource pitchSource, SectionPlaybackMode playbackMode)
{
    // The chance folds the old weights into one number: importance 1 times 0.35, plus density 0.8,
    // gives 1.15, and times the chance of 0.5 gives 0.575. Voices and swing have no counterpart
    // here, and drift is 0 because old files have no such key.
    const Performance riff =
        aPattern("Riff")
            .category("Keys")
            .length(4.0)
            .repeats(1)
            .quantized(Quantization::eighth)
            .notes(
                {aNote("n1").at(1.0).lasting(1.0).chordTone(1).velocity(90).octave(1).chance((1.0 * 0.35 + 0.8) * 0.5)})
            .registerOffset(1)
            .spread(0.25)
            .humanize(0.1)
            .drift(0.0)
            .seed(42);

    // Only the pitch source and the playback mode vary between versions, so they are the two
    // parameters. The rest must come out the same whichever header was used.
    return aProject()
        .named("Old Song")
        .channel(3)
        .pitchSource(pitchSource)
        .scale({2, "Dorian"})
        .previewChord("Dm7")
        .playbackMode(playbackMode)
        .sections({aSection("Intro").repeats(2).patterns({riff})});
}

// A valid written-mode song that exercises every optional key of the format
// and every character a JSON writer may get wrong.
Project richSong()
{
    // Holds the optional note keys: a scale position, free timing and hold. The second note starts
    // at 0.3, which is off the eighth grid, so it comes back unchanged only if its free timing
    // survives the trip.
    const Performance chords =
        aPattern(utf8("Chords \"A\" \\a"))
            .category("Keys")
            .length(3.5)
            .repeats(3)
            .quantized(Quantization::eighth)
            .notes({aNote("n1")
                        .at(0.5)
                        .lasting(1.25)
                        .fixed(64)
                        .velocity(110)
                        .chance(0.75)
                        .octave(-1)
                        .offset(1)
                        .scalePosition({2, 7, 1}),
                    aNote("n2").at(0.3).lasting(0.2).fixed(67).freeTiming(),
                    aNote("n3").at(1.0).lasting(0.5).fixed(71).held()})
            .progression({aNote("p1").at(0.0).lasting(3.5).fixed(57),
                          aNote("p2").at(2.0).lasting(1.5).fixed(60).scalePosition({0, 7, 0})})
            .pedals({aPedal("pd1").at(0.0).lasting(3.5).value(127), aPedal("pd2").at(1.5).lasting(0.5).value(0)})
            .registerOffset(-1)
            .spread(0.1)
            .humanize(0.2)
            .drift(0.4)
            .seed(2147483647u);

    // This note has no free timing of its own. It keeps its uneven start because the Pattern's
    // quantization is free, so there is no grid to snap it to.
    const Performance free = aPattern("Loose")
                                 .category("Texture")
                                 .length(2.0)
                                 .repeats(1)
                                 .quantized(Quantization::free)
                                 .notes({aNote("l1").at(0.123456789).lasting(0.333).fixed(72)});

    // The note starts at beat 3 and lasts 4 beats in a Pattern of 4. Only the start has to lie
    // inside the Pattern; the duration may run past its end.
    const Performance line = aPattern(utf8("Line \xf0\x9f\x8e\xb8"))
                                 .category("Bass")
                                 .length(4.0)
                                 .repeats(1)
                                 .quantized(Quantization::quarter)
                                 .notes({aNote("v1").at(3.0).lasting(4.0).fixed(40)})
                                 .seed(0);

    // Has no notes at all, and no progression notes either. Used twice in a Section marked as
    // having a progression, it checks that an empty progression is not lost in writing.
    const Performance guide =
        aPattern("Guide").category("Pads").length(8.0).repeats(8).quantized(Quantization::thirtySecond);

    // The song name holds a real bell character as well as a backslash followed by "a", which must
    // not be taken for each other. The emoji lies outside the 16-bit range, where a JSON escape
    // would need a surrogate pair.
    return aProject()
        .named(utf8("Bell\x07 back\\a \"quoted\" \xf0\x9f\x8e\xb9"))
        .channel(10)
        .pitchSource(PitchSource::written)
        .scale({4, "Mixolydian"})
        .previewChord("E7")
        .playbackMode(SectionPlaybackMode::advanceSections)
        .activeSection(1)
        .sections({aSection("Intro \\a")
                       .repeats(2)
                       .withProgression()
                       .progressionSound()
                       .scale({9, "Natural Minor"})
                       .patterns({chords, free}),
                   aSection(utf8("Verse \xf0\x9f\x8e\xb9")).patterns({line}),
                   aSection("Outro").withProgression().patterns({guide, guide})});
}

// Adaptive targets of every basis, with the extreme indexes and offsets.
Project adaptiveSong()
{
    // The starts 0.125 and 255.875 are exact multiples of the thirty-second grid of 0.125 beats,
    // so snapping leaves them alone. The second is the last grid line before the end at 256.
    // Chance 0 and velocity 1 must also survive and not be taken for absent values.
    const Performance arp = aPattern("Arp")
                                .category("Lead")
                                .length(256.0)
                                .repeats(1)
                                .quantized(Quantization::thirtySecond)
                                .notes({aNote("c").at(0.125).lasting(256.0).chordTone(-32).offset(-2).octave(4),
                                        aNote("s").at(255.875).lasting(0.125).scaleTone(32).chance(0.0).velocity(1),
                                        aNote("i").at(17.0).lasting(1.0).inputKey(3).offset(2).octave(-4)})
                                .registerOffset(3)
                                .drift(1.0);

    return aProject()
        .named("Adaptive")
        .channel(16)
        .pitchSource(PitchSource::chordInput)
        .scale({11, "Harmonic Minor"})
        .previewChord("Bm7")
        .sections({aSection("Only").repeats(8).patterns({arp})});
}

// The same value with the members of every object in reverse order.
juce::var withKeysReversed(const juce::var& value)
{
    // Arrays keep their order, because the order of Sections, Patterns and notes is part of the
    // song. Only the values inside them are rebuilt, so that objects at any depth are reached.
    if (const auto* array = value.getArray())
    {
        juce::Array<juce::var> copy;

        for (const auto& element : *array)
            copy.add(withKeysReversed(element));

        return copy;
    }

    if (auto* object = value.getDynamicObject())
    {
        juce::DynamicObject::Ptr reversed = new juce::DynamicObject();
        const auto& members = object->getProperties();

        // DynamicObject keeps members in the order they were set, so adding them from last to
        // first reverses the order in which the reader meets them.
        for (int i = members.size(); --i >= 0;)
            reversed->setProperty(members.getName(i), withKeysReversed(*members.getVarPointerAt(i)));

        // The returned var takes its own reference, so the object lives on after the local pointer
        // is gone.
        return reversed.get();
    }

    return value;
}

// Returns a reference into the tree that the var shares, so changes made through it alter the
// caller's document even though the parameter is const. The reference must not outlive that
// document, and the path must exist, since the pointer is used without a check.
juce::DynamicObject& firstPatternOf(const juce::var& json)
{
    return *json["sections"][0]["sequence"][0].getDynamicObject();
}

// Holds the parsed value and not its text, so that rows can also carry values that no JSON text
// could produce.
struct FailureCase
{
    const char* name;
    juce::var json;
    juce::String message;
};

// Every failure must name the fault exactly and leave the caller's song alone.
void expectFailures(const std::vector<FailureCase>& cases)
{
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        // Starts from a song with nearly every field set to something unusual, so that a reader
        // which filled the caller's song before finding the fault would leave a visible
        // difference.
        auto song = richSong();
        const auto before = song;

        const auto result = parseProject(testCase.json, song);

        EXPECT_TRUE(result.failed());
        // Compares the full message, path included. When a document has two faults, this is what
        // shows which of them the reader reports first.
        EXPECT_EQ(result.getErrorMessage().toStdString(), testCase.message.toStdString());
        EXPECT_TRUE(sameProject(song, before, false));
    }
}

// These paths are built from one another, so their order matters: objects in one source file are
// initialised from top to bottom, and pattern0 must exist before the other two use it.
const juce::String pattern0 = "$.sections[0].sequence[0]";
const juce::String note0 = pattern0 + ".notes[0]";
const juce::String modifiers0 = pattern0 + ".modifiers";
} // namespace

// Also covers the defaults of the optional keys, as songV11 has no repeat count on its Section or
// its Pattern and no progression.
TEST(ProjectJsonReader, ReadsCurrentDocument)
{
    Project song;

    const auto result = parseProject(jsonOf(songV11), song);

    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE(sameProject(song, nightDrive(), false));
    EXPECT_EQ(song.sections[0].repeatCount, 1);
    EXPECT_EQ(song.sections[0].sequence[0].repeatCount, 1);
    EXPECT_FALSE(song.sections[0].hasProgression);
}

// Each row states how its song differs from nightDrive through a small function; an empty function
// means that the spelling makes no difference at all. The expected song is made afresh for each
// row, so changes do not add up.
TEST(ProjectJsonReader, AcceptsEquivalentSpellingsOfTheSameSong)
{
    struct ReadCase
    {
        const char* name;
        juce::var json;
        std::function<void(Project&)> change;
    };

    // The version 10 weights are neutral: importance 0 times 0.35, plus density 1, gives 1, so the
    // chance stays as written. For a repeated key the later value counts, here channel 12 instead
    // of 2. An integral double such as 11.0 is accepted as an integer.
    const std::vector<ReadCase> cases = {
        {"keys in reverse order everywhere", withKeysReversed(jsonOf(songV11)), [](Project&) {}},
        {"integral version as a double", jsonOf(edited(songV11, {{"\"version\": 11,", "\"version\": 11.0,"}})),
         [](Project&) {}},
        {"swing is ignored",
         jsonOf(edited(songV11, {{"\"registerOffset\": 0,", "\"swing\": 0.66, \"registerOffset\": 0,"}})),
         [](Project&) {}},
        {"a repeated key keeps its last value",
         jsonOf(edited(songV11, {{"\"activeSectionIndex\": 0,", "\"activeSectionIndex\": 0, \"midiChannel\": 12,"}})),
         [](Project& song) { song.midiChannel = 12; }},
        {"a version 10 file with neutral weights", jsonOf(songV10), [](Project&) {}},
        {"largest variation seed", jsonOf(edited(songV11, {{"\"variationSeed\": 7", "\"variationSeed\": 2147483647"}})),
         [](Project& song) { song.sections[0].sequence[0].modifiers.variationSeed = 2147483647u; }},
        {"an empty progression array gives the Section a progression",
         jsonOf(edited(songV11, {{"\"name\": \"Verse\",", "\"name\": \"Verse\", \"progressionSound\": true,"},
                                 {"\"pedal\": [{", "\"progression\": [], \"pedal\": [{"}})),
         [](Project& song)
         {
             // The key in the Pattern is enough to give its Section a progression, even with no
             // notes in the array. The sound flag may then be true, which it may not be in a
             // Section without one.
             song.sections[0].hasProgression = true;
             song.sections[0].progressionSound = true;
         }},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        auto expected = nightDrive();
        testCase.change(expected);
        Project song;

        const auto result = parseProject(testCase.json, song);

        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE(sameProject(song, expected, false));
    }
}

// The progression follows from the key in the Pattern, and the sound flag from its own key in the
// Section. Without that second key the progression exists but stays silent.
TEST(ProjectJsonReader, ProgressionFlagsFollowTheKeys)
{
    Project song;
    const auto text = edited(songV11, {{"\"pedal\": [{", "\"progression\": [], \"pedal\": [{"}});

    ASSERT_TRUE(parseProject(jsonOf(text), song).wasOk());

    EXPECT_TRUE(song.sections[0].hasProgression);
    EXPECT_FALSE(song.sections[0].progressionSound);
}

// Rows with two faults are there for the order of checks, rows with one for the message and path.
// A fault is reported for the first place that fails, never as a list.
TEST(ProjectJsonReader, RejectsMalformedDocumentsAndLeavesTheSongUntouched)
{
    // The two helpers name the version a row starts from, since the same key can be right in one
    // and unknown in the other. Importance, for instance, is required in version 10 and refused in
    // version 11.
    const auto v11 = [](std::initializer_list<std::pair<const char*, const char*>> edits)
    { return jsonOf(edited(songV11, edits)); };
    const auto v10 = [](std::initializer_list<std::pair<const char*, const char*>> edits)
    { return jsonOf(edited(songV10, edits)); };

    // The version 4294967307 is 2 to the power of 32 plus 11, so cutting it to 32 bits would give
    // a valid 11. Start 4.05 is refused although the nearest sixteenth is the end at 4.0, and -0.1
    // although it is nearest to 0. Likewise an importance of 1.5 must be caught before the fold,
    // whose clamp would hide it: 1.5 times 0.35 plus 1 is 1.525, cut to 1.
    expectFailures({
        // The root and the version.
        {"array at the root", jsonOf("[]"), "$: expected an object"},
        {"version as text", v11({{"\"version\": 11,", "\"version\": \"11\","}}), "$.version: expected a number"},
        {"version as a boolean", v11({{"\"version\": 11,", "\"version\": true,"}}), "$.version: expected a number"},
        {"version missing", v11({{"\"version\": 11,", ""}}), "$.version: expected a number"},
        {"fractional version", v11({{"\"version\": 11,", "\"version\": 11.5,"}}), "$.version: expected an integer"},
        {"version beyond 32 bits", v11({{"\"version\": 11,", "\"version\": 1e10,"}}), "$.version: expected an integer"},
        {"version that wraps to 11 in 32 bits", v11({{"\"version\": 11,", "\"version\": 4294967307,"}}),
         "$.version: expected an integer"},
        {"future version with every other key wrong",
         jsonOf(R"json({"version": 12, "bogus": true, "identity": 5, "sections": "none"})json"),
         "$.version: must be 1 through 7, 10, or 11"},
        {"version zero", jsonOf(R"json({"version": 0})json"), "$.version: must be 1 through 7, 10, or 11"},
        {"archived version 8", jsonOf(R"json({"version": 8, "lines": []})json"),
         "$.version: version 8 belongs to the archived line experiment; open it on that experimental branch"},
        {"prototype version 9", v11({{"\"version\": 11,", "\"version\": 9,"}}),
         "$.version: version 9 was an unreleased Parts prototype and is not supported"},

        // Keys of the root: unknown keys in document order, then missing keys in form order.
        {"two unknown root keys",
         v11({{"\"version\": 11,", "\"version\": 11, \"zeta\": 1,"},
              {"\"activeSectionIndex\": 0,", "\"activeSectionIndex\": 0, \"alpha\": 2,"}}),
         "$.zeta: unknown property"},
        {"unknown key wins over a type fault",
         v11({{"\"midiChannel\": 2,", "\"midiChannel\": \"2\","},
              {"\"activeSectionIndex\": 0,", "\"activeSectionIndex\": 0, \"tempo\": 120,"}}),
         "$.tempo: unknown property"},
        {"renamed key is unknown before the original is missing", v11({{"\"midiChannel\": 2,", "\"channel\": 2,"}}),
         "$.channel: unknown property"},
        {"keys are case-sensitive", v11({{"\"midiChannel\": 2,", "\"MidiChannel\": 2,"}}),
         "$.MidiChannel: unknown property"},
        {"missing preview chord and channel", v11({{"\"midiChannel\": 2,", ""}, {"\"previewChord\": \"Am7\",", ""}}),
         "$.midiChannel: missing property"},

        // Root values.
        {"numeric text as a number", v11({{"\"midiChannel\": 2,", "\"midiChannel\": \"2\","}}),
         "$.midiChannel: expected a number"},
        {"boolean as a number", v11({{"\"midiChannel\": 2,", "\"midiChannel\": true,"}}),
         "$.midiChannel: expected a number"},
        {"fractional channel", v11({{"\"midiChannel\": 2,", "\"midiChannel\": 2.5,"}}),
         "$.midiChannel: expected an integer"},
        {"pitch source in other case", v11({{"\"pitchSource\": \"scale\"", "\"pitchSource\": \"Scale\""}}),
         "$.pitchSource: unknown pitch source"},
        {"pitch source as a code", v11({{"\"pitchSource\": \"scale\"", "\"pitchSource\": 1"}}),
         "$.pitchSource: expected a string"},
        {"unknown playback mode", v11({{"\"advanceSections\"", "\"advance\""}}),
         "$.sectionPlaybackMode: unknown section playback mode"},
        {"identity as an array", v11({{"{\"name\": \"Night Drive\"}", "[]"}}), "$.identity: expected an object"},
        {"identity with a role in version 11",
         v11({{"{\"name\": \"Night Drive\"}", "{\"name\": \"Night Drive\", \"role\": \"bass\"}"}}),
         "$.identity.role: unknown property"},
        {"song name as a number", v11({{"{\"name\": \"Night Drive\"}", "{\"name\": 7}"}}),
         "$.identity.name: expected a string"},
        {"song scale null", v11({{"{\"root\": 9, \"name\": \"Minor\"}", "null"}}), "$.scale: expected an object"},
        {"song scale root as text", v11({{"\"root\": 9,", "\"root\": \"9\","}}), "$.scale.root: expected a number"},
        {"sections as an object", v11({{"\"sections\": [", "\"sections\": {\"list\": ["}, {"\n    ]\n}", "]}\n}"}}),
         "$.sections: expected an array"},
        {"Section that is a number", jsonOf(edited(songV11, {{"\"sections\": [", "\"sections\": [1, "}})),
         "$.sections[0]: expected an object"},
        {"Section that is an array", v11({{"\"sections\": [", "\"sections\": [[], "}}),
         "$.sections[0]: expected an object"},

        // Sections and Patterns.
        {"sounding progression without one",
         v11({{"\"name\": \"Verse\",", "\"name\": \"Verse\", \"progressionSound\": true,"}}),
         "$.sections[0].progressionSound: requires a progression in this Section"},
        {"progression sound as text",
         v11({{"\"name\": \"Verse\",", "\"name\": \"Verse\", \"progressionSound\": \"yes\","}}),
         "$.sections[0].progressionSound: expected a boolean"},
        {"Section repeat count as text",
         v11({{"\"name\": \"Verse\",", "\"name\": \"Verse\", \"repeatCount\": \"2\","}}),
         "$.sections[0].repeatCount: expected a number"},
        {"Section scale of the wrong kind",
         v11({{"\"name\": \"Verse\",", "\"name\": \"Verse\", \"scale\": \"D Dorian\","}}),
         "$.sections[0].scale: expected an object"},
        {"Pattern with voices in version 11",
         v11({{"\"quantization\": \"1/16\",", "\"quantization\": \"1/16\", \"voices\": [],"}}),
         pattern0 + ".voices: unknown property"},
        {"unknown quantization", v11({{"\"1/16\"", "\"1/12\""}}), pattern0 + ".quantization: unknown quantization"},
        {"length as text", v11({{"\"lengthBeats\": 4,", "\"lengthBeats\": \"4\","}}),
         pattern0 + ".lengthBeats: expected a number"},
        {"notes as an object", v11({{"\"notes\": [", "\"notes\": {\"n\": ["}, {"}\n                    ],", "}]},"}}),
         pattern0 + ".notes: expected an array"},
        {"note that is null", v11({{"\"notes\": [", "\"notes\": [null, "}}), note0 + ": expected an object"},

        // Notes.
        {"importance in version 11", v11({{"\"chance\": 1,", "\"chance\": 1, \"importance\": 0.5,"}}),
         note0 + ".importance: unknown property"},
        {"voice id in version 11", v11({{"\"chance\": 1,", "\"chance\": 1, \"voiceId\": 0,"}}),
         note0 + ".voiceId: unknown property"},
        {"free timing as a number", v11({{"\"chance\": 1,", "\"chance\": 1, \"freeTiming\": 1,"}}),
         note0 + ".freeTiming: expected a boolean"},
        {"hold as text", v11({{"\"chance\": 1,", "\"chance\": 1, \"hold\": \"true\","}}),
         note0 + ".hold: expected a boolean"},
        {"velocity beyond 32 bits", v11({{"\"velocity\": 100,", "\"velocity\": 3000000000,"}}),
         note0 + ".velocity: expected an integer"},
        {"target basis in other case", v11({{"\"basis\": \"scale\"", "\"basis\": \"Scale\""}}),
         note0 + ".target.basis: unknown target basis"},
        {"target as an array",
         v11({{"{\"basis\": \"scale\", \"index\": 2, \"fixedMidiNote\": 60, \"chromaticOffset\": 0}", "[]"}}),
         note0 + ".target: expected an object"},
        {"target without an index", v11({{"\"index\": 2, ", ""}}), note0 + ".target.index: missing property"},
        {"scale position as a number", v11({{"\"octave\": 0,", "\"octave\": 0, \"scalePosition\": 3,"}}),
         note0 + ".scalePosition: expected an object"},
        {"scale position with a stray key",
         v11({{"\"octave\": 0,", "\"octave\": 0, \"scalePosition\": {\"degree\": 0, \"degreeCount\": 7, \"octave\": 0, "
                                 "\"root\": 0},"}}),
         note0 + ".scalePosition.root: unknown property"},

        // Pedal events and modifiers.
        {"pedal value as a boolean", v11({{"\"value\": 127", "\"value\": true"}}),
         pattern0 + ".pedal[0].value: expected a number"},
        {"pedal with a channel", v11({{"\"value\": 127", "\"value\": 127, \"channel\": 1"}}),
         pattern0 + ".pedal[0].channel: unknown property"},
        {"density in version 11", v11({{"\"registerOffset\": 0,", "\"density\": 1, \"registerOffset\": 0,"}}),
         modifiers0 + ".density: unknown property"},
        {"drift as text", v11({{"\"humanize\": 0,", "\"humanize\": 0, \"drift\": \"0.1\","}}),
         modifiers0 + ".drift: expected a number"},
        {"modifiers without a seed", v11({{", \"variationSeed\": 7", ""}}),
         modifiers0 + ".variationSeed: missing property"},
        {"negative variation seed", v11({{"\"variationSeed\": 7", "\"variationSeed\": -1"}}),
         modifiers0 + ".variationSeed: must be zero or positive"},
        {"variation seed past 32 bits", v11({{"\"variationSeed\": 7", "\"variationSeed\": 2147483648"}}),
         modifiers0 + ".variationSeed: expected an integer"},

        // Version 10 forms.
        {"version 10 note without importance", v10({{"\"importance\": 0,", ""}}),
         note0 + ".importance: missing property"},
        {"version 10 note with a voice id", v10({{"\"importance\": 0,", "\"importance\": 0, \"voiceId\": 1,"}}),
         note0 + ".voiceId: unknown property"},
        {"version 10 modifiers without density", v10({{"\"density\": 1, ", ""}}),
         modifiers0 + ".density: missing property"},
        {"version 10 Pattern with voices",
         v10({{"\"quantization\": \"1/16\",", "\"quantization\": \"1/16\", \"voices\": [],"}}),
         pattern0 + ".voices: unknown property"},

        // What the validation finds comes back unchanged, and it sees the
        // notes before any grid snap could move them inside.
        {"channel out of range", v11({{"\"midiChannel\": 2,", "\"midiChannel\": 17,"}}),
         "$.midiChannel: must be between 1 and 16"},
        {"repeated key with an invalid last value",
         v11({{"\"activeSectionIndex\": 0,", "\"activeSectionIndex\": 0, \"midiChannel\": 0,"}}),
         "$.midiChannel: must be between 1 and 16"},
        {"note past the Pattern end", v11({{"\"startBeat\": 0.5,", "\"startBeat\": 4.05,"}}),
         note0 + ".startBeat: must be inside the performance"},
        {"note before the Pattern start", v11({{"\"startBeat\": 0.5,", "\"startBeat\": -0.1,"}}),
         note0 + ".startBeat: must be inside the performance"},
        {"importance out of range", v10({{"\"importance\": 0,", "\"importance\": 1.5,"}}),
         note0 + ".importance: must be between 0 and 1"},
    });
}

// The Section list is the same in all rows, so any difference in the result comes from the header.
// Both upgrade steps, filling in missing settings and dropping old ones, end in one and the same
// model.
TEST(ProjectJsonReader, ReadsEveryOldVersionFamily)
{
    struct VersionCase
    {
        const char* name;
        juce::String text;
        PitchSource pitchSource;
        SectionPlaybackMode playbackMode;
    };

    const auto v4 = legacyDocument(headerV4);
    const auto v6 = legacyDocument(headerV6);

    // Versions 5 and 7 are made from neighbours by changing the number, which shows that they
    // share their neighbour's form. The two version 4 rows differ in the note playback mode and
    // still expect equal songs.
    const std::vector<VersionCase> cases = {
        {"version 1 plays chord input and loops", legacyDocument(headerV1), PitchSource::chordInput,
         SectionPlaybackMode::loopSection},
        {"version 2 has a pitch source but still loops", legacyDocument(headerV2), PitchSource::scale,
         SectionPlaybackMode::loopSection},
        {"version 3 has a playback mode", legacyDocument(headerV3), PitchSource::scale,
         SectionPlaybackMode::advanceSections},
        {"version 4 arpeggiator", v4, PitchSource::scale, SectionPlaybackMode::advanceSections},
        {"version 4 polyphonic", edited(v4, {{"\"arpeggiator\"", "\"polyphonic\""}}), PitchSource::scale,
         SectionPlaybackMode::advanceSections},
        {"version 5 keeps the legacy identity",
         edited(legacyDocument(headerV3), {{"\"version\": 3,", "\"version\": 5,"}}), PitchSource::scale,
         SectionPlaybackMode::advanceSections},
        {"version 6 has a plain identity", v6, PitchSource::scale, SectionPlaybackMode::advanceSections},
        {"version 7", edited(v6, {{"\"version\": 6,", "\"version\": 7,"}, {"\"scale\",", "\"chordInput\","}}),
         PitchSource::chordInput, SectionPlaybackMode::advanceSections},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        Project song;

        const auto result = parseProject(jsonOf(testCase.text), song);

        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        // The song always carries the current version after reading, whatever the document said.
        // Writing it out again therefore gives a version 11 document.
        EXPECT_EQ(song.version, 11);
        EXPECT_TRUE(sameProject(song, oldSong(testCase.pitchSource, testCase.playbackMode), false));
    }
}

// Each old version has its own set of keys. A key that came later is unknown in it, and one that
// was dropped later is still required, so old files are not read more loosely than new ones.
TEST(ProjectJsonReader, RejectsWhatOldVersionsCouldNotHold)
{
    const auto v1 = legacyDocument(headerV1);
    const auto v2 = legacyDocument(headerV2);
    const auto v3 = legacyDocument(headerV3);
    const auto v4 = legacyDocument(headerV4);
    const auto v6 = legacyDocument(headerV6);
    // Takes the version 6 text with another number, as in the test above. The edits below are
    // applied to this text, so they may rely on its voices, voice IDs and weights.
    const auto v7 = edited(v6, {{"\"version\": 6,", "\"version\": 7,"}});
    const auto v5 = edited(v3, {{"\"version\": 3,", "\"version\": 5,"}});
    const auto voices = pattern0 + ".voices";

    // In the row with voice ID 8 both the voice and the note are changed, so the reference is
    // sound and only the range of 0 to 7 is broken. The row with channel 99 has two faults and
    // must name the voice, because the voice lists are checked before the song as a whole.
    expectFailures({
        {"pitch source in version 1",
         jsonOf(edited(v1, {{"\"midiChannel\": 3,", "\"midiChannel\": 3, \"pitchSource\": \"scale\","}})),
         "$.pitchSource: unknown property"},
        {"playback mode in version 2",
         jsonOf(edited(v2, {{"\"midiChannel\": 3,", "\"midiChannel\": 3, \"sectionPlaybackMode\": \"loopSection\","}})),
         "$.sectionPlaybackMode: unknown property"},
        {"written notes in version 2", jsonOf(edited(v2, {{"\"scale\",", "\"written\","}})),
         "$.pitchSource: written notes require version 11"},
        {"written notes in version 7", jsonOf(edited(v7, {{"\"scale\",", "\"written\","}})),
         "$.pitchSource: written notes require version 11"},
        {"version 4 without a note playback mode", jsonOf(edited(v4, {{"\"notePlaybackMode\": \"arpeggiator\",", ""}})),
         "$.notePlaybackMode: missing property"},
        {"version 4 with an unknown note playback mode", jsonOf(edited(v4, {{"\"arpeggiator\"", "\"Arpeggiator\""}})),
         "$.notePlaybackMode: unknown note playback mode"},
        {"version 5 with a note playback mode", jsonOf(edited(v4, {{"\"version\": 4,", "\"version\": 5,"}})),
         "$.notePlaybackMode: unknown property"},
        {"version 5 identity without a role",
         jsonOf(edited(v5, {{", \"role\": \"keys\", \"instrument\": \"piano\"", ""}})),
         "$.identity.role: missing property"},
        {"version 3 instrument as a number", jsonOf(edited(v3, {{"\"piano\"", "5"}})),
         "$.identity.instrument: expected a string"},
        {"version 6 identity with a role", jsonOf(edited(v6, {{"\"Old Song\"}", "\"Old Song\", \"role\": \"keys\"}"}})),
         "$.identity.role: unknown property"},
        {"version 3 Section with its own scale",
         jsonOf(edited(
             v3, {{"\"repeatCount\": 2,", "\"repeatCount\": 2, \"scale\": {\"root\": 0, \"name\": \"Major\"},"}})),
         "$.sections[0].scale: unknown property"},
        {"version 7 Pattern with a progression",
         jsonOf(edited(v7, {{"\"pedal\": [],", "\"progression\": [], \"pedal\": [],"}})),
         pattern0 + ".progression: unknown property"},
        {"version 7 Pattern without voices",
         jsonOf(edited(v7, {{"\"voices\": [{\"id\": 0, \"name\": \"Lead\"}, {\"id\": 3, \"name\": \"Pad\"}],", ""}})),
         voices + ": missing property"},
        {"version 7 voices as an object",
         jsonOf(edited(v7, {{"\"voices\": [", "\"voices\": {\"v\": ["}, {"\"Pad\"}],", "\"Pad\"}]},"}})),
         voices + ": expected an array"},
        {"version 7 voice id as text", jsonOf(edited(v7, {{"{\"id\": 0,", "{\"id\": \"0\","}})),
         voices + "[0].id: expected a number"},
        {"version 7 note without a voice id", jsonOf(edited(v7, {{"\"voiceId\": 3,", ""}})),
         note0 + ".voiceId: missing property"},
        {"version 7 modifiers without density", jsonOf(edited(v7, {{"\"density\": 0.8, ", ""}})),
         modifiers0 + ".density: missing property"},

        // The voice checks run after reading, before the song validation.
        {"voice id out of range",
         jsonOf(edited(v7, {{"{\"id\": 3,", "{\"id\": 8,"}, {"\"voiceId\": 3,", "\"voiceId\": 8,"}})),
         voices + "[1].id: must be between 0 and 7"},
        {"negative voice id", jsonOf(edited(v7, {{"{\"id\": 0,", "{\"id\": -1,"}})),
         voices + "[0].id: must be between 0 and 7"},
        {"note of a missing voice", jsonOf(edited(v1, {{"\"voiceId\": 3,", "\"voiceId\": 5,"}})),
         note0 + ".voiceId: does not reference a voice"},
        {"voice fault before a song fault",
         jsonOf(edited(v1, {{"\"voiceId\": 3,", "\"voiceId\": 5,"}, {"\"midiChannel\": 3,", "\"midiChannel\": 99,"}})),
         note0 + ".voiceId: does not reference a voice"},
    });
}

TEST(ProjectJsonReader, VoiceChecksFollowDocumentOrder)
{
    // Two Sections, both with a broken voice list: the first one is named.
    const auto v6 = legacyDocument(headerV6);
    // Strips the outer brackets and the closing brace from the shared list, which leaves the bare
    // Section object, ready to be added to another array.
    auto secondSection =
        juce::String(legacySections).fromFirstOccurrenceOf("[", false, false).upToLastOccurrenceOf("]", false, false);
    // Must be edited before the two Sections are joined. Afterwards each text would occur twice
    // and fail the match-once check. Voice 6 is not in the list, which holds 0 and 3.
    secondSection = edited(secondSection, {{"\"voiceId\": 3,", "\"voiceId\": 6,"}});
    // The name is a single blank rather than empty, so the message expected below also shows that
    // blanks do not count as a name.
    const auto firstBroken = edited(v6, {{"{\"id\": 0, \"name\": \"Lead\"}", "{\"id\": 0, \"name\": \" \"}"}});
    // Cuts the document just before the bracket that ends its Section list, adds the second
    // Section after a comma, and closes the array and the root object again.
    const auto text = firstBroken.upToLastOccurrenceOf("]", false, false) + "," + secondSection + "]\n}";

    Project song;
    const auto result = parseProject(jsonOf(text), song);

    // The note in the second Section is broken as well. A reader that checked all voice names or
    // all references across Sections in a different order could report that one instead.
    EXPECT_EQ(result.getErrorMessage().toStdString(), pattern0.toStdString() + ".voices[0].name: must not be empty");
}

// The fold is the sum of importance times 0.35 and density, multiplied by the chance and then
// limited to 1. It applies to progression notes as well as to notes, and each Pattern uses its own
// density.
TEST(ProjectJsonReader, FoldsOldWeightsIntoChance)
{
    Project song;

    const auto result = parseProject(jsonOf(weightedSongV10), song);

    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    const auto& chords = song.sections[0].sequence[0];
    const auto& line = song.sections[1].sequence[0];
    // Importance 0.5 gives 0.175, plus density 1 makes 1.175, and times the chance of 0.8 that is
    // 0.94. Limiting the weight to 1 before multiplying would give 0.8, so this row fixes the
    // place of the clamp.
    EXPECT_NEAR(chords.notes[0].chance, 0.94, 1e-12);
    EXPECT_EQ(chords.notes[1].chance, 1.0); // 1.35 before the clamp
    // Gives 0.535: 0.2 times 0.35 is 0.07, plus the density of 1, times the chance of 0.5.
    EXPECT_NEAR(chords.progression[0].chance, (0.2 * 0.35 + 1.0) * 0.5, 1e-12);
    EXPECT_NEAR(line.notes[0].chance, 0.5, 1e-12); // this Pattern's own density
    EXPECT_EQ(song.pitchSource, PitchSource::written);
    EXPECT_TRUE(song.sections[0].hasProgression);
    EXPECT_TRUE(song.sections[0].progressionSound);
    EXPECT_EQ(song.activeSectionIndex, 1);
    EXPECT_EQ(song.version, 11);
}

// Snapping happens while reading, so even a well-formed file can give a start that differs from
// its text. Free timing on the note switches it off.
TEST(ProjectJsonReader, SnapsNotesWithoutFreeTimingToTheirGrid)
{
    struct SnapCase
    {
        const char* name;
        const char* note;
        double start;
    };

    // A sixteenth is 0.25 beats, so 0.3 goes to 0.25. The start 3.9999 is nearest to 4.0, but that
    // is the end of the Pattern and no longer inside it, so the note is held at 3.999.
    const std::vector<SnapCase> cases = {
        {"on the sixteenth grid", "\"startBeat\": 0.3,", 0.25},
        {"free timing stays", "\"startBeat\": 0.3, \"freeTiming\": true,", 0.3},
        {"explicitly not free", "\"startBeat\": 0.3, \"freeTiming\": false,", 0.25},
        {"last moment of the Pattern", "\"startBeat\": 3.9999,", 3.999},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        Project song;

        // Replaces the whole start entry together with its comma, so a row can add the free timing
        // key right behind the number and the text stays valid JSON.
        const auto result = parseProject(jsonOf(edited(songV11, {{"\"startBeat\": 0.5,", testCase.note}})), song);

        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_NEAR(song.sections[0].sequence[0].notes[0].startBeat, testCase.start, 1e-12);
    }
}

// Callers may pass a var built in memory, which can hold infinities, NaN, 64-bit integers or
// binary blocks. These must lead to an ordinary message with a path, not to a crash or a silent
// conversion.
TEST(ProjectJsonReader, SurvivesValuesNoJsonTextProduces)
{
    // Parses the document anew for each row. Copies of one parsed var would share their objects,
    // and a change for one row would show up in the others.
    const auto withPatternMember = [](const char* key, const juce::var& value)
    {
        auto json = jsonOf(songV11);
        firstPatternOf(json).setProperty(key, value);
        return json;
    };
    const auto withNoteMember = [](const char* key, const juce::var& value)
    {
        auto json = jsonOf(songV11);
        firstPatternOf(json).getProperty("notes")[0].getDynamicObject()->setProperty(key, value);
        return json;
    };

    // Takes a pointer so that null can mean removing the key, which differs from setting it to an
    // empty value. The two rows that use it expect different messages for a missing and an empty
    // Section list.
    const auto withRootMember = [](const char* key, const juce::var* value)
    {
        auto json = jsonOf(songV11);

        if (value == nullptr)
            json.getDynamicObject()->removeProperty(key);
        else
            json.getDynamicObject()->setProperty(key, *value);

        return json;
    };
    const juce::var noSections = juce::Array<juce::var>();

    juce::Array<juce::var> manyNumbers;
    // Every element has the wrong type, so the path must stop at index 0. The list is long to make
    // sure that such input is refused like a short one.
    manyNumbers.insertMultiple(0, juce::var(0), 200000);
    juce::Array<juce::var> manyNulls;
    manyNulls.insertMultiple(0, juce::var(), 200000);
    // Kept in a counted pointer while the table is built; the var in the row takes a reference of
    // its own.
    juce::DynamicObject::Ptr lone = new juce::DynamicObject();

    // Infinity passes as a number and fails the test for finite values, whereas NaN in an integer
    // field is reported as not being an integer. The velocity of 2 to the power of 40 has only
    // zeros in its low 32 bits, so a careless conversion would quietly turn it into 0.
    expectFailures({
        {"void root", juce::var(), "$: expected an object"},
        {"no sections key", withRootMember("sections", nullptr), "$.sections: missing property"},
        {"empty Section list", withRootMember("sections", &noSections), "$.sections: must contain 1 to 64 sections"},
        {"binary root", juce::var(juce::MemoryBlock(16, true)), "$: expected an object"},
        {"infinite length", withPatternMember("lengthBeats", std::numeric_limits<double>::infinity()),
         pattern0 + ".lengthBeats: must be finite"},
        {"NaN start", withNoteMember("startBeat", std::numeric_limits<double>::quiet_NaN()),
         note0 + ".startBeat: must be finite"},
        {"NaN velocity", withNoteMember("velocity", std::numeric_limits<double>::quiet_NaN()),
         note0 + ".velocity: expected an integer"},
        {"64-bit velocity beyond 32 bits", withNoteMember("velocity", juce::int64(1) << 40),
         note0 + ".velocity: expected an integer"},
        {"object where a name belongs", withPatternMember("name", lone.get()), pattern0 + ".name: expected a string"},
        {"huge list of numbers", withPatternMember("notes", manyNumbers), note0 + ": expected an object"},
        {"huge list of nulls", withPatternMember("pedal", manyNulls), pattern0 + ".pedal[0]: expected an object"},
        {"binary where a list belongs", withPatternMember("pedal", juce::MemoryBlock(4, true)),
         pattern0 + ".pedal: expected an array"},
    });
}

// The rule is about the value and not its type: a number is an integer here when it has no
// fraction and fits the range. This matters because projectToJson itself stores the seed in 64
// bits.
TEST(ProjectJsonReader, AcceptsTheWidestIntegerEncodings)
{
    // Values held as 64-bit integers or integral doubles read like plain ones.
    auto json = jsonOf(songV11);
    // Refers to the object inside the tree, so the changes below reach the document that is
    // parsed. The var must stay alive while the reference is used.
    auto& note = *firstPatternOf(json).getProperty("notes")[0].getDynamicObject();
    note.setProperty("velocity", juce::int64(100));
    // Negative zero has to read as a plain 0, which is the octave in the expected song.
    note.setProperty("octave", -0.0);
    firstPatternOf(json).getProperty("modifiers").getDynamicObject()->setProperty("variationSeed", 7.0);
    Project song;

    const auto result = parseProject(json, song);

    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE(sameProject(song, nightDrive(), false));
}

// Writing and reading must cancel out, including the optional keys and the defaults that are left
// out of a file. Starts in these songs already lie on their grid or are free, otherwise snapping
// would make a difference.
TEST(ProjectJsonRoundTrip, WrittenSongsReadBackUnchanged)
{
    struct SongCase
    {
        const char* name;
        Project song;
    };

    // The upgraded song carries its folded chance of 0.575. Reading it again must not fold a
    // second time, which works because it is written without the old weights.
    const std::vector<SongCase> songs = {
        {"current document", nightDrive()},
        {"rich written song", richSong()},
        {"adaptive song", adaptiveSong()},
        {"old song after its upgrade", oldSong(PitchSource::scale, SectionPlaybackMode::loopSection)},
    };

    for (const auto& testCase : songs)
    {
        SCOPED_TRACE(testCase.name);
        const auto json = projectToJson(testCase.song);

        for (const bool oneLine : {true, false})
        {
            SCOPED_TRACE(oneLine ? "one line" : "multi-line");
            // Starts from a filled song instead of an empty one, so anything that parseProject
            // failed to replace would show up in the comparison.
            Project song = nightDrive();

            const auto result = parseProject(jsonOf(tavrel::json::toString(json, oneLine)), song);

            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
            EXPECT_TRUE(sameProject(song, testCase.song, false));
        }

        // The value itself, with its 64-bit seed, reads the same without text.
        Project direct;
        ASSERT_TRUE(parseProject(json, direct).wasOk());
        EXPECT_TRUE(sameProject(direct, testCase.song, false));
    }
}

// Compares the texts as plain bytes, so a failure prints the exact difference, where the
// whole-song comparison only says that something differs.
TEST(ProjectJsonRoundTrip, EscapedCharactersSurviveExactly)
{
    const auto song = richSong();
    Project read;

    ASSERT_TRUE(parseProject(jsonOf(tavrel::json::toString(projectToJson(song), true)), read).wasOk());

    EXPECT_EQ(read.name.toStdString(), song.name.toStdString());
    // In the C++ source this is a backslash followed by "a", two characters. If the writer left
    // the backslash bare, the reader would meet an escape that JSON does not have.
    EXPECT_EQ(read.sections[0].name.toStdString(), "Intro \\a");
    // The bell follows the four letters of "Bell", so it must be found at index 4 as one character
    // with code 7.
    EXPECT_EQ(read.name.indexOfChar(static_cast<juce::juce_wchar>(7)), 4);
    // Compared for equality and not within a tolerance: the writer must give enough digits for the
    // same double to come back. The note is in the free Pattern, so no grid changes its start.
    EXPECT_EQ(read.sections[0].sequence[1].notes[0].startBeat, 0.123456789);
}

// A fault deep in a later Section names every index and key on its way there.
TEST(ProjectJsonReader, FaultsDeepInTheSongNameTheirWholePath)
{
    Project song;
    // Two Sections of three Patterns with four notes each are the smallest song in which the path
    // used below exists. Its indexes 1, 2 and 3 all differ, so mixing up two of them would be
    // noticed.
    song.sections.resize(2);

    for (auto& section : song.sections)
    {
        section.name = "Part";

        for (int j = 0; j < 3; ++j)
        {
            auto pattern = makePattern("Pattern", "Keys", 4.0, 1, Quantization::sixteenth);

            for (int k = 0; k < 4; ++k)
                pattern.notes.push_back(aNote("n" + juce::String(k)).at(k).lasting(1.0).fixed(60 + k));

            section.sequence.push_back(pattern);
        }
    }

    // One row breaks the value and the other the type, as both kinds of message need the path.
    // "Scale" fails on its capital letter, and "2" because text is not taken for a number.
    const struct
    {
        const char* key;
        juce::var value;
        const char* message;
    } cases[] = {
        {"basis", "Scale", "$.sections[1].sequence[2].notes[3].target.basis: unknown target basis"},
        {"index", "2", "$.sections[1].sequence[2].notes[3].target.index: expected a number"},
    };

    for (const auto& c : cases)
    {
        auto json = projectToJson(song);
        // Changes the last note of the last Pattern in the last Section, so the reader has to get
        // through all the valid ones before it. The tree is written anew for each row, which keeps
        // the first fault out of the second.
        json["sections"][1]["sequence"][2]["notes"][3]["target"].getDynamicObject()->setProperty(c.key, c.value);

        Project out;
        EXPECT_EQ(parseProject(json, out).getErrorMessage(), c.message);
    }
}

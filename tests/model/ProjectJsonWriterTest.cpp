/*
 * Pins down the JSON that projectToJson and noteEventJsonObject produce: the order of the keys,
 * which optional keys appear and when, and how enumerations and the unsigned seed come out. The
 * Project tests start from one Section with one Pattern, change fields on it and convert it again
 * after each round of changes. Key order is read through keysOf, single values by indexing into
 * the returned juce::var, and exact text through tavrel::json::toString. A change in layout should
 * therefore fail here before it reaches a stored song.
 */
#include "model/ProjectJson.h"

#include "kit/Json.h"
#include "support/JsonKeys.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using Dunvane::test::fixedNote;
using Dunvane::test::keysOf;
using Dunvane::test::makePattern;
using Dunvane::test::projectWith;

namespace
{
// Builds the smallest song the tests need: one Section, one Pattern, one fixed note. Paths such as
// sections[0].sequence[0].notes[0] rely on this shape.
Project oneSectionProject()
{
    auto pattern = makePattern("Verse", "Chords");
    pattern.notes = {fixedNote("note-user-1", 0.0)};
    return projectWith({pattern});
}

// Returns a reference into the tree that json holds, so it is valid only while that tree lives.
// Callers passing a temporary must copy what they need within the same expression.
const juce::var& firstPattern(const juce::var& json)
{
    return json["sections"][0]["sequence"][0];
}
} // namespace

// The raw string pieces join into one line, so the blank after each comma belongs to the expected
// text. Optional keys such as repeatCount, scale, drift and hold are absent because the song
// leaves them at their defaults. Whole-number doubles keep their decimal, as in 4.0, while
// integers have none.
TEST(ProjectJsonWriter, WritesTheWholeDocumentInItsFixedLayout)
{
    auto project = oneSectionProject();
    project.sections[0].sequence[0].pedal = {{"pedal-1", 1.5, 2.0, 127}};

    EXPECT_EQ(
        tavrel::json::toString(projectToJson(project), true),
        R"({"version": 11, "identity": {"name": "Main"}, "midiChannel": 1, "pitchSource": "written", )"
        R"("scale": {"root": 0, "name": "Major"}, "previewChord": "Cmaj7", "sectionPlaybackMode": "loopSection", )"
        R"("activeSectionIndex": 0, "sections": [{"name": "Section 1", "sequence": [{"name": "Verse", )"
        R"("category": "Chords", "lengthBeats": 4.0, "quantization": "1/16", "notes": [{"id": "note-user-1", )"
        R"("startBeat": 0.0, "durationBeats": 0.5, "velocity": 96, "chance": 1.0, "octave": 0, )"
        R"("target": {"basis": "fixed", "index": 0, "fixedMidiNote": 60, "chromaticOffset": 0}}], )"
        R"("pedal": [{"id": "pedal-1", "startBeat": 1.5, "durationBeats": 2.0, "value": 127}], )"
        R"("modifiers": {"registerOffset": 0, "spread": 0.0, "humanize": 0.0, "variationSeed": 1}}]}]})");
}

// A count of 1 leaves the key out at both levels. Other counts place it after name in a Section
// and after lengthBeats in a Pattern.
TEST(ProjectJsonWriter, RepeatCountsAppearOnlyWhenNotOne)
{
    auto project = oneSectionProject();
    auto json = projectToJson(project);
    EXPECT_FALSE(json["sections"][0].hasProperty("repeatCount"));
    EXPECT_FALSE(firstPattern(json).hasProperty("repeatCount"));

    project.sections[0].repeatCount = 2;
    project.sections[0].sequence[0].repeatCount = 3;
    json = projectToJson(project);
    // StringArray compares element by element, so this checks the order of the keys as well as
    // which ones exist.
    EXPECT_EQ(keysOf(json["sections"][0]), juce::StringArray({"name", "repeatCount", "sequence"}));
    EXPECT_EQ(static_cast<int>(json["sections"][0]["repeatCount"]), 2);
    EXPECT_EQ(keysOf(firstPattern(json)), juce::StringArray({"name", "category", "lengthBeats", "repeatCount",
                                                             "quantization", "notes", "pedal", "modifiers"}));
    EXPECT_EQ(static_cast<int>(firstPattern(json)["repeatCount"]), 3);
}

TEST(ProjectJsonWriter, ProgressionIsWrittenExactlyWhenTheSectionHasOne)
{
    auto project = oneSectionProject();
    auto& section = project.sections[0];
    // The copy is taken before the progression is assigned, so the first Pattern gets one chord
    // and the second keeps an empty list. Both states are needed below.
    section.sequence.push_back(section.sequence[0]);
    section.sequence[0].progression = {fixedNote("chord-1", 0.0)};

    // Without a progression the lists are not part of the song, whatever they hold.
    auto json = projectToJson(project);
    for (int j = 0; j < 2; ++j)
        EXPECT_FALSE(json["sections"][0]["sequence"][j].hasProperty("progression"));

    section.hasProgression = true;
    section.progressionSound = false;
    json = projectToJson(project);
    EXPECT_FALSE(json["sections"][0].hasProperty("progressionSound"));
    EXPECT_EQ(json["sections"][0]["sequence"][0]["progression"].size(), 1);
    // size() is also 0 for a value that is no array, so this check is what tells an empty list
    // apart from a missing key.
    ASSERT_TRUE(json["sections"][0]["sequence"][1]["progression"].isArray());
    EXPECT_EQ(json["sections"][0]["sequence"][1]["progression"].size(), 0);

    section.progressionSound = true;
    json = projectToJson(project);
    EXPECT_EQ(keysOf(json["sections"][0]), juce::StringArray({"name", "progressionSound", "sequence"}));
    EXPECT_TRUE(static_cast<bool>(json["sections"][0]["progressionSound"]));

    // progressionSound is still true from the step above, so only the cleared hasProgression can
    // keep the key out.
    section.hasProgression = false;
    EXPECT_FALSE(projectToJson(project)["sections"][0].hasProperty("progressionSound"))
        << "sound without a progression is never written";
}

TEST(ProjectJsonWriter, SectionScaleSitsBeforeTheSequence)
{
    auto project = oneSectionProject();
    // The name must come through unchanged, not mapped to another spelling of the same scale.
    project.sections[0].scale = ScaleSpec{9, "Natural Minor"};
    const auto json = projectToJson(project);

    EXPECT_EQ(keysOf(json["sections"][0]), juce::StringArray({"name", "scale", "sequence"}));
    EXPECT_EQ(json["sections"][0]["scale"]["name"].toString(), "Natural Minor") << "written as stored";
}

// Zero and negative drift both drop the key, so a negative value cannot be recovered from the
// JSON. A positive one is stored as the same double and sits between humanize and variationSeed.
TEST(ProjectJsonWriter, DriftIsWrittenOnlyWhenPositive)
{
    struct Case
    {
        double drift;
        bool written;
    };

    for (const auto& c : {Case{0.0, false}, Case{-0.3, false}, Case{0.4, true}})
    {
        SCOPED_TRACE(c.drift);
        auto project = oneSectionProject();
        project.sections[0].sequence[0].modifiers.drift = c.drift;
        // The temporary tree dies at the end of this statement. Copying the var keeps the
        // modifiers object alive through its reference count.
        const auto modifiers = firstPattern(projectToJson(project))["modifiers"];

        if (c.written)
        {
            EXPECT_EQ(keysOf(modifiers),
                      juce::StringArray({"registerOffset", "spread", "humanize", "drift", "variationSeed"}));
            EXPECT_EQ(static_cast<double>(modifiers["drift"]), c.drift);
        }
        else
        {
            EXPECT_FALSE(modifiers.hasProperty("drift"));
        }
    }
}

// Each optional key depends on its own field, and the three follow target in a fixed order. A
// plain note writes none of them.
TEST(ProjectJsonWriter, NoteKeysFollowTheirFlags)
{
    auto note = fixedNote("n", 0.0);
    const juce::StringArray plain{"id", "startBeat", "durationBeats", "velocity", "chance", "octave", "target"};
    EXPECT_EQ(keysOf(noteEventJsonObject(note)), plain);

    note.freeTiming = true;
    note.hold = true;
    // The values are degree, degreeCount and octave; the negative octave shows that the sign
    // survives.
    note.scalePosition = ScalePosition{2, 7, -1};
    auto full = plain;
    full.addArray(juce::StringArray{"freeTiming", "hold", "scalePosition"});
    const auto json = noteEventJsonObject(note);
    EXPECT_EQ(keysOf(json), full);
    EXPECT_EQ(keysOf(json["scalePosition"]), juce::StringArray({"degree", "degreeCount", "octave"}));
    EXPECT_EQ(static_cast<int>(json["scalePosition"]["octave"]), -1);
}

TEST(ProjectJsonWriter, EnumerationsWriteTheirLiteralsAndUnknownCodesWriteEmpty)
{
    auto project = oneSectionProject();
    project.pitchSource = PitchSource::chordInput;
    project.sectionPlaybackMode = SectionPlaybackMode::advanceSections;
    project.sections[0].sequence[0].quantization = Quantization::thirtySecond;
    project.sections[0].sequence[0].notes[0].target.basis = TargetBasis::input;

    auto json = projectToJson(project);
    EXPECT_EQ(json["pitchSource"].toString(), "chordInput");
    EXPECT_EQ(json["sectionPlaybackMode"].toString(), "advanceSections");
    EXPECT_EQ(firstPattern(json)["quantization"].toString(), "1/32");
    EXPECT_EQ(firstPattern(json)["notes"][0]["target"]["basis"].toString(), "input");

    // These casts make values that match no enumerator. The writer must still return a tree, with
    // an empty string in each of the four places.
    project.pitchSource = static_cast<PitchSource>(5);
    project.sectionPlaybackMode = static_cast<SectionPlaybackMode>(-1);
    project.sections[0].sequence[0].quantization = static_cast<Quantization>(7);
    project.sections[0].sequence[0].notes[0].target.basis = static_cast<TargetBasis>(4);

    json = projectToJson(project);
    EXPECT_EQ(json["pitchSource"].toString(), "");
    EXPECT_EQ(json["sectionPlaybackMode"].toString(), "");
    EXPECT_EQ(firstPattern(json)["quantization"].toString(), "");
    EXPECT_EQ(firstPattern(json)["notes"][0]["target"]["basis"].toString(), "");
}

TEST(ProjectJsonWriter, SeedIsNeverNegative)
{
    auto project = oneSectionProject();
    // This is the largest 32-bit unsigned value. Passed through a signed 32-bit int it would
    // appear as -1, so the test reads the text itself.
    project.sections[0].sequence[0].modifiers.variationSeed = 4294967295u;
    const auto text = tavrel::json::toString(projectToJson(project), true);
    EXPECT_TRUE(text.contains("\"variationSeed\": 4294967295")) << text;
}

// Copies of a juce::var share one object, so a reused tree would show up as equal pointers and as
// an edit of one result appearing in the other. The probe key "name" is free at the top level,
// because the song's name is written inside identity.
TEST(ProjectJsonWriter, EachCallBuildsANewTree)
{
    const auto project = oneSectionProject();
    const auto a = projectToJson(project);
    const auto b = projectToJson(project);
    EXPECT_NE(a.getDynamicObject(), b.getDynamicObject());
    a.getDynamicObject()->setProperty("name", "changed");
    EXPECT_FALSE(b.hasProperty("name"));
}

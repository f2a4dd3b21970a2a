/*
 * Checks that baking a Section's octave folds each shifted Pattern's register offset into its own
 * notes and chords, so the offset becomes zero while the sounding pitch stays within the MIDI
 * range. One group of cases expects a refusal with an exact message and an unchanged song. The
 * other compares the stored octave, pitch and scale position after a successful bake. The bake
 * edits the song in place, so the tests keep copies from beforehand to compare against.
 */
#include "model/OctaveBake.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aProject;
using Dunvane::test::aSection;

namespace
{
const juce::String rangeError =
    "A note in Verse would leave the octave range -4 to 4. Move it toward the middle, then bake the octave again.";

// "Verse" in C major (adaptive notes allowed) whose one Pattern shifts by
// offset and holds the note; a second Section, "Chorus", with the same
// Pattern, stays untouched.
Project bakeSong(int offset, const NoteEvent& note, std::optional<ScaleSpec> sectionScale = std::nullopt)
{
    // Both Sections are built from this same Pattern, so a bake that reached beyond the chosen
    // index would show up as a changed Chorus.
    const auto pattern = aPattern("Pattern 1").category("Custom").length(4.0).registerOffset(offset).notes({note});
    auto verse = aSection("Verse").patterns({pattern}).build();
    // With no value the Section has no scale of its own, and positions are then worked out in the
    // song scale.
    verse.scale = sectionScale;
    return aProject().pitchSource(PitchSource::scale).sections({verse, aSection("Chorus").patterns({pattern})});
}
} // namespace

// The song holds two Sections, so -1 and 2 are the nearest indexes outside it. Chord and input
// steps have no written pitch to absorb the excess: 2 + 3 = 5 and -2 - 3 = -5 both leave -4 to 4
// and are refused.
TEST(OctaveBake, RefusalsChangeNothing)
{
    const struct
    {
        const char* name;
        Project song;
        int sectionIndex;
        juce::String message;
    } cases[] = {
        {"no offsets", bakeSong(0, aNote("n").fixed(60)), 0, "This Section plays at its written octave"},
        {"index below", bakeSong(1, aNote("n").fixed(60)), -1, "Section no longer exists"},
        {"index past the end", bakeSong(1, aNote("n").fixed(60)), 2, "Section no longer exists"},
        {"chord step leaves the range", bakeSong(3, aNote("n").chordTone(0).octave(2)), 0, rangeError},
        {"input step below the range", bakeSong(-3, aNote("n").inputKey(1).octave(-2)), 0, rangeError},
    };
    for (const auto& c : cases)
    {
        // The bake works on a copy, which leaves the case's own song as the reference for the
        // final comparison.
        auto song = c.song;
        const auto result = bakeOctaveIntoSection(song, c.sectionIndex);
        EXPECT_TRUE(result.failed()) << c.name;
        EXPECT_EQ(result.getErrorMessage(), c.message) << c.name;
        EXPECT_TRUE(sameProject(song, c.song, false)) << c.name;
    }
}

// The fixed note alone could be baked, since it can take the shift into its pitch, but the chord
// step in the progression reaches 2 + 3 = 5. The comparison with the earlier copy shows that the
// note isn't left half converted.
TEST(OctaveBake, AProgressionChordThatWouldLeaveTheRangeRefusesTheWholeBake)
{
    auto song = bakeSong(3, aNote("n").fixed(60).octave(2));
    song.sections[0].sequence[0].progression = {aNote("c").chordTone(0).octave(2)};
    const auto before = song;
    const auto result = bakeOctaveIntoSection(song, 0);
    EXPECT_EQ(result.getErrorMessage(), rangeError);
    EXPECT_TRUE(sameProject(song, before, false));
}

// When octave plus offset stays in range, only the octave changes. Otherwise a fixed note gets
// octave 0 and one combined pitch, held to 0 at the bottom: 60 + 12 * 5 = 120, 64 - 1 - 60 = 3,
// and 60 - 84 becomes 0. The chromatic offset is absorbed too, so it must end at zero or it would
// count twice.
TEST(OctaveBake, EveryNoteSoundsWhereItDidWithTheOffsetAtZero)
{
    const struct
    {
        const char* name;
        int offset;
        NoteEvent note;
        std::optional<ScaleSpec> sectionScale;
        int octave, fixedMidiNote, chromaticOffset;
        std::optional<ScalePosition> position;
    } cases[] = {
        // Beyond octave 4 a written note takes the shift into its pitch.
        {"fixed folded", 3, aNote("n").fixed(60).octave(2), {}, 0, 120, 0, {}},
        {"fixed folded with its offset", -3, aNote("n").fixed(64).offset(-1).octave(-2), {}, 0, 3, 0, {}},
        {"fixed folded below MIDI 0", -3, aNote("n").fixed(60).octave(-4), {}, 0, 0, 0, {}},
        {"fixed in range", 2, aNote("n").fixed(60).octave(1), {}, 3, 60, 0, {}},
        {"chord step in range", -2, aNote("n").chordTone(2).octave(1), {}, -1, 60, 0, {}},
        // A scale position follows the octave, or is taken anew from the pitch.
        {"position moves along",
         1,
         aNote("n").fixed(62).scalePosition({1, 7, 1}),
         {},
         1,
         62,
         0,
         ScalePosition{1, 7, 2}},
        {"position past its range taken anew",
         3,
         aNote("n").fixed(48).scalePosition({0, 7, 11}),
         {},
         3,
         48,
         0,
         ScalePosition{0, 7, 3}},
        {"folded position in the song scale",
         3,
         aNote("n").fixed(64).octave(2).scalePosition({2, 7, 1}),
         {},
         0,
         124,
         0,
         ScalePosition{2, 7, 6}},
        {"folded position in the Section's scale", 3, aNote("n").fixed(64).octave(2).scalePosition({0, 7, 1}),
         ScaleSpec{4, "Minor"}, 0, 124, 0, ScalePosition{0, 7, 6}},
    };
    for (const auto& c : cases)
    {
        auto song = bakeSong(c.offset, c.note, c.sectionScale);
        const auto chorus = song.sections[1];
        const auto result = bakeOctaveIntoSection(song, 0);
        ASSERT_TRUE(result.wasOk()) << c.name << ": " << result.getErrorMessage();

        const auto& pattern = song.sections[0].sequence[0];
        EXPECT_EQ(pattern.modifiers.registerOffset, 0) << c.name;
        const auto& baked = pattern.notes[0];
        EXPECT_EQ(baked.octave, c.octave) << c.name;
        EXPECT_EQ(baked.target.fixedMidiNote, c.fixedMidiNote) << c.name;
        EXPECT_EQ(baked.target.chromaticOffset, c.chromaticOffset) << c.name;
        EXPECT_EQ(baked.target.basis, c.note.target.basis) << c.name;
        // This must stop the test on a mismatch, because the lines below read through the
        // optional.
        ASSERT_EQ(baked.scalePosition.has_value(), c.position.has_value()) << c.name;
        if (c.position)
        {
            EXPECT_EQ(baked.scalePosition->degree, c.position->degree) << c.name;
            EXPECT_EQ(baked.scalePosition->degreeCount, c.position->degreeCount) << c.name;
            EXPECT_EQ(baked.scalePosition->octave, c.position->octave) << c.name;
        }
        EXPECT_TRUE(sameSection(song.sections[1], chorus, false, false)) << c.name;
    }
}

TEST(OctaveBake, OnlyShiftedPatternsChangeAndTheirChordsMoveToo)
{
    auto song = aProject()
                    .pitchSource(PitchSource::scale)
                    .sections({aSection("Verse").withProgression().patterns(
                        {aPattern("Low")
                             .category("Custom")
                             .registerOffset(-1)
                             .notes({aNote("a").chordTone(0)})
                             .progression({aNote("c").chordTone(0)}),
                         aPattern("Plain").category("Custom").notes({aNote("b").chordTone(0).octave(2)})})})
                    .build();
    // A copy is needed here, as a reference would follow the edits made by the bake.
    const auto plain = song.sections[0].sequence[1];

    ASSERT_TRUE(bakeOctaveIntoSection(song, 0).wasOk());
    const auto& low = song.sections[0].sequence[0];
    EXPECT_EQ(low.notes[0].octave, -1);
    EXPECT_EQ(low.progression[0].octave, -1);
    EXPECT_TRUE(samePattern(song.sections[0].sequence[1], plain, true));
    // A second bake finds no offset left and is refused, so repeating it can't shift the notes
    // twice.
    EXPECT_EQ(bakeOctaveIntoSection(song, 0).getErrorMessage(), "This Section plays at its written octave");
}

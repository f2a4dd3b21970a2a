/*
 * Checks how a scale change moves the notes of a song. The fixture builds a written song in C
 * Major, validates it and keeps a snapshot; each of its tests then edits the song, calls an
 * operation on the project or one Section, and compares pitches, stored scale positions and
 * untouched parts with expected values or with a copy. Tests that edit the song before the call
 * take the snapshot again if they compare against it. The remaining tests build their own data,
 * either to run a table of key changes or to transpose a bare Section without a project around it.
 */
#include "model/ScaleChanges.h"

#include "model/ProjectJson.h"
#include "model/ProjectJsonSize.h"
#include "model/ProjectValidation.h"
#include "model/Scales.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::fixedNote;

namespace
{
// Searches pattern by pattern, notes before progression, and returns the first match, so an id
// used twice would hide the later event. The reference points into the section and ends with it.
const NoteEvent& noteWithId(const Section& section, const juce::String& id)
{
    for (const auto& pattern : section.sequence)
    {
        for (const auto& note : pattern.notes)
            if (note.id == id)
                return note;

        for (const auto& event : pattern.progression)
            if (event.id == id)
                return event;
    }

    ADD_FAILURE() << "no event " << id;
    // Static, so that the returned reference stays valid after a failed search and the test can go
    // on to report its other failures.
    static const NoteEvent missing;
    return missing;
}

// An empty position never matches, so this also checks that a position is present.
bool samePosition(const std::optional<ScalePosition>& position, const ScalePosition& expected)
{
    return position && position->degree == expected.degree && position->degreeCount == expected.degreeCount
           && position->octave == expected.octave;
}

// A moved event must carry its whole pitch in the fixed note, with index, offset and octave back
// at zero. A leftover octave or offset would be added again on top of the new pitch.
void expectFixedAt(const NoteEvent& event, int pitch)
{
    // Failures below report lines in this helper, so the trace tells which event was being
    // checked.
    SCOPED_TRACE(event.id.toStdString());
    EXPECT_EQ(event.target.basis, TargetBasis::fixed);
    EXPECT_EQ(event.target.fixedMidiNote, pitch);
    EXPECT_EQ(event.target.index, 0);
    EXPECT_EQ(event.target.chromaticOffset, 0);
    EXPECT_EQ(event.octave, 0);
    EXPECT_TRUE(event.scalePosition.has_value());
}

// Pads the first note's id until the project JSON sits a few bytes below the
// limit, so that the scale positions a transposition adds push it over.
void fillToJustBelowSizeLimit(Project& project)
{
    // Must be smaller than the JSON text of one scale position, otherwise the result would still
    // fit and the size test would prove nothing.
    constexpr std::uint64_t headroom = 8;
    auto& note = project.sections[0].sequence[0].notes[0];
    const auto bytes = measuredJsonBytes(projectToJson(project));
    // Also keeps the unsigned subtraction below from wrapping round. A failed ASSERT leaves just
    // this helper, not the calling test.
    ASSERT_LT(bytes + headroom, projectJsonByteLimit);
    note.id += juce::String::repeatedString("x", static_cast<int>(projectJsonByteLimit - headroom - bytes));
    // Measuring again confirms that each added x costs exactly one byte in the JSON.
    ASSERT_EQ(measuredJsonBytes(projectToJson(project)), projectJsonByteLimit - headroom);
}

// A written song in C Major: "Verse" follows the song scale and has a
// progression, "Bridge" has A Minor of its own.
class ScaleChange : public ::testing::Test
{
protected:
    ScaleChange()
    {
        project.pitchSource = PitchSource::written;
        project.scale = {0, "Major"};

        // Starts with a position that agrees with its pitch: degree 2 of the 7 in C Major is E,
        // and octave 1 makes it 64. Octave 0 begins at 48 plus the root.
        NoteEvent withPosition = aNote("positioned").at(1.0).fixed(64);
        withPosition.scalePosition = ScalePosition{2, 7, 1};

        // Written pitch 72 once octave and chromatic offset count: degree 0, two octaves up.
        NoteEvent shifted = aNote("shifted").at(2.0).fixed(59);
        // 59 + 1 + 12 = 72, so a move that read the fixed note alone would start from B instead of
        // C.
        shifted.octave = 1;
        shifted.target.chromaticOffset = 1;

        // Has no position, so a move has to work one out from the pitch. The index of 5 is there
        // to show that moving resets it to 0.
        NoteEvent indexed = aNote("plain").fixed(64);
        indexed.target.index = 5;

        Section verse;
        verse.name = "Verse";
        verse.hasProgression = true;
        // Tests reach into this by number: notes[1] of the first pattern is "positioned", and the
        // second pattern shows that a move does not stop after the first.
        verse.sequence = {aPattern("Pattern")
                              .category("Custom")
                              .notes({indexed, withPosition, shifted})
                              .progression({aNote("chord").fixed(60)}),
                          aPattern("Pattern").category("Custom").notes({aNote("second").fixed(67)})};

        Section bridge;
        bridge.name = "Bridge";
        bridge.scale = ScaleSpec{9, "Minor"};
        bridge.sequence = {aPattern("Pattern").category("Custom").notes({aNote("bridge").fixed(57)})};

        project.sections = {verse, bridge};
    }

    // The check is made here because ASSERT macros cannot be used in a constructor. If it fails,
    // the test body is skipped.
    void SetUp() override
    {
        ASSERT_TRUE(validateProject(project).wasOk()) << validateProject(project).getErrorMessage();
        // Taken after construction; a test that changes the project on purpose and then compares
        // with this copy has to assign it again first.
        before = project;
    }

    // A refused change must give the exact message and leave the project as it was in the
    // snapshot, with no partial edits.
    void expectFailure(const juce::Result& result, const juce::String& message) const
    {
        EXPECT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), message);
        EXPECT_TRUE(sameProject(project, before, false));
    }

    const Section& verse() const
    {
        return project.sections[0];
    }

    // Needs the second Section, so it must not be called once a test has cut the list down to one.
    const Section& bridge() const
    {
        return project.sections[1];
    }

    Project project;
    Project before;
};
} // namespace

TEST_F(ScaleChange, WrittenNotesOfSongScaleSectionsMoveToSameDegrees)
{
    // C to D is two semitones up, so 64 becomes 66, 60 becomes 62 and 67 becomes 69.
    ASSERT_TRUE(applyProjectScale(project, {2, "Major"}).wasOk());

    EXPECT_EQ(project.scale.root, 2);
    EXPECT_EQ(project.scale.name, "Major");

    // "plain" and "positioned" share pitch 64 and must both reach 66, one from a position worked
    // out during the move and one from a stored position.
    expectFixedAt(noteWithId(verse(), "plain"), 66);
    expectFixedAt(noteWithId(verse(), "positioned"), 66);
    // Starts from 72, its full written pitch, and not from the fixed note 59.
    expectFixedAt(noteWithId(verse(), "shifted"), 74);
    expectFixedAt(noteWithId(verse(), "chord"), 62);
    expectFixedAt(noteWithId(verse(), "second"), 69);

    // A position computed for the move is kept, so the next change starts from the same degree.
    EXPECT_TRUE(samePosition(noteWithId(verse(), "plain").scalePosition, {2, 7, 1}));
    EXPECT_TRUE(samePosition(noteWithId(verse(), "shifted").scalePosition, {0, 7, 2}));

    EXPECT_TRUE(sameSection(bridge(), before.sections[1], false, false)) << "a Section with its own scale stays";
    EXPECT_TRUE(validateProject(project).wasOk());
}

TEST(KeyChange, WrittenNotesKeepTheirDegreeAndMoveTheShortestWayBetweenTheRoots)
{
    struct Case
    {
        // The root is a pitch class from 0 to 11, so the distance between two roots can be taken
        // up or down; the table fixes which way is chosen.
        ScaleSpec from, to;
        std::vector<int> before, after;
    };

    // Each row lists pitches before and after. From 0 to 11 the roots are one semitone apart going
    // down, so 60 becomes 59. A tritone goes down in both directions, so 60 becomes 54 and then 48
    // and does not return. In the last row 0 would become -1; C is not in B Major, so the lowest
    // pitch that fits is 1.
    const Case cases[] = {
        {{0, "Major"}, {11, "Major"}, {60, 64, 67, 36}, {59, 63, 66, 35}}, // down a semitone, not up eleven
        {{11, "Major"}, {0, "Major"}, {59, 63, 66, 35}, {60, 64, 67, 36}},
        {{9, "Minor"}, {0, "Major"}, {57, 60, 64, 45}, {60, 64, 67, 48}}, // up a minor third
        {{0, "Major"}, {9, "Minor"}, {60, 64, 67}, {57, 60, 64}},
        {{11, "Major"}, {2, "Major"}, {59, 63, 66, 71}, {62, 66, 69, 74}}, // across C
        {{2, "Major"}, {11, "Major"}, {62, 66, 69, 74}, {59, 63, 66, 71}},
        {{7, "Major"}, {0, "Major"}, {55, 59, 62}, {60, 64, 67}},
        {{0, "Major"}, {7, "Major"}, {60, 64, 67}, {55, 59, 62}},
        {{0, "Major"}, {6, "Major"}, {60, 64, 67}, {54, 58, 61}}, // a tritone either way goes down
        {{6, "Major"}, {0, "Major"}, {54, 58, 61}, {48, 52, 55}},
        {{2, "Dorian"}, {11, "Pent. Minor"}, {62, 65, 69}, {59, 62, 66}},
        {{0, "Major"}, {11, "Major"}, {0, 127}, {1, 126}}, // held inside the MIDI range, on the scale
    };

    for (const auto& c : cases)
    {
        // Each row runs through both entry points, which must agree on the resulting pitches.
        for (const bool ownScale : {false, true})
        {
            SCOPED_TRACE(juce::String(c.from.root) + " " + c.from.name + " to " + juce::String(c.to.root) + " "
                         + c.to.name + (ownScale ? " (Section scale)" : " (song key)"));
            std::vector<NoteEvent> notes;
            for (size_t i = 0; i < c.before.size(); ++i)
                notes.push_back(aNote("n" + juce::String((int)i)).at((double)i).fixed(c.before[i]));

            Section section;
            section.name = "Verse";
            section.sequence = {aPattern("Pattern").category("Custom").notes(notes)};
            Project project;
            project.pitchSource = PitchSource::written;
            // With a Section scale the song gets an unrelated one, E Dorian, so starting from the
            // song scale by mistake would give other pitches.
            project.scale = ownScale ? ScaleSpec{4, "Dorian"} : c.from;
            if (ownScale)
                section.scale = c.from;
            project.sections = {section};
            ASSERT_TRUE(validateProject(project).wasOk());

            const auto result = ownScale ? applySectionScale(project, 0, c.to) : applyProjectScale(project, c.to);
            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();

            const auto& moved = project.sections[0].sequence[0].notes;
            // Fatal, because the loop below indexes the expected pitches by the same counter.
            ASSERT_EQ(moved.size(), c.after.size());
            for (size_t i = 0; i < moved.size(); ++i)
            {
                expectFixedAt(moved[i], c.after[i]);
                // The kept position still names the note, so the next change starts from it.
                EXPECT_EQ(moved[i].scalePosition->pitchIn(c.to), c.after[i]) << "note " << i;
            }
        }
    }
}

TEST_F(ScaleChange, LongScaleNameIsStoredAsGiven)
{
    // The name is kept as the caller wrote it, not replaced by the shorter "Minor" that names the
    // same scale.
    ASSERT_TRUE(applyProjectScale(project, {9, "Natural Minor"}).wasOk());

    EXPECT_EQ(project.scale.name, "Natural Minor");
    // E above middle C is degree 2 of C Major; C to A goes down a minor third, so it becomes middle C.
    expectFixedAt(noteWithId(verse(), "plain"), 60);
}

TEST_F(ScaleChange, StalePositionIsRecomputedFromTheWrittenPitch)
{
    // The pitch was edited from 60 to 64 after the position was taken.
    project.sections[0].sequence[0].notes[1].scalePosition = ScalePosition{0, 7, 0};
    before = project;

    ASSERT_TRUE(applyProjectScale(project, {2, "Major"}).wasOk());

    expectFixedAt(noteWithId(verse(), "positioned"), 66);
    // Degree 2 in octave 1 of D Major is 48 + 2 + 4 + 12 = 66. The stale degree 0 would have led
    // to a D.
    EXPECT_TRUE(samePosition(noteWithId(verse(), "positioned").scalePosition, {2, 7, 1}));
}

// Two names for the same scale on the same root count as no change, so the notes stay put and the
// stored name is not rewritten.
TEST_F(ScaleChange, AliasOfTheCurrentScaleChangesNothing)
{
    project.scale = {9, "Natural Minor"};
    project.sections[1].scale = ScaleSpec{4, "Harmonic Minor"};
    before = project;

    ASSERT_TRUE(applyProjectScale(project, {9, "Minor"}).wasOk());
    ASSERT_TRUE(applySectionScale(project, 1, ScaleSpec{4, "Harm. Minor"}).wasOk());
    // The first Section has no scale of its own, so clearing it is a successful call with nothing
    // to do.
    ASSERT_TRUE(applySectionScale(project, 0, std::nullopt).wasOk());

    EXPECT_TRUE(sameProject(project, before, false));
    EXPECT_EQ(project.scale.name, "Natural Minor");
    EXPECT_EQ(project.sections[1].scale->name, "Harmonic Minor");
}

TEST_F(ScaleChange, AdaptiveModesChangeTheScaleAndMoveNoNote)
{
    for (const auto source : {PitchSource::scale, PitchSource::chordInput})
    {
        SCOPED_TRACE(static_cast<int>(source));
        // The previous pass changed scales and notes, so each mode starts again from the snapshot.
        project = before;
        project.pitchSource = source;
        project.sections[0].sequence[1].notes.push_back(aNote("adaptive").chordTone(1));

        // A stale position is left alone as well: only Written mode maintains them.
        project.sections[0].sequence[0].notes[1].scalePosition = ScalePosition{0, 7, 0};
        // Copied after the stale position is set, so the comparison below would notice if it were
        // repaired.
        const auto unchanged = project;

        ASSERT_TRUE(applyProjectScale(project, {2, "Dorian"}).wasOk());
        ASSERT_TRUE(applySectionScale(project, 1, std::nullopt).wasOk());
        ASSERT_TRUE(applySectionScale(project, 0, ScaleSpec{7, "Blues"}).wasOk());

        EXPECT_EQ(project.scale.root, 2);
        EXPECT_EQ(project.scale.name, "Dorian");
        EXPECT_FALSE(project.sections[1].scale.has_value());
        ASSERT_TRUE(project.sections[0].scale.has_value());
        EXPECT_EQ(project.sections[0].scale->root, 7);

        // Compares patterns and not whole Sections, since the Section scales were changed on
        // purpose.
        for (size_t s = 0; s < project.sections.size(); ++s)
            for (size_t p = 0; p < project.sections[s].sequence.size(); ++p)
                EXPECT_TRUE(samePattern(project.sections[s].sequence[p], unchanged.sections[s].sequence[p], true));
    }
}

TEST_F(ScaleChange, SectionScaleMovesOnlyThatSection)
{
    // The Section had no scale, so its notes start from the song's C Major and go up two
    // semitones, as in a song scale change.
    ASSERT_TRUE(applySectionScale(project, 0, ScaleSpec{2, "Major"}).wasOk());

    ASSERT_TRUE(verse().scale.has_value());
    EXPECT_EQ(verse().scale->root, 2);
    EXPECT_TRUE(sameScale(project.scale, before.scale));
    expectFixedAt(noteWithId(verse(), "plain"), 66);
    expectFixedAt(noteWithId(verse(), "chord"), 62);
    EXPECT_TRUE(sameSection(bridge(), before.sections[1], false, false));
}

TEST_F(ScaleChange, ClearingASectionScaleMovesItsNotesToTheSongScale)
{
    ASSERT_TRUE(applySectionScale(project, 1, std::nullopt).wasOk());

    EXPECT_FALSE(bridge().scale.has_value());
    // A, degree 0 of A Minor, becomes degree 0 of C Major, a minor third up.
    expectFixedAt(noteWithId(bridge(), "bridge"), 60);
    EXPECT_TRUE(sameSection(verse(), before.sections[0], false, false));
}

// The scale in force is C Major before and after, so removing the Section's own copy must leave
// the notes alone.
TEST_F(ScaleChange, ClearingASectionScaleEqualToTheSongScaleMovesNoNote)
{
    project.sections[1].scale = ScaleSpec{0, "Major"};
    before = project;

    ASSERT_TRUE(applySectionScale(project, 1, std::nullopt).wasOk());

    EXPECT_FALSE(bridge().scale.has_value());
    EXPECT_TRUE(sameNoteEvents(bridge().sequence[0].notes, before.sections[1].sequence[0].notes));
}

TEST_F(ScaleChange, ProjectScaleFailuresLeaveTheProjectAlone)
{
    struct Case
    {
        const char* label;
        ScaleSpec scale;
        // Sets the MIDI channel to 0, which makes the whole song invalid whatever scale is asked
        // for.
        bool breakProject;
        juce::String message;
    };

    // The last row has two faults at once and fixes the order of the checks: the song is validated
    // first, then the requested scale.
    const std::vector<Case> cases{
        {"root 12", {12, "Major"}, false, "Unsupported project key or scale"},
        {"negative root", {-1, "Major"}, false, "Unsupported project key or scale"},
        {"unknown name", {2, "Nonesuch"}, false, "Unsupported project key or scale"},
        {"invalid song", {2, "Major"}, true, "$.midiChannel: must be between 1 and 16"},
        {"invalid song is reported before the scale", {12, "Major"}, true, "$.midiChannel: must be between 1 and 16"},
    };

    const auto valid = project;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        project = valid;

        if (c.breakProject)
            project.midiChannel = 0;

        // Taken after the song is broken, so the comparison covers what the call did and not the
        // deliberate damage.
        before = project;
        expectFailure(applyProjectScale(project, c.scale), c.message);
    }
}

TEST_F(ScaleChange, SectionScaleFailuresLeaveTheProjectAlone)
{
    struct Case
    {
        const char* label;
        // The fixture has Sections 0 and 1, so 2 is the first index past the end.
        int index;
        std::optional<ScaleSpec> scale;
        bool breakProject;
        juce::String message;
    };

    // The rows with two faults fix the order of the checks: the index first, then the song, then
    // the scale. A missing Section in a broken song reports the Section, while root 12 in a broken
    // song reports the song.
    const std::vector<Case> cases{
        {"index -1", -1, ScaleSpec{2, "Major"}, false, "Choose an existing Section"},
        {"index past the end", 2, ScaleSpec{2, "Major"}, false, "Choose an existing Section"},
        {"missing Section before validation", 2, std::nullopt, true, "Choose an existing Section"},
        {"root 12", 0, ScaleSpec{12, "Major"}, false, "Unsupported Section key or scale"},
        {"unknown name", 1, ScaleSpec{0, "Nonesuch"}, false, "Unsupported Section key or scale"},
        {"invalid song", 0, std::nullopt, true, "$.midiChannel: must be between 1 and 16"},
        {"invalid song before the scale", 0, ScaleSpec{12, "Major"}, true, "$.midiChannel: must be between 1 and 16"},
    };

    const auto valid = project;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        project = valid;

        if (c.breakProject)
            project.midiChannel = 0;

        before = project;
        expectFailure(applySectionScale(project, c.index, c.scale), c.message);
    }
}

TEST_F(ScaleChange, ResultThatFailsValidationIsNotApplied)
{
    // The positions a transposition stores lengthen the project JSON past its limit.
    project.sections.resize(1);
    // The single pattern that replaces the sequence has no progression, so the flag is cleared to
    // match.
    project.sections[0].hasProgression = false;
    project.sections[0].sequence = {aPattern("Pattern").category("Custom").notes({aNote("long").fixed(64)})};
    fillToJustBelowSizeLimit(project);
    // Shows that the song is still valid before the change, so the failures below must come from
    // checking the result.
    ASSERT_TRUE(validateProject(project).wasOk());
    before = project;

    // Root 0 to 2 and pitch 64 to 66 keep the same number of digits, so the extra bytes come from
    // the position stored with the moved note.
    expectFailure(applyProjectScale(project, {2, "Major"}), "Project JSON exceeds the 4 MB limit");
    // Can reuse the project because the refused call before it left everything unchanged.
    expectFailure(applySectionScale(project, 0, ScaleSpec{2, "Major"}), "Project JSON exceeds the 4 MB limit");
}

TEST(TransposeToScale, MovesEveryEventToItsDegreeInTheNewScale)
{
    Section section;
    NoteEvent chromatic = aNote("chromatic").fixed(61);
    NoteEvent remembered = aNote("remembered").fixed(40);
    remembered.scalePosition = ScalePosition{4, 7, 0}; // G, whatever the pitch says
    section.sequence = {
        aPattern("Pattern").category("Custom").notes({chromatic, remembered}).progression({aNote("chord").fixed(48)})};

    // Unlike a change made through the project, this call takes a stored position as it stands,
    // even where the pitch disagrees with it.
    section.transposeToScale({0, "Major"}, {2, "Major"});

    const auto& pattern = section.sequence[0];
    expectFixedAt(pattern.notes[0], 62);
    EXPECT_TRUE(samePosition(pattern.notes[0].scalePosition, {0, 7, 1})) << "C# ties between C and D; C comes first";
    // Degree 4 in octave 0 of D Major is 48 + 2 + 7 = 57; the written pitch 40 plays no part.
    expectFixedAt(pattern.notes[1], 57);
    EXPECT_TRUE(samePosition(pattern.notes[1].scalePosition, {4, 7, 0}));
    expectFixedAt(pattern.progression[0], 50);
}

TEST(TransposeToScale, UnknownScaleMovesNothing)
{
    Section section;
    section.sequence = {aPattern("Pattern").category("Custom").notes({aNote("a").fixed(64)})};
    const auto original = section;

    // The two calls put the unknown name first on the source side and then on the target side;
    // either must stop the move before a note changes.
    section.transposeToScale({0, "Nonesuch"}, {2, "Major"});
    section.transposeToScale({0, "Major"}, {2, "Nonesuch"});

    EXPECT_TRUE(sameSection(section, original, false, false));
}

TEST_F(ScaleChange, RefreshReplacesOnlyStalePositions)
{
    auto& verseNotes = project.sections[0].sequence[0].notes;
    verseNotes[1].scalePosition = ScalePosition{0, 7, 0};                            // stale: says 60, written 64
    project.sections[1].sequence[0].notes[0].scalePosition = ScalePosition{0, 7, 0}; // A in A Minor: current
    NoteEvent offScale = aNote("off-scale").at(3.0).fixed(61);
    // The position leads back to 60, not 61, yet it is what pitch 61 gives in this scale.
    // Comparing pitches would wrongly call it stale.
    offScale.scalePosition = scalePositionForPitch(61, project.scale); // its nearest degree, never its pitch
    project.sections[0].sequence[1].notes.push_back(offScale);

    // True reports that at least one position was replaced; here it is the one on "positioned".
    EXPECT_TRUE(project.refreshScalePositions());

    EXPECT_TRUE(samePosition(noteWithId(verse(), "positioned").scalePosition, {2, 7, 1}));
    EXPECT_TRUE(samePosition(noteWithId(bridge(), "bridge").scalePosition, {0, 7, 0}))
        << "checked against the Section's own scale";
    EXPECT_TRUE(samePosition(noteWithId(verse(), "off-scale").scalePosition, {0, 7, 1}));
    EXPECT_FALSE(noteWithId(verse(), "plain").scalePosition.has_value()) << "no position is invented";

    EXPECT_FALSE(project.refreshScalePositions()) << "nothing is stale any more";
}

TEST_F(ScaleChange, RefreshDoesNothingOutsideWrittenMode)
{
    project.pitchSource = PitchSource::scale;
    project.sections[0].sequence[0].notes[1].scalePosition = ScalePosition{0, 7, 0};
    // Copied with the stale position in place, so the test fails if the refresh repairs it in this
    // mode.
    const auto stale = project;

    EXPECT_FALSE(project.refreshScalePositions());
    EXPECT_TRUE(sameProject(project, stale, false));
}

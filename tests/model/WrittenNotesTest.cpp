/*
 * Checks the conversion of adaptive notes to fixed pitches, the conversion of a Section's fixed
 * notes to held-key indexes, and the reference harmony the first of these resolves on. The
 * conversion tests build a small song, convert it in place and compare the result with literal
 * pitches, or with a copy taken beforehand. That copy serves as the source for recomputing
 * expected pitches and as proof that a failed conversion changed nothing. It must therefore be
 * taken after the last edit to the song and before the call.
 */
#include "model/WrittenNotes.h"

#include "model/ChordSymbols.h"
#include "model/ProjectValidation.h"
#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aProject;
using Dunvane::test::aSection;

namespace
{
// Cuts the fixed-size array down to its used part, so that gtest compares and prints just those
// values. The count must lie between 0 and maxTones, since it is added to the iterator unchecked.
std::vector<int> tones(const std::array<int, PitchContext::maxTones>& list, int count)
{
    return {list.begin(), list.begin() + count};
}

// Compares tone lists up to their counts, so leftovers in the unused array slots cannot make two
// equal contexts differ.
void expectSameContext(const PitchContext& a, const PitchContext& b)
{
    EXPECT_EQ(a.rootPitch, b.rootPitch);
    EXPECT_EQ(tones(a.chordTones, a.chordToneCount), tones(b.chordTones, b.chordToneCount));
    EXPECT_EQ(tones(a.scaleTones, a.scaleToneCount), tones(b.scaleTones, b.scaleToneCount));
    EXPECT_EQ(tones(a.inputTones, a.inputToneCount), tones(b.inputTones, b.inputToneCount));
}

// The conversion runs while the caller's arguments are evaluated. Project comes in by reference,
// so it already shows whatever the failed call left behind when it is compared with the copy.
void expectFailureLeavesProject(const juce::Result& result, const juce::String& message, const Project& project,
                                const Project& before)
{
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), message);
    EXPECT_TRUE(sameProject(project, before, false));
}
} // namespace

TEST(WrittenNotesConversion, ResolvesEachTargetOnTheReferenceHarmony)
{
    struct Case
    {
        const char* label;
        NoteEvent note;
        // Belongs to the pattern and is added to the note's own octave, so a row can test the two
        // together.
        int registerOffset;
        juce::String chord;
        // When true the reference is the scale itself and the chord text plays no part, which is
        // why those rows can leave it empty.
        bool useScale;
        // Empty means the Section has no scale of its own and the song's scale applies.
        std::optional<ScaleSpec> sectionScale;
        int expected;
    };

    // The C chord starts at 48, which gives the numbers. Octave 4 plus 3 clamps to 6, so 48 + 72 =
    // 120. Index -1 is the top tone 55 an octave down, 43. Scale tone 52 goes up 1 and down 12 to
    // 41. The fixed 70 goes up 24 and down 1 to 93. With a scale as reference, chord tones count
    // scale steps: D Dorian runs 50, 52, 53, so index 2 gives 53 and not the triad's fifth, 57.
    const std::vector<Case> cases{
        {"octave and register offset clamp to 6", aNote("n").chordTone(0).octave(4), 3, "C", false, {}, 120},
        {"chord tone of the reference chord", aNote("n").chordTone(1), 0, "Am", false, {}, 60},
        {"negative index wraps down", aNote("n").chordTone(-1), 0, "C", false, {}, 43},
        {"scale tone with chromatic offset", aNote("n").scaleTone(2).offset(1), -1, "C", false, {}, 41},
        {"input tone starts at the bass", aNote("n").inputKey(0), 0, "C/G", false, {}, 43},
        {"written note keeps its pitch", aNote("n").fixed(70).octave(1).offset(-1), 1, "C", false, {}, 93},
        {"the Section scale as reference", aNote("n").chordTone(2), 0, "", true, ScaleSpec{2, "Dorian"}, 53},
        {"the song scale as reference", aNote("n").scaleTone(8), 0, "", true, {}, 62},
    };

    for (const auto& c : cases)
    {
        // The rows share the same assertions, so the label is what tells which one failed.
        SCOPED_TRACE(c.label);
        Section section = aSection("Verse").withProgression().patterns(
            {aPattern("Pattern").category("Custom").notes({c.note}).registerOffset(c.registerOffset)});
        section.scale = c.sectionScale;
        Project project = aProject().pitchSource(PitchSource::scale).sections({section});

        ASSERT_TRUE(convertProjectToWrittenNotes(project, c.chord, c.useScale).wasOk());

        const auto& converted = project.sections[0].sequence[0].notes[0];
        EXPECT_EQ(converted.target.basis, TargetBasis::fixed);
        EXPECT_EQ(converted.target.fixedMidiNote, c.expected);
        // The index survives although a fixed target no longer resolves through it. Octave,
        // chromatic offset and register offset are already contained in the new pitch and must
        // drop to zero, or they would be applied a second time.
        EXPECT_EQ(converted.target.index, c.note.target.index);
        EXPECT_EQ(converted.target.chromaticOffset, 0);
        EXPECT_EQ(converted.octave, 0);
        EXPECT_EQ(project.sections[0].sequence[0].modifiers.registerOffset, 0);
    }
}

TEST(WrittenNotesConversion, WholeSongBecomesWritten)
{
    // Covers notes and written chords alike, with register offsets in both directions. Dm7 has
    // four chord tones, so chordTone(3) is the last of them and chordTone(-2) reaches below the
    // first.
    Section verse = aSection("Verse").withProgression().patterns(
        {aPattern("Pattern")
             .category("Custom")
             .notes({aNote("a").chordTone(3).octave(1).offset(1)})
             .progression({aNote("chord-a").chordTone(-2)})
             .registerOffset(2),
         aPattern("Pattern").category("Custom").notes({aNote("b").inputKey(5).octave(-1)}).registerOffset(-3)});
    Section bridge = aSection("Bridge").withProgression().patterns({aPattern("Pattern")
                                                                        .category("Custom")
                                                                        .notes({aNote("c").scaleTone(-4).offset(-2)})
                                                                        .progression({aNote("chord-c").scaleTone(1)})
                                                                        .registerOffset(1)});
    // Gives this Section a scale that the Verse lacks, so its scale tones must resolve on A
    // Natural Minor even though both Sections share the Dm7 reference.
    bridge.scale = ScaleSpec{9, "Natural Minor"};
    Project project = aProject().pitchSource(PitchSource::chordInput).sections({verse, bridge});
    const auto before = project;

    ASSERT_TRUE(convertProjectToWrittenNotes(project, "Dm7", false).wasOk());

    EXPECT_EQ(project.pitchSource, PitchSource::written);
    EXPECT_TRUE(validateProject(project).wasOk());

    // Parsed separately so the expected pitches come from the chord and resolvePitch, not from the
    // conversion under test.
    ChordSymbol dm7;
    ASSERT_TRUE(parseChordSymbol("Dm7", dm7).wasOk());

    for (size_t s = 0; s < project.sections.size(); ++s)
    {
        // The Verse falls back to the song's scale. The dereference is valid for the other Section
        // because its scale was set above; a further Section without one would need the fallback
        // too.
        const auto context = pitchContextForChord(dm7, s == 0 ? before.scale : *before.sections[s].scale);

        for (size_t p = 0; p < project.sections[s].sequence.size(); ++p)
        {
            const auto& pattern = project.sections[s].sequence[p];
            const auto& original = before.sections[s].sequence[p];
            EXPECT_EQ(pattern.modifiers.registerOffset, 0);

            const auto check = [&](const NoteEvent& event, const NoteEvent& source)
            {
                SCOPED_TRACE(event.id.toStdString());
                EXPECT_EQ(event.target.basis, TargetBasis::fixed);
                // The pattern's register offset joins the note's octave before resolving: note "a"
                // resolves at 1 + 2 = 3 and "b" at -1 - 3 = -4. It comes from the copy, as the
                // converted pattern already holds 0.
                EXPECT_EQ(event.target.fixedMidiNote,
                          resolvePitch(source.target, source.octave + original.modifiers.registerOffset, context));
                EXPECT_EQ(event.target.index, source.target.index);
                EXPECT_EQ(event.target.chromaticOffset, 0);
                EXPECT_EQ(event.octave, 0);
                EXPECT_FALSE(event.scalePosition.has_value());
            };

            for (size_t i = 0; i < pattern.notes.size(); ++i)
                check(pattern.notes[i], original.notes[i]);

            for (size_t i = 0; i < pattern.progression.size(); ++i)
                check(pattern.progression[i], original.progression[i]);
        }
    }
}

TEST(WrittenNotesConversion, FailuresLeaveTheProjectAlone)
{
    struct Case
    {
        const char* label;
        juce::String chord;
        bool useScale;
        // Gives the Bridge a scale name that is not supported. With a scale reference this fails
        // on the scale itself; with a chord reference the Verse still resolves, and the Bridge's
        // scale tone is what fails.
        bool unknownBridgeScale;
        // Sets MIDI channel 0, which has no bearing on pitches, so the error shows that the
        // converted project is validated before it is accepted.
        bool invalidChannel;
        juce::String message;
    };

    ChordSymbol unused;
    // Takes the parser's own wording, so the row checks that the message is passed on unchanged
    // and does not depend on its text.
    const auto parserMessage = parseChordSymbol("H7", unused).getErrorMessage();
    // Proves that "H7" really is rejected; were it a valid chord, the row would be waiting for an
    // empty message.
    ASSERT_TRUE(parserMessage.isNotEmpty());

    const std::vector<Case> cases{
        {"rest", "R", false, false, false, "The reference must be a playable chord"},
        {"empty chord", "", false, false, false, "chord symbol must not be empty"},
        {"unparsable chord", "H7", false, false, false, parserMessage},
        {"unknown reference scale", "C", true, true, false, "Unsupported reference scale"},
        {"no scale tones to resolve on", "C", false, true, false,
         "Cannot resolve note 'bridge-scale' on the reference harmony"},
        {"result fails validation", "C", false, false, true, "$.midiChannel: must be between 1 and 16"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        Section bridge = aSection("Bridge").withProgression().patterns(
            {aPattern("Pattern").category("Custom").notes({aNote("bridge-scale").scaleTone(1)})});

        if (c.unknownBridgeScale)
            bridge.scale = ScaleSpec{0, "Nonesuch"};

        // The first Section converts cleanly, so a failure must also undo its work.
        auto project =
            aProject()
                .pitchSource(PitchSource::scale)
                .sections(
                    {aSection("Verse").withProgression().patterns(
                         {aPattern("Pattern").category("Custom").notes({aNote("a").chordTone(0)}).registerOffset(2)}),
                     bridge})
                .build();

        if (c.invalidChannel)
            project.midiChannel = 0;

        // Copied after the channel edit, so the comparison expects the invalid channel to still be
        // there.
        const auto before = project;
        expectFailureLeavesProject(convertProjectToWrittenNotes(project, c.chord, c.useScale), c.message, project,
                                   before);
    }
}

TEST(ReferencePitchContext, BuildsTheChordOrScaleContext)
{
    ChordSymbol chord;
    ASSERT_TRUE(parseChordSymbol("G7/B", chord).wasOk());
    const ScaleSpec scale{9, "Natural Minor"};

    // Reused by both calls, so the second one must also replace what the chord left behind.
    PitchContext context;
    ASSERT_TRUE(referencePitchContext(scale, "G7/B", false, context).wasOk());
    expectSameContext(context, pitchContextForChord(chord, scale));

    ASSERT_TRUE(referencePitchContext(scale, "not a chord", true, context).wasOk()) << "the chord text is unused";
    expectSameContext(context, pitchContextForScale(scale));
}

TEST(ReferencePitchContext, FailureLeavesTheContextAlone)
{
    PitchContext context;
    // Marker values written by hand. A call that cleared or partly filled the context before it
    // failed would disturb them.
    context.rootPitch = 1;
    context.chordToneCount = 1;
    context.chordTones[0] = 2;

    EXPECT_EQ(referencePitchContext({0, "Major"}, "R", false, context).getErrorMessage(),
              "The reference must be a playable chord");
    EXPECT_EQ(referencePitchContext({0, "Nonesuch"}, "C", true, context).getErrorMessage(),
              "Unsupported reference scale");

    EXPECT_EQ(context.rootPitch, 1);
    EXPECT_EQ(context.chordToneCount, 1);
    EXPECT_EQ(context.chordTones[0], 2);
}

namespace
{
// A song that follows its scale, with a Section of written notes beside another.
class HeldKeysConversion : public ::testing::Test
{
protected:
    // Section 0 uses the pitches 48, 52 and 55, with 48 repeated in the second pattern, plus a
    // written chord at 40 and one adaptive note. Section 1 has a single note at 70. A failed
    // assertion here makes gtest skip the test body.
    void SetUp() override
    {
        NoteEvent withPosition = aNote("e").fixed(52);
        // Gives one fixed note a scale position, so the tests can see that the conversion clears
        // it.
        withPosition.scalePosition = ScalePosition{2, 7, 0};

        Section target = aSection("Verse").withProgression().patterns(
            {aPattern("Pattern")
                 .category("Custom")
                 .notes({aNote("c").fixed(48), withPosition, aNote("g").fixed(55)})
                 .progression({aNote("chord").fixed(40)}),
             aPattern("Pattern").category("Custom").notes(
                 {aNote("c-again").fixed(48), aNote("adaptive").chordTone(2)})});
        Section other = aSection("Bridge").withProgression().patterns(
            {aPattern("Pattern").category("Custom").notes({aNote("other").fixed(70)})});
        project = aProject().pitchSource(PitchSource::scale).sections({target, other}).build();
        ASSERT_TRUE(validateProject(project).wasOk());
        before = project;
    }

    // Compares with the fixture's copy, so a test that edits the project must refresh `before`
    // first.
    void expectFailure(int sectionIndex, const juce::String& message)
    {
        // No conversion can report a negative count, so -7 still standing afterwards shows that a
        // failure does not write the output.
        std::int32_t count = -7;
        expectFailureLeavesProject(convertSectionToHeldKeys(project, sectionIndex, &count), message, project, before);
        EXPECT_EQ(count, -7);
    }

    Project project;
    Project before;
};

// A converted note carries its key index alone. The fixed pitch must read 60 whatever it was
// before, and the offsets are cleared because the index was worked out from the sounding pitch.
void expectHeldKey(const NoteEvent& note, int index)
{
    SCOPED_TRACE(note.id.toStdString());
    EXPECT_EQ(note.target.basis, TargetBasis::input);
    EXPECT_EQ(note.target.index, index);
    EXPECT_EQ(note.target.fixedMidiNote, 60);
    EXPECT_EQ(note.target.chromaticOffset, 0);
    EXPECT_EQ(note.octave, 0);
    EXPECT_FALSE(note.scalePosition.has_value());
}
} // namespace

TEST_F(HeldKeysConversion, DistinctPitchesBecomeKeyIndexesFromTheLowest)
{
    std::int32_t count = 0;
    ASSERT_TRUE(convertSectionToHeldKeys(project, 0, &count).wasOk());

    // The numbering spans the whole Section: 48, 52 and 55 become 0, 1 and 2, and the 48 in the
    // second pattern gets 0 again. The chord at 40 stays out of it, or every index would be one
    // higher.
    EXPECT_EQ(count, 3);
    const auto& section = project.sections[0];
    expectHeldKey(section.sequence[0].notes[0], 0);
    expectHeldKey(section.sequence[0].notes[1], 1);
    expectHeldKey(section.sequence[0].notes[2], 2);
    expectHeldKey(section.sequence[1].notes[0], 0);

    // Written chords and adaptive notes pass through unchanged, as does the other Section. The
    // song also keeps its pitch source; the conversion does not switch it to held keys.
    EXPECT_TRUE(sameNoteEvents(section.sequence[0].progression, before.sections[0].sequence[0].progression));
    EXPECT_EQ(section.sequence[1].notes[1].target.basis, TargetBasis::chord);
    EXPECT_EQ(section.sequence[1].notes[1].target.index, 2);
    EXPECT_TRUE(sameSection(project.sections[1], before.sections[1], false, false));
    EXPECT_EQ(project.pitchSource, PitchSource::scale);
}

TEST_F(HeldKeysConversion, OctaveAndChromaticOffsetCountInThePitch)
{
    // 60 an octave up, 72 and 73 a semitone down all ask for 72; 71 is below it.
    project.sections[0].sequence = {aPattern("Pattern").category("Custom").notes(
        {aNote("a").fixed(60).octave(1), aNote("b").fixed(72), aNote("c").fixed(73).offset(-1), aNote("d").fixed(71)})};

    std::int32_t count = 0;
    ASSERT_TRUE(convertSectionToHeldKeys(project, 0, &count).wasOk());

    // Counting the stored pitches 60, 72, 73 and 71 would give four keys. The sounding ones are 71
    // and 72, so there are two, with 71 as index 0.
    EXPECT_EQ(count, 2);
    const auto& notes = project.sections[0].sequence[0].notes;
    expectHeldKey(notes[0], 1);
    expectHeldKey(notes[1], 1);
    expectHeldKey(notes[2], 1);
    expectHeldKey(notes[3], 0);
}

TEST_F(HeldKeysConversion, ThirtyThreePitchesFitAndThirtyFourDoNot)
{
    for (const int pitches : {33, 34})
    {
        SCOPED_TRACE(pitches);
        std::vector<NoteEvent> notes;

        for (int i = 0; i < pitches; ++i)
            notes.push_back(aNote("n" + juce::String(i)).fixed(40 + i));

        // Starts each round from the fixture's song, since the round with 33 pitches leaves a
        // converted one behind.
        project = before;
        project.sections[0].sequence = {aPattern("Pattern").category("Custom").notes(notes)};
        const auto prepared = project;
        std::int32_t count = 0;
        const auto result = convertSectionToHeldKeys(project, 0, &count);

        if (pitches == 33)
        {
            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ(count, 33);
            // The pitches run from 40 to 72, so the last note has the highest index, 32.
            expectHeldKey(project.sections[0].sequence[0].notes.back(), 32);
        }
        else
        {
            expectFailureLeavesProject(result, "This Section uses more than 33 different pitches", project, prepared);
        }
    }
}

TEST_F(HeldKeysConversion, CountIsOptional)
{
    // Leaves out the count argument. The Section's only pitch, 70, becomes index 0 because indexes
    // are relative to the lowest pitch used.
    ASSERT_TRUE(convertSectionToHeldKeys(project, 1).wasOk());
    expectHeldKey(project.sections[1].sequence[0].notes[0], 0);
}

TEST_F(HeldKeysConversion, FailuresLeaveTheProjectAlone)
{
    {
        SCOPED_TRACE("missing Section");
        // The song has two Sections, so -1 and 2 are the nearest indexes outside the range on
        // either side.
        expectFailure(-1, "Choose an existing Section");
        expectFailure(2, "Choose an existing Section");
    }
    {
        SCOPED_TRACE("only adaptive notes and written chords");
        // The only fixed pitch here is in the progression, which does not count as a note to
        // convert.
        project.sections[1].hasProgression = true;
        project.sections[1].sequence = {aPattern("Pattern")
                                            .category("Custom")
                                            .notes({aNote("adaptive").scaleTone(0)})
                                            .progression({aNote("written-chord").fixed(60)})};
        before = project;
        expectFailure(1, "This Section has no written notes to convert");
    }
}

TEST_F(HeldKeysConversion, WrittenSongCannotFollowHeldKeys)
{
    // Removes the adaptive note, because a written song accepts fixed pitches only. Without this
    // the project would already be invalid before the conversion.
    project.sections[0].sequence[1].notes.pop_back();
    project.pitchSource = PitchSource::written;
    ASSERT_TRUE(validateProject(project).wasOk());
    before = project;

    std::int32_t count = -7;
    const auto result = convertSectionToHeldKeys(project, 0, &count);

    EXPECT_TRUE(result.failed());
    // Compares just the end, which leaves the test independent of any location that validation
    // puts in front of the message.
    EXPECT_TRUE(result.getErrorMessage().endsWith("written notes must use fixed pitches")) << result.getErrorMessage();
    EXPECT_TRUE(sameProject(project, before, false));
    EXPECT_EQ(count, -7);
}

#include "model/WrittenNotes.h"

#include "model/ChordSymbols.h"
#include "model/ProjectValidation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using namespace Dunvane;

namespace
{
NoteEvent makeNote(const juce::String& id, TargetBasis basis, int index, int octave = 0, int chromaticOffset = 0,
                   int fixedMidiNote = 60)
{
    NoteEvent note;
    note.id = id;
    note.target.basis = basis;
    note.target.index = index;
    note.target.fixedMidiNote = fixedMidiNote;
    note.target.chromaticOffset = chromaticOffset;
    note.octave = octave;
    return note;
}

NoteEvent writtenNote(const juce::String& id, int pitch, int octave = 0, int chromaticOffset = 0)
{
    return makeNote(id, TargetBasis::fixed, 0, octave, chromaticOffset, pitch);
}

Performance makePattern(std::vector<NoteEvent> notes, std::vector<NoteEvent> progression = {}, int registerOffset = 0)
{
    Performance pattern;
    pattern.name = "Pattern";
    pattern.category = "Custom";
    pattern.notes = std::move(notes);
    pattern.progression = std::move(progression);
    pattern.modifiers.registerOffset = registerOffset;
    return pattern;
}

Project songWith(PitchSource source, std::vector<Section> sections)
{
    Project project;
    project.pitchSource = source;
    project.scale = {0, "Major"};
    project.sections = std::move(sections);
    return project;
}

Section sectionWith(const juce::String& name, std::vector<Performance> patterns)
{
    Section section;
    section.name = name;
    section.sequence = std::move(patterns);
    section.hasProgression = true;
    return section;
}

std::vector<int> tones(const std::array<int, PitchContext::maxTones>& list, int count)
{
    return {list.begin(), list.begin() + count};
}

void expectSameContext(const PitchContext& a, const PitchContext& b)
{
    EXPECT_EQ(a.rootPitch, b.rootPitch);
    EXPECT_EQ(tones(a.chordTones, a.chordToneCount), tones(b.chordTones, b.chordToneCount));
    EXPECT_EQ(tones(a.scaleTones, a.scaleToneCount), tones(b.scaleTones, b.scaleToneCount));
    EXPECT_EQ(tones(a.inputTones, a.inputToneCount), tones(b.inputTones, b.inputToneCount));
}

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
        int registerOffset;
        juce::String chord;
        bool useScale;
        std::optional<ScaleSpec> sectionScale;
        int expected;
    };

    const std::vector<Case> cases{
        {"octave and register offset clamp to 6", makeNote("n", TargetBasis::chord, 0, 4), 3, "C", false, {}, 120},
        {"chord tone of the reference chord", makeNote("n", TargetBasis::chord, 1), 0, "Am", false, {}, 60},
        {"negative index wraps down", makeNote("n", TargetBasis::chord, -1), 0, "C", false, {}, 43},
        {"scale tone with chromatic offset", makeNote("n", TargetBasis::scale, 2, 0, 1), -1, "C", false, {}, 41},
        {"input tone starts at the bass", makeNote("n", TargetBasis::input, 0), 0, "C/G", false, {}, 43},
        {"written note keeps its pitch", makeNote("n", TargetBasis::fixed, 0, 1, -1, 70), 1, "C", false, {}, 93},
        {"the Section scale as reference", makeNote("n", TargetBasis::chord, 2), 0, "", true, ScaleSpec{2, "Dorian"},
         53},
        {"the song scale as reference", makeNote("n", TargetBasis::scale, 8), 0, "", true, {}, 62},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto section = sectionWith("Verse", {makePattern({c.note}, {}, c.registerOffset)});
        section.scale = c.sectionScale;
        auto project = songWith(PitchSource::scale, {section});

        ASSERT_TRUE(convertProjectToWrittenNotes(project, c.chord, c.useScale).wasOk());

        const auto& converted = project.sections[0].sequence[0].notes[0];
        EXPECT_EQ(converted.target.basis, TargetBasis::fixed);
        EXPECT_EQ(converted.target.fixedMidiNote, c.expected);
        EXPECT_EQ(converted.target.index, c.note.target.index);
        EXPECT_EQ(converted.target.chromaticOffset, 0);
        EXPECT_EQ(converted.octave, 0);
        EXPECT_EQ(project.sections[0].sequence[0].modifiers.registerOffset, 0);
    }
}

TEST(WrittenNotesConversion, WholeSongBecomesWritten)
{
    auto verse = sectionWith("Verse", {makePattern({makeNote("a", TargetBasis::chord, 3, 1, 1)},
                                                   {makeNote("chord-a", TargetBasis::chord, -2)}, 2),
                                       makePattern({makeNote("b", TargetBasis::input, 5, -1)}, {}, -3)});
    auto bridge = sectionWith("Bridge", {makePattern({makeNote("c", TargetBasis::scale, -4, 0, -2)},
                                                     {makeNote("chord-c", TargetBasis::scale, 1)}, 1)});
    bridge.scale = ScaleSpec{9, "Natural Minor"};
    auto project = songWith(PitchSource::chordInput, {verse, bridge});
    const auto before = project;

    ASSERT_TRUE(convertProjectToWrittenNotes(project, "Dm7", false).wasOk());

    EXPECT_EQ(project.pitchSource, PitchSource::written);
    EXPECT_TRUE(validateProject(project).wasOk());

    ChordSymbol dm7;
    ASSERT_TRUE(parseChordSymbol("Dm7", dm7).wasOk());

    for (size_t s = 0; s < project.sections.size(); ++s)
    {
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
        bool unknownBridgeScale;
        bool invalidChannel;
        juce::String message;
    };

    ChordSymbol unused;
    const auto parserMessage = parseChordSymbol("H7", unused).getErrorMessage();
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
        auto bridge = sectionWith("Bridge", {makePattern({makeNote("bridge-scale", TargetBasis::scale, 1)})});

        if (c.unknownBridgeScale)
            bridge.scale = ScaleSpec{0, "Nonesuch"};

        // The first Section converts cleanly, so a failure must also undo its work.
        auto project =
            songWith(PitchSource::scale,
                     {sectionWith("Verse", {makePattern({makeNote("a", TargetBasis::chord, 0)}, {}, 2)}), bridge});

        if (c.invalidChannel)
            project.midiChannel = 0;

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

    PitchContext context;
    ASSERT_TRUE(referencePitchContext(scale, "G7/B", false, context).wasOk());
    expectSameContext(context, pitchContextForChord(chord, scale));

    ASSERT_TRUE(referencePitchContext(scale, "not a chord", true, context).wasOk()) << "the chord text is unused";
    expectSameContext(context, pitchContextForScale(scale));
}

TEST(ReferencePitchContext, FailureLeavesTheContextAlone)
{
    PitchContext context;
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
    void SetUp() override
    {
        auto withPosition = writtenNote("e", 52);
        withPosition.scalePosition = ScalePosition{2, 7, 0};

        auto target = sectionWith(
            "Verse",
            {makePattern({writtenNote("c", 48), withPosition, writtenNote("g", 55)}, {writtenNote("chord", 40)}),
             makePattern({writtenNote("c-again", 48), makeNote("adaptive", TargetBasis::chord, 2)})});
        auto other = sectionWith("Bridge", {makePattern({writtenNote("other", 70)})});
        project = songWith(PitchSource::scale, {target, other});
        ASSERT_TRUE(validateProject(project).wasOk());
        before = project;
    }

    void expectFailure(int sectionIndex, const juce::String& message)
    {
        std::int32_t count = -7;
        expectFailureLeavesProject(convertSectionToHeldKeys(project, sectionIndex, &count), message, project, before);
        EXPECT_EQ(count, -7);
    }

    Project project;
    Project before;
};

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

    EXPECT_EQ(count, 3);
    const auto& section = project.sections[0];
    expectHeldKey(section.sequence[0].notes[0], 0);
    expectHeldKey(section.sequence[0].notes[1], 1);
    expectHeldKey(section.sequence[0].notes[2], 2);
    expectHeldKey(section.sequence[1].notes[0], 0);

    EXPECT_TRUE(sameNoteEvents(section.sequence[0].progression, before.sections[0].sequence[0].progression));
    EXPECT_EQ(section.sequence[1].notes[1].target.basis, TargetBasis::chord);
    EXPECT_EQ(section.sequence[1].notes[1].target.index, 2);
    EXPECT_TRUE(sameSection(project.sections[1], before.sections[1], false, false));
    EXPECT_EQ(project.pitchSource, PitchSource::scale);
}

TEST_F(HeldKeysConversion, OctaveAndChromaticOffsetCountInThePitch)
{
    // 60 an octave up, 72 and 73 a semitone down all ask for 72; 71 is below it.
    project.sections[0].sequence = {makePattern(
        {writtenNote("a", 60, 1), writtenNote("b", 72), writtenNote("c", 73, 0, -1), writtenNote("d", 71)})};

    std::int32_t count = 0;
    ASSERT_TRUE(convertSectionToHeldKeys(project, 0, &count).wasOk());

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
            notes.push_back(writtenNote("n" + juce::String(i), 40 + i));

        project = before;
        project.sections[0].sequence = {makePattern(notes)};
        const auto prepared = project;
        std::int32_t count = 0;
        const auto result = convertSectionToHeldKeys(project, 0, &count);

        if (pitches == 33)
        {
            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ(count, 33);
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
    ASSERT_TRUE(convertSectionToHeldKeys(project, 1).wasOk());
    expectHeldKey(project.sections[1].sequence[0].notes[0], 0);
}

TEST_F(HeldKeysConversion, FailuresLeaveTheProjectAlone)
{
    {
        SCOPED_TRACE("missing Section");
        expectFailure(-1, "Choose an existing Section");
        expectFailure(2, "Choose an existing Section");
    }
    {
        SCOPED_TRACE("only adaptive notes and written chords");
        project.sections[1].hasProgression = true;
        project.sections[1].sequence = {
            makePattern({makeNote("adaptive", TargetBasis::scale, 0)}, {writtenNote("written-chord", 60)})};
        before = project;
        expectFailure(1, "This Section has no written notes to convert");
    }
}

TEST_F(HeldKeysConversion, WrittenSongCannotFollowHeldKeys)
{
    project.sections[0].sequence[1].notes.pop_back();
    project.pitchSource = PitchSource::written;
    ASSERT_TRUE(validateProject(project).wasOk());
    before = project;

    std::int32_t count = -7;
    const auto result = convertSectionToHeldKeys(project, 0, &count);

    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().endsWith("written notes must use fixed pitches")) << result.getErrorMessage();
    EXPECT_TRUE(sameProject(project, before, false));
    EXPECT_EQ(count, -7);
}

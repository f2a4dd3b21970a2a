/*
 * Checks how flattenSection turns the Pattern sequence of one Section into a single Performance,
 * with parallel lists of origins for notes, progression and pedal. The fixture builds a Project
 * whose Section 1 holds two Patterns, and the tests flatten it as built or after changing offsets
 * and repeat counts. Events and origins share one index: entry i of the origins describes entry i
 * of the events, and the expectOrigins helper walks both lists on that footing.
 */
#include "model/SectionFlattening.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Dunvane;
using Dunvane::test::aNote;
using Dunvane::test::aPattern;
using Dunvane::test::aPedal;
using Dunvane::test::aSection;

namespace
{
// One expected row, joining what the flattened event must carry with what its origin must say
// about the source. The flat id reads section:pattern:repeat:source id, and startBeat is
// offsetBeats plus the start in the source Pattern, so a note at 7.5 in a Pattern laid out at beat
// 8 is expected at 15.5.
struct ExpectedOrigin
{
    const char* flatId;
    double startBeat;
    int patternIndex;
    int repeatIndex;
    double offsetBeats;
    const char* sourceId;
};

void expectOrigins(const std::vector<NoteEvent>& events, const std::vector<FlatSection::NoteOrigin>& origins,
                   const std::vector<ExpectedOrigin>& expected)
{
    // Both sizes are asserted before the loop indexes the lists. A failed ASSERT leaves just this
    // helper, so the calling test still runs on.
    ASSERT_EQ(events.size(), expected.size());
    ASSERT_EQ(origins.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].flatId);
        EXPECT_EQ(events[i].id, juce::String(expected[i].flatId));
        EXPECT_DOUBLE_EQ(events[i].startBeat, expected[i].startBeat);
        EXPECT_EQ(origins[i].patternIndex, expected[i].patternIndex);
        EXPECT_EQ(origins[i].repeatIndex, expected[i].repeatIndex);
        EXPECT_DOUBLE_EQ(origins[i].offsetBeats, expected[i].offsetBeats);
        EXPECT_EQ(origins[i].sourceId, juce::String(expected[i].sourceId));
        // The origin's copy of the event is the flattened one, with the new id and start, not the
        // event as it stands in the source Pattern.
        EXPECT_TRUE(sameNoteEvents({origins[i].event}, {events[i]}));
    }
}

class FlattenSectionTest : public ::testing::Test
{
protected:
    // Patterns of 4 beats x 2 and 8 beats x 1, the whole played three times.
    void SetUp() override
    {
        const Performance verse = aPattern("Verse")
                                      .category("Test")
                                      .length(4.0)
                                      .repeats(2)
                                      .quantized(Quantization::eighth)
                                      .registerOffset(2)
                                      .humanize(0.5)
                                      .seed(99)
                                      .notes({aNote("n").at(1.0).octave(1).scaleTone(3)})
                                      .progression({aNote("chord").at(0.0).scaleTone(3)})
                                      .pedals({aPedal("pedal").at(2.0).value(90)});

        const Performance fill = aPattern("Fill")
                                     .category("Other")
                                     .length(8.0)
                                     .repeats(1)
                                     .quantized(Quantization::quarter)
                                     .notes({aNote("m").at(0.0).scaleTone(3), aNote("n").at(7.5).scaleTone(3)});

        project.sections = {Section{}, aSection("Bridge").repeats(3).withProgression().patterns({verse, fill})};
    }

    Project project;
};

TEST_F(FlattenSectionTest, LaysOnePassOutWithOrigins)
{
    const auto flat = flattenSection(project, 1);

    EXPECT_DOUBLE_EQ(flat.performance.lengthBeats, 16.0); // the Section's own repeats are not unrolled
    expectOrigins(flat.performance.notes, flat.noteOrigins,
                  {{"section:0:0:n", 1.0, 0, 0, 0.0, "n"},
                   {"section:0:1:n", 5.0, 0, 1, 4.0, "n"},
                   {"section:1:0:m", 8.0, 1, 0, 8.0, "m"},
                   {"section:1:0:n", 15.5, 1, 0, 8.0, "n"}});
    expectOrigins(flat.performance.progression, flat.progressionOrigins,
                  {{"section:0:0:chord", 0.0, 0, 0, 0.0, "chord"}, {"section:0:1:chord", 4.0, 0, 1, 4.0, "chord"}});

    ASSERT_EQ(flat.performance.pedal.size(), 2u);
    ASSERT_EQ(flat.pedalOrigins.size(), 2u);

    // Repeat i of the 4-beat Pattern shifts the pedal at beat 2 by 4 * i, which gives starts of 2
    // and 6.
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const auto& pedal = flat.performance.pedal[i];
        const auto& origin = flat.pedalOrigins[i];
        EXPECT_EQ(pedal.id, "section:0:" + juce::String(static_cast<int>(i)) + ":pedal");
        EXPECT_DOUBLE_EQ(pedal.startBeat, 2.0 + 4.0 * static_cast<double>(i));
        EXPECT_EQ(pedal.value, 90);
        EXPECT_EQ(origin.patternIndex, 0);
        EXPECT_EQ(origin.repeatIndex, static_cast<int>(i));
        EXPECT_DOUBLE_EQ(origin.offsetBeats, 4.0 * static_cast<double>(i));
        EXPECT_EQ(origin.sourceId, "pedal");
        EXPECT_EQ(origin.event.id, pedal.id);
        EXPECT_DOUBLE_EQ(origin.event.startBeat, pedal.startBeat);
    }
}

TEST_F(FlattenSectionTest, FoldsRegisterOffsetsIntoOctavesAndKeepsTheRest)
{
    const auto flat = flattenSection(project, 1);
    ASSERT_EQ(flat.performance.notes.size(), 4u);

    // Starts from the source note and changes the id, start and octave alone, so another compared
    // field that got lost would fail the test. The octave is 1 from the note plus 2 from the
    // register offset.
    auto expected = project.sections[1].sequence[0].notes[0];
    expected.id = "section:0:0:n";
    expected.startBeat = 1.0;
    expected.octave = 3;
    EXPECT_TRUE(sameNoteEvents({flat.performance.notes[0]}, {expected}));
    EXPECT_EQ(flat.performance.notes[2].octave, 0); // the second Pattern has no offset

    struct Case
    {
        int registerOffset;
        int octave;
        int flattened;
    };

    // The sum of offset and octave is held to -6..6: 3 + 4 gives 6 rather than 7 and -3 - 4 gives
    // -6, while 3 + 3 lands on the limit.
    for (const auto& c : std::vector<Case>{{3, 4, 6}, {-3, -4, -6}, {3, 3, 6}, {-2, 1, -1}, {0, -4, -4}})
    {
        SCOPED_TRACE(c.registerOffset * 10 + c.octave);
        auto changed = project;
        auto& pattern = changed.sections[1].sequence[0];
        pattern.modifiers.registerOffset = c.registerOffset;
        pattern.notes[0].octave = c.octave;
        pattern.progression[0].octave = c.octave;

        const auto flatChanged = flattenSection(changed, 1);
        EXPECT_EQ(flatChanged.performance.notes[0].octave, c.flattened);
        // Index 1 is the second repeat, so the offset has to reach later repeats as well as the
        // first.
        EXPECT_EQ(flatChanged.performance.progression[1].octave, c.flattened);
        EXPECT_EQ(flatChanged.noteOrigins[1].event.octave, c.flattened);
    }
}

TEST_F(FlattenSectionTest, TakesTheSectionNameAndTheFirstPatternsSettings)
{
    const auto flat = flattenSection(project, 1);
    const auto& performance = flat.performance;

    EXPECT_EQ(performance.name, "Bridge");
    EXPECT_EQ(performance.category, "Test");
    EXPECT_EQ(performance.quantization, Quantization::eighth);
    // Repeats are already laid out and the offset is already in the octaves, so both values are
    // neutral here; keeping Verse's 2 for either would apply it twice.
    EXPECT_EQ(performance.repeatCount, 1);
    EXPECT_EQ(performance.modifiers.registerOffset, 0);
    EXPECT_DOUBLE_EQ(performance.modifiers.humanize, 0.5);
    EXPECT_EQ(performance.modifiers.variationSeed, 99u);
}

TEST_F(FlattenSectionTest, PatternWithoutRepeatsAddsNothing)
{
    // Without repeats Verse takes up no beats, so Fill moves from beat 8 to beat 0. Its pattern
    // index stays 1, because ids and origins count positions in the sequence.
    project.sections[1].sequence[0].repeatCount = 0;
    const auto flat = flattenSection(project, 1);

    EXPECT_DOUBLE_EQ(flat.performance.lengthBeats, 8.0);
    expectOrigins(flat.performance.notes, flat.noteOrigins,
                  {{"section:1:0:m", 0.0, 1, 0, 0.0, "m"}, {"section:1:0:n", 7.5, 1, 0, 0.0, "n"}});
    EXPECT_TRUE(flat.performance.progression.empty());
    EXPECT_TRUE(flat.performance.pedal.empty());
}

TEST_F(FlattenSectionTest, NoSectionGivesAnEmptyDefaultPattern)
{
    const auto before = project;

    // -1 and 2 lie outside the two Sections, while 0 exists but has no Patterns.
    for (const auto index : {-1, 0, 2})
    {
        SCOPED_TRACE(index);
        const auto flat = flattenSection(project, index);
        EXPECT_TRUE(samePattern(flat.performance, Performance{}, true));
        // Spelled out as well, because the comparison with Performance{} would follow a change of
        // the defaults.
        EXPECT_DOUBLE_EQ(flat.performance.lengthBeats, 4.0);
        EXPECT_EQ(flat.performance.quantization, Quantization::sixteenth);
        EXPECT_TRUE(flat.noteOrigins.empty());
        EXPECT_TRUE(flat.progressionOrigins.empty());
        EXPECT_TRUE(flat.pedalOrigins.empty());
    }

    EXPECT_TRUE(sameProject(project, before, false));
}
} // namespace

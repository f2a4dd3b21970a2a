#include "model/SectionCommands.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace Dunvane;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::makePedal;
using Dunvane::test::projectWith;

namespace
{
void expectRefused(Project project, int sectionIndex, double beats, const juce::String& message)
{
    const auto before = project;
    const auto result = sectionWithDuration(project, sectionIndex, beats);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), message);
    EXPECT_TRUE(sameProject(project, before, false));
}

std::vector<double> lengthsOf(const Project& project)
{
    std::vector<double> lengths;

    for (const auto& pattern : project.sections[0].sequence)
        lengths.push_back(pattern.lengthBeats * pattern.repeatCount);

    return lengths;
}
} // namespace

TEST(SectionWithDuration, ShorteningUnrollsThePatternTheNewEndFallsIn)
{
    auto project = projectWith({makePattern("Loop", "Test", 4.0, 4)});

    ASSERT_TRUE(sectionWithDuration(project, 0, 6.0).wasOk());
    const auto& sequence = project.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 2u);
    EXPECT_EQ(sequence[0].lengthBeats, 4.0);
    EXPECT_EQ(sequence[1].lengthBeats, 2.0);
    EXPECT_EQ(sequence[0].repeatCount, 1);
    EXPECT_EQ(sequence[1].repeatCount, 1);
    EXPECT_EQ(sequence[1].name, "Loop");
}

TEST(SectionWithDuration, ShorteningKeepsWholePatternsAndDropsLaterOnes)
{
    auto project = projectWith(
        {makePattern("A", "Test", 4.0, 2), makePattern("B", "Test", 3.0, 2), makePattern("C", "Test", 8.0)});
    project.sections[0].sequence[1].notes = {fixedNote("b", 0.5)};

    // B's repeats become single copies, the second cut to 1 beat; C goes.
    ASSERT_TRUE(sectionWithDuration(project, 0, 12.0).wasOk());
    EXPECT_EQ(lengthsOf(project), (std::vector<double>{8.0, 3.0, 1.0}));
    EXPECT_EQ(project.sections[0].sequence[0].repeatCount, 2);
    EXPECT_EQ(project.sections[0].sequence[2].repeatCount, 1);
    EXPECT_EQ(project.sections[0].sequence[2].notes.size(), 1u);

    // A new end on a Pattern boundary keeps the Patterns before it whole.
    auto boundary = projectWith({makePattern("A", "Test", 4.0, 2), makePattern("B", "Test", 3.0, 2)});
    ASSERT_TRUE(sectionWithDuration(boundary, 0, 8.0).wasOk());
    ASSERT_EQ(boundary.sections[0].sequence.size(), 1u);
    EXPECT_EQ(boundary.sections[0].sequence[0].repeatCount, 2);
}

TEST(SectionWithDuration, LengtheningGrowsASingleLastPatternOrAppendsAnEmptyOne)
{
    auto single = projectWith({makePattern("A", "Test", 4.0, 2), makePattern("B", "Test", 4.0)});
    ASSERT_TRUE(sectionWithDuration(single, 0, 14.0).wasOk());
    EXPECT_EQ(lengthsOf(single), (std::vector<double>{8.0, 6.0}));

    auto repeated = makePattern("Loop", "Test", 4.0, 2);
    repeated.notes = {fixedNote("n", 1.0)};
    repeated.pedal = {makePedal("p", 0.0)};
    repeated.modifiers.registerOffset = 2;
    auto project = projectWith({repeated});

    ASSERT_TRUE(sectionWithDuration(project, 0, 10.0).wasOk());
    const auto& sequence = project.sections[0].sequence;
    ASSERT_EQ(sequence.size(), 2u);
    EXPECT_EQ(sequence[0].repeatCount, 2);
    EXPECT_EQ(sequence[1].lengthBeats, 2.0);
    EXPECT_EQ(sequence[1].repeatCount, 1);
    EXPECT_EQ(sequence[1].modifiers.registerOffset, 2);
    EXPECT_TRUE(sequence[1].notes.empty());
    EXPECT_TRUE(sequence[1].pedal.empty());
}

TEST(SectionWithDuration, AnEqualDurationChangesNothing)
{
    auto project = projectWith({makePattern("Loop", "Test", 4.0, 4)});
    project.sections[0].hasProgression = true;
    const auto before = project;

    // Equal lengths succeed before the progression is even looked at.
    ASSERT_TRUE(sectionWithDuration(project, 0, 16.0).wasOk());
    EXPECT_TRUE(sameProject(project, before, false));
}

TEST(SectionWithDuration, RefusesDurationsItCannotSet)
{
    auto loop = makePattern("Loop", "Test", 4.0, 4);
    auto project = projectWith({loop});
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const juce::String rangeMessage = "Choose a Section duration between 1 and 64 bars";

    for (const auto beats : {0.0, -4.0, 256.5, nan, std::numeric_limits<double>::infinity()})
        expectRefused(project, 0, beats, rangeMessage);

    expectRefused(project, 1, 8.0, rangeMessage);
    expectRefused(project, -1, 8.0, rangeMessage);

    auto withNote = project;
    withNote.sections[0].sequence[0].notes = {fixedNote("n", 0.0)};
    expectRefused(withNote, 0, 6.0,
                  "Notes start beyond that duration. Move or remove them before shortening the Section.");

    auto withChord = project;
    withChord.sections[0].sequence[0].progression = {fixedNote("c", 0.0)};
    expectRefused(withChord, 0, 6.0,
                  "Notes start beyond that duration. Move or remove them before shortening the Section.");

    auto withPedal = project;
    withPedal.sections[0].sequence[0].pedal = {makePedal("p", 0.0)};
    expectRefused(withPedal, 0, 6.0,
                  "Sustain starts beyond that duration. Move or remove it before shortening the Section.");

    auto withProgression = project;
    withProgression.sections[0].hasProgression = true;
    expectRefused(withProgression, 0, 8.0,
                  "This Section follows its progression duration. Import a new progression to change it.");

    // Unrolling the repeated last Pattern would need 17 Patterns: validation refuses it.
    std::vector<Performance> patterns(9, makePattern("Single", "Test"));
    patterns.push_back(makePattern("Repeated", "Test", 4.0, 8));
    expectRefused(projectWith(patterns), 0, 66.0, "$.sections[0].sequence: must contain 1 to 16 patterns");
}

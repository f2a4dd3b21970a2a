/*
 * Pins the project that makeDefaultProject builds: a single fresh Section with a single empty
 * Pattern of sixteen beats. The first two tests look at the model itself, and the others pass it
 * on to validation, compilation and JSON writing. Each test builds its own project, so they share
 * no state.
 */
#include "engine/StarterProject.h"
#include "engine/SectionCompiler.h"
#include "model/ProjectJson.h"
#include "model/ProjectValidation.h"
#include "model/SectionCommands.h"
#include "support/FreshSectionChecks.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using Dunvane::test::expectFreshSection;

namespace
{
TEST(StarterProjectTest, HoldsOneSectionWithOneEmptySixteenBeatPattern)
{
    const auto project = makeDefaultProject();

    EXPECT_EQ(project.version, 11);
    EXPECT_EQ(project.name, "Main");
    EXPECT_EQ(project.midiChannel, 1);
    EXPECT_EQ(project.pitchSource, PitchSource::written);
    EXPECT_EQ(project.scale.root, 0);
    EXPECT_EQ(project.scale.name, "Major");
    EXPECT_EQ(project.previewChord, "Cmaj7");
    EXPECT_EQ(project.sectionPlaybackMode, SectionPlaybackMode::loopSection);
    EXPECT_EQ(project.activeSectionIndex, 0);
    // Stops the test here on a wrong count, since front() on an empty vector is undefined.
    ASSERT_EQ(project.sections.size(), 1u);

    const auto& section = project.sections.front();
    expectFreshSection(section, "Section 1");
}

TEST(StarterProjectTest, ItsSectionIsAFreshSectionOne)
{
    // Compares with what makeDefaultSection gives for the same name, so the starter Section and a
    // newly made one cannot drift apart unnoticed.
    EXPECT_TRUE(sameSection(makeDefaultProject().sections.front(), makeDefaultSection("Section 1"), false, false));
}

TEST(StarterProjectTest, IsValidAndCompilesToSilentSixteenBeats)
{
    const auto project = makeDefaultProject();
    // Validation comes first and ends the test on failure, so a compile error below is not just an
    // invalid project.
    ASSERT_TRUE(validateProject(project).wasOk());

    std::shared_ptr<const CompiledProject> compiled;
    ASSERT_TRUE(compileProject(project, compiled).wasOk());
    ASSERT_NE(compiled, nullptr);

    ASSERT_EQ(compiled->sections.size(), 1u);
    const auto& timeline = compiled->sections.front();
    // There are no notes to measure, so the sixteen beats must come from the Pattern's length.
    EXPECT_EQ(timeline.lengthBeats, 16.0);
    EXPECT_EQ(timeline.channel, 1);
    EXPECT_TRUE(timeline.notes.empty());
    EXPECT_TRUE(timeline.pedals.empty());
    EXPECT_TRUE(timeline.spans.empty());

    // The outer list has an entry for the Section even though that entry is empty.
    ASSERT_EQ(compiled->sectionVariations.size(), 1u);
    EXPECT_TRUE(compiled->sectionVariations.front().empty());
    EXPECT_EQ(compiled->sectionStarts, std::vector<double>{0.0});
    EXPECT_EQ(compiled->song.lengthBeats, 16.0);
    EXPECT_TRUE(compiled->song.notes.empty());
    // Compares addresses: the lookup must return the stored timeline of Section 0 itself, not an
    // equal copy.
    EXPECT_EQ(&compiled->timelineFor(0, -1), &timeline);
}

TEST(StarterProjectTest, WritesOneSectionWithOnePatternAsJson)
{
    const auto json = projectToJson(makeDefaultProject());
    // getArray returns null when the value is not an array, so the pointer is checked before use.
    // It points into json, which has to stay alive meanwhile.
    const auto* sections = json["sections"].getArray();

    ASSERT_NE(sections, nullptr);
    ASSERT_EQ(sections->size(), 1);

    const auto* sequence = sections->getReference(0)["sequence"].getArray();
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->size(), 1);
}
} // namespace

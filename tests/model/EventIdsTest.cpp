/*
 * Checks that the ids of a section's events are added to a set the caller owns.
 */
#include "model/EventIds.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using Dunvane::test::fixedNote;
using Dunvane::test::makePattern;
using Dunvane::test::makePedal;

TEST(EventIdsTest, TakesNotesProgressionAndPedalOfEveryPatternAndKeepsWhatWasThere)
{
    auto first = makePattern("first", "Lead");
    first.notes = {fixedNote("n1", 0.0), fixedNote("shared", 1.0)};
    first.progression = {fixedNote("chord", 0.0, 4.0)};
    auto second = makePattern("second", "Lead");
    second.notes = {fixedNote("shared", 2.0)};
    second.pedal = {makePedal("hold", 0.0)};

    Section section;
    section.sequence = {first, second};

    // The set already holds an id, which must survive because insertion adds and does not replace.
    // "shared" occurs in both patterns but, this being a set, appears once in the result.
    std::set<juce::String> ids{"earlier"};
    insertEventIds(section, ids);

    EXPECT_EQ(ids, (std::set<juce::String>{"chord", "earlier", "hold", "n1", "shared"}));
}

TEST(EventIdsTest, SectionWithoutPatternsAddsNothing)
{
    std::set<juce::String> ids;
    insertEventIds(Section{}, ids);
    EXPECT_TRUE(ids.empty());
}

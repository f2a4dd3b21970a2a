/*
 * Checks that new note ids are numbered upwards and pass over ids already used in the pattern.
 */
#include "ui/timeline/NewNoteIds.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using Dunvane::test::fixedNote;

namespace
{
TEST(NewNoteIdsTest, CountsFromTheEventsAndSkipsIdsInUse)
{
    Performance pattern;
    pattern.notes = {fixedNote("a", 0.0), fixedNote("note-user-4", 1.0)};
    pattern.progression = {fixedNote("note-user-3", 0.0)};
    pattern.pedal = {Dunvane::test::makePedal("note-user-6", 0.0)};

    NewNoteIds ids(pattern);
    EXPECT_EQ(ids.next(), "note-user-5") << "3 and 4 are taken";
    EXPECT_EQ(ids.next(), "note-user-7") << "6 is a pedal's";
    // The ids handed out were never added to the pattern, so the generator itself has to move on
    // after each.
    EXPECT_EQ(ids.next(), "note-user-8");
}

TEST(NewNoteIdsTest, AnEmptyPatternStartsAtOne)
{
    EXPECT_EQ(NewNoteIds(Performance()).next(), "note-user-1");
}
} // namespace

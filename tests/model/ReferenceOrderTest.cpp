/*
 * Ranks events by where their id first occurs in a reference list, ignoring the events' own
 * starts, and sorts edited notes and pedals by that rank. Finding a note by id follows the same
 * first-match rule when an id repeats. Whole orders are compared as one string of ids.
 */
#include "model/ReferenceOrder.h"

#include "support/SongBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Dunvane;
using Dunvane::test::fixedNote;
using Dunvane::test::makePedal;

namespace
{
// Joins the ids with spaces so one comparison checks a whole order; this works because the ids
// used here contain no spaces.
template <typename Event>
juce::String idsOf(const std::vector<Event>& events)
{
    juce::StringArray ids;

    for (const auto& event : events)
        ids.add(event.id);

    return ids.joinIntoString(" ");
}

TEST(ReferenceOrder, ComparesByFirstPositionInTheReference)
{
    const std::vector<NoteEvent> reference = {fixedNote("b", 0.0), fixedNote("a", 1.0), fixedNote("b", 2.0)};

    // b ranks 0 and a ranks 1, so b comes first despite its later start of 9.0. Ranking by the
    // last b, at index 2, would turn the answer round.
    EXPECT_TRUE(referenceOrderLess(fixedNote("b", 9.0), fixedNote("a", 0.0), reference));
    EXPECT_FALSE(referenceOrderLess(fixedNote("a", 0.0), fixedNote("b", 9.0), reference));
    // Unknown ids come after every known one and tie among themselves.
    EXPECT_TRUE(referenceOrderLess(fixedNote("a", 0.0), fixedNote("new", 0.0), reference));
    EXPECT_FALSE(referenceOrderLess(fixedNote("new", 0.0), fixedNote("other", 0.0), reference));
}

TEST(ReferenceOrder, SortingPutsUnknownEventsLastInTheirOwnOrder)
{
    const std::vector<NoteEvent> reference = {fixedNote("a", 0.0), fixedNote("b", 0.0), fixedNote("c", 0.0)};
    // new2 stands before new1 on purpose: ordering unknown ids by name would swap them, while a
    // stable sort keeps them as they are.
    std::vector<NoteEvent> edited = {fixedNote("new2", 0.0), fixedNote("c", 0.0), fixedNote("new1", 0.0),
                                     fixedNote("a", 0.0)};
    sortInReferenceOrder(edited, reference);
    EXPECT_EQ(idsOf(edited), "a c new2 new1");

    const std::vector<PedalEvent> pedalReference = {makePedal("p2", 0.0), makePedal("p1", 4.0)};
    std::vector<PedalEvent> pedals = {makePedal("p1", 0.0), makePedal("q", 0.0), makePedal("p2", 0.0)};
    sortInReferenceOrder(pedals, pedalReference);
    EXPECT_EQ(idsOf(pedals), "p2 p1 q");
}

TEST(ReferenceOrder, FindNoteByIdGivesTheFirstMatch)
{
    std::vector<NoteEvent> notes = {fixedNote("a", 0.0), fixedNote("b", 1.0), fixedNote("b", 2.0)};

    const auto found = findNoteById(notes, "b");
    ASSERT_NE(found, notes.end());
    EXPECT_EQ(found->startBeat, 1.0);
    EXPECT_EQ(findNoteById(notes, "missing"), notes.end());
    found->startBeat = 5.0; // a mutable range gives a mutable iterator
    EXPECT_EQ(notes[1].startBeat, 5.0);
}
} // namespace

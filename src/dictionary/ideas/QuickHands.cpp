/*
 * Builds a two-bar pattern in which two tracks alternate on a sixteenth grid, so together they
 * sound like one continuous figure.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Starts fall on every half beat. A length of 0.2 ends each note before the chord table's next
// slot: 0.5 + 0.2 = 0.7, and the dyad enters at 0.75.
constexpr IdeaNote bassNotes[] = {
    {36, 0.0, 0.2, 96}, {48, 0.5, 0.2, 72}, {43, 1.0, 0.2, 84}, {48, 1.5, 0.2, 70},
    {36, 2.0, 0.2, 84}, {48, 2.5, 0.2, 74}, {43, 3.0, 0.2, 84}, {55, 3.5, 0.2, 72},
    {43, 4.0, 0.2, 96}, {55, 4.5, 0.2, 72}, {50, 5.0, 0.2, 84}, {55, 5.5, 0.2, 70},
    {43, 6.0, 0.2, 84}, {55, 6.5, 0.2, 74}, {50, 7.0, 0.2, 84}, {47, 7.5, 0.2, 72},
};

// Dyads fall a quarter-beat after the bass notes. None is placed in the fourth beat of either bar,
// so the bass finishes each bar alone. Lengthening notes past 0.25 would make the hands overlap.
constexpr IdeaNote chordsNotes[] = {
    {64, 0.25, 0.2, 80}, {67, 0.25, 0.2, 66}, {67, 0.75, 0.2, 74}, {72, 0.75, 0.2, 70}, {64, 1.25, 0.2, 80},
    {67, 1.25, 0.2, 66}, {67, 1.75, 0.2, 74}, {72, 1.75, 0.2, 70}, {72, 2.25, 0.2, 80}, {76, 2.25, 0.2, 74},
    {67, 2.75, 0.2, 74}, {72, 2.75, 0.2, 70}, {59, 4.25, 0.2, 80}, {62, 4.25, 0.2, 66}, {62, 4.75, 0.2, 74},
    {67, 4.75, 0.2, 70}, {59, 5.25, 0.2, 80}, {62, 5.25, 0.2, 66}, {62, 5.75, 0.2, 74}, {67, 5.75, 0.2, 70},
    {67, 6.25, 0.2, 80}, {71, 6.25, 0.2, 74}, {71, 6.75, 0.2, 74}, {74, 6.75, 0.2, 70},
};
} // namespace

void buildQuickHands(Idea& idea)
{
    idea =
        Idea("quick-hands", "Quick Hands", "Performance", 2, "Busy",
             "A fast two-hand figuration: the left hand takes the strong sixteenths, the right answers with staccato "
             "dyads between them.",
             {"two hands", "sixteenths", "staccato"}, {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes)});
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 43, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

/*
 * Builds a two-bar loop in which bass and chords take turns on the beats under a sparse melody.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Each bar plays the root and then its fifth: 36 and 43, then 33 and 40. A length of 0.9 clears
// the chord on the next beat.
constexpr IdeaNote bassNotes[] = {
    {36, 0.0, 0.9, 75},
    {43, 2.0, 0.9, 68},
    {33, 4.0, 0.9, 72},
    {40, 6.0, 0.9, 66},
};

// The second answer in each bar repeats the first at 6 less velocity, such as 64 then 58. Only the
// middle voice changes between bars, from 55 to 57.
constexpr IdeaNote chordsNotes[] = {
    {52, 1.0, 0.75, 64}, {55, 1.0, 0.75, 62}, {60, 1.0, 0.75, 59}, {52, 3.0, 0.75, 58},
    {55, 3.0, 0.75, 56}, {60, 3.0, 0.75, 53}, {52, 5.0, 0.75, 64}, {57, 5.0, 0.75, 62},
    {60, 5.0, 0.75, 59}, {52, 7.0, 0.75, 58}, {57, 7.0, 0.75, 56}, {60, 7.0, 0.75, 53},
};

constexpr IdeaNote melodyNotes[] = {
    {79, 0.5, 1.0, 73}, {76, 2.0, 0.7, 68}, {74, 3.0, 1.0, 66},
    {76, 4.5, 1.0, 70}, {74, 6.0, 0.7, 65}, {72, 7.0, 1.0, 63},
};
} // namespace

void buildSlowOrbit(Idea& idea)
{
    idea = Idea("slow-orbit", "Slow Orbit", "Performance", 2, "Medium",
                "Soft half-note bass pulses, short chord answers and a melody that settles on the root.",
                {"ambient", "slow", "spacious"},
                {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes), ideaTrack("Melody", melodyNotes)});
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 33, {0, 3, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

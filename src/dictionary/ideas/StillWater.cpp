/*
 * Builds two bars in which bass and chords change together while the melody waits a beat before
 * entering in each bar.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
constexpr IdeaNote bassNotes[] = {
    {36, 0.0, 3.9, 70},
    {41, 4.0, 3.9, 67},
};

// The first voicing, 52, 55, 59, 62, has no C, so the root comes from the bass note 36. Velocity
// drops by 3 per voice upward.
constexpr IdeaNote chordsNotes[] = {
    {52, 0.0, 3.8, 62}, {55, 0.0, 3.8, 59}, {59, 0.0, 3.8, 56}, {62, 0.0, 3.8, 53},
    {53, 4.0, 3.8, 60}, {57, 4.0, 3.8, 57}, {60, 4.0, 3.8, 54}, {64, 4.0, 3.8, 51},
};

// The final 72 starts at 7.5 and ends exactly at 8.0, the end of bar two.
constexpr IdeaNote melodyNotes[] = {
    {67, 1.0, 1.25, 76}, {64, 2.75, 0.65, 68}, {62, 3.5, 0.45, 64}, {69, 5.0, 0.9, 74},
    {67, 6.0, 0.5, 70},  {64, 6.75, 0.65, 66}, {72, 7.5, 0.5, 62},
};
} // namespace

void buildStillWater(Idea& idea)
{
    idea = Idea("still-water", "Still Water", "Performance", 2, "Medium",
                "Two open chords, held bass notes and a melody with room between its answers.",
                {"ambient", "calm", "held"},
                {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes), ideaTrack("Melody", melodyNotes)});
    idea.guide = {
        {0.0, 4.0, 36, {0, 2, 4, 7, 11}},
        {4.0, 4.0, 41, {0, 4, 7, 11}},
    };
}
} // namespace Dunvane::DictionaryIdeas

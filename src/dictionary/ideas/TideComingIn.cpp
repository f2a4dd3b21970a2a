/*
 * Builds a two-bar crescendo across three tracks, with the loose timing and the growth in volume
 * both written directly into the note tables.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Starts lie 0.01 to 0.04 after the beat and never before it. The rise is not strict: 52 dips to
// 48 before reaching 60.
constexpr IdeaNote bassNotes[] = {
    {36, 0.02, 1.9, 52}, {43, 1.03, 0.9, 48}, {48, 2.01, 1.9, 60},
    {41, 4.02, 1.9, 70}, {48, 5.04, 0.9, 66}, {53, 6.01, 1.8, 78},
};

// Notes of a roll enter 0.04 or 0.05 apart. Each bar opens with three notes and follows with four,
// adding 67 and then 69 on top.
constexpr IdeaNote chordsNotes[] = {
    {55, 0.52, 1.4, 46}, {60, 0.56, 1.36, 44}, {64, 0.6, 1.3, 48},  {55, 2.5, 1.4, 56},   {60, 2.55, 1.35, 54},
    {64, 2.59, 1.3, 58}, {67, 2.63, 1.25, 56}, {57, 4.51, 1.4, 66}, {60, 4.55, 1.35, 64}, {65, 4.6, 1.3, 68},
    {57, 6.5, 1.4, 78},  {60, 6.54, 1.35, 76}, {65, 6.58, 1.3, 80}, {69, 6.62, 1.3, 82},
};

// Velocity grows from 54 to 96 along with the pitch, and the last note ends at 7.93, inside the
// two bars.
constexpr IdeaNote melodyNotes[] = {
    {72, 1.02, 0.45, 54}, {74, 1.53, 0.45, 56}, {76, 2.03, 0.9, 62},  {79, 3.02, 0.45, 66},
    {76, 3.52, 0.45, 62}, {81, 4.03, 0.9, 76},  {84, 5.02, 0.45, 80}, {81, 5.53, 0.45, 76},
    {84, 6.02, 0.45, 86}, {86, 6.53, 0.45, 90}, {89, 7.03, 0.9, 96},
};
} // namespace

void buildTideComingIn(Idea& idea)
{
    idea = Idea("tide-coming-in", "Tide Coming In", "Performance", 2, "Medium",
                "A two-bar swell with loose timing: every hand grows from soft to full while rolled chords widen and "
                "the melody climbs two octaves.",
                {"crescendo", "humanized", "swell"},
                {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes), ideaTrack("Melody", melodyNotes)});
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 41, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

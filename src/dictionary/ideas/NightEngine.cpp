/*
 * Builds a two-bar groove from three interlocking tracks that share one harmony per bar, A minor
 * seventh and then F major seventh.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// No bass note starts together with a chord; the hits at 0.0, 0.75 and 1.5 fall around the chords
// at 0.5, 1.25 and 2.0. Moving either table's starts breaks that interlock.
constexpr IdeaNote bassNotes[] = {
    {33, 0.0, 0.4, 95}, {45, 0.75, 0.3, 80}, {33, 1.5, 0.4, 88}, {43, 2.5, 0.3, 76}, {45, 3.0, 0.5, 84},
    {41, 4.0, 0.4, 93}, {48, 4.75, 0.3, 78}, {41, 5.5, 0.4, 86}, {40, 6.5, 0.3, 73}, {41, 7.0, 0.5, 82},
};

// These voicings leave out the root: 55, 60, 64 is G, C, E over the bass A, and 52, 57, 60 is E,
// A, C over F.
constexpr IdeaNote chordsNotes[] = {
    {55, 0.5, 0.25, 72},  {60, 0.5, 0.25, 70},  {64, 0.5, 0.25, 67},  {55, 1.25, 0.35, 66}, {60, 1.25, 0.35, 64},
    {64, 1.25, 0.35, 61}, {55, 2.0, 0.5, 76},   {60, 2.0, 0.5, 74},   {64, 2.0, 0.5, 71},   {55, 3.5, 0.25, 68},
    {60, 3.5, 0.25, 66},  {64, 3.5, 0.25, 63},  {52, 4.5, 0.25, 72},  {57, 4.5, 0.25, 70},  {60, 4.5, 0.25, 67},
    {52, 5.25, 0.35, 66}, {57, 5.25, 0.35, 64}, {60, 5.25, 0.35, 61}, {52, 6.75, 0.5, 70},  {57, 6.75, 0.5, 68},
    {60, 6.75, 0.5, 65},
};

// The last note runs from 7.0 for 1.0, ending exactly at the two-bar limit of 8.0.
constexpr IdeaNote melodyNotes[] = {
    {72, 1.5, 0.4, 78}, {76, 2.0, 0.4, 82}, {79, 2.5, 0.65, 87}, {76, 3.25, 0.4, 80},
    {77, 5.5, 0.4, 80}, {76, 6.0, 0.4, 78}, {72, 6.5, 0.4, 76},  {69, 7.0, 1.0, 73},
};
} // namespace

void buildNightEngine(Idea& idea)
{
    idea = Idea("night-engine", "Night Engine", "Performance", 2, "Busy",
                "A minor-coloured two-bar groove with syncopated bass, clipped chords and a short hook.",
                {"minor colour", "syncopated", "hook"},
                {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes), ideaTrack("Melody", melodyNotes)});
    idea.guide = {
        {0.0, 4.0, 33, {0, 3, 7, 10}},
        {4.0, 4.0, 41, {0, 4, 7, 11}},
    };
}
} // namespace Dunvane::DictionaryIdeas

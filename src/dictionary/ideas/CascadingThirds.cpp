/*
 * Fills a one-bar idea of bass and single chord tones over one guide chord.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
constexpr IdeaNote bassNotes[] = {
    {36, 0.0, 0.7, 102},
    {36, 3.0, 0.7, 100},
};

// Notes half a beat apart last 0.7, so each overlaps the next by 0.2. Beat 3.0 is left to the
// bass, and the last note ends exactly at 4.0.
constexpr IdeaNote chordsNotes[] = {
    {55, 0.5, 0.7, 88}, {52, 1.0, 0.7, 94}, {59, 1.5, 0.7, 82},
    {55, 2.0, 0.7, 96}, {52, 2.5, 0.7, 86}, {60, 3.5, 0.5, 78},
};
} // namespace

void buildCascadingThirds(Idea& idea)
{
    idea = Idea("cascading-thirds", "Cascading Thirds", "Performance", 1, "Medium",
                "Thirds cascade down over a simple bass in a one-bar piano figure.", {"thirds", "cascade", "one bar"},
                {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes)});
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7, 11}},
    };
}
} // namespace Dunvane::DictionaryIdeas

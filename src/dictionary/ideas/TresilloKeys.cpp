/*
 * Fills the caller's Idea with a one-bar figure for two tracks and the single guide chord beneath
 * it.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Onsets 0, 1.5 and 3 split four beats into 3, 3 and 2 eighths; chordsNotes repeats them, so move
// both together.
constexpr IdeaNote bassNotes[] = {
    {36, 0.0, 0.4, 104},
    {36, 1.5, 0.4, 96},
    {36, 3.0, 0.4, 100},
};

constexpr IdeaNote chordsNotes[] = {
    {52, 0.0, 0.35, 96}, {55, 0.0, 0.35, 94}, {59, 0.0, 0.35, 92}, {52, 1.5, 0.35, 90}, {55, 1.5, 0.35, 88},
    {59, 1.5, 0.35, 86}, {55, 3.0, 0.35, 94}, {59, 3.0, 0.35, 92}, {60, 3.0, 0.35, 90},
};
} // namespace

void buildTresilloKeys(Idea& idea)
{
    idea = Idea("tresillo-keys", "Tresillo Keys", "Performance", 1, "Medium",
                "A one-bar 3-3-2 figure: bass and seventh-chord stabs land together on the tresillo accents.",
                {"tresillo", "3-3-2", "stabs"}, {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes)});
    // Set after the assignment above, which replaces the whole Idea.
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7, 11}},
    };
}
} // namespace Dunvane::DictionaryIdeas

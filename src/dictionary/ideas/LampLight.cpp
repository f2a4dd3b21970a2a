/*
 * Builds four bars of slow rolled chords over two eight-beat harmonies.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Starts 0.05 apart make the roll. The two lowest notes ring for about 7.5 beats while the upper
// three stop by 3.9, so the re-touch at 4.0 can move 59 to 57 without overlap.
constexpr IdeaNote chordsNotes[] = {
    {48, 0.0, 7.6, 60}, {55, 0.05, 7.5, 56}, {59, 0.1, 3.8, 52},   {62, 0.15, 3.75, 50},
    {64, 0.2, 3.7, 54}, {57, 4.0, 3.6, 50},  {62, 4.05, 3.5, 48},  {64, 4.1, 3.4, 46},
    {41, 8.0, 7.6, 60}, {52, 8.05, 7.5, 56}, {57, 8.1, 3.8, 52},   {64, 8.15, 3.75, 50},
    {72, 8.2, 3.7, 54}, {55, 12.0, 3.6, 50}, {64, 12.05, 3.5, 48}, {72, 12.1, 3.4, 46},
};
} // namespace

void buildLampLight(Idea& idea)
{
    idea = Idea(
        "lamp-light", "Lamp Light", "Chords", 4, "Sparse",
        "Two held five-note voicings, each rolled gently and re-touched in its second bar while one inner voice steps.",
        {"passage", "five voices", "held"}, {ideaTrack("Chords", chordsNotes)});
    // Each chord spans two bars, matching the held low notes.
    idea.guide = {
        {0.0, 8.0, 36, {0, 2, 4, 7, 11}},
        {8.0, 8.0, 41, {0, 4, 7, 11}},
    };
}
} // namespace Dunvane::DictionaryIdeas

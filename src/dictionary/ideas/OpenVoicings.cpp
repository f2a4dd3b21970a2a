/*
 * Builds four bars of three-note chords, one per guide entry, with little movement between them.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Each later note starts 0.015 later and is shorter by the same amount, so a chord releases
// together: 0.03 + 3.87 = 3.9. From the first chord to the second only 55 moves, to 57; then only
// 52 moves, to 53.
constexpr IdeaNote chordsNotes[] = {
    {52, 0.0, 3.9, 66},     {55, 0.015, 3.885, 62}, {60, 0.03, 3.87, 64},    {52, 4.0, 3.9, 66},
    {57, 4.015, 3.885, 62}, {60, 4.03, 3.87, 64},   {53, 8.0, 3.9, 66},      {57, 8.015, 3.885, 62},
    {60, 8.03, 3.87, 64},   {50, 12.0, 3.9, 66},    {55, 12.015, 3.885, 62}, {59, 12.03, 3.87, 64},
};
} // namespace

void buildOpenVoicings(Idea& idea)
{
    idea = Idea("open-voicings", "Open Voicings", "Chords", 4, "Sparse",
                "Four held, closely connected voicings on I, vi, IV and V. Add your own bass or melody.",
                {"open voicings", "held", "wide"}, {ideaTrack("Chords", chordsNotes)});
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 33, {0, 3, 7}},
        {8.0, 4.0, 41, {0, 4, 7}},
        {12.0, 4.0, 43, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

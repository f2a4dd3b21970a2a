/*
 * Builds an eight-bar melody whose long notes each begin a bar on a tone of that bar's guide
 * chord, up to the last two bars, which share one chord.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Runs sit on quarter-beats just before the bar line: 69 ends at 3.4, then 71 at 3.5 and 72 at
// 3.75 lead into 74 at 4.0.
constexpr IdeaNote melodyNotes[] = {
    {69, 0.0, 3.4, 74},  {71, 3.5, 0.2, 60},   {72, 3.75, 0.2, 64},  {74, 4.0, 3.4, 78},   {76, 7.5, 0.2, 62},
    {77, 7.75, 0.2, 66}, {79, 8.0, 3.4, 80},   {81, 11.5, 0.2, 64},  {79, 11.75, 0.2, 62}, {76, 12.0, 3.4, 78},
    {77, 15.5, 0.2, 62}, {79, 15.75, 0.2, 66}, {81, 16.0, 3.4, 84},  {83, 19.5, 0.2, 68},  {84, 19.75, 0.2, 72},
    {86, 20.0, 2.9, 92}, {84, 23.0, 0.2, 72},  {83, 23.25, 0.2, 68}, {81, 23.5, 0.2, 66},  {79, 23.75, 0.2, 64},
    {76, 24.0, 1.9, 80}, {74, 26.0, 0.4, 66},  {72, 26.5, 1.4, 76},  {71, 28.0, 0.4, 62},  {72, 28.5, 3.4, 78},
};
} // namespace

void buildLongWayRound(Idea& idea)
{
    idea = Idea(
        "long-way-round", "Long Way Round", "Melody", 8, "Sparse",
        "Long held tones joined by short connecting runs, climbing to a high point in bar six before settling home.",
        {"long tones", "arc", "slow"}, {ideaTrack("Melody", melodyNotes)});
    // Seven entries cover eight bars because the last one lasts 8.0 beats, from 24.0 to 32.0.
    idea.guide = {
        {0.0, 4.0, 41, {0, 4, 7}},  {4.0, 4.0, 43, {0, 4, 7}},  {8.0, 4.0, 40, {0, 3, 7}},  {12.0, 4.0, 33, {0, 3, 7}},
        {16.0, 4.0, 41, {0, 4, 7}}, {20.0, 4.0, 43, {0, 4, 7}}, {24.0, 8.0, 36, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

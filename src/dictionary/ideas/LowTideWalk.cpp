/*
 * Builds a four-bar walking bass in which each downbeat is the root of the guide chord and carries
 * the top velocity, 96.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// The last eighth of a bar sits one or two semitones from the next root: 35 to 33, 40 to 41, 45 to
// 43. The closing 35 lies a semitone under the opening 36, so the line leads back when repeated.
constexpr IdeaNote bassNotes[] = {
    {36, 0.0, 0.9, 96},   {40, 1.0, 0.9, 86},  {43, 2.0, 0.9, 90},   {38, 3.0, 0.45, 82},  {35, 3.5, 0.45, 84},
    {33, 4.0, 0.9, 96},   {36, 5.0, 0.9, 86},  {40, 6.0, 0.9, 90},   {43, 7.0, 0.45, 82},  {40, 7.5, 0.45, 84},
    {41, 8.0, 0.9, 96},   {45, 9.0, 0.9, 86},  {48, 10.0, 0.9, 90},  {50, 11.0, 0.45, 84}, {45, 11.5, 0.45, 82},
    {43, 12.0, 0.9, 96},  {47, 13.0, 0.9, 86}, {45, 14.0, 0.45, 84}, {43, 14.5, 0.45, 82}, {38, 15.0, 0.45, 84},
    {35, 15.5, 0.45, 86},
};
} // namespace

void buildLowTideWalk(Idea& idea)
{
    idea = Idea("low-tide-walk", "Low Tide Walk", "Bass", 4, "Medium",
                "A walking quarter-note bass with eighth-note approaches into every chord change.",
                {"walking", "approach notes", "quarter notes"}, {ideaTrack("Bass", bassNotes)});
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 33, {0, 3, 7}},
        {8.0, 4.0, 41, {0, 4, 7}},
        {12.0, 4.0, 43, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

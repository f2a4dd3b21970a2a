/*
 * Builds a two-bar piece that sets a fast melody in sixteenths against a steady accompaniment in
 * eighths, with one chord per bar.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Both bars climb five notes and come back. Bar two is bar one moved down 4 semitones, except that
// 60 drops only 3, to 57, which turns the A minor shape into F major.
constexpr IdeaNote arpNotes[] = {
    {45, 0.0, 0.45, 78}, {52, 0.5, 0.45, 58}, {57, 1.0, 0.45, 60}, {60, 1.5, 0.45, 56},
    {64, 2.0, 0.45, 66}, {60, 2.5, 0.45, 60}, {57, 3.0, 0.45, 56}, {52, 3.5, 0.45, 58},
    {41, 4.0, 0.45, 78}, {48, 4.5, 0.45, 58}, {53, 5.0, 0.45, 60}, {57, 5.5, 0.45, 56},
    {60, 6.0, 0.45, 66}, {57, 6.5, 0.45, 60}, {53, 7.0, 0.45, 56}, {48, 7.5, 0.45, 58},
};

// Velocity follows the contour, rising by 2 per note from 68 to 82 before the peak of 86 at 2.0.
// The line starts and ends on 69 at velocity 68, so a repeat joins smoothly.
constexpr IdeaNote melodyNotes[] = {
    {69, 0.0, 0.22, 68},  {71, 0.25, 0.22, 70}, {72, 0.5, 0.22, 72},  {74, 0.75, 0.22, 74}, {76, 1.0, 0.22, 76},
    {77, 1.25, 0.22, 78}, {79, 1.5, 0.22, 80},  {81, 1.75, 0.22, 82}, {84, 2.0, 0.7, 86},   {83, 2.75, 0.22, 78},
    {81, 3.0, 0.45, 80},  {79, 3.5, 0.45, 76},  {81, 4.0, 0.22, 80},  {84, 4.25, 0.22, 84}, {86, 4.5, 0.22, 86},
    {88, 4.75, 0.22, 88}, {89, 5.0, 0.7, 92},   {88, 5.75, 0.22, 84}, {86, 6.0, 0.22, 80},  {84, 6.25, 0.22, 78},
    {81, 6.5, 0.22, 76},  {77, 6.75, 0.22, 74}, {76, 7.0, 0.45, 72},  {72, 7.5, 0.22, 70},  {69, 7.75, 0.22, 68},
};
} // namespace

void buildRibbon(Idea& idea)
{
    idea = Idea("ribbon", "Ribbon", "Performance", 2, "Busy",
                "Espressivo: flowing sixteenth-note runs that rise to a held peak and fall away, over a wide "
                "eighth-note left hand.",
                {"espressivo", "runs", "flowing"}, {ideaTrack("Arp", arpNotes), ideaTrack("Melody", melodyNotes)});
    idea.guide = {
        {0.0, 4.0, 33, {0, 3, 7}},
        {4.0, 4.0, 41, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

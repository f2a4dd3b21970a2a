/*
 * Builds a four-bar broken chord over a single unchanging harmony.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Both climbs reach 74 and hold it for 1.9 beats; the falls then pass through 62, the same ninth
// an octave lower.
constexpr IdeaNote arpNotes[] = {
    {60, 0.0, 0.45, 84},  {64, 0.5, 0.45, 72}, {67, 1.0, 0.45, 76}, {71, 1.5, 0.45, 80}, {74, 2.0, 1.9, 88},
    {72, 4.0, 0.45, 82},  {71, 4.5, 0.45, 74}, {67, 5.0, 0.45, 70}, {62, 5.5, 2.4, 78},  {60, 8.0, 0.45, 84},
    {64, 8.5, 0.45, 72},  {67, 9.0, 0.45, 76}, {71, 9.5, 0.45, 80}, {74, 10.0, 1.9, 90}, {71, 12.0, 0.45, 78},
    {67, 12.5, 0.45, 72}, {62, 13.0, 0.9, 74}, {60, 14.0, 1.9, 80},
};
} // namespace

void buildPrismNinth(Idea& idea)
{
    idea = Idea("prism-ninth", "Prism Ninth", "Arp", 4, "Medium",
                "A broken major-ninth voicing reaches upward, then returns through an authored seventh and ninth when "
                "available.",
                {"ninth", "seventh", "broken chords"}, {ideaTrack("Arp", arpNotes)});
    // One entry spans all 16 beats. Offset 2 is the ninth folded into the first octave, so 74
    // matches it: 74 - 36 = 38, three octaves plus 2.
    idea.guide = {
        {0.0, 16.0, 36, {0, 2, 4, 7, 11}},
    };
}
} // namespace Dunvane::DictionaryIdeas

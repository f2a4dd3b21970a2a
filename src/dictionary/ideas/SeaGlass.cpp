/*
 * Builds a four-bar piece in three layers: the bass states each chord root, the arpeggio fills in
 * the harmony and the melody moves above both. The layers share the same bar lines, so a change of
 * chord must be made in all of them and in the guide.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
constexpr IdeaNote bassNotes[] = {
    {36, 0.0, 3.8, 74},
    {40, 4.0, 3.8, 73},
    {33, 8.0, 3.8, 74},
    {41, 12.0, 3.8, 72},
};

// The last note of bars one to three lasts 0.9 and rings into the next bar, as 3.5 + 0.9 = 4.4.
// The final one is cut to 0.45 and ends at 15.95, inside the four bars. Bar two starts on 47, the
// fifth of E minor, leaving the root to the bass.
constexpr IdeaNote arpNotes[] = {
    {48, 0.0, 0.45, 62},  {55, 0.5, 0.45, 51},  {60, 1.0, 0.45, 52},  {64, 1.5, 0.45, 56},  {60, 2.0, 0.45, 51},
    {55, 2.5, 0.45, 52},  {60, 3.0, 0.45, 50},  {55, 3.5, 0.9, 51},   {47, 4.0, 0.45, 62},  {52, 4.5, 0.45, 51},
    {55, 5.0, 0.45, 52},  {59, 5.5, 0.45, 56},  {55, 6.0, 0.45, 51},  {52, 6.5, 0.45, 52},  {55, 7.0, 0.45, 50},
    {52, 7.5, 0.9, 51},   {45, 8.0, 0.45, 62},  {52, 8.5, 0.45, 51},  {57, 9.0, 0.45, 52},  {60, 9.5, 0.45, 56},
    {57, 10.0, 0.45, 51}, {52, 10.5, 0.45, 52}, {57, 11.0, 0.45, 50}, {52, 11.5, 0.9, 51},  {53, 12.0, 0.45, 62},
    {60, 12.5, 0.45, 51}, {65, 13.0, 0.45, 52}, {69, 13.5, 0.45, 56}, {65, 14.0, 0.45, 51}, {60, 14.5, 0.45, 52},
    {65, 15.0, 0.45, 50}, {60, 15.5, 0.45, 51},
};

// Pitch and velocity peak together on 88 at 9.5, then both fall to the end.
constexpr IdeaNote melodyNotes[] = {
    {72, 0.0, 1.9, 70},   {76, 2.0, 0.9, 72},  {79, 3.0, 0.9, 76},  {83, 4.0, 1.4, 80},   {79, 5.5, 0.45, 74},
    {76, 6.0, 1.9, 72},   {81, 8.0, 0.9, 80},  {84, 9.0, 0.45, 84}, {88, 9.5, 1.4, 88},   {84, 11.0, 0.45, 80},
    {81, 11.5, 0.45, 76}, {77, 12.0, 0.9, 74}, {76, 13.0, 0.9, 70}, {74, 14.0, 0.45, 68}, {72, 14.5, 1.4, 66},
};
} // namespace

void buildSeaGlass(Idea& idea)
{
    idea = Idea("sea-glass", "Sea Glass", "Performance", 4, "Medium",
                "An adagio for two hands: a held bass, ringing eighth-note broken chords and a slow melody that "
                "reaches its peak in bar three.",
                {"adagio", "broken chords", "let ring"},
                {ideaTrack("Bass", bassNotes), ideaTrack("Arp", arpNotes), ideaTrack("Melody", melodyNotes)});
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 40, {0, 3, 7}},
        {8.0, 4.0, 33, {0, 3, 7}},
        {12.0, 4.0, 41, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

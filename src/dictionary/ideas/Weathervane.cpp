/*
 * Fills the caller's Idea with a single track of four bars, each with the same rhythm over its own
 * guide chord.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// No note starts on a bar's third beat, so the top note comes half a beat later, at 2.5 in the
// first bar. The third note lies 15 or 16 semitones above the held one, as from 48 to 64.
constexpr IdeaNote arpNotes[] = {
    {48, 0.0, 3.9, 90},   {55, 0.5, 0.45, 72},  {64, 1.0, 0.45, 74},  {67, 1.5, 0.45, 76},  {76, 2.5, 0.45, 88},
    {72, 3.0, 0.45, 78},  {67, 3.5, 0.45, 72},  {40, 4.0, 3.9, 90},   {47, 4.5, 0.45, 72},  {55, 5.0, 0.45, 74},
    {59, 5.5, 0.45, 76},  {79, 6.5, 0.45, 88},  {76, 7.0, 0.45, 78},  {71, 7.5, 0.45, 72},  {41, 8.0, 3.9, 90},
    {48, 8.5, 0.45, 72},  {57, 9.0, 0.45, 74},  {60, 9.5, 0.45, 76},  {77, 10.5, 0.45, 88}, {72, 11.0, 0.45, 78},
    {69, 11.5, 0.45, 72}, {43, 12.0, 3.9, 90},  {50, 12.5, 0.45, 72}, {59, 13.0, 0.45, 74}, {62, 13.5, 0.45, 76},
    {74, 14.5, 0.45, 88}, {71, 15.0, 0.45, 78}, {67, 15.5, 0.45, 72},
};
} // namespace

void buildWeathervane(Idea& idea)
{
    idea = Idea("weathervane", "Weathervane", "Arp", 4, "Medium",
                "A held low note under wide broken tenths; the top note arrives late and falls back in eighths.",
                {"tenths", "wide", "let ring"}, {ideaTrack("Arp", arpNotes)});
    // The roots equal the held low notes except in the first bar, where 36 is an octave below the
    // played 48.
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 40, {0, 3, 7}},
        {8.0, 4.0, 41, {0, 4, 7}},
        {12.0, 4.0, 43, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

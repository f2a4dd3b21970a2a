/*
 * Fills the caller's Idea with four bars in which a bass note holds under each bar, the melody
 * sounds from beat 0 to 1.9 and the chord follows at 2.5.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
constexpr IdeaNote bassNotes[] = {
    {36, 0.0, 3.8, 80},
    {33, 4.0, 3.8, 76},
    {38, 8.0, 3.8, 78},
    {31, 12.0, 3.8, 84},
};

// Voices enter 0.015 beat apart, and each length shrinks by as much so the chord releases
// together: 2.5 + 1.3 and 2.53 + 1.27 both give 3.8.
constexpr IdeaNote chordsNotes[] = {
    {52, 2.5, 1.3, 70},     {55, 2.515, 1.285, 66}, {60, 2.53, 1.27, 72},    {52, 6.5, 1.3, 70},
    {57, 6.515, 1.285, 66}, {60, 6.53, 1.27, 72},   {50, 10.5, 1.3, 70},     {53, 10.515, 1.285, 66},
    {57, 10.53, 1.27, 72},  {55, 14.5, 1.3, 70},    {59, 14.515, 1.285, 66}, {62, 14.53, 1.27, 72},
};

constexpr IdeaNote melodyNotes[] = {
    {67, 0.0, 0.45, 90}, {72, 0.5, 0.45, 86},  {76, 1.0, 0.9, 94},   {76, 4.0, 0.45, 88},
    {72, 4.5, 0.45, 84}, {69, 5.0, 0.9, 90},   {69, 8.0, 0.45, 88},  {74, 8.5, 0.45, 86},
    {77, 9.0, 0.9, 96},  {79, 12.0, 0.45, 98}, {77, 12.5, 0.45, 90}, {74, 13.0, 0.9, 92},
};
} // namespace

void buildTwoHandsAnswer(Idea& idea)
{
    idea = Idea("two-hands-answer", "Two Hands Answer", "Performance", 4, "Medium",
                "Short melodic questions occupy the first half of each bar; chord voicings answer after a rest.",
                {"piano", "call and response", "two hands"},
                {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes), ideaTrack("Melody", melodyNotes)});
    // The roots match bassNotes except in the last bar, where 43 is an octave above the played 31.
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 33, {0, 3, 7}},
        {8.0, 4.0, 38, {0, 3, 7}},
        {12.0, 4.0, 43, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

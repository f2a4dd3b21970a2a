/*
 * Fills an idea with bass, chord and melody notes placed slightly off the beat grid, then gives it
 * four guide chords that cover its 16 beats without a gap.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Starts fall 0.01 to 0.04 after the half-beat grid, and each note ends before the next: the first
// stops at 3.32, the second starts at 3.53.
constexpr IdeaNote bassNotes[] = {
    {38, 0.02, 3.3, 70}, {45, 3.53, 0.45, 54},  {43, 4.01, 3.4, 66},  {38, 7.52, 0.4, 52},
    {36, 8.03, 3.3, 68}, {35, 11.54, 0.45, 50}, {33, 12.02, 3.4, 64}, {40, 15.51, 0.4, 52},
};

// Each voicing is rolled upwards in steps of 0.04 or 0.05 beats. The first, 53 57 60 64, leaves
// out the root of its guide chord on 38.
constexpr IdeaNote chordsNotes[] = {
    {53, 0.5, 3.0, 56},   {57, 0.54, 2.8, 54},  {60, 0.59, 2.6, 52},  {64, 0.63, 2.4, 50},  {53, 4.47, 2.2, 54},
    {57, 4.51, 2.2, 52},  {59, 4.56, 1.4, 50},  {64, 4.6, 1.1, 48},   {53, 6.5, 1.3, 48},   {57, 6.54, 1.3, 46},
    {59, 6.59, 1.2, 44},  {62, 6.63, 1.1, 42},  {52, 8.48, 3.0, 56},  {55, 8.52, 2.8, 54},  {59, 8.57, 2.6, 52},
    {62, 8.61, 2.4, 50},  {55, 12.5, 2.2, 54},  {59, 12.54, 2.2, 52}, {60, 12.59, 1.4, 50}, {64, 12.63, 1.2, 48},
    {55, 14.48, 1.4, 50}, {59, 14.52, 1.3, 48}, {60, 14.57, 1.2, 46}, {64, 14.61, 1.1, 44},
};

constexpr IdeaNote melodyNotes[] = {
    {72, 1.03, 0.9, 62},   {74, 2.02, 0.45, 58}, {77, 2.54, 1.3, 66},  {76, 5.02, 0.9, 60},  {74, 6.04, 0.45, 56},
    {71, 6.53, 1.4, 62},   {72, 9.03, 0.45, 60}, {76, 9.52, 0.9, 64},  {77, 10.55, 1.3, 68}, {76, 12.03, 0.9, 62},
    {72, 13.02, 0.45, 58}, {69, 13.54, 1.3, 60}, {67, 15.05, 0.9, 56},
};
} // namespace

void buildBrushedVelvet(Idea& idea)
{
    idea = Idea("brushed-velvet", "Brushed Velvet", "Performance", 4, "Sparse",
                "Soft jazz piano with loose timing: long bass notes, late rolled ninth voicings that ring, and a "
                "laid-back upper line over ii, V, I and vi.",
                {"jazz", "humanized", "rootless voicings"},
                {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes), ideaTrack("Melody", melodyNotes)});
    // Set after the assignment above, which replaces the whole record and would discard it.
    idea.guide = {
        {0.0, 4.0, 38, {0, 3, 7, 10}},
        {4.0, 4.0, 43, {0, 4, 7, 10}},
        {8.0, 4.0, 36, {0, 4, 7, 11}},
        {12.0, 4.0, 33, {0, 3, 7, 10}},
    };
}
} // namespace Dunvane::DictionaryIdeas

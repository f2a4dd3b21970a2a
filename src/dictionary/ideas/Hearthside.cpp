/*
 * Fills a four-bar idea on a triplet grid: the chords strike every third of a beat, while bass and
 * melody use the grid for their short notes. Positions on whole beats are written as plain numbers
 * and the rest through thirds, counted from the start of the idea.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// The note at thirds(23), about 7.667, is a pickup to the same pitch at 8.0. It still lies under
// the guide chord on 33, which does not contain it.
constexpr IdeaNote bassNotes[] = {
    {36, 0.0, 2.6, 86}, {43, 3.0, 0.9, 72},  {33, 4.0, 2.6, 84},  {40, 7.0, 0.6, 70},  {38, thirds(23), 0.3, 64},
    {38, 8.0, 2.6, 84}, {45, 11.0, 0.9, 72}, {43, 12.0, 2.6, 84}, {38, 15.0, 0.9, 70},
};

// The count runs on across beats, three to each, so 1.0 stands where thirds(3) would. A length of
// 0.3 leaves a small gap before the next third, and velocities drop by 4 on every second beat.
constexpr IdeaNote chordsNotes[] = {
    {52, 0.0, 0.3, 66},        {55, thirds(1), 0.3, 58},  {60, thirds(2), 0.3, 58},  {52, 1.0, 0.3, 62},
    {55, thirds(4), 0.3, 54},  {60, thirds(5), 0.3, 54},  {52, 2.0, 0.3, 66},        {55, thirds(7), 0.3, 58},
    {60, thirds(8), 0.3, 58},  {52, 3.0, 0.3, 62},        {55, thirds(10), 0.3, 54}, {60, thirds(11), 0.3, 54},
    {52, 4.0, 0.3, 66},        {57, thirds(13), 0.3, 58}, {60, thirds(14), 0.3, 58}, {52, 5.0, 0.3, 62},
    {57, thirds(16), 0.3, 54}, {60, thirds(17), 0.3, 54}, {52, 6.0, 0.3, 66},        {57, thirds(19), 0.3, 58},
    {60, thirds(20), 0.3, 58}, {52, 7.0, 0.3, 62},        {57, thirds(22), 0.3, 54}, {60, thirds(23), 0.3, 54},
    {57, 8.0, 0.3, 66},        {62, thirds(25), 0.3, 58}, {65, thirds(26), 0.3, 58}, {57, 9.0, 0.3, 62},
    {62, thirds(28), 0.3, 54}, {65, thirds(29), 0.3, 54}, {57, 10.0, 0.3, 66},       {62, thirds(31), 0.3, 58},
    {65, thirds(32), 0.3, 58}, {57, 11.0, 0.3, 62},       {62, thirds(34), 0.3, 54}, {65, thirds(35), 0.3, 54},
    {50, 12.0, 0.3, 66},       {55, thirds(37), 0.3, 58}, {59, thirds(38), 0.3, 58}, {50, 13.0, 0.3, 62},
    {55, thirds(40), 0.3, 54}, {59, thirds(41), 0.3, 54}, {50, 14.0, 0.3, 66},       {55, thirds(43), 0.3, 58},
    {59, thirds(44), 0.3, 58}, {50, 15.0, 0.3, 62},       {55, thirds(46), 0.3, 54}, {59, thirds(47), 0.3, 54},
};

// The long-short pairs put 0.6 on the beat and 0.3 on its last third: 0.0, then thirds(2), about
// 0.667. The line peaks on 86 at beat 9.
constexpr IdeaNote melodyNotes[] = {
    {76, 0.0, 0.6, 80},        {74, thirds(2), 0.3, 68},  {72, 1.0, 0.6, 76},        {71, thirds(5), 0.3, 64},
    {72, 2.0, 0.9, 74},        {74, 3.0, 0.6, 76},        {76, thirds(11), 0.3, 70}, {76, 4.0, 0.6, 80},
    {79, thirds(14), 0.3, 72}, {81, 5.0, 0.6, 82},        {79, thirds(17), 0.3, 70}, {76, 6.0, 1.9, 78},
    {81, 8.0, 0.6, 84},        {84, thirds(26), 0.3, 76}, {86, 9.0, 1.6, 88},        {84, thirds(32), 0.3, 74},
    {81, 11.0, 0.95, 80},      {79, 12.0, 0.6, 78},       {77, thirds(38), 0.3, 68}, {74, 13.0, 0.6, 74},
    {71, thirds(41), 0.3, 66}, {74, 14.0, 1.9, 76},
};
} // namespace

void buildHearthside(Idea& idea)
{
    idea = Idea(
        "hearthside", "Hearthside", "Performance", 4, "Medium",
        "A 12/8 lilt: long bass notes, rolling triplet chords and a long-short melody that rises to the third bar.",
        {"triplet", "12/8", "lilt"},
        {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes), ideaTrack("Melody", melodyNotes)});
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 33, {0, 3, 7}},
        {8.0, 4.0, 38, {0, 3, 7}},
        {12.0, 4.0, 43, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

/*
 * Fills the caller's Idea with four bars of swing: a bass note on every beat, and three-note
 * chords of which most fall on the last triplet of a beat.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Velocity marks the bar: 92 on the first beat, 86 on the third, 78 to 80 between. The final 35
// lies a semitone below the opening 36 and leads back to it on a repeat.
constexpr IdeaNote bassNotes[] = {
    {36, 0.0, 0.9, 92},  {38, 1.0, 0.9, 79},  {40, 2.0, 0.9, 86},  {43, 3.0, 0.9, 78},
    {45, 4.0, 0.9, 92},  {43, 5.0, 0.9, 80},  {41, 6.0, 0.9, 86},  {40, 7.0, 0.9, 79},
    {38, 8.0, 0.9, 92},  {41, 9.0, 0.9, 78},  {45, 10.0, 0.9, 86}, {47, 11.0, 0.9, 80},
    {43, 12.0, 0.9, 92}, {41, 13.0, 0.9, 79}, {38, 14.0, 0.9, 86}, {35, 15.0, 0.9, 78},
};

// thirds(5) is five thirds of a beat, 1.667. Each argument here leaves remainder 2 when divided by
// 3, which keeps the swing. These stabs are louder (80 to 72) than those on the beat (68 to 60).
constexpr IdeaNote chordsNotes[] = {
    {52, 0.0, 0.6, 68},         {57, 0.0, 0.6, 64},         {60, 0.0, 0.6, 60},        {52, thirds(5), 0.25, 80},
    {57, thirds(5), 0.25, 76},  {60, thirds(5), 0.25, 72},  {52, thirds(11), 0.3, 80}, {57, thirds(11), 0.3, 76},
    {60, thirds(11), 0.3, 72},  {55, thirds(14), 0.3, 80},  {60, thirds(14), 0.3, 76}, {64, thirds(14), 0.3, 72},
    {55, 6.0, 0.6, 68},         {60, 6.0, 0.6, 64},         {64, 6.0, 0.6, 60},        {55, thirds(23), 0.25, 80},
    {60, thirds(23), 0.25, 76}, {64, thirds(23), 0.25, 72}, {53, 8.0, 0.6, 68},        {57, 8.0, 0.6, 64},
    {60, 8.0, 0.6, 60},         {53, thirds(29), 0.9, 80},  {57, thirds(29), 0.9, 76}, {60, thirds(29), 0.9, 72},
    {53, thirds(35), 0.3, 80},  {57, thirds(35), 0.3, 76},  {60, thirds(35), 0.3, 72}, {53, thirds(38), 0.25, 80},
    {59, thirds(38), 0.25, 76}, {62, thirds(38), 0.25, 72}, {53, thirds(41), 0.6, 80}, {59, thirds(41), 0.6, 76},
    {62, thirds(41), 0.6, 72},  {53, 15.0, 0.9, 68},        {59, 15.0, 0.9, 64},       {62, 15.0, 0.9, 60},
};
} // namespace

void buildUpTheStairs(Idea& idea)
{
    idea = Idea("up-the-stairs", "Up The Stairs", "Performance", 4, "Medium",
                "Uptempo swing: a walking quarter-note bass under swung shell-voicing stabs that push the offbeats.",
                {"swing", "walking bass", "comping"}, {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes)});
    // From the second bar on, the chords leave out the root: over 33, the notes 55, 60 and 64 are
    // its seventh, third and fifth.
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7, 9}},
        {4.0, 4.0, 33, {0, 3, 7, 10}},
        {8.0, 4.0, 38, {0, 3, 7, 10}},
        {12.0, 4.0, 43, {0, 4, 7, 10}},
    };
}
} // namespace Dunvane::DictionaryIdeas

/*
 * Fills a four-bar idea whose single role holds both chords and tune, with guide chords that
 * change faster in the last bar.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Voices enter 0.012 beats apart and are shortened to match, so a chord ends together: 0.012 +
// 1.888 = 1.9. The top note carries the tune at velocity 80 against 62 and 58.
constexpr IdeaNote chordsNotes[] = {
    {52, 0.0, 1.9, 62},      {55, 0.012, 1.888, 58},  {64, 0.024, 1.876, 80},  {55, 2.0, 1.9, 62},
    {60, 2.012, 1.888, 58},  {67, 2.024, 1.876, 80},  {57, 4.0, 1.9, 62},      {60, 4.012, 1.888, 58},
    {69, 4.024, 1.876, 80},  {57, 6.0, 1.9, 62},      {64, 6.012, 1.888, 58},  {72, 6.024, 1.876, 80},
    {53, 8.0, 1.9, 62},      {57, 8.012, 1.888, 58},  {67, 8.024, 1.876, 80},  {53, 10.0, 1.9, 62},
    {60, 10.012, 1.888, 58}, {65, 10.024, 1.876, 80}, {50, 12.0, 1.9, 62},     {53, 12.012, 1.888, 58},
    {59, 12.024, 1.876, 80}, {52, 14.0, 0.9, 62},     {55, 14.012, 0.888, 58}, {60, 14.024, 0.876, 80},
    {55, 15.0, 0.9, 62},     {60, 15.012, 0.888, 58}, {64, 15.024, 0.876, 80},
};
} // namespace

void buildChordTopline(Idea& idea)
{
    idea = Idea("chord-topline", "Chord Topline", "Chords", 4, "Medium",
                "Connected chord voicings carry a melody in their highest note instead of a separate lead.",
                {"topline", "harmonised", "chord melody"}, {ideaTrack("Chords", chordsNotes)});
    // The chord on 41 includes interval 2 because the voicing at beat 8 has 67 on top: 26
    // semitones above, or 2 after octaves.
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},      {4.0, 4.0, 33, {0, 3, 7}},  {8.0, 4.0, 41, {0, 2, 4, 7}},
        {12.0, 2.0, 43, {0, 4, 7, 10}}, {14.0, 2.0, 36, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

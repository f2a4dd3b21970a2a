/*
 * Builds a single-voice, four-bar melody and gives it one guide chord per bar.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Rows hold pitch, start beat, length in beats and velocity. 84 starts at 1.0 and lasts 1.4, so it
// ends at 2.4, clear of 83 at 2.5; the line never overlaps itself.
constexpr IdeaNote melodyNotes[] = {
    {72, 0.0, 0.9, 86},   {84, 1.0, 1.4, 100},  {83, 2.5, 0.45, 88},  {81, 3.0, 0.45, 86},  {79, 3.5, 0.45, 84},
    {81, 4.0, 0.9, 92},   {79, 5.0, 0.45, 84},  {77, 5.5, 0.45, 82},  {76, 6.0, 0.9, 86},   {72, 7.0, 0.9, 80},
    {77, 8.0, 0.45, 84},  {81, 8.5, 1.4, 96},   {79, 10.0, 0.45, 86}, {77, 10.5, 0.45, 84}, {76, 11.0, 0.45, 82},
    {77, 11.5, 0.45, 80}, {74, 12.0, 0.9, 86},  {71, 13.0, 0.45, 78}, {72, 13.5, 0.45, 80}, {74, 14.0, 0.45, 82},
    {79, 14.5, 0.45, 88}, {83, 15.0, 0.45, 90}, {84, 15.5, 0.45, 94},
};
} // namespace

void buildKiteString(Idea& idea)
{
    idea = Idea("kite-string", "Kite String", "Melody", 4, "Medium",
                "A lyrical line that leaps to the octave, drifts down by step and lifts again over I, vi, IV and V.",
                {"lyrical", "leap", "singing"}, {ideaTrack("Melody", melodyNotes)});
    // Rows hold start, length, root pitch and semitone offsets: 33 with {0, 3, 7} means 33, 36,
    // 40, an A minor triad.
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 33, {0, 3, 7}},
        {8.0, 4.0, 41, {0, 4, 7}},
        {12.0, 4.0, 43, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

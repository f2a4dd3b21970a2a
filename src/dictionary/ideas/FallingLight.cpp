/*
 * Fills a four-bar idea in which bass and chords change once a bar under a melody that repeats one
 * rhythm, with a guide chord for each bar.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Notes stop 0.15 beats before the next bar, and the chords, at 3.75, release 0.1 before the bass.
constexpr IdeaNote bassNotes[] = {
    {36, 0.0, 3.85, 72},
    {33, 4.0, 3.85, 70},
    {41, 8.0, 3.85, 70},
    {43, 12.0, 3.85, 68},
};

constexpr IdeaNote chordsNotes[] = {
    {52, 0.0, 3.75, 64}, {55, 0.0, 3.75, 62},  {60, 0.0, 3.75, 60},  {52, 4.0, 3.75, 62},
    {57, 4.0, 3.75, 60}, {64, 4.0, 3.75, 58},  {53, 8.0, 3.75, 60},  {57, 8.0, 3.75, 58},
    {60, 8.0, 3.75, 56}, {50, 12.0, 3.75, 58}, {55, 12.0, 3.75, 56}, {59, 12.0, 3.75, 53},
};

// Every bar starts notes at 0, 1, 2 and 2.5, and the last ends at 3.4, which leaves a short rest.
// The opening velocities fall bar by bar: 77, 74, 70, 66.
constexpr IdeaNote melodyNotes[] = {
    {79, 0.0, 0.9, 77},  {76, 1.0, 0.9, 74},  {74, 2.0, 0.45, 70},  {72, 2.5, 0.9, 72},
    {76, 4.0, 0.9, 74},  {72, 5.0, 0.9, 70},  {71, 6.0, 0.45, 66},  {69, 6.5, 0.9, 68},
    {72, 8.0, 0.9, 70},  {69, 9.0, 0.9, 66},  {67, 10.0, 0.45, 64}, {65, 10.5, 0.9, 66},
    {74, 12.0, 0.9, 66}, {71, 13.0, 0.9, 64}, {69, 14.0, 0.45, 62}, {67, 14.5, 0.9, 60},
};
} // namespace

void buildFallingLight(Idea& idea)
{
    idea = Idea("falling-light", "Falling Light", "Performance", 4, "Medium",
                "A descending melody crosses four gently voiced chords, ending on a quiet dominant.",
                {"ambient", "descending", "held"},
                {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes), ideaTrack("Melody", melodyNotes)});
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 33, {0, 3, 7}},
        {8.0, 4.0, 41, {0, 4, 7}},
        {12.0, 4.0, 43, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

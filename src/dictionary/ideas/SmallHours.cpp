/*
 * Builds a four-bar piece in which only the bass lands on the downbeat; the other two tracks enter
 * after it.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
constexpr IdeaNote bassNotes[] = {
    {33, 0.0, 3.8, 70},
    {41, 4.0, 3.8, 68},
    {38, 8.0, 3.8, 69},
    {40, 12.0, 3.8, 68},
};

// Each pair enters 1.5 beats into its bar. In bars two and four it lasts 2.5 beats and ends
// exactly on the bar line, as 5.5 + 2.5 = 8.0.
constexpr IdeaNote textureNotes[] = {
    {64, 1.5, 2.2, 46}, {69, 1.5, 2.2, 45}, {64, 5.5, 2.5, 45},  {69, 5.5, 2.5, 44},
    {62, 9.5, 2.2, 46}, {65, 9.5, 2.2, 45}, {62, 13.5, 2.5, 45}, {67, 13.5, 2.5, 44},
};

// The delay is written into the start times: every bar's first note comes 0.25 late, and no note
// starts on a whole beat. Rounding these values to beats would remove the rubato.
constexpr IdeaNote melodyNotes[] = {
    {76, 0.25, 1.6, 74},  {74, 2.25, 0.4, 64}, {72, 2.75, 0.9, 68},  {69, 3.75, 0.4, 60},  {72, 4.25, 1.4, 70},
    {77, 5.75, 0.5, 72},  {76, 6.25, 1.1, 70}, {74, 7.5, 0.4, 62},   {77, 8.25, 1.2, 74},  {81, 9.5, 0.5, 78},
    {77, 10.25, 1.1, 70}, {69, 11.5, 0.4, 62}, {76, 12.25, 0.9, 70}, {71, 13.25, 1.2, 66}, {67, 14.75, 1.1, 62},
};
} // namespace

void buildSmallHours(Idea& idea)
{
    idea = Idea("small-hours", "Small Hours", "Performance", 4, "Sparse",
                "A nocturne: one bass note per bar, late two-note shimmers and an unhurried melody placed just behind "
                "the beat.",
                {"nocturne", "rubato", "minor colour"},
                {ideaTrack("Bass", bassNotes), ideaTrack("Texture", textureNotes), ideaTrack("Melody", melodyNotes)});
    idea.guide = {
        {0.0, 4.0, 33, {0, 3, 7}},
        {4.0, 4.0, 41, {0, 4, 7}},
        {8.0, 4.0, 38, {0, 3, 7}},
        {12.0, 4.0, 40, {0, 3, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

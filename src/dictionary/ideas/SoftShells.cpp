/*
 * Builds four bars of rolled chords on one C major seventh harmony, splitting each bar between a
 * low shell and a higher answer.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Notes enter 0.04 apart and shorten to match, so each group ends together: 0.04 + 1.36 = 1.4,
// just before the answer at 1.5. Bar three breaks the pattern with a fifth in its shell and a
// second answer at 11.0.
constexpr IdeaNote chordsNotes[] = {
    {48, 0.0, 1.4, 62},    {59, 0.04, 1.36, 55}, {64, 1.5, 0.9, 54},    {67, 1.54, 0.86, 49},  {71, 1.58, 0.82, 44},
    {48, 4.0, 1.4, 60},    {59, 4.04, 1.36, 53}, {52, 5.5, 1.9, 56},    {59, 5.54, 1.86, 51},  {64, 5.58, 1.82, 46},
    {48, 8.0, 1.4, 64},    {55, 8.04, 1.36, 58}, {59, 8.08, 1.32, 52},  {60, 9.5, 0.9, 55},    {64, 9.54, 0.86, 50},
    {71, 9.58, 0.82, 45},  {59, 11.0, 0.8, 50},  {64, 11.04, 0.76, 45}, {67, 11.08, 0.72, 40}, {48, 12.0, 1.4, 60},
    {59, 12.04, 1.36, 53}, {52, 13.5, 2.3, 54},  {55, 13.54, 2.26, 50}, {59, 13.58, 2.22, 46}, {64, 13.62, 2.18, 42},
};
} // namespace

void buildSoftShells(Idea& idea)
{
    idea = Idea("soft-shells", "Soft Shells", "Chords", 4, "Medium",
                "Root-and-seventh shells answered by close upper voicings; the authored seventh follows extended "
                "harmony when available.",
                {"seventh", "shell voicings", "jazz ballad"}, {ideaTrack("Chords", chordsNotes)});
    idea.guide = {
        {0.0, 16.0, 36, {0, 4, 7, 11}},
    };
}
} // namespace Dunvane::DictionaryIdeas

/*
 * Fills the caller's Idea with one track of four rolled chords, one per bar, over a single guide
 * chord.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Voices enter 0.08 beat apart and end together: 4.5 + 2.4 and 4.66 + 2.24 both give 6.9. The top
// note, 59 or 71, is the guide's offset 11 in a higher octave.
constexpr IdeaNote chordsNotes[] = {
    {48, 0.0, 3.2, 65},   {52, 0.08, 3.12, 57}, {59, 0.16, 3.04, 48},  {55, 4.5, 2.4, 58},
    {64, 4.58, 2.32, 51}, {71, 4.66, 2.24, 44}, {48, 8.0, 3.1, 68},    {55, 8.08, 3.02, 59},
    {59, 8.16, 2.94, 51}, {52, 12.5, 2.3, 54},  {55, 12.58, 2.22, 47}, {59, 12.66, 2.14, 40},
};
} // namespace

void buildVelvetSeventh(Idea& idea)
{
    idea = Idea("velvet-seventh", "Velvet Seventh", "Chords", 4, "Sparse",
                "Warm voicings with an authored seventh that follows extended harmony when available.",
                {"seventh", "warm", "soft voicings"}, {ideaTrack("Chords", chordsNotes)});
    idea.guide = {
        {0.0, 16.0, 36, {0, 4, 7, 11}},
    };
}
} // namespace Dunvane::DictionaryIdeas

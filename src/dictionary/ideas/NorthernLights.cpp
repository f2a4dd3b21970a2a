/*
 * Builds an eight-bar texture from one six-note gesture laid out four times, once per eight-beat
 * guide chord.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Within each gesture the starts are 0.0 twice, then 2.0, 5.0, 5.5 and 6.5. The last glint ends at
// 7.9, just after the held fifth stops at 7.8 and before the next gesture at 8.0.
constexpr IdeaNote textureNotes[] = {
    {60, 0.0, 7.8, 64},  {67, 0.0, 7.8, 60},  {62, 2.0, 2.9, 56},  {64, 5.0, 2.8, 58},  {84, 5.5, 0.9, 50},
    {79, 6.5, 1.4, 46},  {57, 8.0, 7.8, 64},  {64, 8.0, 7.8, 60},  {60, 10.0, 2.9, 56}, {59, 13.0, 2.8, 58},
    {81, 13.5, 0.9, 50}, {76, 14.5, 1.4, 46}, {53, 16.0, 7.8, 64}, {60, 16.0, 7.8, 60}, {57, 18.0, 2.9, 56},
    {55, 21.0, 2.8, 58}, {81, 21.5, 0.9, 50}, {77, 22.5, 1.4, 46}, {55, 24.0, 7.8, 64}, {62, 24.0, 7.8, 60},
    {59, 26.0, 2.9, 56}, {60, 29.0, 2.8, 58}, {83, 29.5, 0.9, 50}, {79, 30.5, 1.4, 46},
};
} // namespace

void buildNorthernLights(Idea& idea)
{
    idea = Idea("northern-lights", "Northern Lights", "Texture", 8, "Sparse",
                "Two-bar swells: a held fifth, a slow inner step and high glints that enter late over four chords.",
                {"ambient", "swell", "overlap"}, {ideaTrack("Texture", textureNotes)});
    // The first chord adds offset 2, which covers the inner note 62, a D over C.
    idea.guide = {
        {0.0, 8.0, 36, {0, 2, 4, 7}},
        {8.0, 8.0, 33, {0, 3, 7}},
        {16.0, 8.0, 41, {0, 4, 7}},
        {24.0, 8.0, 43, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

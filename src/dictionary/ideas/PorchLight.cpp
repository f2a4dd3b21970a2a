/*
 * Builds four bars of strummed chords, with pitch order and small start offsets giving the
 * direction of each strum.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Strings enter 0.03 apart and lengths shrink by 0.03, so a strum releases together: 0.15 + 2.15 =
// 2.3. The up-strum at 2.5 lists its pitches from high to low and ends at 3.8, before the next
// bar. Bar three uses five notes instead of six and a softer answer, and bar four answers with two
// notes.
constexpr IdeaNote chordsNotes[] = {
    {43, 0.0, 2.3, 72},    {48, 0.03, 2.27, 69},  {52, 0.06, 2.24, 66},  {55, 0.09, 2.21, 63},  {60, 0.12, 2.18, 60},
    {64, 0.15, 2.15, 57},  {64, 2.5, 1.3, 64},    {60, 2.53, 1.27, 61},  {55, 2.56, 1.24, 58},  {43, 4.0, 2.3, 72},
    {47, 4.03, 2.27, 69},  {50, 4.06, 2.24, 66},  {55, 4.09, 2.21, 63},  {59, 4.12, 2.18, 60},  {67, 4.15, 2.15, 57},
    {67, 6.5, 1.3, 64},    {59, 6.53, 1.27, 61},  {55, 6.56, 1.24, 58},  {45, 8.0, 2.3, 72},    {52, 8.03, 2.27, 69},
    {57, 8.06, 2.24, 66},  {60, 8.09, 2.21, 63},  {64, 8.12, 2.18, 60},  {64, 10.5, 1.3, 58},   {60, 10.53, 1.27, 55},
    {57, 10.56, 1.24, 52}, {41, 12.0, 2.3, 72},   {48, 12.03, 2.27, 69}, {53, 12.06, 2.24, 66}, {57, 12.09, 2.21, 63},
    {60, 12.12, 2.18, 60}, {65, 12.15, 2.15, 57}, {65, 14.5, 1.3, 64},   {60, 14.53, 1.27, 61},
};
} // namespace

void buildPorchLight(Idea& idea)
{
    idea = Idea("porch-light", "Porch Light", "Chords", 4, "Medium",
                "Slow strums that ring: a full low-to-high down-strum on one, answered by a short high-to-low up-strum "
                "on the and of three.",
                {"strum", "let ring", "guitar"}, {ideaTrack("Chords", chordsNotes)});
    // The root need not be the lowest note played: bar one is C, root 36, while its strum starts
    // on 43, a G.
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 43, {0, 4, 7}},
        {8.0, 4.0, 33, {0, 3, 7}},
        {12.0, 4.0, 41, {0, 4, 7}},
    };
}
} // namespace Dunvane::DictionaryIdeas

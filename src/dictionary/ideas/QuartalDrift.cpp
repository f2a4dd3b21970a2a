/*
 * Builds a four-bar piece from three loosely aligned tracks whose harmony is carried by the bass
 * rather than by the chords. Voicings may ring across bar lines, so a chord's start does not mark
 * a change of harmony.
 */
#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Bars two and four avoid starting on the guide root: bar two opens late, at 4.25, on 38, and bar
// four plays 35 and 41, the third and seventh of G7.
constexpr IdeaNote bassNotes[] = {
    {36, 0.0, 2.4, 78}, {31, 2.5, 1.4, 66},   {38, 4.25, 1.9, 70}, {43, 6.5, 1.1, 60},
    {40, 8.0, 2.1, 72}, {33, 10.75, 0.9, 58}, {35, 12.0, 1.9, 64}, {41, 14.25, 0.7, 54},
};

// Pitches rise by 5 semitones, as in 52, 57, 62, 67; the voicing at 9.75 closes with a step of 4,
// from 65 to 69. Velocity drops by 4 per voice but goes no lower than 46.
constexpr IdeaNote chordsNotes[] = {
    {52, 0.0, 1.6, 66},   {57, 0.0, 1.6, 62},   {62, 0.0, 1.6, 58},   {67, 0.0, 1.6, 54},  {50, 1.75, 0.45, 58},
    {55, 1.75, 0.45, 54}, {60, 1.75, 0.45, 50}, {65, 1.75, 0.45, 46}, {57, 3.25, 2.2, 62}, {62, 3.25, 2.2, 58},
    {67, 3.25, 2.2, 54},  {72, 3.25, 2.2, 50},  {52, 5.75, 0.3, 54},  {57, 5.75, 0.3, 50}, {62, 5.75, 0.3, 46},
    {67, 5.75, 0.3, 46},  {50, 7.0, 2.6, 64},   {55, 7.0, 2.6, 60},   {60, 7.0, 2.6, 56},  {65, 7.0, 2.6, 52},
    {55, 9.75, 0.6, 52},  {60, 9.75, 0.6, 48},  {65, 9.75, 0.6, 46},  {69, 9.75, 0.6, 46}, {57, 11.25, 1.1, 60},
    {62, 11.25, 1.1, 56}, {67, 11.25, 1.1, 52}, {72, 11.25, 1.1, 48}, {52, 13.5, 2.2, 56}, {57, 13.5, 2.2, 52},
    {62, 13.5, 2.2, 48},  {67, 13.5, 2.2, 46},
};

// No glint starts on a whole beat, and some overlap: 91 sounds until 3.65 while 86 enters at 3.5.
constexpr IdeaNote textureNotes[] = {
    {91, 1.25, 2.4, 44}, {86, 3.5, 1.2, 38},   {88, 5.5, 2.2, 40},   {84, 7.75, 1.6, 36},
    {79, 9.5, 2.8, 34},  {86, 12.25, 1.4, 42}, {83, 13.75, 1.6, 36}, {91, 14.5, 1.4, 40},
};
} // namespace

// Stacked fourths name no triad, but the wandering bass walks through the tones
// of one chord a bar (C, G, Am, G7): the guide follows the bass, and the fourths
// above it are colour.
void buildQuartalDrift(Idea& idea)
{
    idea = Idea("quartal-drift", "Quartal Drift", "Performance", 4, "Medium",
                "Stacked-fourth voicings land at irregular moments over a wandering bass, with high glints nearly five "
                "octaves above it.",
                {"quartal", "wide", "irregular"},
                {ideaTrack("Bass", bassNotes), ideaTrack("Chords", chordsNotes), ideaTrack("Texture", textureNotes)});
    // The last entry adds offset 10, F over G, because the bass plays that note in bar four.
    idea.guide = {
        {0.0, 4.0, 36, {0, 4, 7}},
        {4.0, 4.0, 43, {0, 4, 7}},
        {8.0, 4.0, 33, {0, 3, 7}},
        {12.0, 4.0, 43, {0, 4, 7, 10}},
    };
}
} // namespace Dunvane::DictionaryIdeas

/*
 * Holds constant note tables, chord guides and the InlineIdea records built from them, ranging
 * from single-track patterns to four-track arrangements. Each record points at the arrays above it
 * through inlineTrack and inlineGuide, which take the counts from the array types, so adding a row
 * needs no other edit. Rows read pitch, start beat, length in beats and loudness, with four beats
 * to a bar. Swung and triplet rows give their starts through thirds, counted in thirds of a beat,
 * so 12 is beat 4. Starts, guide chords and bar counts are separate literals that must be kept in
 * step by hand.
 */
#include "dictionary/ideas/InlineIdeas.h"

#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// The first bar spreads a chord over three notes, 36, 43 and 52, and the last lies 16 semitones
// above the first, a major tenth. The longer final note of each bar fills it to just before the
// next root.
constexpr IdeaNote tideTableBass[] = {
    {36, 0.0, 0.9, 84},  {43, 1.0, 0.9, 72},  {52, 2.0, 1.9, 76},  {45, 4.0, 0.9, 80},
    {52, 5.0, 2.9, 72},  {41, 8.0, 0.9, 82},  {48, 9.0, 0.9, 70},  {45, 10.0, 1.9, 72},
    {43, 12.0, 0.9, 80}, {47, 13.0, 0.9, 70}, {50, 14.0, 1.9, 74},
};

// Every chord is rolled upwards by 0.02 beat per note and shortened to match, so all three notes
// stop together: 0.5 + 1.4 = 1.9 and 0.54 + 1.36 = 1.9. The first three bars have two chords each.
// The last has only the one at 14.5, slightly softer, which thins the texture towards the end.
constexpr IdeaNote tideTableChords[] = {
    {55, 0.5, 1.4, 64},    {60, 0.52, 1.38, 61},  {64, 0.54, 1.36, 58},  {52, 2.5, 1.4, 64},   {55, 2.52, 1.38, 61},
    {60, 2.54, 1.36, 58},  {57, 4.5, 1.4, 64},    {60, 4.52, 1.38, 61},  {64, 4.54, 1.36, 58}, {52, 6.5, 1.4, 64},
    {57, 6.52, 1.38, 61},  {60, 6.54, 1.36, 58},  {57, 8.5, 1.4, 64},    {60, 8.52, 1.38, 61}, {65, 8.54, 1.36, 58},
    {53, 10.5, 1.4, 64},   {57, 10.52, 1.38, 61}, {60, 10.54, 1.36, 58}, {55, 14.5, 1.4, 60},  {62, 14.52, 1.38, 57},
    {67, 14.54, 1.36, 54},
};

// Two voices written as pairs of rows with the same start and length, lower voice first and the
// upper one 6 louder. The pairs lie three or four semitones apart except 67 with 72 at beats 12
// and 14, which is a fourth. Change both rows of a pair together or the voices drift apart.
constexpr IdeaNote tideTableMelody[] = {
    {72, 0.0, 1.4, 74},  {76, 0.0, 1.4, 80},  {74, 1.5, 0.4, 75},  {77, 1.5, 0.4, 81},  {76, 2.0, 1.9, 77},
    {79, 2.0, 1.9, 83},  {77, 4.0, 1.4, 79},  {81, 4.0, 1.4, 85},  {76, 5.5, 0.4, 77},  {79, 5.5, 0.4, 83},
    {72, 6.0, 1.9, 74},  {76, 6.0, 1.9, 80},  {74, 8.0, 1.4, 75},  {77, 8.0, 1.4, 81},  {72, 9.5, 0.4, 74},
    {76, 9.5, 0.4, 80},  {71, 10.0, 1.9, 72}, {74, 10.0, 1.9, 78}, {67, 12.0, 1.4, 70}, {72, 12.0, 1.4, 76},
    {71, 13.5, 0.4, 72}, {74, 13.5, 0.4, 78}, {67, 14.0, 1.9, 70}, {72, 14.0, 1.9, 76},
};

// Each half bar has a long note on the beat and a short one two thirds of a beat later, the
// long-short lilt the other tracks move against.
constexpr IdeaNote paperLanternsBass[] = {
    {36, thirds(0), 0.6, 86},  {43, thirds(2), 0.3, 70},  {36, thirds(6), 0.6, 80},  {43, thirds(8), 0.3, 68},
    {36, thirds(12), 0.6, 86}, {48, thirds(14), 0.3, 70}, {36, thirds(18), 0.6, 80}, {48, thirds(20), 0.3, 68},
    {41, thirds(24), 0.6, 86}, {48, thirds(26), 0.3, 70}, {41, thirds(30), 0.6, 80}, {48, thirds(32), 0.3, 68},
    {43, thirds(36), 0.6, 86}, {47, thirds(38), 0.3, 70}, {43, thirds(42), 0.6, 80}, {47, thirds(44), 0.3, 68},
};

// Notes start a third of a beat apart but last 1.2 beats, so about four ring at once. Every third
// note is accented at 74, and the pitches change with the guide at thirds(12), thirds(24) and
// thirds(36). The pattern stops at thirds(43), which ends near 15.53. A note of this length at
// thirds(45), beat 15, would ring on to 16.2 and pass the end of the four bars.
constexpr IdeaNote paperLanternsArp[] = {
    {60, thirds(0), 1.2, 74},  {64, thirds(1), 1.2, 64},  {67, thirds(2), 1.2, 64},  {60, thirds(3), 1.2, 74},
    {64, thirds(4), 1.2, 64},  {67, thirds(5), 1.2, 64},  {60, thirds(6), 1.2, 74},  {64, thirds(7), 1.2, 64},
    {67, thirds(8), 1.2, 64},  {60, thirds(9), 1.2, 74},  {64, thirds(10), 1.2, 64}, {67, thirds(11), 1.2, 64},
    {60, thirds(12), 1.2, 74}, {65, thirds(13), 1.2, 64}, {69, thirds(14), 1.2, 64}, {60, thirds(15), 1.2, 74},
    {65, thirds(16), 1.2, 64}, {69, thirds(17), 1.2, 64}, {60, thirds(18), 1.2, 74}, {65, thirds(19), 1.2, 64},
    {69, thirds(20), 1.2, 64}, {60, thirds(21), 1.2, 74}, {65, thirds(22), 1.2, 64}, {69, thirds(23), 1.2, 64},
    {62, thirds(24), 1.2, 74}, {67, thirds(25), 1.2, 64}, {71, thirds(26), 1.2, 64}, {62, thirds(27), 1.2, 74},
    {67, thirds(28), 1.2, 64}, {71, thirds(29), 1.2, 64}, {62, thirds(30), 1.2, 74}, {67, thirds(31), 1.2, 64},
    {71, thirds(32), 1.2, 64}, {62, thirds(33), 1.2, 74}, {67, thirds(34), 1.2, 64}, {71, thirds(35), 1.2, 64},
    {60, thirds(36), 1.2, 74}, {64, thirds(37), 1.2, 64}, {72, thirds(38), 1.2, 64}, {60, thirds(39), 1.2, 74},
    {64, thirds(40), 1.2, 64}, {72, thirds(41), 1.2, 64}, {60, thirds(42), 1.2, 74}, {64, thirds(43), 1.2, 64},
};

// Lengths of 0.3 and 0.6 fall just short of one and two thirds of a beat, which keeps neighbours
// apart. The climb in the third bar, thirds(24) to thirds(35), reaches its top and its loudest
// value, 84 at 92, on thirds(34).
constexpr IdeaNote paperLanternsMelody[] = {
    {76, thirds(2), 0.6, 80},  {79, thirds(4), 1.6, 84},  {77, thirds(14), 0.6, 78}, {76, thirds(16), 1.6, 80},
    {74, thirds(24), 0.3, 76}, {76, thirds(26), 0.3, 78}, {79, thirds(28), 0.6, 82}, {81, thirds(30), 0.3, 84},
    {79, thirds(31), 0.3, 80}, {81, thirds(32), 0.6, 86}, {84, thirds(34), 0.3, 92}, {81, thirds(35), 0.3, 84},
    {79, thirds(36), 0.6, 82}, {77, thirds(38), 0.3, 78}, {76, thirds(39), 0.6, 80}, {74, thirds(41), 0.3, 74},
    {76, thirds(42), 0.3, 76}, {74, thirds(43), 0.3, 74}, {72, thirds(44), 0.6, 78}, {72, thirds(46), 0.6, 70},
};

// Plain beats carry the walk. Only the last note is swung: thirds(23) is about beat 7.67, a short
// pickup before the end of the second bar.
constexpr IdeaNote sideStreetSwingBass[] = {
    {36, 0.0, 0.9, 84}, {40, 1.0, 0.9, 76}, {43, 2.0, 0.9, 84}, {45, 3.0, 0.9, 76},        {48, 4.0, 0.9, 84},
    {45, 5.0, 0.9, 76}, {43, 6.0, 0.9, 84}, {40, 7.0, 0.9, 76}, {38, thirds(23), 0.3, 70},
};

// Every stab falls on the last third of a beat, so its index leaves remainder 2 when divided by 3.
// The three notes start together instead of being rolled, with the lowest the loudest. A stab
// moved to a plain half beat would lose the swing.
constexpr IdeaNote sideStreetSwingChords[] = {
    {60, thirds(2), 0.3, 80},  {64, thirds(2), 0.3, 77},  {67, thirds(2), 0.3, 74},  {60, thirds(8), 0.3, 80},
    {65, thirds(8), 0.3, 77},  {69, thirds(8), 0.3, 74},  {62, thirds(11), 0.3, 80}, {67, thirds(11), 0.3, 77},
    {71, thirds(11), 0.3, 74}, {64, thirds(14), 0.3, 80}, {67, thirds(14), 0.3, 77}, {72, thirds(14), 0.3, 74},
    {60, thirds(20), 0.3, 80}, {64, thirds(20), 0.3, 77}, {67, thirds(20), 0.3, 74},
};

// Never starts together with a chord stab, so the two parts answer each other. The upper note of
// each pair is 4 louder. Pairs are thirds except those at thirds(12) and thirds(23), which are
// fourths.
constexpr IdeaNote sideStreetSwingRiff[] = {
    {72, thirds(5), 0.3, 84},  {76, thirds(5), 0.3, 88},  {74, thirds(6), 0.3, 84},  {77, thirds(6), 0.3, 88},
    {76, thirds(9), 0.3, 84},  {79, thirds(9), 0.3, 88},  {79, thirds(12), 0.3, 84}, {84, thirds(12), 0.3, 88},
    {76, thirds(17), 0.3, 84}, {79, thirds(17), 0.3, 88}, {72, thirds(18), 0.3, 84}, {76, thirds(18), 0.3, 88},
    {69, thirds(21), 0.3, 84}, {72, thirds(21), 0.3, 88}, {67, thirds(23), 0.3, 84}, {72, thirds(23), 0.3, 88},
};

// Struck on every bar line and released 0.2 beat before the next, so repeated pitches are heard as
// new strikes.
constexpr IdeaNote glassCathedralBass[] = {
    {36, 0.0, 3.8, 72},  {36, 4.0, 3.8, 72},  {41, 8.0, 3.8, 72},  {43, 12.0, 3.8, 72},
    {36, 16.0, 3.8, 72}, {40, 20.0, 3.8, 72}, {41, 24.0, 3.8, 72}, {36, 28.0, 3.8, 72},
};

// Dyads enter half a beat after the bass. The upper note starts 0.02 later and is 0.02 shorter, so
// both end at 3.7 beats into the bar.
constexpr IdeaNote glassCathedralTexture[] = {
    {55, 0.5, 3.2, 56},  {64, 0.52, 3.18, 60},  {60, 4.5, 3.2, 56},  {64, 4.52, 3.18, 60},
    {57, 8.5, 3.2, 56},  {65, 8.52, 3.18, 60},  {59, 12.5, 3.2, 56}, {67, 12.52, 3.18, 60},
    {60, 16.5, 3.2, 56}, {67, 16.52, 3.18, 60}, {64, 20.5, 3.2, 56}, {76, 20.52, 3.18, 60},
    {57, 24.5, 3.2, 56}, {65, 24.52, 3.18, 60}, {55, 28.5, 3.2, 56}, {64, 28.52, 3.18, 60},
};

// Loudness falls by 1 per note, from 66 to 55, for one long fade over the eight bars. The notes
// never overlap. The 81 at 23.5 comes half a beat ahead of the chord on 41 that it belongs to (41
// + 4 is 45, three octaves lower).
constexpr IdeaNote glassCathedralArp[] = {
    {84, 1.5, 1.5, 66},  {79, 3.0, 1.5, 65},  {88, 6.5, 1.5, 64},  {84, 10.5, 1.5, 63},
    {76, 13.0, 1.5, 62}, {79, 15.5, 1.5, 61}, {84, 18.5, 1.5, 60}, {88, 21.0, 1.5, 59},
    {81, 23.5, 1.5, 58}, {79, 25.5, 1.5, 57}, {76, 28.5, 1.5, 56}, {72, 30.0, 1.5, 55},
};

// Three-note voicings every two beats, rolled by 0.02 and all released 1.9 beats after the first
// note. In the third bar the lowest note is 45, the third of the guide chord on 41, so the lowest
// note can't be taken as the root. The final voicing adds 65, the seventh above 43.
constexpr IdeaNote relayHandsChords[] = {
    {48, 0.0, 1.9, 78},    {55, 0.02, 1.88, 75},  {64, 0.04, 1.86, 72},  {48, 2.0, 1.9, 78},    {60, 2.02, 1.88, 75},
    {67, 2.04, 1.86, 72},  {45, 4.0, 1.9, 78},    {52, 4.02, 1.88, 75},  {60, 4.04, 1.86, 72},  {45, 6.0, 1.9, 78},
    {57, 6.02, 1.88, 75},  {64, 6.04, 1.86, 72},  {45, 8.0, 1.9, 78},    {53, 8.02, 1.88, 75},  {60, 8.04, 1.86, 72},
    {45, 10.0, 1.9, 78},   {57, 10.02, 1.88, 75}, {65, 10.04, 1.86, 72}, {43, 12.0, 1.9, 78},   {50, 12.02, 1.88, 75},
    {59, 12.04, 1.86, 72}, {43, 14.0, 1.9, 78},   {55, 14.02, 1.88, 75}, {65, 14.04, 1.86, 72},
};

// Each beat climbs four chord tones in quarter-beat steps, with the first accented at 80. Triads
// fill the fourth place by doubling a tone at the octave, as in 72, 76, 79, 84; the last bar has
// four different tones, 74, 77, 79, 83. The 0.24 length leaves a tiny gap before the next note.
// The pattern ends at 14.99, so the last beat belongs to the held left hand.
constexpr IdeaNote relayHandsArp[] = {
    {72, 0.0, 0.24, 80},   {76, 0.25, 0.24, 66},  {79, 0.5, 0.24, 66},   {84, 0.75, 0.24, 66},  {72, 1.0, 0.24, 80},
    {76, 1.25, 0.24, 66},  {79, 1.5, 0.24, 66},   {84, 1.75, 0.24, 66},  {72, 2.0, 0.24, 80},   {76, 2.25, 0.24, 66},
    {79, 2.5, 0.24, 66},   {84, 2.75, 0.24, 66},  {72, 3.0, 0.24, 80},   {76, 3.25, 0.24, 66},  {79, 3.5, 0.24, 66},
    {84, 3.75, 0.24, 66},  {72, 4.0, 0.24, 80},   {76, 4.25, 0.24, 66},  {81, 4.5, 0.24, 66},   {84, 4.75, 0.24, 66},
    {72, 5.0, 0.24, 80},   {76, 5.25, 0.24, 66},  {81, 5.5, 0.24, 66},   {84, 5.75, 0.24, 66},  {72, 6.0, 0.24, 80},
    {76, 6.25, 0.24, 66},  {81, 6.5, 0.24, 66},   {84, 6.75, 0.24, 66},  {72, 7.0, 0.24, 80},   {76, 7.25, 0.24, 66},
    {81, 7.5, 0.24, 66},   {84, 7.75, 0.24, 66},  {72, 8.0, 0.24, 80},   {77, 8.25, 0.24, 66},  {81, 8.5, 0.24, 66},
    {84, 8.75, 0.24, 66},  {72, 9.0, 0.24, 80},   {77, 9.25, 0.24, 66},  {81, 9.5, 0.24, 66},   {84, 9.75, 0.24, 66},
    {72, 10.0, 0.24, 80},  {77, 10.25, 0.24, 66}, {81, 10.5, 0.24, 66},  {84, 10.75, 0.24, 66}, {72, 11.0, 0.24, 80},
    {77, 11.25, 0.24, 66}, {81, 11.5, 0.24, 66},  {84, 11.75, 0.24, 66}, {74, 12.0, 0.24, 80},  {77, 12.25, 0.24, 66},
    {79, 12.5, 0.24, 66},  {83, 12.75, 0.24, 66}, {74, 13.0, 0.24, 80},  {77, 13.25, 0.24, 66}, {79, 13.5, 0.24, 66},
    {83, 13.75, 0.24, 66}, {74, 14.0, 0.24, 80},  {77, 14.25, 0.24, 66}, {79, 14.5, 0.24, 66},  {83, 14.75, 0.24, 66},
};

// Each bar repeats one rhythm: long notes on the first and third beats, each followed by a short
// softer one half a beat before the next long note. The second four bars repeat the first four
// except at the end, where 47 replaces the 38 of the fourth bar.
constexpr IdeaNote lastTrainBass[] = {
    {36, 0.0, 1.4, 88},  {48, 1.5, 0.4, 70},  {43, 2.0, 1.4, 82},  {36, 3.5, 0.4, 68},  {45, 4.0, 1.4, 88},
    {40, 5.5, 0.4, 70},  {40, 6.0, 1.4, 82},  {45, 7.5, 0.4, 68},  {41, 8.0, 1.4, 88},  {48, 9.5, 0.4, 70},
    {48, 10.0, 1.4, 82}, {41, 11.5, 0.4, 68}, {43, 12.0, 1.4, 88}, {38, 13.5, 0.4, 70}, {38, 14.0, 1.4, 82},
    {43, 15.5, 0.4, 68}, {36, 16.0, 1.4, 88}, {48, 17.5, 0.4, 70}, {43, 18.0, 1.4, 82}, {36, 19.5, 0.4, 68},
    {45, 20.0, 1.4, 88}, {40, 21.5, 0.4, 70}, {40, 22.0, 1.4, 82}, {45, 23.5, 0.4, 68}, {41, 24.0, 1.4, 88},
    {48, 25.5, 0.4, 70}, {48, 26.0, 1.4, 82}, {41, 27.5, 0.4, 68}, {43, 28.0, 1.4, 88}, {47, 29.5, 0.4, 70},
    {47, 30.0, 1.4, 82}, {43, 31.5, 0.4, 68},
};

// All stabs fall halfway between beats and last 0.35, so they end before the next beat. Bars
// alternate between two stabs and three; the extra one comes half a beat after the bar line and is
// softer, starting at 68. The second half repeats the first until the last stab, which is voiced
// higher as 59, 62, 67.
constexpr IdeaNote lastTrainChords[] = {
    {55, 1.5, 0.35, 74},  {60, 1.5, 0.35, 72},  {64, 1.5, 0.35, 70},  {55, 3.5, 0.35, 70},  {60, 3.5, 0.35, 68},
    {64, 3.5, 0.35, 66},  {57, 4.5, 0.35, 68},  {60, 4.5, 0.35, 66},  {64, 4.5, 0.35, 64},  {57, 5.5, 0.35, 74},
    {60, 5.5, 0.35, 72},  {64, 5.5, 0.35, 70},  {57, 7.5, 0.35, 70},  {60, 7.5, 0.35, 68},  {64, 7.5, 0.35, 66},
    {57, 9.5, 0.35, 74},  {60, 9.5, 0.35, 72},  {65, 9.5, 0.35, 70},  {57, 11.5, 0.35, 70}, {60, 11.5, 0.35, 68},
    {65, 11.5, 0.35, 66}, {55, 12.5, 0.35, 68}, {59, 12.5, 0.35, 66}, {62, 12.5, 0.35, 64}, {55, 13.5, 0.35, 74},
    {59, 13.5, 0.35, 72}, {62, 13.5, 0.35, 70}, {55, 15.5, 0.35, 70}, {59, 15.5, 0.35, 68}, {62, 15.5, 0.35, 66},
    {55, 17.5, 0.35, 74}, {60, 17.5, 0.35, 72}, {64, 17.5, 0.35, 70}, {55, 19.5, 0.35, 70}, {60, 19.5, 0.35, 68},
    {64, 19.5, 0.35, 66}, {57, 20.5, 0.35, 68}, {60, 20.5, 0.35, 66}, {64, 20.5, 0.35, 64}, {57, 21.5, 0.35, 74},
    {60, 21.5, 0.35, 72}, {64, 21.5, 0.35, 70}, {57, 23.5, 0.35, 70}, {60, 23.5, 0.35, 68}, {64, 23.5, 0.35, 66},
    {57, 25.5, 0.35, 74}, {60, 25.5, 0.35, 72}, {65, 25.5, 0.35, 70}, {57, 27.5, 0.35, 70}, {60, 27.5, 0.35, 68},
    {65, 27.5, 0.35, 66}, {55, 28.5, 0.35, 68}, {59, 28.5, 0.35, 66}, {62, 28.5, 0.35, 64}, {55, 29.5, 0.35, 74},
    {59, 29.5, 0.35, 72}, {62, 29.5, 0.35, 70}, {59, 31.5, 0.35, 70}, {62, 31.5, 0.35, 68}, {67, 31.5, 0.35, 66},
};

// Loudness equals pitch in every row, so the line swells as it climbs and peaks at 84 on beat 18.
// Lengths are 92% of the step, such as 1.38 for one and a half beats. A changed pitch needs its
// loudness changed too.
constexpr IdeaNote lastTrainMelody[] = {
    {72, 0.0, 1.38, 72},  {74, 1.5, 0.46, 74},  {76, 2.0, 1.84, 76},  {79, 4.0, 1.38, 79},  {76, 5.5, 0.46, 76},
    {72, 6.0, 1.84, 72},  {77, 8.0, 0.92, 77},  {76, 9.0, 0.92, 76},  {74, 10.0, 1.84, 74}, {71, 12.0, 0.92, 71},
    {72, 13.0, 0.92, 72}, {74, 14.0, 1.84, 74}, {76, 16.0, 1.38, 76}, {79, 17.5, 0.46, 79}, {84, 18.0, 1.84, 84},
    {81, 20.0, 1.38, 81}, {79, 21.5, 0.46, 79}, {76, 22.0, 1.84, 76}, {77, 24.0, 0.92, 77}, {79, 25.0, 0.92, 79},
    {81, 26.0, 1.84, 81}, {74, 28.0, 0.92, 74}, {67, 29.0, 0.92, 67}, {72, 30.0, 1.84, 72},
};

// Two quiet held notes per bar, at 46 and 48, well below the melody's softest note at 67. In the
// second half the upper note rises higher in three of the four bars, to 76, 77 and 79.
constexpr IdeaNote lastTrainTexture[] = {
    {64, 0.0, 3.9, 46},  {72, 0.0, 3.9, 48},  {64, 4.0, 3.9, 46},  {72, 4.0, 3.9, 48},
    {65, 8.0, 3.9, 46},  {72, 8.0, 3.9, 48},  {67, 12.0, 3.9, 46}, {74, 12.0, 3.9, 48},
    {64, 16.0, 3.9, 46}, {76, 16.0, 3.9, 48}, {64, 20.0, 3.9, 46}, {72, 20.0, 3.9, 48},
    {65, 24.0, 3.9, 46}, {77, 24.0, 3.9, 48}, {67, 28.0, 3.9, 46}, {79, 28.0, 3.9, 48},
};

constexpr IdeaNote campfireStrumChords[] = {
    {48, 0.0, 0.9, 78},   {55, 0.03, 0.87, 75}, {60, 0.06, 0.84, 72}, {64, 0.09, 0.81, 69}, {67, 0.12, 0.78, 66},
    {72, 0.15, 0.75, 63}, {72, 1.5, 0.4, 56},   {67, 1.53, 0.37, 52}, {64, 1.56, 0.34, 48}, {60, 1.59, 0.31, 44},
    {48, 2.0, 0.9, 70},   {55, 2.03, 0.87, 67}, {60, 2.06, 0.84, 64}, {64, 2.09, 0.81, 61}, {67, 2.12, 0.78, 58},
    {72, 2.15, 0.75, 55}, {48, 3.0, 0.25, 58},  {55, 3.03, 0.22, 55}, {60, 3.06, 0.19, 52}, {64, 3.09, 0.16, 49},
    {72, 3.5, 0.4, 52},   {67, 3.53, 0.37, 48}, {64, 3.56, 0.34, 44}, {60, 3.59, 0.31, 40}, {48, 4.0, 1.4, 76},
    {55, 4.03, 1.37, 73}, {60, 4.06, 1.34, 70}, {64, 4.09, 1.31, 67}, {67, 4.12, 1.28, 64}, {72, 4.15, 1.25, 61},
    {72, 5.5, 0.4, 56},   {67, 5.53, 0.37, 52}, {64, 5.56, 0.34, 48}, {60, 5.59, 0.31, 44}, {72, 6.5, 0.4, 54},
    {67, 6.53, 0.37, 50}, {64, 6.56, 0.34, 46}, {60, 6.59, 0.31, 42}, {48, 7.0, 0.9, 68},   {55, 7.03, 0.87, 65},
    {60, 7.06, 0.84, 62}, {64, 7.09, 0.81, 59}, {67, 7.12, 0.78, 56}, {72, 7.15, 0.75, 53},
};

// Each bar opens with root, fifth and tenth; the tenth is 16 semitones above the root for a major
// chord (48 to 64) and 15 for a minor one (45 to 60). The last chord adds a fourth note and is cut
// to 2.9 beats, ending at 14.9, so that the pickup starting at 15.0 sounds alone.
constexpr IdeaNote openTenthsChords[] = {
    {48, 0.0, 3.8, 66},    {55, 0.03, 3.77, 63}, {64, 0.06, 3.74, 60},  {45, 4.0, 3.8, 64},
    {52, 4.03, 3.77, 61},  {60, 4.06, 3.74, 58}, {43, 8.0, 3.8, 68},    {50, 8.03, 3.77, 65},
    {59, 8.06, 3.74, 62},  {48, 12.0, 2.9, 70},  {55, 12.03, 2.87, 67}, {64, 12.06, 2.84, 64},
    {72, 12.09, 2.81, 61}, {64, 15.0, 0.25, 56}, {67, 15.25, 0.25, 60}, {71, 15.5, 0.45, 64},
};

// Starts are half a beat apart while most lengths are 2.5, so five notes sound together once the
// line is under way. Every bar restarts on 48, whatever the guide's root. Accents of 84 fall every
// two beats. The last bar stops after five notes and its final length is cut to 2.0: both 13.5 +
// 2.5 and 14.0 + 2.0 reach beat 16, so nothing rings past the end.
constexpr IdeaNote ringLadderArp[] = {
    {48, 0.0, 2.5, 84},  {55, 0.5, 2.5, 72},  {60, 1.0, 2.5, 72},  {64, 1.5, 2.5, 72},  {67, 2.0, 2.5, 84},
    {72, 2.5, 2.5, 72},  {76, 3.0, 2.5, 72},  {72, 3.5, 3.5, 72},  {48, 4.0, 2.5, 84},  {52, 4.5, 2.5, 72},
    {57, 5.0, 2.5, 72},  {60, 5.5, 2.5, 72},  {64, 6.0, 2.5, 84},  {69, 6.5, 2.5, 72},  {72, 7.0, 2.5, 72},
    {69, 7.5, 3.5, 72},  {48, 8.0, 2.5, 84},  {53, 8.5, 2.5, 72},  {57, 9.0, 2.5, 72},  {60, 9.5, 2.5, 72},
    {65, 10.0, 2.5, 84}, {69, 10.5, 2.5, 72}, {72, 11.0, 2.5, 72}, {69, 11.5, 3.5, 72}, {48, 12.0, 2.5, 84},
    {55, 12.5, 2.5, 72}, {59, 13.0, 2.5, 72}, {62, 13.5, 2.5, 72}, {67, 14.0, 2.0, 84},
};

constexpr IdeaNote doubleStopDriveRiff[] = {
    {64, 0.0, 0.2, 88},  {67, 0.0, 0.2, 92},  {64, 0.5, 0.2, 74},  {67, 0.5, 0.2, 78},  {65, 0.75, 0.2, 74},
    {69, 0.75, 0.2, 78}, {64, 1.25, 0.2, 74}, {67, 1.25, 0.2, 78}, {60, 1.5, 0.2, 74},  {65, 1.5, 0.2, 78},
    {64, 1.75, 0.9, 88}, {69, 1.75, 0.9, 92}, {64, 2.75, 0.2, 74}, {67, 2.75, 0.2, 78}, {67, 3.5, 0.2, 74},
    {72, 3.5, 0.2, 78},  {64, 4.0, 0.2, 88},  {67, 4.0, 0.2, 92},  {64, 4.5, 0.2, 74},  {67, 4.5, 0.2, 78},
    {65, 4.75, 0.2, 74}, {69, 4.75, 0.2, 78}, {67, 5.25, 0.2, 74}, {71, 5.25, 0.2, 78}, {67, 5.5, 0.2, 74},
    {72, 5.5, 0.2, 78},  {69, 5.75, 0.9, 88}, {72, 5.75, 0.9, 92}, {72, 6.75, 0.2, 74}, {76, 6.75, 0.2, 78},
    {67, 7.5, 0.2, 74},  {72, 7.5, 0.2, 78},
};

// Every pair is 8 or 9 semitones apart, a minor or major sixth, with the upper voice 6 louder.
// Lengths are 95% of the step, so one and a half beats give 1.425. Keep the start and length equal
// within a pair, or the two voices stop moving as one.
constexpr IdeaNote twinVoicesMelody[] = {
    {67, 0.0, 1.425, 74},  {76, 0.0, 1.425, 80},  {69, 1.5, 0.475, 75},  {77, 1.5, 0.475, 81},  {71, 2.0, 1.9, 77},
    {79, 2.0, 1.9, 83},    {69, 4.0, 0.95, 75},   {77, 4.0, 0.95, 81},   {67, 5.0, 0.475, 74},  {76, 5.0, 0.475, 80},
    {65, 5.5, 0.475, 72},  {74, 5.5, 0.475, 78},  {64, 6.0, 1.9, 70},    {72, 6.0, 1.9, 76},    {65, 8.0, 0.95, 72},
    {74, 8.0, 0.95, 78},   {67, 9.0, 0.95, 74},   {76, 9.0, 0.95, 80},   {69, 10.0, 0.475, 75}, {77, 10.0, 0.475, 81},
    {71, 10.5, 0.475, 77}, {79, 10.5, 0.475, 83}, {72, 11.0, 0.95, 79},  {81, 11.0, 0.95, 85},  {71, 12.0, 1.425, 77},
    {79, 12.0, 1.425, 83}, {67, 13.5, 2.375, 74}, {76, 13.5, 2.375, 80},
};

// Voices enter half a beat apart and each is half a beat shorter than the one before, so all four
// release at 3.9: 0.0 + 3.9, 0.5 + 3.4, 1.0 + 2.9, 1.5 + 2.4. That leaves a tenth of a beat before
// the next chord. Each entry is 4 louder than the last, which makes the swell, and the final bar
// is 6 louder throughout.
constexpr IdeaNote breathingPadTexture[] = {
    {48, 0.0, 3.9, 50},  {55, 0.5, 3.4, 54},  {64, 1.0, 2.9, 58},  {72, 1.5, 2.4, 62},
    {45, 4.0, 3.9, 50},  {57, 4.5, 3.4, 54},  {64, 5.0, 2.9, 58},  {72, 5.5, 2.4, 62},
    {43, 8.0, 3.9, 50},  {55, 8.5, 3.4, 54},  {62, 9.0, 2.9, 58},  {71, 9.5, 2.4, 62},
    {48, 12.0, 3.9, 56}, {60, 12.5, 3.4, 60}, {67, 13.0, 2.9, 64}, {76, 13.5, 2.4, 68},
};

// Loudness of the lower note cycles 70, 56, 62, 56 over every two beats, and the upper note is 2
// louder. The pitches lift to 67 and 72 on the last half beat of each bar.
constexpr IdeaNote pulseChoirTexture[] = {
    {60, 0.0, 0.45, 70}, {64, 0.0, 0.45, 72}, {60, 0.5, 0.45, 56}, {64, 0.5, 0.45, 58}, {60, 1.0, 0.45, 62},
    {64, 1.0, 0.45, 64}, {60, 1.5, 0.45, 56}, {64, 1.5, 0.45, 58}, {60, 2.0, 0.45, 70}, {64, 2.0, 0.45, 72},
    {60, 2.5, 0.45, 56}, {64, 2.5, 0.45, 58}, {64, 3.0, 0.45, 62}, {67, 3.0, 0.45, 64}, {67, 3.5, 0.45, 56},
    {72, 3.5, 0.45, 58}, {60, 4.0, 0.45, 70}, {65, 4.0, 0.45, 72}, {60, 4.5, 0.45, 56}, {65, 4.5, 0.45, 58},
    {60, 5.0, 0.45, 62}, {65, 5.0, 0.45, 64}, {62, 5.5, 0.45, 56}, {67, 5.5, 0.45, 58}, {62, 6.0, 0.45, 70},
    {67, 6.0, 0.45, 72}, {62, 6.5, 0.45, 56}, {67, 6.5, 0.45, 58}, {64, 7.0, 0.45, 62}, {69, 7.0, 0.45, 64},
    {67, 7.5, 0.45, 56}, {72, 7.5, 0.45, 58},
};

// Dyads fall on the first and third beats of each bar, an octave first and fifths after that, with
// the upper note 3 softer so the root leads. The closing 45 and 47 climb to one semitone below the
// 48 of the opening dyad.
constexpr IdeaNote ironOctavesBass[] = {
    {36, 0.0, 0.9, 99}, {48, 0.0, 0.9, 96}, {36, 1.0, 0.3, 80}, {36, 1.5, 0.3, 84},  {36, 2.0, 0.9, 94},
    {43, 2.0, 0.9, 91}, {43, 3.5, 0.3, 84}, {41, 4.0, 0.9, 97}, {48, 4.0, 0.9, 94},  {41, 5.5, 0.3, 84},
    {36, 6.0, 0.9, 92}, {43, 6.0, 0.9, 89}, {45, 7.0, 0.3, 82}, {47, 7.5, 0.45, 86},
};

// The 0.06 rows are grace notes that end exactly where the main note starts: 0.94 + 0.06 = 1.0.
// They are more than 20 softer than that note. The note before a grace is trimmed to stop in time,
// 0.4 instead of 0.45, so 0.5 + 0.4 = 0.9. A moved main note must take its grace note with it.
constexpr IdeaNote fieldRecordingMelody[] = {
    {64, 0.0, 0.45, 76},   {67, 0.5, 0.4, 78},   {67, 0.94, 0.06, 56}, {69, 1.0, 0.9, 82},   {67, 2.0, 0.45, 76},
    {64, 2.5, 0.4, 74},    {64, 2.94, 0.06, 54}, {67, 3.0, 0.9, 80},   {69, 4.0, 0.45, 78},  {72, 4.5, 1.4, 84},
    {76, 6.0, 1.9, 80},    {67, 8.0, 0.45, 80},  {71, 8.5, 0.4, 82},   {71, 8.94, 0.06, 60}, {72, 9.0, 0.9, 86},
    {71, 10.0, 0.45, 80},  {67, 10.5, 0.45, 78}, {71, 11.0, 0.9, 84},  {72, 12.0, 0.45, 82}, {76, 12.5, 1.4, 88},
    {81, 13.94, 0.06, 64}, {79, 14.0, 1.9, 86},
};

// The third bar is an exact copy of the first, and the second keeps its opening four pitches, 2
// softer, before a lower ending. The fourth bar uses the same starts from 72 downwards, plus one
// extra note at 15.75. The 64 before it is shortened to 0.2 to make room, and the last note ends
// exactly at beat 16.
constexpr IdeaNote secondThoughtRiff[] = {
    {60, 0.0, 0.3, 90},   {60, 0.75, 0.3, 74}, {64, 1.25, 0.3, 74},  {67, 1.75, 0.6, 90},   {64, 2.5, 0.3, 74},
    {62, 3.0, 0.3, 74},   {60, 3.5, 0.45, 74}, {60, 4.0, 0.3, 88},   {60, 4.75, 0.3, 72},   {64, 5.25, 0.3, 72},
    {67, 5.75, 0.6, 88},  {62, 6.5, 0.3, 72},  {59, 7.0, 0.3, 72},   {55, 7.5, 0.45, 72},   {60, 8.0, 0.3, 90},
    {60, 8.75, 0.3, 74},  {64, 9.25, 0.3, 74}, {67, 9.75, 0.6, 90},  {64, 10.5, 0.3, 74},   {62, 11.0, 0.3, 74},
    {60, 11.5, 0.45, 74}, {72, 12.0, 0.3, 94}, {72, 12.75, 0.3, 78}, {71, 13.25, 0.3, 78},  {69, 13.75, 0.6, 94},
    {67, 14.5, 0.3, 78},  {65, 15.0, 0.3, 78}, {64, 15.5, 0.2, 78},  {67, 15.75, 0.25, 78},
};

// The second root is 33, an octave below the 45 the bass plays there.
constexpr InlineGuideChord tideTableGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),
    guideChord(4.0, 4.0, 33, minorTriad),
    guideChord(8.0, 4.0, 41, majorTriad),
    guideChord(12.0, 4.0, 43, majorTriad),
};

// The changes at 4.0, 8.0 and 12.0 are the beats where the arpeggio takes new pitches. Guide
// starts are plain beats, while the note rows count thirds: 4.0 here is thirds(12) there.
constexpr InlineGuideChord paperLanternsGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),
    guideChord(4.0, 4.0, 41, majorTriad),
    guideChord(8.0, 4.0, 43, dominantSeventh),
    guideChord(12.0, 4.0, 36, majorTriad),
};

// The first bar is split in half. The chord on 43 starts at 2.0 together with the riff pair 74 and
// 77, its fifth and seventh two octaves up (43 + 7 and 43 + 10).
constexpr InlineGuideChord sideStreetSwingGuide[] = {
    guideChord(0.0, 2.0, 36, majorTriad),
    guideChord(2.0, 2.0, 43, dominantSeventh),
    guideChord(4.0, 4.0, 36, majorTriad),
};

// Six chords cover eight bars because the first and fourth last two bars each. The bass plays 40
// at beat 20, but that is the third of the chord on 36, so no new chord is needed.
constexpr InlineGuideChord glassCathedralGuide[] = {
    guideChord(0.0, 8.0, 36, majorTriad),  guideChord(8.0, 4.0, 41, majorTriad),  guideChord(12.0, 4.0, 43, majorTriad),
    guideChord(16.0, 8.0, 36, majorTriad), guideChord(24.0, 4.0, 41, majorTriad), guideChord(28.0, 4.0, 36, majorTriad),
};

// The last chord needs the seventh, 43 + 10 = 53, to account for the 65 in the left hand and the
// 77 in the right.
constexpr InlineGuideChord relayHandsGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),
    guideChord(4.0, 4.0, 33, minorTriad),
    guideChord(8.0, 4.0, 41, majorTriad),
    guideChord(12.0, 4.0, 43, dominantSeventh),
};

// One chord per bar; the second four repeat the first four.
constexpr InlineGuideChord lastTrainGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),  guideChord(4.0, 4.0, 33, minorTriad),  guideChord(8.0, 4.0, 41, majorTriad),
    guideChord(12.0, 4.0, 43, majorTriad), guideChord(16.0, 4.0, 36, majorTriad), guideChord(20.0, 4.0, 33, minorTriad),
    guideChord(24.0, 4.0, 41, majorTriad), guideChord(28.0, 4.0, 43, majorTriad),
};

constexpr InlineGuideChord openTenthsGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),
    guideChord(4.0, 4.0, 33, minorTriad),
    guideChord(8.0, 4.0, 43, majorTriad),
    guideChord(12.0, 4.0, 36, majorTriad),
};

// Roots come from the harmony and not from the line, whose lowest note stays 48 throughout.
constexpr InlineGuideChord ringLadderGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),
    guideChord(4.0, 4.0, 33, minorTriad),
    guideChord(8.0, 4.0, 41, majorTriad),
    guideChord(12.0, 4.0, 43, majorTriad),
};

// Chords mostly change every two beats, but the last change comes at 13.5 because the final pair
// of notes starts there. The chord on 43 is therefore 1.5 beats long and the last one 2.5, which
// still adds up to beat 16.
constexpr InlineGuideChord twinVoicesGuide[] = {
    guideChord(0.0, 2.0, 36, majorTriad),  guideChord(2.0, 2.0, 43, majorTriad),  guideChord(4.0, 2.0, 41, majorTriad),
    guideChord(6.0, 2.0, 36, majorTriad),  guideChord(8.0, 2.0, 38, minorTriad),  guideChord(10.0, 2.0, 41, majorTriad),
    guideChord(12.0, 1.5, 43, majorTriad), guideChord(13.5, 2.5, 36, majorTriad),
};

constexpr InlineGuideChord breathingPadGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),
    guideChord(4.0, 4.0, 33, minorTriad),
    guideChord(8.0, 4.0, 43, majorTriad),
    guideChord(12.0, 4.0, 36, majorTriad),
};

// The chord on 41 lasts only two beats, matching the one dyad and single note the bass plays on
// 41.
constexpr InlineGuideChord ironOctavesGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),
    guideChord(4.0, 2.0, 41, majorTriad),
    guideChord(6.0, 2.0, 36, majorTriad),
};

} // namespace

const InlineIdea tideTable{
    "tide-table",
    "Tide Table",
    "Performance",
    4,
    "Medium",
    "Broken-tenth bass, rolled inner chords and a melody doubled in thirds for slow harmonic movement.",
    {"adagio", "thirds", "rolled chords"},
    {inlineTrack("Bass", tideTableBass), inlineTrack("Chords", tideTableChords),
     inlineTrack("Melody", tideTableMelody)},
    inlineGuide(tideTableGuide)};

// The two adjacent string pieces of the description are joined by the compiler, so the space that
// ends the first one is needed to keep the words apart.
const InlineIdea paperLanterns{"paper-lanterns",
                               "Paper Lanterns",
                               "Performance",
                               4,
                               "Medium",
                               "A triplet lilt: ringing broken triads over a dotted bass, with an upper line that "
                               "follows the lilt and climbs in the third bar.",
                               {"triplet", "12/8 feel", "ringing"},
                               {inlineTrack("Bass", paperLanternsBass), inlineTrack("Arp", paperLanternsArp),
                                inlineTrack("Melody", paperLanternsMelody)},
                               inlineGuide(paperLanternsGuide)};

const InlineIdea sideStreetSwing{
    "side-street-swing",
    "Side Street Swing",
    "Performance",
    2,
    "Busy",
    "Walking chord-tone bass, swung comping stabs and double-stop answers on the off-beats.",
    {"swing", "comping", "double stops"},
    {inlineTrack("Bass", sideStreetSwingBass), inlineTrack("Chords", sideStreetSwingChords),
     inlineTrack("Riff", sideStreetSwingRiff)},
    inlineGuide(sideStreetSwingGuide)};

const InlineIdea glassCathedral{"glass-cathedral",
                                "Glass Cathedral",
                                "Performance",
                                8,
                                "Sparse",
                                "A re-struck bass and breathing dyads every bar, with isolated bell tones high above.",
                                {"ambient", "bells", "slow"},
                                {inlineTrack("Bass", glassCathedralBass), inlineTrack("Texture", glassCathedralTexture),
                                 inlineTrack("Arp", glassCathedralArp)},
                                inlineGuide(glassCathedralGuide)};

const InlineIdea relayHands{
    "relay-hands",
    "Relay Hands",
    "Performance",
    4,
    "Busy",
    "Two hands: open left-hand voicings under a right hand cycling the four upper chord ranks in sixteenths.",
    {"two hands", "sixteenths", "rank cycle"},
    {inlineTrack("Chords", relayHandsChords), inlineTrack("Arp", relayHandsArp)},
    inlineGuide(relayHandsGuide)};

// Uses all four track places, so no empty role marks the end of the list and a reader must also
// stop at the array's size.
const InlineIdea lastTrain{
    "last-train",
    "Last Train",
    "Performance",
    8,
    "Medium",
    "A steady two-feel bass and off-beat stabs carry an eight-bar melody over a quiet held layer.",
    {"song form", "eight bars", "layered"},
    {inlineTrack("Bass", lastTrainBass), inlineTrack("Chords", lastTrainChords), inlineTrack("Melody", lastTrainMelody),
     inlineTrack("Texture", lastTrainTexture)},
    inlineGuide(lastTrainGuide)};

// Takes no guide of its own: all the strokes use 48, 55, 60, 64, 67 and 72, which are octaves of a
// single major triad on 36.
const InlineIdea campfireStrum{
    "campfire-strum",
    "Campfire Strum",
    "Chords",
    2,
    "Medium",
    "Six-string voicings strummed down and up, with a short muted stroke before each turnaround.",
    {"strum", "guitar", "down-up"},
    {inlineTrack("Chords", campfireStrumChords)}};

const InlineIdea openTenths{"open-tenths",
                            "Open Tenths",
                            "Chords",
                            4,
                            "Sparse",
                            "Wide root-fifth-tenth voicings rolled once per bar, with a late pickup into the repeat.",
                            {"open voicings", "rolled", "wide"},
                            {inlineTrack("Chords", openTenthsChords)},
                            inlineGuide(openTenthsGuide)};

const InlineIdea ringLadder{
    "ring-ladder",
    "Ring Ladder",
    "Arp",
    4,
    "Medium",
    "Eighth-note chord tones that keep ringing into each other, building four-voice harmony from a single line.",
    {"let ring", "overlapping", "broken chords"},
    {inlineTrack("Arp", ringLadderArp)},
    inlineGuide(ringLadderGuide)};

const InlineIdea doubleStopDrive{
    "double-stop-drive",
    "Double Stop Drive",
    "Riff",
    2,
    "Busy",
    "Syncopated double stops in thirds and fourths that push toward beat three of each bar.",
    {"double stops", "syncopated", "drive"},
    {inlineTrack("Riff", doubleStopDriveRiff)}};

const InlineIdea twinVoices{
    "twin-voices",
    "Twin Voices",
    "Melody",
    4,
    "Medium",
    "A two-voice melody moving mostly in parallel sixths, stepping through neighbour tones between chord anchors.",
    {"two voices", "sixths", "duet"},
    {inlineTrack("Melody", twinVoicesMelody)},
    inlineGuide(twinVoicesGuide)};

const InlineIdea breathingPad{
    "breathing-pad",
    "Breathing Pad",
    "Texture",
    4,
    "Sparse",
    "Four voices enter one after another in every bar, so the pad re-forms on each new chord.",
    {"pad", "staggered entries", "swell"},
    {inlineTrack("Texture", breathingPadTexture)},
    inlineGuide(breathingPadGuide)};

const InlineIdea pulseChoir{
    "pulse-choir",
    "Pulse Choir",
    "Texture",
    2,
    "Medium",
    "Soft repeated eighth-note dyads with a gentle accent on each beat pair and an upper turn at the bar ends.",
    {"pulse", "repeated notes", "eighths"},
    {inlineTrack("Texture", pulseChoirTexture)}};

const InlineIdea ironOctaves{"iron-octaves",
                             "Iron Octaves",
                             "Bass",
                             2,
                             "Medium",
                             "Octave and fifth dyads on the strong beats with single-note pushes between them.",
                             {"octaves", "power fifths", "rock"},
                             {inlineTrack("Bass", ironOctavesBass)},
                             inlineGuide(ironOctavesGuide)};

const InlineIdea fieldRecording{
    "field-recording",
    "Field Recording",
    "Melody",
    4,
    "Medium",
    "A pentatonic folk tune with grace notes: two bars rise and rest, two bars repeat the idea a third higher.",
    {"pentatonic", "folk", "grace notes"},
    {inlineTrack("Melody", fieldRecordingMelody)}};

const InlineIdea secondThought{
    "second-thought",
    "Second Thought",
    "Riff",
    4,
    "Medium",
    "A syncopated mid-register riff stated twice with a changed ending, repeated, then answered from the octave above.",
    {"syncopated", "variation", "answer"},
    {inlineTrack("Riff", secondThoughtRiff)}};

} // namespace Dunvane::DictionaryIdeas

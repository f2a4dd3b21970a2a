/*
 * Stores a group of built-in ideas as constant tables: note rows and, for three of the ideas,
 * guide chords sit in the unnamed namespace, and an InlineIdea record ties them to the idea's
 * labels. inlineTrack and inlineGuide take the arrays by reference, so each count comes from the
 * rows and the records hold plain pointers into the arrays. The arrays have static storage, which
 * keeps those pointers valid for the whole run. A row reads pitch, start beat, length in beats and
 * loudness. A bar is four beats, so notes, guide and bar count must be changed together.
 */
#include "dictionary/ideas/InlineIdeas.h"

#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Three phrases separated by rests: the first ends at 2.0 + 1.5 = 3.5, the reply runs from 5.0 to
// 10.9, and the close starts at 12.0. Loudness peaks at 92 on the highest pitch, 84, and falls to
// 56. The last note ends exactly at beat 16, the end of the four bars, so it can't be lengthened
// without passing it.
constexpr IdeaNote halfSpokenMelody[] = {
    {72, 0.5, 0.45, 70}, {74, 1.0, 0.45, 72},  {76, 1.5, 0.45, 76},  {77, 2.0, 1.5, 80},   {79, 5.0, 0.45, 84},
    {81, 5.5, 0.45, 86}, {84, 6.0, 1.2, 92},   {81, 7.5, 0.45, 80},  {79, 8.0, 0.45, 78},  {77, 8.5, 0.45, 74},
    {76, 9.0, 1.9, 76},  {74, 12.0, 0.45, 62}, {76, 12.5, 0.45, 60}, {74, 13.0, 0.45, 58}, {72, 13.5, 2.5, 56},
};

// Each length is 92% of the step to the next start, so a one-beat step gives 0.92 and a step of
// one and a half gives 1.38. If a start moves, the length before it has to be worked out again.
// Loudness follows pitch, and the second sentence, from beat 16, plays the same pitches 6 softer:
// 79 has 76 at beat 3.5 but 70 at beat 16. That sentence also brings in the 0.75 and 0.25 steps.
constexpr IdeaNote horizonAnswerMelody[] = {
    {72, 0.0, 0.92, 72},  {74, 1.0, 0.92, 73},   {76, 2.0, 1.38, 74},  {79, 3.5, 0.46, 76},   {81, 4.0, 0.92, 77},
    {79, 5.0, 0.46, 76},  {84, 5.5, 1.38, 78},   {86, 7.0, 0.92, 79},  {84, 8.0, 0.46, 78},   {81, 8.5, 0.46, 77},
    {79, 9.0, 0.92, 76},  {76, 10.0, 0.92, 74},  {77, 11.0, 0.92, 75}, {76, 12.0, 0.46, 74},  {74, 12.5, 0.46, 73},
    {72, 13.0, 0.92, 72}, {74, 14.0, 0.46, 73},  {76, 14.5, 1.38, 74}, {79, 16.0, 0.69, 70},  {77, 16.75, 0.23, 69},
    {76, 17.0, 1.38, 68}, {74, 18.5, 0.46, 67},  {72, 19.0, 0.69, 66}, {74, 19.75, 0.23, 67}, {76, 20.0, 1.84, 68},
    {74, 22.0, 0.69, 67}, {72, 22.75, 0.23, 66}, {69, 23.0, 0.92, 65}, {67, 24.0, 0.69, 64},  {69, 24.75, 0.23, 65},
    {72, 25.0, 1.38, 66}, {71, 26.5, 0.46, 66},  {69, 27.0, 0.69, 65}, {67, 27.75, 0.23, 64}, {69, 28.0, 0.92, 65},
    {72, 29.0, 2.76, 66},
};

// The 71s are the quiet neighbour notes, at 56 to 58 against 82 or more for the 72s around them.
// Their 0.2 length stops them before the next quarter-beat step: 0.75 + 0.2 = 0.95. The opening
// three notes return unchanged four beats later, and no note starts on either bar line.
constexpr IdeaNote blueSemaphoreMelody[] = {
    {72, 0.5, 0.2, 86},  {71, 0.75, 0.2, 58}, {72, 1.0, 0.45, 84}, {72, 1.75, 0.2, 82}, {71, 2.0, 0.2, 56},
    {72, 2.25, 0.6, 84}, {76, 3.0, 0.9, 80},  {72, 4.5, 0.2, 86},  {71, 4.75, 0.2, 58}, {72, 5.0, 0.45, 84},
    {79, 5.75, 0.2, 88}, {81, 6.0, 0.45, 92}, {79, 6.5, 0.3, 82},  {76, 7.0, 0.6, 78},
};

// The upper note of each high pair enters 0.02 beat late and is 0.02 shorter, so both stop
// together: 0.02 + 3.48 = 3.5. The last note to fade ends at 26.0 + 2.0 = 28, which leaves beats
// 28 to 32 silent.
constexpr IdeaNote afterimageTexture[] = {
    {84, 0.0, 3.5, 70},  {91, 0.02, 3.48, 72},  {79, 2.0, 2.5, 48},  {60, 5.0, 2.5, 44},
    {79, 8.0, 3.5, 66},  {86, 8.02, 3.48, 68},  {76, 10.0, 2.5, 44}, {67, 13.0, 2.5, 40},
    {76, 16.0, 3.5, 62}, {84, 16.02, 3.48, 64}, {72, 18.0, 2.5, 40}, {60, 21.0, 2.5, 38},
    {72, 24.0, 3.0, 58}, {79, 24.02, 2.98, 60}, {67, 25.5, 2.0, 32}, {64, 26.0, 2.0, 25},
};

// The last six rows are the first six again, moved 8 beats later, 12 semitones up and 18 softer,
// with lengths cut to 60%. For example, {72, 0.0, 0.6, 72} becomes {84, 8.0, 0.36, 54}. Edit both
// halves together to keep the echo exact.
constexpr IdeaNote softSatellitesTexture[] = {
    {72, 0.0, 0.6, 72},   {76, 0.75, 0.6, 66},   {72, 2.0, 0.9, 70},   {79, 2.75, 0.6, 64},
    {76, 4.5, 0.9, 68},   {72, 6.0, 1.5, 62},    {84, 8.0, 0.36, 54},  {88, 8.75, 0.36, 48},
    {84, 10.0, 0.54, 52}, {91, 10.75, 0.36, 46}, {88, 12.5, 0.54, 50}, {84, 14.0, 0.9, 44},
};

// Each held pair stops at 1.9 beats into its bar, just before the first echo at beat 2.0 or 6.0,
// so echoes are heard on their own.
constexpr IdeaNote winterHaloTexture[] = {
    {79, 0.0, 1.9, 66}, {84, 0.02, 1.88, 68}, {76, 2.0, 0.7, 50}, {72, 2.75, 0.9, 44},
    {76, 4.0, 1.9, 62}, {84, 4.02, 1.88, 64}, {79, 6.0, 0.7, 46}, {74, 6.75, 1.2, 40},
};

// Each note leaves half a beat of silence before the next strike.
constexpr IdeaNote mossAndStoneBass[] = {
    {36, 0.0, 7.5, 70},
    {36, 8.0, 7.5, 70},
    {36, 16.0, 7.5, 70},
    {36, 24.0, 7.5, 70},
};

// Both notes of an opening end together although the upper one enters 0.02 later: 0.25 + 3.5 and
// 0.27 + 3.48 are both 3.75.
constexpr IdeaNote mossAndStoneChords[] = {
    {52, 0.25, 3.5, 56},  {60, 0.27, 3.48, 53},  {57, 8.25, 3.5, 54},  {64, 8.27, 3.48, 51},
    {55, 16.25, 3.5, 58}, {64, 16.27, 3.48, 55}, {52, 24.25, 3.5, 52}, {60, 24.27, 3.48, 49},
};

// Loudness is the pitch plus 2 in every row, so 72 plays at 74 and 84 at 86. The first sentence
// ends at 13.2 and the second waits until 17.0, one beat into its bar like the first.
constexpr IdeaNote mossAndStoneMelody[] = {
    {72, 1.0, 0.9, 74},   {74, 2.0, 0.45, 76},  {76, 2.5, 1.35, 78},  {79, 4.5, 0.9, 81},   {81, 5.5, 0.45, 83},
    {79, 6.0, 0.45, 81},  {76, 6.5, 1.35, 78},  {74, 9.0, 0.9, 76},   {72, 10.0, 0.45, 74}, {67, 10.5, 2.7, 69},
    {72, 17.0, 0.9, 74},  {76, 18.0, 0.45, 78}, {79, 18.5, 1.35, 81}, {84, 20.5, 0.9, 86},  {81, 21.5, 0.45, 83},
    {79, 22.0, 0.45, 81}, {76, 22.5, 1.35, 78}, {77, 25.0, 0.9, 79},  {74, 26.0, 0.45, 76}, {72, 26.5, 2.7, 74},
};

// Each bar gets its guide root on the first beat and one more note two and a half beats in.
constexpr IdeaNote glassTransitBass[] = {
    {36, 0.0, 0.45, 86}, {43, 2.5, 0.45, 74},  {41, 4.0, 0.45, 84},  {48, 6.5, 0.45, 76},
    {43, 8.0, 0.45, 84}, {38, 10.5, 0.45, 72}, {36, 12.0, 0.45, 86}, {48, 14.5, 0.45, 78},
};

// The notes stay in the first two beats of each bar. The last bar has three instead of four, so
// the arpeggio is silent from 13.45 onwards and the melody finishes over the bass alone.
constexpr IdeaNote glassTransitArp[] = {
    {55, 0.0, 0.45, 80}, {60, 0.5, 0.45, 70}, {64, 1.0, 0.45, 70},  {67, 1.5, 0.45, 70},  {57, 4.0, 0.45, 80},
    {60, 4.5, 0.45, 70}, {65, 5.0, 0.45, 70}, {69, 5.5, 0.45, 70},  {55, 8.0, 0.45, 80},  {59, 8.5, 0.45, 70},
    {62, 9.0, 0.45, 70}, {67, 9.5, 0.45, 70}, {60, 12.0, 0.45, 80}, {64, 12.5, 0.45, 70}, {72, 13.0, 0.45, 70},
};

// Enters at 2.5, after the first arpeggio group has ended at 1.95.
constexpr IdeaNote glassTransitMelody[] = {
    {76, 2.5, 0.45, 80},  {79, 3.0, 0.45, 84},  {84, 3.5, 1.2, 90},   {81, 5.0, 0.45, 80},  {79, 5.5, 0.45, 78},
    {77, 6.0, 0.9, 80},   {76, 7.0, 0.8, 76},   {79, 10.0, 0.45, 82}, {81, 10.5, 0.45, 84}, {79, 11.0, 0.45, 80},
    {76, 11.5, 0.9, 78},  {74, 12.5, 0.45, 74}, {76, 13.0, 0.45, 76}, {79, 13.5, 0.45, 80}, {77, 14.0, 0.45, 76},
    {76, 14.5, 0.45, 74}, {74, 15.0, 0.45, 72}, {72, 15.5, 0.5, 78},
};

// No bass note starts together with a chord; the two parts fill each other's gaps.
constexpr IdeaNote lanternGrooveBass[] = {
    {36, 0.0, 0.3, 92}, {36, 0.75, 0.25, 80}, {43, 1.5, 0.3, 84},
    {36, 4.0, 0.3, 92}, {48, 4.75, 0.25, 86}, {43, 6.5, 0.3, 84},
};

constexpr IdeaNote lanternGrooveChords[] = {
    {52, 0.5, 0.25, 78}, {55, 0.5, 0.25, 76}, {53, 1.75, 0.25, 72}, {57, 1.75, 0.25, 70}, {52, 3.0, 0.25, 76},
    {55, 3.0, 0.25, 74}, {55, 4.5, 0.25, 80}, {60, 4.5, 0.25, 78},  {52, 5.75, 0.25, 74}, {55, 5.75, 0.25, 72},
};

// Rests for the first half of each bar. The two statements share their first three notes, then end
// 79, 76 the first time and 77, 79 the second.
constexpr IdeaNote lanternGrooveRiff[] = {
    {72, 2.0, 0.2, 90}, {74, 2.25, 0.2, 78}, {76, 2.5, 0.4, 92}, {79, 3.0, 0.4, 96}, {76, 3.5, 0.4, 84},
    {72, 6.0, 0.2, 90}, {74, 6.25, 0.2, 78}, {76, 6.5, 0.4, 92}, {77, 7.0, 0.4, 86}, {79, 7.5, 0.45, 96},
};

constexpr IdeaNote distantOrbitBass[] = {
    {36, 0.0, 6.0, 70},
    {36, 8.0, 6.0, 70},
    {36, 16.0, 6.0, 70},
    {36, 24.0, 6.0, 70},
};

// The second three notes are the first three moved 16 beats later and played softer. Half a beat
// separates neighbours within each group, as 2.0 + 4.0 = 6.0 and the next starts at 6.5, so these
// tones never overlap one another.
constexpr IdeaNote distantOrbitTexture[] = {
    {88, 2.0, 4.0, 46},  {91, 6.5, 4.0, 42},  {84, 11.0, 4.0, 44},
    {88, 18.0, 4.0, 44}, {91, 22.5, 4.0, 40}, {84, 27.0, 4.5, 38},
};

// Lengths are 95% of a whole or half-beat step: 1.5 gives 1.425 and 3.5 gives 3.325. The first
// sentence stops at 13.85 and the second enters at 16.5, after the bass has struck at 16.0.
constexpr IdeaNote distantOrbitMelody[] = {
    {60, 0.5, 0.95, 70},  {64, 1.5, 0.95, 72},   {67, 2.5, 1.425, 73},  {72, 4.0, 1.9, 76},   {71, 6.0, 0.95, 75},
    {69, 7.0, 0.95, 74},  {67, 8.0, 1.425, 73},  {64, 9.5, 0.475, 72},  {62, 10.0, 0.95, 71}, {60, 11.0, 2.85, 70},
    {62, 16.5, 0.95, 71}, {64, 17.5, 0.95, 72},  {67, 18.5, 1.425, 73}, {69, 20.0, 1.9, 74},  {72, 22.0, 0.95, 76},
    {69, 23.0, 0.95, 74}, {67, 24.0, 1.425, 73}, {65, 25.5, 0.475, 72}, {64, 26.0, 0.95, 72}, {60, 27.0, 3.325, 70},
};

constexpr IdeaNote turnaboutBass[] = {
    {36, 0.0, 1.5, 82}, {43, 2.0, 1.0, 74}, {36, 4.0, 1.5, 80},
    {41, 6.0, 1.0, 74}, {36, 8.0, 1.5, 82}, {43, 12.0, 3.0, 76},
};

// Each chord is rolled upwards in steps of 0.02 beat and each later note is shortened by the same
// amount, so 2.5 + 1.4, 2.52 + 1.38 and 2.54 + 1.36 all end at 3.9. Loudness drops by 3 per note.
// Moving a chord means moving all three starts equally.
constexpr IdeaNote turnaboutChords[] = {
    {52, 2.5, 1.4, 66},    {55, 2.52, 1.38, 63}, {60, 2.54, 1.36, 60},  {53, 6.5, 1.4, 64},
    {57, 6.52, 1.38, 61},  {60, 6.54, 1.36, 58}, {52, 10.5, 1.4, 68},   {55, 10.52, 1.38, 65},
    {64, 10.54, 1.36, 62}, {55, 14.0, 1.9, 62},  {59, 14.02, 1.88, 59}, {62, 14.04, 1.86, 56},
};

// The question, up to 7.4, starts its notes on whole and half beats only. The answer from 8.0 adds
// quick 0.2 notes at 8.75, 11.25 and 12.75, which is where the changed rhythm comes from.
constexpr IdeaNote turnaboutMelody[] = {
    {72, 0.0, 0.45, 80},  {74, 0.5, 0.45, 82}, {76, 1.0, 0.45, 84},  {79, 1.5, 0.9, 87},   {77, 3.0, 0.45, 85},
    {76, 3.5, 0.45, 84},  {74, 4.0, 0.9, 82},  {72, 5.0, 0.45, 80},  {71, 5.5, 0.45, 79},  {72, 6.0, 1.4, 80},
    {76, 8.0, 0.7, 88},   {77, 8.75, 0.2, 89}, {79, 9.0, 0.45, 91},  {81, 9.5, 1.4, 93},   {79, 11.25, 0.2, 91},
    {77, 11.5, 0.45, 89}, {76, 12.0, 0.7, 88}, {74, 12.75, 0.2, 86}, {76, 13.0, 0.45, 88}, {72, 13.5, 2.4, 84},
};

// One note every two beats, louder on the first beat of each bar (90) than in the middle (82).
constexpr IdeaNote amberMachineBass[] = {
    {36, 0.0, 0.9, 90}, {36, 2.0, 0.9, 82},  {43, 4.0, 0.9, 90},  {36, 6.0, 0.9, 82},
    {36, 8.0, 0.9, 90}, {48, 10.0, 0.9, 82}, {43, 12.0, 0.9, 90}, {36, 14.0, 0.9, 82},
};

constexpr IdeaNote amberMachineChords[] = {
    {52, 1.5, 0.25, 70}, {55, 1.5, 0.25, 68}, {52, 5.5, 0.25, 70},  {55, 5.5, 0.25, 68},
    {52, 9.5, 0.25, 70}, {55, 9.5, 0.25, 68}, {52, 13.5, 0.25, 70}, {55, 13.5, 0.25, 68},
};

// Steps in half beats, with 84 on whole beats and 72 between them. It breaks off after the note at
// 10.0, which ends at 10.4, because the riff takes over at 10.5. Extending it would fill the space
// left for the hook.
constexpr IdeaNote amberMachineArp[] = {
    {55, 0.0, 0.4, 84},  {60, 0.5, 0.4, 72}, {64, 1.0, 0.4, 84}, {60, 1.5, 0.4, 72}, {67, 2.0, 0.4, 84},
    {64, 2.5, 0.4, 72},  {60, 3.0, 0.4, 84}, {64, 3.5, 0.4, 72}, {55, 4.0, 0.4, 84}, {60, 4.5, 0.4, 72},
    {65, 5.0, 0.4, 84},  {60, 5.5, 0.4, 72}, {69, 6.0, 0.4, 84}, {65, 6.5, 0.4, 72}, {60, 7.0, 0.4, 84},
    {65, 7.5, 0.4, 72},  {55, 8.0, 0.4, 84}, {59, 8.5, 0.4, 72}, {62, 9.0, 0.4, 84}, {67, 9.5, 0.4, 72},
    {72, 10.0, 0.4, 84},
};

constexpr IdeaNote amberMachineRiff[] = {
    {76, 10.5, 0.4, 88}, {79, 11.0, 0.4, 92}, {81, 11.5, 0.4, 96}, {79, 12.0, 0.4, 88},
    {76, 12.5, 0.4, 84}, {72, 13.0, 0.9, 90}, {74, 14.0, 0.4, 82}, {72, 14.5, 1.2, 86},
};

// Chords join end to end and cover all 16 beats. The roots match the bass note on each bar line.
constexpr InlineGuideChord glassTransitGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),
    guideChord(4.0, 4.0, 41, majorTriad),
    guideChord(8.0, 4.0, 43, majorTriad),
    guideChord(12.0, 4.0, 36, majorTriad),
};

// Chord lengths follow the harmony, not the bar lines. The bass moves to 43 at beat 12, but that
// is the fifth of the chord on 36, so the change to root 43 waits for the rolled chord at 14.0.
constexpr InlineGuideChord turnaboutGuide[] = {
    guideChord(0.0, 6.0, 36, majorTriad),
    guideChord(6.0, 2.0, 41, majorTriad),
    guideChord(8.0, 6.0, 36, majorTriad),
    guideChord(14.0, 2.0, 43, majorTriad),
};

// The last chord spans 16 beats, so the guide also covers the silent final bar.
constexpr InlineGuideChord afterimageGuide[] = {
    guideChord(0.0, 8.0, 36, majorTriad),
    guideChord(8.0, 8.0, 43, majorTriad),
    guideChord(16.0, 16.0, 36, majorTriad),
};

} // namespace

// The extern declaration in the included header gives this const object external linkage. Without
// it, a const at namespace scope would be private to its source file and the catalogue could not
// link to it. The same holds for the records below.
const InlineIdea halfSpoken{
    "half-spoken",
    "Half Spoken",
    "Melody",
    4,
    "Sparse",
    "An unfinished rising question leaves room for a higher reply and a soft stepwise resolution.",
    {"call and response", "stepwise", "space"},
    {inlineTrack("Melody", halfSpokenMelody)}};

const InlineIdea horizonAnswer{
    "horizon-answer",
    "Horizon Answer",
    "Melody",
    8,
    "Medium",
    "A rising line takes the long way home; its second sentence changes the rhythm before settling lower.",
    {"long phrase", "contour", "lyrical"},
    {inlineTrack("Melody", horizonAnswerMelody)}};

const InlineIdea blueSemaphore{
    "blue-semaphore",
    "Blue Semaphore",
    "Melody",
    2,
    "Medium",
    "A syncopated root hook uses a quiet lower neighbour before lifting to a short falling answer.",
    {"hook", "neighbour", "offbeat"},
    {inlineTrack("Melody", blueSemaphoreMelody)}};

const InlineIdea afterimage{
    "afterimage",
    "Afterimage",
    "Texture",
    8,
    "Sparse",
    "High open intervals and softer inner echoes fade between low reflections, leaving the final measure empty.",
    {"high", "long tails", "ambient"},
    {inlineTrack("Texture", afterimageTexture)},
    inlineGuide(afterimageGuide)};

const InlineIdea softSatellites{"soft-satellites",
                                "Soft Satellites",
                                "Texture",
                                4,
                                "Medium",
                                "An irregular pulse is followed by smaller, quieter notes one octave above.",
                                {"echo", "two registers", "ambient"},
                                {inlineTrack("Texture", softSatellitesTexture)}};

const InlineIdea winterHalo{
    "winter-halo",
    "Winter Halo",
    "Texture",
    2,
    "Sparse",
    "Two soft upper-register pairs, each followed by two falling echoes, leave a breath between their held tails.",
    {"held", "upper register", "ambient"},
    {inlineTrack("Texture", winterHaloTexture)}};

const InlineIdea mossAndStone{"moss-and-stone",
                              "Moss And Stone",
                              "Performance",
                              8,
                              "Sparse",
                              "A low foundation and small chord openings support two unhurried melodic sentences.",
                              {"ambient", "long phrase", "call and response"},
                              {inlineTrack("Bass", mossAndStoneBass), inlineTrack("Chords", mossAndStoneChords),
                               inlineTrack("Melody", mossAndStoneMelody)}};

const InlineIdea glassTransit{"glass-transit",
                              "Glass Transit",
                              "Performance",
                              4,
                              "Medium",
                              "Short bass anchors and a broken arpeggio leave a clear lane for a delayed upper melody.",
                              {"moving", "broken chords", "answer"},
                              {inlineTrack("Bass", glassTransitBass), inlineTrack("Arp", glassTransitArp),
                               inlineTrack("Melody", glassTransitMelody)},
                              inlineGuide(glassTransitGuide)};

const InlineIdea lanternGroove{"lantern-groove",
                               "Lantern Groove",
                               "Performance",
                               2,
                               "Busy",
                               "A clipped bass, brief chord replies and an accented hook share a two-bar pocket.",
                               {"syncopated", "short", "rhythmic"},
                               {inlineTrack("Bass", lanternGrooveBass), inlineTrack("Chords", lanternGrooveChords),
                                inlineTrack("Riff", lanternGrooveRiff)}};

const InlineIdea distantOrbit{
    "distant-orbit",
    "Distant Orbit",
    "Performance",
    8,
    "Sparse",
    "Low anchors, distant high tails and a middle-register line meet only briefly before drifting apart.",
    {"ambient", "wide", "overlap"},
    {inlineTrack("Bass", distantOrbitBass), inlineTrack("Texture", distantOrbitTexture),
     inlineTrack("Melody", distantOrbitMelody)}};

const InlineIdea turnabout{
    "turnabout",
    "Turnabout",
    "Performance",
    4,
    "Medium",
    "A short melodic question gets a rhythmically changed answer while the accompaniment makes room.",
    {"call and response", "space", "lyrical"},
    {inlineTrack("Bass", turnaboutBass), inlineTrack("Chords", turnaboutChords),
     inlineTrack("Melody", turnaboutMelody)},
    inlineGuide(turnaboutGuide)};

// All four track places are used, so no empty role follows the riff. Code walking the tracks must
// stop at the array's size as well as at a null role.
const InlineIdea amberMachine{
    "amber-machine",
    "Amber Machine",
    "Performance",
    4,
    "Busy",
    "A low pulse and restrained chord stabs support an eighth-note weave that opens a lane for a high hook.",
    {"rhythmic", "eighths", "layered"},
    {inlineTrack("Bass", amberMachineBass), inlineTrack("Chords", amberMachineChords),
     inlineTrack("Arp", amberMachineArp), inlineTrack("Riff", amberMachineRiff)}};

} // namespace Dunvane::DictionaryIdeas

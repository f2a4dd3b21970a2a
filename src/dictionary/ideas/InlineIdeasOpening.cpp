/*
 * Stores a second group of ideas, from a three-part performance to bass, arpeggio, melody, chord,
 * texture and riff patterns, each as constexpr note tables feeding one InlineIdea record. A record
 * names its tables through inlineTrack, and two texture ideas also attach guide chords through
 * inlineGuide. The arrays are constant-initialised, so they are ready before any record that needs
 * run-time construction. Start times count beats from the beginning of the idea at four to a bar,
 * and the tracks of one idea share that clock.
 */
#include "dictionary/ideas/InlineIdeas.h"

#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Rows hold pitch, start beat, length in beats and velocity. Each note lasts 3.65 of its 4 beats,
// so the repeated 36 is released 0.35 beats before it is struck again.
constexpr IdeaNote quietCurrentBass[] = {
    {36, 0.0, 3.65, 72},
    {36, 4.0, 3.65, 72},
    {36, 8.0, 3.65, 72},
    {36, 12.0, 3.65, 72},
};

constexpr IdeaNote quietCurrentChords[] = {
    {52, 0.25, 3.25, 58}, {55, 0.32, 3.15, 54}, {52, 4.25, 3.25, 58},  {55, 4.32, 3.15, 54},
    {52, 8.25, 3.25, 58}, {55, 8.32, 3.15, 54}, {52, 12.25, 3.25, 58}, {55, 12.32, 3.15, 54},
};

// Rests at the phrase joins leave the room for a reply: the first half ends at 6.5 + 1.3 = 7.8 and
// the next note waits until 9.0. The line peaks at beat 10.5 with its highest pitch and velocity,
// 79 at 82, then fades.
constexpr IdeaNote quietCurrentMelody[] = {
    {72, 1.0, 0.9, 78},  {74, 2.0, 0.45, 66},  {76, 2.5, 1.4, 74},   {79, 4.5, 0.9, 76},   {76, 5.5, 0.45, 66},
    {74, 6.0, 0.45, 64}, {72, 6.5, 1.3, 68},   {76, 9.0, 0.9, 80},   {77, 10.0, 0.45, 72}, {79, 10.5, 1.4, 82},
    {79, 12.5, 0.9, 72}, {76, 13.5, 0.45, 64}, {74, 14.0, 0.45, 62}, {72, 14.5, 1.4, 60},
};

// The soft 36 at 1.5 pushes into the one at 2.0, and bar two repeats this at 5.5. The long first
// note stops at 1.4, so the same pitch is released before it repeats.
constexpr IdeaNote anchorPulseBass[] = {
    {36, 0.0, 1.4, 92}, {36, 1.5, 0.4, 70}, {36, 2.0, 0.9, 80}, {43, 3.0, 0.45, 72}, {40, 3.5, 0.45, 66},
    {36, 4.0, 1.4, 92}, {36, 5.5, 0.4, 70}, {36, 6.0, 0.9, 78}, {45, 7.0, 0.45, 70}, {48, 7.5, 0.35, 66},
};

// Both bars open on the beat and then move to half and quarter offsets. Bar two swaps the
// returning 36 for 40 and ends on 48 at 7.25, the octave above the opening note.
constexpr IdeaNote offbeatStepsBass[] = {
    {36, 0.0, 0.9, 90}, {43, 1.5, 0.45, 74}, {36, 2.5, 0.45, 80}, {43, 3.25, 0.6, 70},
    {36, 4.0, 0.9, 88}, {43, 5.5, 0.45, 74}, {40, 6.5, 0.4, 68},  {48, 7.25, 0.7, 84},
};

// Bar one takes five notes to reach 67, at beat 2.0. Bar two skips 60 on the way up and gets there
// in four, at 5.5, which leaves time for the stepwise descent 65, 64, 62, 60.
constexpr IdeaNote openLadderArp[] = {
    {48, 0.0, 0.45, 92}, {55, 0.5, 0.45, 72}, {60, 1.0, 0.45, 80}, {64, 1.5, 0.45, 72},
    {67, 2.0, 0.45, 92}, {64, 2.5, 0.45, 72}, {60, 3.0, 0.45, 80}, {55, 3.5, 0.45, 72},
    {48, 4.0, 0.45, 92}, {55, 4.5, 0.45, 72}, {64, 5.0, 0.45, 80}, {67, 5.5, 0.45, 72},
    {65, 6.0, 0.45, 92}, {64, 6.5, 0.45, 72}, {62, 7.0, 0.45, 76}, {60, 7.5, 0.45, 68},
};

// The echo waits until 2.25, a quarter beat after the place where the next pulse would fall, and
// drops from around 80 to 60 in velocity. Bar two repeats the fall slightly softer but starts its
// echo on 74 in place of 76.
constexpr IdeaNote fallingGlassArp[] = {
    {79, 0.0, 0.45, 88}, {76, 0.5, 0.45, 82}, {72, 1.0, 0.9, 78}, {76, 2.25, 0.45, 60}, {72, 2.75, 0.9, 56},
    {79, 4.0, 0.45, 86}, {76, 4.5, 0.45, 80}, {72, 5.0, 0.9, 76}, {74, 6.25, 0.45, 58}, {72, 6.75, 1.1, 54},
};

// The echo is the question moved by 4.5 beats, not 4.0, so its first note lands off the beat: 72
// at 0.0 returns at 4.5. Velocities drop from the 80s to the 50s. The answer then opens on 84,
// above anything heard before, and settles on a 72 held to 15.5.
constexpr IdeaNote smallAnswerMelody[] = {
    {72, 0.0, 0.45, 80}, {74, 0.5, 0.45, 76},  {76, 1.0, 0.45, 82},  {79, 1.5, 1.4, 86},
    {72, 4.5, 0.45, 56}, {74, 5.0, 0.45, 54},  {76, 5.5, 0.45, 56},  {79, 6.0, 1.2, 58},
    {84, 8.0, 0.7, 90},  {81, 8.75, 0.25, 80}, {79, 9.0, 0.45, 82},  {77, 9.5, 0.45, 78},
    {76, 10.0, 1.4, 84}, {77, 11.5, 0.45, 72}, {74, 12.0, 0.45, 74}, {72, 12.5, 3.0, 78},
};

// Both bars rest on their first beat and enter half a beat later. The short 67 and 74 at the end
// of bar one lead into the repeat, where the lift comes at beat 6.0: 76 at velocity 92, the
// loudest note.
constexpr IdeaNote eveningSignalMelody[] = {
    {72, 0.5, 0.4, 84},  {72, 1.0, 0.4, 76},  {72, 1.5, 0.4, 80}, {74, 2.0, 0.4, 78}, {72, 2.5, 0.9, 82},
    {67, 3.5, 0.2, 68},  {74, 3.75, 0.2, 70}, {72, 4.5, 0.4, 84}, {72, 5.0, 0.4, 76}, {72, 5.5, 0.4, 80},
    {76, 6.0, 0.45, 92}, {74, 6.5, 0.45, 80}, {72, 7.0, 1.0, 84},
};

// Voices start 0.02 beats apart and lose the same amount of length, so a chord releases as one:
// 0.5 + 0.3 and 0.54 + 0.26 both give 0.8. Edit start and length as a pair. Bar two is louder
// throughout, and its last stab is held for 0.6 beats to close the phrase.
constexpr IdeaNote softOffbeatsChords[] = {
    {48, 0.5, 0.3, 66},   {52, 0.52, 0.28, 63}, {55, 0.54, 0.26, 60}, {50, 1.5, 0.3, 60},   {53, 1.52, 0.28, 57},
    {55, 1.54, 0.26, 54}, {48, 3.0, 0.35, 64},  {52, 3.02, 0.33, 61}, {55, 3.04, 0.31, 58}, {48, 4.5, 0.3, 82},
    {52, 4.52, 0.28, 79}, {55, 4.54, 0.26, 76}, {48, 5.5, 0.3, 78},   {53, 5.52, 0.28, 75}, {55, 5.54, 0.26, 72},
    {50, 6.5, 0.6, 86},   {53, 6.52, 0.58, 83}, {55, 6.54, 0.56, 80},
};

// The roll here is wider, 0.03 beats per voice, with a shared release at 7.9. Above it the upper
// voice moves without gaps at first: 72 ends at 1.0 + 2.5 = 3.5, where 76 starts, and 76 ends at
// 5.0, where 79 starts.
constexpr IdeaNote slowBloomChords[] = {
    {48, 0.0, 7.9, 72},   {55, 0.03, 7.87, 69}, {60, 0.06, 7.84, 66}, {64, 0.09, 7.81, 63}, {67, 0.12, 7.78, 60},
    {72, 1.0, 2.5, 66},   {76, 3.5, 1.5, 64},   {79, 5.0, 2.0, 68},   {76, 7.0, 2.0, 60},   {48, 8.0, 7.9, 60},
    {55, 8.03, 7.87, 57}, {60, 8.06, 7.84, 54}, {64, 8.09, 7.81, 51}, {76, 8.12, 7.78, 48},
};

// Notes of a pair share an exact start, unlike the rolled chords, so they are heard as one event.
// The second pair enters at 4.5, not 4.0, which lengthens the silence before it. Single softer
// notes trail each pair, the last of them at beat 13.
constexpr IdeaNote distantPairsTexture[] = {
    {79, 0.0, 1.5, 72}, {84, 0.0, 1.5, 76},  {76, 1.25, 1.2, 52}, {81, 4.5, 1.5, 70},
    {86, 4.5, 1.5, 74}, {77, 5.75, 1.0, 50}, {74, 6.5, 1.2, 46},  {79, 8.0, 1.5, 72},
    {84, 8.0, 1.5, 76}, {76, 9.5, 1.2, 50},  {72, 13.0, 2.5, 44},
};

// Each bar sets a low note and, half a beat later, another 7 semitones above it: 72 and 79, then
// 69 and 76. The third voice enters at 1.5 and 2.75 within the bar. Every voice drops 6 in
// velocity from bar to bar, so the upper one goes 80, 74, 68, 62.
constexpr IdeaNote driftingFifthsTexture[] = {
    {72, 0.0, 3.5, 74},  {79, 0.5, 3.3, 80},  {74, 1.5, 1.5, 68},  {76, 2.75, 1.25, 66},
    {69, 4.0, 3.5, 68},  {76, 4.5, 3.3, 74},  {72, 5.5, 1.5, 62},  {74, 6.75, 1.25, 60},
    {72, 8.0, 3.5, 62},  {79, 8.5, 3.3, 68},  {76, 9.5, 1.5, 56},  {74, 10.75, 1.25, 54},
    {67, 12.0, 3.5, 56}, {74, 12.5, 3.3, 62}, {71, 13.5, 1.5, 50}, {72, 14.75, 1.25, 48},
};

// The first four hits of bar two copy bar one in pitch, spacing and velocity. The change comes at
// 5.5, where 67 replaces 64, and at 6.0, where a longer 72 replaces 67. The deliberate gap runs
// from 2.25 to 4.0.
constexpr IdeaNote brokenSignalRiff[] = {
    {60, 0.0, 0.2, 92},  {60, 0.5, 0.2, 78},  {67, 0.75, 0.2, 84}, {60, 1.25, 0.2, 76},
    {64, 1.5, 0.2, 80},  {67, 2.0, 0.25, 86}, {60, 4.0, 0.2, 92},  {60, 4.5, 0.2, 78},
    {67, 4.75, 0.2, 84}, {60, 5.25, 0.2, 76}, {67, 5.5, 0.2, 82},  {72, 6.0, 0.45, 90},
};

// The last chord covers 8 beats, which keeps the harmony defined under the sparse final bars and
// completes the 16 beats.
constexpr InlineGuideChord distantPairsGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),
    guideChord(4.0, 4.0, 38, minorTriad),
    guideChord(8.0, 8.0, 36, majorTriad),
};

// Each root matches the low note that opens its bar, some octaves down: 36 under 72, 33 under 69,
// 43 under 67. Change the table and the guide together, or the stated harmony will no longer fit.
constexpr InlineGuideChord driftingFifthsGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),
    guideChord(4.0, 4.0, 33, minorTriad),
    guideChord(8.0, 4.0, 36, majorTriad),
    guideChord(12.0, 4.0, 43, majorTriad),
};

} // namespace

// Three tracks play at once here, so an edit to one table must be checked against the start times
// in the other two.
const InlineIdea quietCurrent{"quiet-current",
                              "Quiet Current",
                              "Performance",
                              4,
                              "Sparse",
                              "A held bass, soft inner voices and a top line that leaves room for a reply.",
                              {"spacious", "piano", "answer"},
                              {inlineTrack("Bass", quietCurrentBass), inlineTrack("Chords", quietCurrentChords),
                               inlineTrack("Melody", quietCurrentMelody)}};

const InlineIdea anchorPulse{"anchor-pulse",
                             "Anchor Pulse",
                             "Bass",
                             2,
                             "Sparse",
                             "Low anchors on one and three with pushed pickups, a fifth and an octave lift at the end.",
                             {"steady", "root", "grounded"},
                             {inlineTrack("Bass", anchorPulseBass)}};

const InlineIdea offbeatSteps{"offbeat-steps",
                              "Offbeat Steps",
                              "Bass",
                              2,
                              "Medium",
                              "A root-and-fifth line with late attacks and an octave return.",
                              {"syncopated", "fifth", "pickup"},
                              {inlineTrack("Bass", offbeatStepsBass)}};

const InlineIdea openLadder{"open-ladder",
                            "Open Ladder",
                            "Arp",
                            2,
                            "Busy",
                            "An open voicing climbs in eighth notes, then steps back toward the centre.",
                            {"ascending", "eighths", "wide"},
                            {inlineTrack("Arp", openLadderArp)}};

const InlineIdea fallingGlass{"falling-glass",
                              "Falling Glass",
                              "Arp",
                              2,
                              "Medium",
                              "Three falling chord tones answered by a quieter, delayed pair.",
                              {"descending", "echo", "space"},
                              {inlineTrack("Arp", fallingGlassArp)}};

const InlineIdea smallAnswer{"small-answer",
                             "Small Answer",
                             "Melody",
                             4,
                             "Sparse",
                             "A short question, a quiet echo, then a higher answer that settles home.",
                             {"call and response", "space", "hook"},
                             {inlineTrack("Melody", smallAnswerMelody)}};

const InlineIdea eveningSignal{"evening-signal",
                               "Evening Signal",
                               "Melody",
                               2,
                               "Medium",
                               "A repeated-note hook that lifts once before a longer closing tone.",
                               {"repeated note", "hook", "offbeat"},
                               {inlineTrack("Melody", eveningSignalMelody)}};

const InlineIdea softOffbeats{"soft-offbeats",
                              "Soft Offbeats",
                              "Chords",
                              2,
                              "Medium",
                              "Short, gently staggered chord stabs with a stronger second-bar answer.",
                              {"syncopated", "short", "comping"},
                              {inlineTrack("Chords", softOffbeatsChords)}};

// The bar count of 4 equals 16 beats; the second chord's shared release at 15.9 keeps it just
// inside.
const InlineIdea slowBloom{
    "slow-bloom",
    "Slow Bloom",
    "Chords",
    4,
    "Sparse",
    "A low-to-high chord opening held for two bars, with a slow upper voice moving over it, before a softer return.",
    {"sustained", "spread", "warm"},
    {inlineTrack("Chords", slowBloomChords)}};

const InlineIdea distantPairs{"distant-pairs",
                              "Distant Pairs",
                              "Texture",
                              4,
                              "Sparse",
                              "High pairs appear between silences, each trailed by softer inner echoes.",
                              {"high", "open", "ambient"},
                              {inlineTrack("Texture", distantPairsTexture)},
                              inlineGuide(distantPairsGuide)};

// Adjacent literals are joined directly, so the trailing space before the break separates
// "overlaps" from "and".
const InlineIdea driftingFifths{"drifting-fifths",
                                "Drifting Fifths",
                                "Texture",
                                4,
                                "Medium",
                                "A slow two-register figure with a third voice stepping between them, soft overlaps "
                                "and a gradually falling accent.",
                                {"overlap", "gentle", "ambient"},
                                {inlineTrack("Texture", driftingFifthsTexture)},
                                inlineGuide(driftingFifthsGuide)};

const InlineIdea brokenSignal{"broken-signal",
                              "Broken Signal",
                              "Riff",
                              2,
                              "Busy",
                              "A compact six-hit motif repeated with a changed ending and one deliberate gap.",
                              {"rhythmic", "repeating", "staccato"},
                              {inlineTrack("Riff", brokenSignalRiff)}};

} // namespace Dunvane::DictionaryIdeas

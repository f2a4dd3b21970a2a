/*
 * Stores bass, chord, arpeggio and riff ideas as note tables and wraps each table in an InlineIdea
 * record. Data moves one way: inlineTrack joins a note array to a track name, inlineGuide does the
 * same job for an optional array of guide chords, and the results sit in the record beside its id,
 * title, category, bar count, density, description and tags. The tables live in an unnamed
 * namespace, so other files reach them through the records. Times are beats from the start of the
 * idea, four to a bar, so a table must fit within four times its record's bar count.
 */
#include "dictionary/ideas/InlineIdeas.h"

#include "dictionary/ideas/IdeaBuilders.h"

namespace Dunvane::DictionaryIdeas
{
namespace
{
// Each row gives pitch, start beat, length in beats and velocity. The low 36 that opens each bar
// stops before its reply enters: 0.0 + 2.4 = 2.4 against 2.5, and the longer last one 12.0 + 2.6 =
// 14.6 against 14.75. The final 43 ends at 15.95, just inside the 16 beats of a 4-bar idea.
constexpr IdeaNote tidalAnchorBass[] = {
    {36, 0.0, 2.4, 84},  {40, 2.5, 0.4, 60},   {43, 3.0, 0.4, 62},  {45, 3.5, 0.45, 64},  {36, 4.0, 2.4, 82},
    {43, 6.5, 0.4, 60},  {45, 7.0, 0.4, 62},   {48, 7.5, 0.45, 66}, {36, 8.0, 2.4, 84},   {40, 10.5, 0.4, 58},
    {43, 11.0, 0.4, 60}, {47, 11.5, 0.45, 62}, {36, 12.0, 2.6, 80}, {43, 14.75, 1.2, 58},
};

// The offbeat 43 and 48 are louder (90 to 94) than the 36 under them (80 to 84), which is what
// makes the accents trade places. Bar two is bar one moved by 4.0 beats, apart from a slightly
// longer and louder last note.
constexpr IdeaNote pocketRelayBass[] = {
    {36, 0.0, 0.3, 84}, {43, 0.75, 0.25, 92}, {36, 1.5, 0.3, 80}, {48, 2.75, 0.25, 90},
    {36, 4.0, 0.3, 84}, {43, 4.75, 0.25, 92}, {36, 5.5, 0.3, 80}, {48, 6.75, 0.3, 94},
};

// The first sentence climbs from 36 to 52 at beat 11 and the second restarts from 36 at beat 16.
// The closing 35, 33, 31 drop below the starting root at velocities 56 to 50, so they lead back to
// a repeat without sounding like a new phrase.
constexpr IdeaNote lowArcBass[] = {
    {36, 0.0, 1.9, 80},   {38, 2.0, 0.9, 74},  {40, 3.0, 0.9, 80},   {41, 4.0, 1.9, 74},   {43, 6.0, 0.9, 80},
    {45, 7.0, 0.9, 74},   {47, 8.0, 0.45, 80}, {48, 8.5, 1.4, 74},   {50, 10.0, 0.9, 86},  {52, 11.0, 1.9, 80},
    {50, 13.0, 0.9, 86},  {48, 14.0, 0.9, 74}, {45, 15.0, 0.45, 80}, {43, 15.5, 0.45, 74}, {36, 16.0, 1.4, 80},
    {38, 17.5, 0.45, 74}, {40, 18.0, 0.9, 80}, {43, 19.0, 0.9, 74},  {45, 20.0, 1.4, 80},  {48, 21.5, 0.45, 74},
    {50, 22.0, 1.9, 86},  {48, 24.0, 0.9, 74}, {47, 25.0, 0.45, 80}, {45, 25.5, 0.45, 74}, {43, 26.0, 0.9, 80},
    {40, 27.0, 0.9, 74},  {38, 28.0, 1.9, 80}, {35, 30.5, 0.45, 56}, {33, 31.0, 0.45, 52}, {31, 31.5, 0.45, 50},
};

// Chord voices are rolled from the bottom up but released together: each later start is paid for
// with an equally shorter length. In bar three 8.0 + 3.9 and 8.15 + 3.75 both give 11.9. Change a
// start and its length together, or the release smears. Velocity also falls by 3 per voice, so the
// lowest note leads. Nothing starts after beat 8.15, which leaves bar four silent.
constexpr IdeaNote lanternVoicingsChords[] = {
    {48, 0.0, 3.5, 52},   {55, 0.02, 3.48, 49}, {64, 0.04, 3.46, 46}, {67, 2.5, 1.2, 48},   {48, 4.0, 3.5, 58},
    {53, 4.02, 3.48, 55}, {57, 4.04, 3.46, 52}, {72, 6.5, 1.2, 54},   {48, 8.0, 3.9, 78},   {55, 8.03, 3.87, 75},
    {64, 8.06, 3.84, 72}, {67, 8.09, 3.81, 69}, {72, 8.12, 3.78, 66}, {76, 8.15, 3.75, 63},
};

constexpr IdeaNote pocketCompChords[] = {
    {52, 0.5, 0.35, 84},  {55, 0.52, 0.33, 81}, {60, 0.54, 0.31, 78}, {55, 1.5, 0.3, 62},
    {57, 1.52, 0.28, 59}, {53, 2.5, 0.35, 82},  {57, 2.52, 0.33, 79}, {60, 2.54, 0.31, 76},
    {52, 4.5, 0.35, 86},  {55, 4.52, 0.33, 83}, {64, 4.54, 0.31, 80}, {55, 5.5, 0.3, 64},
    {59, 5.52, 0.28, 61}, {48, 7.0, 0.5, 80},   {52, 7.02, 0.48, 77}, {55, 7.04, 0.46, 74},
};

// The opening chord rings to beat 7.9 while 60, 62 and 60 re-enter inside it every two beats.
// These pitches are absent from the held chord, so no sounding note is struck again. The last
// voicing releases at 27.9, leaving beats 28 to 32 empty.
constexpr IdeaNote longWindowChords[] = {
    {48, 0.0, 7.9, 74},    {55, 0.03, 7.87, 71}, {64, 0.06, 7.84, 68},  {67, 0.09, 7.81, 65},  {76, 0.12, 7.78, 62},
    {60, 2.0, 1.9, 54},    {62, 4.0, 1.9, 52},   {60, 6.0, 1.9, 50},    {48, 8.0, 7.9, 68},    {55, 8.03, 7.87, 65},
    {64, 8.06, 7.84, 62},  {72, 8.09, 7.81, 59}, {67, 12.0, 3.0, 48},   {52, 16.0, 7.5, 62},   {57, 16.02, 7.48, 59},
    {60, 16.04, 7.46, 56}, {55, 24.0, 3.9, 56},  {60, 24.02, 3.88, 53}, {64, 24.04, 3.86, 50},
};

// Through beat 11.5 the low notes fall on the beat and the high ones on the half beat, with the
// low side louder. The pattern breaks at beat 12 for the run 76, 72, 67, 64, and the last 48 lasts
// exactly to beat 16.
constexpr IdeaNote pendulumWeaveArp[] = {
    {48, 0.0, 0.45, 84},  {72, 0.5, 0.45, 74},  {52, 1.0, 0.45, 78},  {76, 1.5, 0.45, 74},  {55, 2.0, 0.45, 84},
    {72, 2.5, 0.45, 74},  {52, 3.0, 0.45, 78},  {67, 3.5, 0.45, 74},  {48, 4.0, 0.45, 84},  {72, 4.5, 0.45, 74},
    {53, 5.0, 0.45, 78},  {69, 5.5, 0.45, 74},  {57, 6.0, 0.45, 84},  {72, 6.5, 0.45, 74},  {53, 7.0, 0.45, 78},
    {65, 7.5, 0.45, 74},  {55, 8.0, 0.45, 82},  {71, 8.5, 0.45, 72},  {59, 9.0, 0.45, 76},  {67, 9.5, 0.45, 72},
    {55, 10.0, 0.45, 82}, {74, 10.5, 0.45, 72}, {50, 11.0, 0.45, 76}, {67, 11.5, 0.45, 72}, {76, 12.0, 0.45, 86},
    {72, 12.5, 0.45, 80}, {67, 13.0, 0.45, 76}, {64, 13.5, 0.45, 72}, {48, 14.0, 2.0, 80},
};

// Accents mark groups of three, three and two eighths: velocity 92 at beats 0.0, 1.5 and 3.0. Bar
// two keeps that spacing at 4.0, 5.5 and 7.0 but drops the eighths at 5.0 and 6.5, so the accents
// must stay loud for the grouping to be heard.
constexpr IdeaNote skippingStonesArp[] = {
    {60, 0.0, 0.4, 92}, {64, 0.5, 0.4, 70}, {67, 1.0, 0.4, 70}, {60, 1.5, 0.4, 92},  {64, 2.0, 0.4, 70},
    {67, 2.5, 0.4, 70}, {72, 3.0, 0.4, 92}, {67, 3.5, 0.4, 70}, {60, 4.0, 0.4, 90},  {67, 4.5, 0.4, 70},
    {64, 5.5, 0.4, 88}, {60, 6.0, 0.4, 68}, {72, 7.0, 0.4, 86}, {55, 7.5, 0.45, 66},
};

// Four gestures start at beats 0, 8, 16 and 24, each from 43. Their peaks shrink from 76 to 72, 67
// and 60, and each alternating velocity pair is 12 lower than the last: 90/84, 78/72, 66/60,
// 54/48. Shorter gestures leave longer rests before the next start.
constexpr IdeaNote inwardSpiralArp[] = {
    {43, 0.0, 0.45, 90},  {48, 0.5, 0.45, 84},  {52, 1.0, 0.45, 90},  {55, 1.5, 0.45, 84},  {60, 2.0, 0.45, 90},
    {64, 2.5, 0.45, 84},  {67, 3.0, 0.45, 90},  {72, 3.5, 0.45, 84},  {76, 4.0, 0.45, 90},  {72, 4.5, 0.45, 84},
    {67, 5.0, 0.45, 90},  {64, 5.5, 0.45, 84},  {60, 6.0, 0.45, 90},  {55, 6.5, 0.45, 84},  {43, 8.0, 0.45, 78},
    {48, 8.5, 0.45, 72},  {52, 9.0, 0.45, 78},  {55, 9.5, 0.45, 72},  {60, 10.0, 0.45, 78}, {64, 10.5, 0.45, 72},
    {67, 11.0, 0.45, 78}, {72, 11.5, 0.45, 72}, {67, 12.0, 0.45, 78}, {64, 12.5, 0.45, 72}, {60, 13.0, 0.45, 78},
    {55, 13.5, 0.45, 72}, {43, 16.0, 0.45, 66}, {48, 16.5, 0.45, 60}, {52, 17.0, 0.45, 66}, {55, 17.5, 0.45, 60},
    {60, 18.0, 0.45, 66}, {64, 18.5, 0.45, 60}, {67, 19.0, 0.45, 66}, {64, 19.5, 0.45, 60}, {60, 20.0, 0.45, 66},
    {55, 20.5, 0.45, 60}, {52, 21.0, 0.45, 66}, {43, 24.0, 0.45, 54}, {48, 24.5, 0.45, 48}, {52, 25.0, 0.45, 54},
    {55, 25.5, 0.45, 48}, {60, 26.0, 0.45, 54}, {55, 26.5, 0.45, 48}, {52, 27.0, 0.45, 54}, {48, 27.5, 0.45, 48},
    {43, 28.0, 1.5, 54},
};

// Two velocity layers carry the riff: main notes at 90 to 96 and short replies at 54 to 60. Bar
// two has no note on beat 4.0; its first hit comes at 4.5, which is the delayed return.
constexpr IdeaNote copperCircuitRiff[] = {
    {60, 0.0, 0.45, 96}, {60, 0.75, 0.2, 58}, {67, 1.0, 0.45, 92}, {65, 1.75, 0.2, 56}, {64, 2.0, 0.2, 60},
    {62, 2.25, 0.2, 54}, {64, 2.75, 0.2, 58}, {60, 4.5, 0.45, 94}, {64, 5.25, 0.2, 58}, {67, 5.5, 0.45, 90},
    {67, 6.25, 0.2, 56}, {65, 6.5, 0.2, 54},  {72, 7.0, 0.6, 94},
};

// The repeated 67 comes in groups of three sixteenths followed by a rest, at 0.0, 0.25 and 0.5 and
// again from 1.0. The second call, from beat 8, is slightly louder and rises to 72 at beat 10.5,
// the loudest note at 96.
constexpr IdeaNote narrowEscapeRiff[] = {
    {67, 0.0, 0.2, 90},   {67, 0.25, 0.2, 70},  {67, 0.5, 0.2, 80},   {67, 1.0, 0.2, 88},   {67, 1.25, 0.2, 70},
    {67, 1.5, 0.2, 80},   {65, 2.0, 0.45, 74},  {64, 2.5, 0.9, 78},   {55, 4.0, 0.45, 76},  {57, 4.5, 0.45, 70},
    {59, 5.0, 0.45, 72},  {60, 5.5, 0.45, 76},  {59, 6.0, 0.45, 68},  {57, 6.5, 0.45, 66},  {55, 7.0, 0.9, 72},
    {67, 8.0, 0.2, 92},   {67, 8.25, 0.2, 72},  {67, 8.5, 0.2, 82},   {67, 9.0, 0.2, 90},   {67, 9.25, 0.2, 72},
    {67, 9.5, 0.2, 84},   {69, 10.0, 0.45, 86}, {72, 10.5, 1.4, 96},  {71, 12.0, 0.45, 80}, {69, 12.5, 0.45, 76},
    {67, 13.0, 0.45, 78}, {65, 13.5, 0.45, 72}, {64, 14.0, 0.45, 74}, {62, 14.5, 0.45, 70}, {60, 15.0, 1.0, 82},
};

// A cell is six eighths, or 3 beats, so cells start at 0, 3, 6 and 9 and meet the bar line again
// at 12. Each cell is marked by a strong first note (90) and a lighter accent on its fourth (76).
// Two fading 64s fill the pause, then from beat 16 the cells fall before they rise.
constexpr IdeaNote threeAgainstAirRiff[] = {
    {60, 0.0, 0.45, 90},  {64, 0.5, 0.45, 68},  {67, 1.0, 0.45, 68},  {72, 1.5, 0.45, 76},  {67, 2.0, 0.45, 68},
    {64, 2.5, 0.45, 68},  {62, 3.0, 0.45, 90},  {65, 3.5, 0.45, 68},  {69, 4.0, 0.45, 68},  {72, 4.5, 0.45, 76},
    {69, 5.0, 0.45, 68},  {65, 5.5, 0.45, 68},  {64, 6.0, 0.45, 90},  {67, 6.5, 0.45, 68},  {72, 7.0, 0.45, 68},
    {76, 7.5, 0.45, 76},  {72, 8.0, 0.45, 68},  {67, 8.5, 0.45, 68},  {60, 9.0, 0.45, 90},  {64, 9.5, 0.45, 68},
    {67, 10.0, 0.45, 68}, {72, 10.5, 0.45, 76}, {67, 11.0, 0.45, 68}, {64, 11.5, 0.45, 68}, {64, 12.5, 1.0, 58},
    {64, 14.0, 1.2, 48},  {72, 16.0, 0.45, 88}, {67, 16.5, 0.45, 66}, {64, 17.0, 0.45, 66}, {60, 17.5, 0.45, 74},
    {64, 18.0, 0.45, 66}, {67, 18.5, 0.45, 66}, {69, 19.0, 0.45, 88}, {65, 19.5, 0.45, 66}, {62, 20.0, 0.45, 66},
    {57, 20.5, 0.45, 74}, {62, 21.0, 0.45, 66}, {65, 21.5, 0.45, 66}, {67, 22.0, 0.45, 88}, {64, 22.5, 0.45, 66},
    {60, 23.0, 0.45, 66}, {55, 23.5, 0.45, 74}, {60, 24.0, 0.45, 66}, {64, 24.5, 0.45, 66}, {64, 25.0, 0.45, 80},
    {62, 25.5, 0.45, 70}, {60, 26.0, 0.45, 74}, {59, 26.5, 0.45, 68}, {60, 27.0, 2.0, 76},
};

// Arguments are start beat, length, root pitch and chord quality. The entries run end to end and
// total 32 beats, matching the 8 bars. When moving a boundary, adjust both neighbours so that no
// gap or overlap appears.
constexpr InlineGuideChord lowArcGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),  guideChord(4.0, 4.0, 41, majorTriad),  guideChord(8.0, 4.0, 43, majorTriad),
    guideChord(12.0, 8.0, 36, majorTriad), guideChord(20.0, 2.0, 33, minorTriad), guideChord(22.0, 2.0, 38, minorTriad),
    guideChord(24.0, 4.0, 36, majorTriad), guideChord(28.0, 4.0, 43, majorTriad),
};

// The last chord lasts 8 beats, so the harmony continues through the silent fourth bar.
constexpr InlineGuideChord lanternVoicingsGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),
    guideChord(4.0, 4.0, 41, majorTriad),
    guideChord(8.0, 8.0, 36, majorTriad),
};

// Harmony changes on beats 0, 2, 4 and 6, ahead of the offbeat stabs: the chord set at 2.0 is
// first played at 2.5.
constexpr InlineGuideChord pocketCompGuide[] = {
    guideChord(0.0, 2.0, 36, majorTriad),
    guideChord(2.0, 2.0, 41, majorTriad),
    guideChord(4.0, 2.0, 40, minorTriad),
    guideChord(6.0, 2.0, 36, majorTriad),
};

// The middle chord has root 33, while the notes at beat 16 put its fifth, 52, at the bottom. The
// guide therefore states a root that the lowest played note does not give.
constexpr InlineGuideChord longWindowGuide[] = {
    guideChord(0.0, 16.0, 36, majorTriad),
    guideChord(16.0, 8.0, 33, minorTriad),
    guideChord(24.0, 8.0, 36, majorTriad),
};

constexpr InlineGuideChord pendulumWeaveGuide[] = {
    guideChord(0.0, 4.0, 36, majorTriad),
    guideChord(4.0, 4.0, 41, majorTriad),
    guideChord(8.0, 4.0, 43, majorTriad),
    guideChord(12.0, 4.0, 36, majorTriad),
};

// Boundaries follow the three-beat cells, not the bars. The chord at 3.0 is a minor seventh
// because its cell plays 62, 65, 69 and 72; the matching cell at 19.0 leaves out the seventh, so a
// minor triad is enough there. The 13-beat entry spans two cells, the pause and the first
// returning cell.
constexpr InlineGuideChord threeAgainstAirGuide[] = {
    guideChord(0.0, 3.0, 36, majorTriad),   guideChord(3.0, 3.0, 38, minorSeventh),
    guideChord(6.0, 13.0, 36, majorTriad),  guideChord(19.0, 3.0, 38, minorTriad),
    guideChord(22.0, 10.0, 36, majorTriad),
};

} // namespace

// Built without a guide argument, as are the other records here that have no guide table.
const InlineIdea tidalAnchor{"tidal-anchor",
                             "Tidal Anchor",
                             "Bass",
                             4,
                             "Sparse",
                             "Long low anchors breathe between attacks, each answered by a small rising figure.",
                             {"held", "space", "ambient"},
                             {inlineTrack("Bass", tidalAnchorBass)}};

const InlineIdea pocketRelay{"pocket-relay",
                             "Pocket Relay",
                             "Bass",
                             2,
                             "Medium",
                             "A clipped low pulse trades offbeat accents with the fifth and octave.",
                             {"syncopated", "short", "answer"},
                             {inlineTrack("Bass", pocketRelayBass)}};

// The adjacent string literals join with nothing between them, so the space at the end of the
// first piece is needed to keep the words apart.
const InlineIdea lowArc{"low-arc",
                        "Low Arc",
                        "Bass",
                        8,
                        "Sparse",
                        "Two four-bar sentences climb stepwise out of the low root and walk back; a quiet descending "
                        "pickup closes the second.",
                        {"contour", "long phrase", "pickup"},
                        {inlineTrack("Bass", lowArcBass)},
                        inlineGuide(lowArcGuide)};

const InlineIdea lanternVoicings{
    "lantern-voicings",
    "Lantern Voicings",
    "Chords",
    4,
    "Sparse",
    "A quiet voicing with a small upper answer opens wider in bar three, followed by a bar of silence.",
    {"open", "crescendo", "space"},
    {inlineTrack("Chords", lanternVoicingsChords)},
    inlineGuide(lanternVoicingsGuide)};

const InlineIdea pocketComp{"pocket-comp",
                            "Pocket Comp",
                            "Chords",
                            2,
                            "Medium",
                            "Compact offbeat chords alternate with lighter inner-voice replies and a low closing stab.",
                            {"comping", "offbeat", "inner voices"},
                            {inlineTrack("Chords", pocketCompChords)},
                            inlineGuide(pocketCompGuide)};

const InlineIdea longWindow{"long-window",
                            "Long Window",
                            "Chords",
                            8,
                            "Sparse",
                            "A broad opening with slow inner re-attacks gives way to smaller voicings; the last bar "
                            "stays open for the next phrase.",
                            {"sustained", "long phrase", "ambient"},
                            {inlineTrack("Chords", longWindowChords)},
                            inlineGuide(longWindowGuide)};

const InlineIdea pendulumWeave{
    "pendulum-weave",
    "Pendulum Weave",
    "Arp",
    4,
    "Medium",
    "Low and high chord tones trade places in eighths before a falling answer and a held final root.",
    {"alternating", "wide", "answer"},
    {inlineTrack("Arp", pendulumWeaveArp)},
    inlineGuide(pendulumWeaveGuide)};

const InlineIdea skippingStones{"skipping-stones",
                                "Skipping Stones",
                                "Arp",
                                2,
                                "Busy",
                                "An eighth-note 3-3-2 accent pattern leaves more space on its second pass.",
                                {"eighths", "3-3-2", "accent"},
                                {inlineTrack("Arp", skippingStonesArp)}};

const InlineIdea inwardSpiral{
    "inward-spiral",
    "Inward Spiral",
    "Arp",
    8,
    "Medium",
    "Four two-bar eighth-note gestures: each climbs less high than the last until the line lands low and quiet.",
    {"contour", "long phrase", "decrescendo"},
    {inlineTrack("Arp", inwardSpiralArp)}};

const InlineIdea copperCircuit{
    "copper-circuit",
    "Copper Circuit",
    "Riff",
    2,
    "Busy",
    "A firm root and fifth frame quiet sixteenth-note replies; the second bar delays the return.",
    {"sixteenths", "ghost notes", "syncopated"},
    {inlineTrack("Riff", copperCircuitRiff)}};

const InlineIdea narrowEscape{
    "narrow-escape",
    "Narrow Escape",
    "Riff",
    4,
    "Medium",
    "A chattering repeated fifth is answered in a lower register, lifts to the octave, then settles on a longer root.",
    {"repeated note", "call and response", "space"},
    {inlineTrack("Riff", narrowEscapeRiff)}};

const InlineIdea threeAgainstAir{
    "three-against-air",
    "Three Against Air",
    "Riff",
    8,
    "Medium",
    "Six-note, three-beat cells travel across the bar line, pause on an echo, then return with an inverted contour.",
    {"three-beat cells", "continuous", "space"},
    {inlineTrack("Riff", threeAgainstAirRiff)},
    inlineGuide(threeAgainstAirGuide)};

} // namespace Dunvane::DictionaryIdeas

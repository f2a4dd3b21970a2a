/*
 * Pins the numbers that melody settings turn into, and the musical context built around them.
 * Style, mood, length and space go through settingsOf into melodyProfile, whose fields are
 * compared with literals; the same profile then feeds naturalMelodyRange and melodyRegister. Scale
 * and chord tests build a melodyScaleContext first, because melodyChord judges a chord against a
 * key. The remaining tests cover tick weights, the stretching of a last note and the conversion
 * between stored range settings and displayed octaves. The cases share no state.
 */
#include "MelodyFixtures.h"

#include "generators/MelodyProfile.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using MelodyFixtures::settingsOf;

namespace
{
// Builds a chord lasting from beat 0 to beat 4. Third and seventh are semitones above the root,
// and a negative value marks the interval as absent, so leaving out the last argument gives a
// chord without a seventh. The fifth is flagged present at 7 whatever the pitches are, even for an
// empty list.
SkeletonChord chordOf(std::vector<int> pitches, int root, int third, int seventh = -1)
{
    SkeletonChord c;
    c.start = 0.0;
    c.end = 4.0;
    c.pitches = std::move(pitches);
    c.root = root;
    c.third = third;
    c.hasThird = third >= 0;
    c.fifth = 7;
    c.hasFifth = true;
    c.seventh = seventh;
    c.hasSeventh = seventh >= 0;
    return c;
}

// Lists the set flags in ascending order, so a flag array can be compared with a plain list of
// pitch classes and a failure prints readable numbers.
std::vector<int> classesOf(const std::array<bool, 12>& flags)
{
    std::vector<int> result;
    for (int i = 0; i < 12; ++i)
        if (flags[static_cast<std::size_t>(i)])
            result.push_back(i);
    return result;
}
} // namespace

TEST(MelodyProfile, JazzyDrivingPhrase)
{
    const auto p = melodyProfile(settingsOf(styleJazzy, moodDriving, lengthPhrase));
    EXPECT_EQ(p.grid, 16);
    EXPECT_EQ(p.density, 10);
    EXPECT_EQ(p.densityMax, 10);
    EXPECT_EQ(p.ending, 3);
    EXPECT_EQ(p.phraseEndRest, 16);
    EXPECT_EQ(p.ornamentLevel, 2);
    EXPECT_EQ(p.leapCost, 77);
    EXPECT_EQ(p.upwardLeapBonus, 3);
    EXPECT_TRUE(p.landOnFifth);
    EXPECT_EQ(p.chordChangeCost, (std::array<std::int32_t, 3>{-6, -10, -4}));
    EXPECT_EQ(p.fallbackCell, 17);
    EXPECT_EQ(naturalMelodyRange(p), (MelodyPitchRange{58, 72, 68}));
}

TEST(MelodyProfile, PopHookHappyPhrase)
{
    const auto p = melodyProfile(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    EXPECT_EQ(p.leapCost, 80);
    EXPECT_EQ(p.repeatCost, 5);
    EXPECT_EQ(p.maxLeap, 9);
    EXPECT_EQ(p.chordChangeCost, (std::array<std::int32_t, 3>{-4, -4, -3}));
    EXPECT_FALSE(p.peakEnabled);
    EXPECT_EQ(p.answerRaise, 2);
    EXPECT_EQ(p.ending, 0);
    EXPECT_EQ(p.contourAmplitude, 6);
    EXPECT_EQ(p.echoWeight, 10);
    EXPECT_EQ(p.contourWeight, 4);
}

TEST(MelodyProfile, NegativeEntriesArriveNegative)
{
    const auto melancholic = melodyProfile(settingsOf(stylePopHook, moodMelancholic, lengthPhrase));
    EXPECT_EQ(melancholic.registerShift, -4);
    EXPECT_EQ(melancholic.velocityOffset, -12);
    EXPECT_EQ(melancholic.contourSlope, -4);
    EXPECT_EQ(melancholic.tensionPreference[11], -2);
    EXPECT_EQ(melodyProfile(settingsOf(styleBallad, moodHappy, lengthPhrase)).directionBonus, -3);
    EXPECT_EQ(melodyProfile(settingsOf(styleBallad, moodHappy, lengthPhrase)).figureCost[0], -4);
    // Index 12 is read here, so the table holds an entry beyond the twelve semitones 0 to 11.
    EXPECT_EQ(melodyProfile(settingsOf(stylePopHook, moodHappy, lengthPhrase)).tensionPreference[12], -6);
}

TEST(MelodyProfile, MoodAdjustmentsAndClamps)
{
    const auto calm = melodyProfile(settingsOf(stylePopHook, moodCalm, lengthLongLine));
    EXPECT_EQ(calm.phraseStart, 2);
    EXPECT_FALSE(calm.varyRhythm);
    EXPECT_EQ(calm.maxLeap, 7);
    EXPECT_EQ(calm.noise, 3);
    EXPECT_EQ(calm.gestureSizeMin, 1);
    EXPECT_EQ(calm.gestureSizeMax, 2);
    EXPECT_EQ(calm.contourAmplitude, 7);
    EXPECT_EQ(calm.density, 2); // 4 halved for a long line

    const auto tense = melodyProfile(settingsOf(styleFolk, moodTense, lengthPhrase));
    EXPECT_EQ(tense.phraseStart, 1);
    EXPECT_EQ(tense.ornamentLevel, 0); // Folk forces none

    const auto light = melodyProfile(settingsOf(styleBallad, moodCalm, lengthPhrase, spaceLight));
    EXPECT_EQ(light.phraseEndRest, 96);

    // Airy is requested on purpose: the riff style overrides it, and the profile reports
    // spaceSung.
    const auto riff = melodyProfile(settingsOf(styleRiff, moodHappy, lengthLongLine, spaceAiry));
    EXPECT_EQ(riff.space, spaceSung);
    EXPECT_TRUE(riff.risingRiffLine);
    EXPECT_FALSE(riff.peakEnabled);
    EXPECT_EQ(riff.longNote, 96);

    const auto melancholicCine = melodyProfile(settingsOf(styleCinematic, moodMelancholic, lengthPhrase));
    EXPECT_EQ(melancholicCine.peakWindowStart, 400);
    EXPECT_EQ(melancholicCine.peakWindowEnd, 700);
    // The target lies midway through the window: (400 + 700) / 2 = 550.
    EXPECT_EQ(melancholicCine.peakTarget, 550);
}

TEST(MelodyProfile, OutOfRangeChoicesReadTheFirstRow)
{
    // Style 9 and mood -2 miss their tables at opposite ends, and both must read row 0, which is
    // pop hook and happy.
    auto odd = melodyProfile(settingsOf(9, -2, lengthPhrase));
    const auto first = melodyProfile(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    EXPECT_EQ(odd.grid, first.grid);
    EXPECT_EQ(odd.density, first.density);
    EXPECT_EQ(odd.tensionPreference, first.tensionPreference);
}

TEST(MelodyScaleContext, MajorMinorAndUnknown)
{
    const auto c = melodyScaleContext({0, "Major"});
    EXPECT_EQ(classesOf(c.anchor), (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(classesOf(c.stable), (std::vector<int>{0, 2, 4, 7, 9}));

    // The flags are indexed by absolute pitch class, not by distance from the root: the anchors of
    // A minor are 9, 0 and 4, listed here in ascending order.
    const auto a = melodyScaleContext({9, "Minor"});
    EXPECT_EQ(a.root, 9);
    EXPECT_EQ(classesOf(a.stable), (std::vector<int>{0, 2, 4, 7, 9}));
    EXPECT_EQ(classesOf(a.anchor), (std::vector<int>{0, 4, 9}));

    // An unknown name falls back to major on the given root; the seven classes are those of D
    // major.
    const auto unknown = melodyScaleContext({2, "No such scale"});
    EXPECT_EQ(classesOf(unknown.inScale), (std::vector<int>{1, 2, 4, 6, 7, 9, 11}));
}

TEST(MelodyChord, ColourModesAndTop)
{
    const auto key = melodyScaleContext({0, "Major"});
    const auto triad = chordOf({60, 64, 67}, 0, 4);

    // Mode 2 narrows the usable notes to the stable ones of the key, while mode 0 below admits the
    // whole scale.
    const auto stableOnly = melodyChord(triad, key, 2);
    EXPECT_EQ(classesOf(stableOnly.usable), (std::vector<int>{0, 2, 4, 7, 9}));

    const auto open = melodyChord(triad, key, 0);
    EXPECT_EQ(classesOf(open.usable), (std::vector<int>{0, 2, 4, 5, 7, 9, 11}));
    // Class 5 sits one semitone above the chord's third at 4, which puts it in a set of its own.
    // Classes 2, 9 and 11 have no chord tone directly beneath them.
    EXPECT_EQ(classesOf(open.aboveChordTone), (std::vector<int>{5}));
    EXPECT_EQ(classesOf(open.notAboveChordTone), (std::vector<int>{2, 9, 11}));
    EXPECT_EQ(open.top, 67);
    EXPECT_EQ(open.interval[7], 7);
    EXPECT_EQ(open.start, 0);
    // Chord times become ticks at 48 per beat, so 4 beats end at 192.
    EXPECT_EQ(open.end, 192);
    EXPECT_FALSE(open.dominantSeventh);

    EXPECT_TRUE(melodyChord(chordOf({55, 59, 62, 65}, 7, 4, 10), key, 0).dominantSeventh);
    // Without pitches there is no highest note to take, and top becomes 60.
    EXPECT_EQ(melodyChord(chordOf({}, 0, 4), key, 0).top, 60);
}

TEST(MelodyTime, MetricWeights)
{
    // The weight follows the largest step that divides the tick: 192 gives 4, 96 gives 3, 48 gives
    // 2, 24 gives 1, anything else 0. So 144 scores 2, being a multiple of 48 but not of 96, and
    // negative ticks follow the same pattern.
    const std::pair<int, int> cases[] = {{0, 4},  {96, 3},  {48, 2},  {144, 2}, {24, 1},
                                         {12, 0}, {-96, 3}, {192, 4}, {-12, 0}, {16, 0}};
    for (const auto& [tick, weight] : cases)
        EXPECT_EQ(metricWeight(tick), weight) << tick;
}

TEST(MelodyTime, ExtendTail)
{
    NoteEvent note;
    note.startBeat = 8.0;
    note.durationBeats = 2.0;
    std::vector<NoteEvent> notes{note};
    // The tail is to end 1.5 beats before 16, at 14.5; from a start at 8 that makes 6.5 beats.
    extendMelodyTail(notes, 16.0, 1.5);
    EXPECT_DOUBLE_EQ(notes[0].durationBeats, 6.5);

    notes = {note};
    // Keeping 6 beats free puts the limit at 10, exactly where the note already ends.
    extendMelodyTail(notes, 16.0, 6.0);
    EXPECT_DOUBLE_EQ(notes[0].durationBeats, 2.0);

    std::vector<NoteEvent> none;
    extendMelodyTail(none, 16.0, 1.0);
    EXPECT_TRUE(none.empty());
}

TEST(MelodyRange, RiffMelancholicShowsThreeOctaves)
{
    auto s = settingsOf(styleRiff, moodMelancholic, lengthShortRepeated);
    EXPECT_EQ(melodyRange(s), (std::pair<int, int>{2, 3}));
    // An offset of 4 would lift the start from 2 to 6, but three octaves must fit within the seven
    // available, so it stops at 4.
    s.rangeOffset = 4;
    EXPECT_EQ(melodyRange(s), (std::pair<int, int>{4, 3}));
}

TEST(MelodyRange, DraggedRangeIsClampedAndStored)
{
    const MelodySettings s;
    // A span of 9 is cut to 7, which leaves 0 as the only possible start. The start is stored
    // relative to the automatic octave, hence the negated offset below.
    const auto wide = withMelodyRange(s, {3, 9});
    EXPECT_EQ(wide.rangeSpan, 7);
    EXPECT_EQ(melodyRange(wide), (std::pair<int, int>{0, 7}));
    EXPECT_EQ(wide.rangeOffset, -automaticMelodyOctave(s));

    const auto moved = withMelodyRange(s, {4, 2});
    EXPECT_EQ(melodyRange(moved), (std::pair<int, int>{4, 2}));
    EXPECT_EQ(moved.mood, s.mood);
}

TEST(MelodyRange, PitchWindow)
{
    auto s = settingsOf(stylePopHook, moodHappy, lengthPhrase);
    const auto profile = melodyProfile(s);
    const auto natural = naturalMelodyRange(profile);
    // The literal pitches below hold only if the automatic octave is 3, so the test stops here
    // otherwise.
    ASSERT_EQ(automaticMelodyOctave(s), 3);

    const auto one = melodyRegister(profile, s);
    EXPECT_EQ(one.low, natural.low);
    EXPECT_EQ(one.high, natural.high);
    EXPECT_EQ(one.registerOctave, 0);

    s.rangeSpan = 2;
    const auto two = melodyRegister(profile, s);
    // The register keeps its octave shift apart from low and high, so both need it added back.
    // Pitches 60 to 83 inclusive are 24 semitones, two octaves.
    EXPECT_EQ(two.low + 12 * two.registerOctave, 60);
    EXPECT_EQ(two.high + 12 * two.registerOctave, 83);
    EXPECT_EQ(two.spanOctaves, 2);
    // The scale is the new width of 24 semitones over the natural width, in thousandths; a natural
    // width of 14 would give about 1714.
    EXPECT_EQ(two.contourScale, 24000 / (natural.high - natural.low));
}

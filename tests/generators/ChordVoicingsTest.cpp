/*
 * Checks how chord tones are read from a prepared PerformanceContext and then reduced, moved or
 * ordered for chops, arpeggios and bass lines. Patterns become a context, prepare finds the
 * chords, and the voicing functions work on the tones of one chord or, for changeVoicings, on the
 * whole list.
 */
#include "generators/PerformanceContext.h"

#include "PerformanceFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Dunvane;
using Dunvane::test::chordPattern;

namespace
{
std::vector<int> pitchesOf(const std::vector<ChordTone>& tones)
{
    std::vector<int> pitches;
    for (const auto& t : tones)
        pitches.push_back(t.pitch);
    return pitches;
}

// Each context here is prepared with this groove before its chords are read. The expected values
// depend on the chords, not on the hits.
Groove plainEighths()
{
    Groove groove;
    groove.rhythm = parseRhythm(3, "Xxxxxxxx");
    return groove;
}

// A prepared context over one chord held for a bar.
struct OneChord
{
    explicit OneChord(std::vector<int> pitches) : input(chordPattern({{std::move(pitches), 0.0, 4.0}}, 4.0))
    {
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        const auto result = context.prepare(plainEighths());
        EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    }

    // Members are built in the order they are declared, so input must stay above context, which is
    // constructed from it.
    Performance input;
    PerformanceContext context{input};
};
} // namespace

TEST(ChopVoicing, EachVoicingOfASeventhChord)
{
    OneChord c7({48, 52, 55, 58});
    const auto tones = c7.context.tonesOfChord(0);

    struct Case
    {
        int voicing;
        std::vector<int> pitches;
    };
    // For 48 52 55 58, voicing 1 drops the lowest tone, 2 the fifth, and 3 keeps root and fifth.
    // Voicing 4 lifts the third and seventh an octave, 52 to 64 and 58 to 70. Number 9 yields no
    // tones.
    for (const auto& c : {Case{0, {48, 52, 55, 58}}, Case{1, {52, 55, 58}}, Case{2, {48, 52, 58}},
                          Case{3, {48, 55}}, Case{4, {48, 55, 64, 70}}, Case{9, {}}})
    {
        ChopSettings settings;
        settings.voicing = c.voicing;
        EXPECT_EQ(pitchesOf(chopVoicing(settings, c7.context, tones, 0)), c.pitches) << "voicing " << c.voicing;
    }
}

TEST(ChopVoicing, NoBassKeepsALoneToneAndPowerAddsAMissingFifth)
{
    OneChord single({60});
    ChopSettings settings;
    settings.voicing = 1;
    EXPECT_EQ(pitchesOf(chopVoicing(settings, single.context, single.context.tonesOfChord(0), 0)),
              std::vector<int>{60});

    // The chord has no 55, so the fifth is added 7 above the root. The new tone is marked fixed
    // and refers to note 0, the root's own note.
    OneChord noFifth({48, 52, 58});
    settings.voicing = 3;
    const auto power = chopVoicing(settings, noFifth.context, noFifth.context.tonesOfChord(0), 0);
    ASSERT_EQ(pitchesOf(power), (std::vector<int>{48, 55}));
    EXPECT_TRUE(power[1].fixed);
    EXPECT_EQ(power[1].noteIndex, 0u);
}

TEST(ChordFunctionsAndBass, NameTheRootAndPickTheNearestBass)
{
    OneChord c7({48, 52, 55, 58});
    const auto f = chordFunctions(c7.context.tonesOfChord(0));
    EXPECT_EQ(f.root, 0);
    EXPECT_TRUE(f.hasThird && f.hasFifth && f.hasSeventh);
    EXPECT_EQ(f.third, 4);
    EXPECT_EQ(f.fifth, 7);
    EXPECT_EQ(f.seventh, 10);

    OneChord overE({52, 55, 60});
    const auto tones = overE.context.tonesOfChord(0);
    // Asked for the root, the function gives C at 48, 4 below the lowest tone 52, rather than the
    // chord's own 60, which is 8 above. Otherwise it gives the lowest tone itself.
    EXPECT_EQ(chordBassPitch(true, tones), 48);
    EXPECT_EQ(chordBassPitch(false, tones), 52);
}

TEST(ArpeggioTones, LeavingOutTheBassDropsItsDoublingsInFullChords)
{
    OneChord doubled({48, 55, 60, 64, 70});
    const auto tones = doubled.context.tonesOfChord(0);
    ArpeggioSettings settings;

    EXPECT_EQ(pitchesOf(arpeggioChordTones(settings, {}, tones, 48)), (std::vector<int>{48, 55, 60, 64, 70}));
    settings.bassNote = 1;
    EXPECT_EQ(pitchesOf(arpeggioChordTones(settings, {}, tones, 48)), (std::vector<int>{55, 60, 64, 70}));
    settings.bassNote = 2;
    EXPECT_EQ(pitchesOf(arpeggioChordTones(settings, {}, tones, 48)), (std::vector<int>{55, 60, 64, 70}));
    // The bass is 48, so 60 doubles it an octave up and goes too once the third argument is set.
    // With a bass of 47, no tone shares its pitch class and nothing is dropped.
    EXPECT_EQ(pitchesOf(arpeggioChordTones(settings, {36, 72, true}, tones, 48)), (std::vector<int>{55, 64, 70}));
    EXPECT_EQ(pitchesOf(arpeggioChordTones(settings, {36, 72, true}, tones, 47)), pitchesOf(tones));
}

TEST(ChangeVoicings, AChordThatReturnsUnchangedAddsNoVoicing)
{
    const std::vector<int> a{48, 52, 55};
    const std::vector<int> b{53, 57, 60};
    const auto input = chordPattern({{a, 0.0, 3.5}, {a, 4.0, 4.0}, {b, 8.0, 4.0}, {a, 12.0, 4.0}}, 16.0);
    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(plainEighths()).wasOk());

    ASSERT_EQ(context.chordStarts.size(), 4u); // the first A stops before the second, so both are chords
    EXPECT_TRUE(sameChord(context, 0, 1));
    EXPECT_FALSE(sameChord(context, 1, 2));
    // The second A follows an equal chord and adds nothing. The last A comes after B, so it is
    // listed again.
    EXPECT_EQ(context.changeVoicings(ChopSettings{}), (ChordVoicingList{a, b, a}));
}

// A chord whose only note is too short to sound is kept as a chord with no
// tones; every operation over it must give nothing rather than read a tone.
TEST(ChangeVoicings, AChordWithNoSoundingTonesIsSkipped)
{
    auto input = chordPattern({{{60}, 0.0, 1e-9}, {{48, 52, 55}, 4.0, 4.0}}, 8.0);
    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(plainEighths()).wasOk());

    ASSERT_EQ(context.chordStarts.size(), 2u);
    const auto empty = context.tonesOfChord(0);
    EXPECT_TRUE(empty.empty());

    EXPECT_EQ(chordFunctions(empty), ChordFunctions{});
    EXPECT_FALSE(chordBassPitch(true, empty).has_value());
    EXPECT_TRUE(arpeggioChordTones(ArpeggioSettings{}, {}, empty, 0).empty());
    EXPECT_TRUE(chopVoicing(ChopSettings{}, context, empty, 0).empty());

    // The first chord has no tones and leaves no empty entry behind; the lists hold just the
    // second chord, or its 48 for the bass line.
    const ChordVoicingList triad{{48, 52, 55}};
    EXPECT_EQ(context.changeVoicings(ArpeggioSettings{}), triad);
    EXPECT_EQ(context.changeVoicings(ChopSettings{}), triad);
    EXPECT_EQ(context.changeVoicings(BassLineSettings{}), (ChordVoicingList{{48}}));
}

TEST(OrderTones, EqualPitchesUseTheFullTieBreak)
{
    const auto input = chordPattern({{{60}, 0.0, 2.0}, {{60, 64}, 0.0, 4.0}}, 4.0);
    PerformanceContext context(input);
    ASSERT_TRUE(context.prepare(plainEighths()).wasOk());

    // All four tones have pitch 60. The fixed one and the one moved an octave lose first. Of the
    // remaining two, note 0 lasts 2 beats and note 1 lasts 4, so note 1 is kept.
    const std::vector<ChordTone> tones{{0, 60, 0, true}, {0, 60, 1, false}, {0, 60, 0, false}, {1, 60, 0, false}};
    const auto ordered = context.orderTones(tones);
    ASSERT_EQ(ordered.size(), 1u);
    EXPECT_EQ(ordered[0], (ChordTone{1, 60, 0, false})); // unfixed, no octave move, rings longer

    // Notes 1 and 2 both last 4 beats, so the lower index decides, although it is given second.
    const auto byIndex = context.orderTones({{2, 64, 0, false}, {1, 64, 0, false}});
    EXPECT_EQ(byIndex, (std::vector<ChordTone>{{1, 64, 0, false}}));
}

/*
 * Checks how melody slots get their pitches: the costs of moves and of single pitches, the landing
 * sets, the echo of earlier units, the figures between structural notes, the high point and the
 * varied second pass. The narrow tests build a HandComposer by setting chords, then one unit, then
 * replacing the slots by hand, and call a single function on that state. The wider tests run all
 * the stages over the pop progression, and some compare a plain melody with a varied one made from
 * the same seed. Expected costs are exact sums, so changing a weight in the profile tables can
 * shift them.
 */
#include "generators/MelodyPitches.h"

#include "MelodyFixtures.h"

#include <gtest/gtest.h>

using namespace Dunvane;
using MelodyFixtures::settingsOf;
using MelodyFixtures::HandComposer;

namespace
{
// The offset is set equal to the tick, which is right only for a unit that starts at tick 0; tests
// with a later unit must set offset and unit themselves. A pitch of -1 stands for a slot not yet
// pitched, which is why other tests check for pitches of at least 0.
MelodySlot slotAt(int tick, int length, int chord = 0, bool structural = false, int pitch = -1)
{
    MelodySlot s;
    s.tick = tick;
    s.length = length;
    s.offset = tick;
    s.chord = chord;
    s.structural = structural;
    s.pitch = pitch;
    return s;
}

// Indexed by pitch class with C at 0, so the entries set are C, D, E, F, G, A and B.
std::array<bool, 12> cMajor()
{
    std::array<bool, 12> allowed{};
    for (const int p : {0, 2, 4, 5, 7, 9, 11})
        allowed[static_cast<std::size_t>(p)] = true;
    return allowed;
}

std::vector<int> pitchesOf(const std::vector<MelodySlot>& slots)
{
    std::vector<int> result;
    for (const auto& s : slots)
        result.push_back(s.pitch);
    return result;
}
} // namespace

TEST(MelodyCosts, MovesOverOneChord)
{
    HandComposer hand(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    hand.overChords({{60, 64, 67}});
    hand.oneUnit({});
    auto& c = hand.composer;
    c.slots = {slotAt(0, 96), slotAt(96, 96)};
    // The interval figures below are scaled by this weight, 80 meaning a factor of 0.8, so a
    // changed profile stops the test here instead of failing in a row of puzzling numbers.
    ASSERT_EQ(hand.profile.leapCost, 80);

    // Cost does not simply grow with distance: holding the pitch costs 5, while a step down of one
    // or two semitones comes out below zero and is therefore preferred.
    EXPECT_EQ(intervalCost(c, 60, 60, 0, 1), 5);
    EXPECT_EQ(intervalCost(c, 60, 67, 0, 1), 9);
    EXPECT_EQ(intervalCost(c, 60, 59, 0, 1), -2);
    EXPECT_EQ(intervalCost(c, 60, 57, 0, 1), 3); // 4 × 0.8; only steps of 1 or 2 down earn the 2 off
    EXPECT_EQ(intervalCost(c, 60, 58, 0, 1), -2);

    // Leaps beyond maxLeap: forbidden until the last attempt, then the
    // penalty adds to the interval's own cost.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        c.attempt = attempt;
        EXPECT_EQ(intervalCost(c, 60, 72, 0, 1), melodyForbidden);
        EXPECT_EQ(intervalCost(c, 60, 70, 0, 1), melodyForbidden);
    }
    c.attempt = 3;
    // The middle term fits 40 for each semitone beyond 9: an octave is 3 over and adds 120, ten
    // semitones is 1 over and adds 40. The octave costs the same in both directions.
    EXPECT_EQ(intervalCost(c, 60, 72, 0, 1), 400 + 120 + 19);
    EXPECT_EQ(intervalCost(c, 72, 60, 0, 1), 400 + 120 + 19);
    EXPECT_EQ(intervalCost(c, 60, 70, 0, 1), 400 + 40 + 20);
}

TEST(MelodyCosts, ChordChangeTermsStandOnTheirOwn)
{
    HandComposer seventh(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    seventh.overChords({{55, 59, 62, 65}, {60, 64, 67}});
    seventh.oneUnit({});
    // The slots lie on either side of the chord change at tick 192, so the terms for a change of
    // chord apply on top of the interval's own cost. In the test above, a semitone down within one
    // chord earned just -2.
    seventh.composer.slots = {slotAt(96, 96, 0), slotAt(192, 96, 1)};
    // The sums below rely on the first chord being recognised as a dominant seventh; G, B, D and F
    // are enough for that.
    ASSERT_TRUE(seventh.composer.chords[0].dominantSeventh);
    // F→E: 0 − 4 − 3 − 6 − 2.
    EXPECT_EQ(intervalCost(seventh.composer, 65, 64, 0, 1), -15);
    // B→C, the leading tone rising: 0 − 3 − 8.
    EXPECT_EQ(intervalCost(seventh.composer, 59, 60, 0, 1), -11);
    // G held into C: 5 − 4.
    EXPECT_EQ(intervalCost(seventh.composer, 67, 67, 0, 1), 1);

    HandComposer triad(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    triad.overChords({{55, 59, 62}, {60, 64, 67}});
    triad.oneUnit({});
    triad.composer.slots = {slotAt(96, 96, 0), slotAt(192, 96, 1)};
    // D→E: only the third term applies; D is G's fifth, so the second does not.
    EXPECT_EQ(intervalCost(triad.composer, 62, 64, 0, 1), -3);
}

TEST(MelodyCosts, UpwardLeapBonus)
{
    // This style and mood give a profile with a bonus for leaping upward, which the previous
    // profile does not show.
    HandComposer hand(settingsOf(styleJazzy, moodDriving, lengthPhrase));
    hand.overChords({{60, 64, 67}});
    hand.oneUnit({});
    hand.composer.slots = {slotAt(0, 96), slotAt(96, 96)};
    ASSERT_EQ(hand.profile.leapCost, 77);
    // The same fourth costs 3 going up and 9 going down, so the bonus is worth 6.
    EXPECT_EQ(intervalCost(hand.composer, 60, 65, 0, 1), 3);
    EXPECT_EQ(intervalCost(hand.composer, 65, 60, 0, 1), 9);
    // 5 × 0.77 is 3.85 and comes out as 3, so scaling cuts the fraction off rather than rounding.
    EXPECT_EQ(intervalCost(hand.composer, 60, 64, 0, 1), 3); // 5 × 0.77, no bonus below 5 semitones
}

TEST(MelodyCosts, PitchCostForbiddenStaysForbidden)
{
    HandComposer hand(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    hand.overChords({{60, 64, 67}});
    hand.oneUnit({});
    auto& c = hand.composer;
    c.low = 55;
    c.high = 79;
    // All three slots are flagged structural, yet the second counts as weak below. How strong a
    // slot is for the semitone rule therefore does not follow from that flag alone.
    c.slots = {slotAt(0, 96, 0, true), slotAt(24, 24, 0, true), slotAt(96, 96, 0, true)};
    c.slots[0].firstOverChord = true;

    // Outside the window.
    EXPECT_EQ(pitchCost(c, 0, 54, 0, std::nullopt, 55, 79, false), melodyForbidden);
    // F lies a semitone above E: forbidden on a strong slot, 40 on a weak one.
    EXPECT_EQ(pitchCost(c, 0, 65, 0, std::nullopt, 55, 79, false), melodyForbidden);
    // The last argument loosens the semitone rule: slot, pitch and window are the same as in the
    // line above, but F is now merely expensive.
    EXPECT_LT(pitchCost(c, 0, 65, 0, std::nullopt, 55, 79, true), melodyForbidden);
    const auto weak = pitchCost(c, 1, 65, 0, std::nullopt, 55, 79, false);
    EXPECT_LT(weak, melodyForbidden);
    // A lower bound is used because other terms may add to the 40.
    EXPECT_GE(weak, 40);
    // The first note on an anchor of the key: the −5 never lifts a
    // forbidden pitch (C♯ is no usable tone here).
    EXPECT_EQ(pitchCost(c, 0, 61, 0, std::nullopt, 55, 79, false), melodyForbidden);

    // At the first attempt every other slot stays under the high point.
    c.peakPitch = 72;
    // With a high point of 72 marked on slot 2, the rule works both ways: slot 0 may not reach 72,
    // and slot 2 may not take 67 even though it is a chord tone.
    c.slots[2].peak = true;
    EXPECT_EQ(pitchCost(c, 0, 72, 0, std::nullopt, 55, 79, false), melodyForbidden);
    EXPECT_EQ(pitchCost(c, 2, 67, 0, std::nullopt, 55, 79, false), melodyForbidden);
    EXPECT_LT(pitchCost(c, 2, 72, 0, std::nullopt, 55, 79, false), melodyForbidden);
    // From the second attempt the ceiling is no longer absolute, which gives the search room when
    // the strict rules leave no solution.
    c.attempt = 1;
    EXPECT_LT(pitchCost(c, 0, 72, 0, std::nullopt, 55, 79, false), melodyForbidden);

    // The repeat pitch pulls by echoWeight per semitone.
    c.attempt = 0;
    // 1000 means that there is no high point. It lies above every MIDI pitch, so it never acts as
    // a ceiling.
    c.peakPitch = 1000;
    c.slots[2].peak = false;
    const auto plain = pitchCost(c, 2, 64, 0, std::nullopt, 55, 79, false);
    // The candidate 64 lies 3 semitones from the repeat pitch 67, so exactly 3 × echoWeight is
    // added; without a repeat pitch the term is absent.
    EXPECT_EQ(pitchCost(c, 2, 64, 0, 67, 55, 79, false), plain + 3 * hand.profile.echoWeight);
}

TEST(MelodyPitches, TensionClasses)
{
    const auto key = melodyScaleContext({});
    SkeletonChord triad;
    triad.pitches = {60, 64, 67};
    const auto c = melodyChord(triad, key, 0);
    // Indexed by pitch class, which equals the distance above the root because the root is C. The
    // chord tones C, E and G hold 0, 1 and 3; A, D and B follow with 6, 7 and 8, and G♯ ranks last
    // with 13.
    const int expected[12] = {0, 12, 7, 12, 1, 10, 11, 3, 13, 6, 9, 8};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(tensionClass(c, i), expected[i]) << i;

    // The diminished and augmented chords supply the classes the major triad leaves out: 2 for the
    // minor third, 4 for the lowered fifth and 5 for the raised one. A chord's own third and fifth
    // thus rank ahead of any added tone in the table above.
    SkeletonChord diminished;
    diminished.pitches = {60, 63, 66};
    const auto d = melodyChord(diminished, key, 0);
    EXPECT_EQ(tensionClass(d, 3), 2);
    EXPECT_EQ(tensionClass(d, 6), 4);
    SkeletonChord augmented;
    augmented.pitches = {60, 64, 68};
    EXPECT_EQ(tensionClass(melodyChord(augmented, key, 0), 8), 5);
}

TEST(MelodyPitches, ScaleSteps)
{
    const auto major = cMajor();
    EXPECT_EQ(scaleStep(60, 1, major), 62);
    EXPECT_EQ(scaleStep(60, -1, major), 59);
    EXPECT_EQ(scaleStep(60, 0, major), 60);
    // Each step moves to the next allowed pitch: 62, 64, 65.
    EXPECT_EQ(scaleStep(60, 3, major), 65);
    EXPECT_EQ(scaleStep(64, -2, major), 60);
    // A single step spans at most an octave. With nothing allowed it still ends after 12
    // semitones, so one step up gives 72 and two down give 36, and the search cannot run on for
    // ever.
    EXPECT_EQ(scaleStep(60, 1, std::array<bool, 12>{}), 72);
    EXPECT_EQ(scaleStep(60, -2, std::array<bool, 12>{}), 36);
    std::array<bool, 12> onlyC{};
    onlyC[0] = true;
    EXPECT_EQ(scaleStep(60, 1, onlyC), 72);
}

TEST(MelodyFigures, ChromaticApproachEndsASemitoneBelow)
{
    HandComposer hand(settingsOf(styleJazzy, moodHappy, lengthPhrase));
    hand.overChords({{60, 64, 67}}, 2);
    hand.oneUnit({});
    // The chromatic figure needs this ornament level. Asserting it first separates a changed
    // profile from a broken figure.
    ASSERT_GE(hand.profile.ornamentLevel, 2);
    // Figures are chosen by cost, so a hugely negative cost makes figure 6 win whatever the other
    // terms add. The tests below force figure 0 in the same way.
    hand.profile.figureCost[6] = -100000;
    auto& c = hand.composer;
    c.slots = {slotAt(0, 96, 0, true, 60), slotAt(96, 24), slotAt(120, 24), slotAt(144, 48, 0, true, 67)};
    fillPassingNotes(c, 0);
    // The first gap slot stays on 60 and the second takes 66, a semitone under the 67 that
    // follows.
    EXPECT_EQ(pitchesOf(c.slots), (std::vector<int>{60, 60, 66, 67}));
    // The note a semitone below is marked, so that it is written leaning into the next.
    for (std::size_t i = 0; i < c.slots.size(); ++i)
        EXPECT_EQ(c.slots[i].approach, i == 2) << i;
}

TEST(MelodyFigures, GapBeforeTheFirstStructuralNoteHoldsOrWalksIn)
{
    // Seeds and centres vary so that the choice can fall differently. The test accepts any of the
    // three outcomes and does not tie one to a certain centre.
    for (std::uint32_t seed = 1; seed <= 8; ++seed)
        for (int centre : {60, 66, 74})
        {
            auto settings = settingsOf(stylePopHook, moodHappy, lengthPhrase);
            settings.seed = seed;
            HandComposer hand(settings);
            hand.overChords({{60, 64, 67}}, 2);
            hand.oneUnit({});
            auto& c = hand.composer;
            c.centre = centre;
            c.slots = {slotAt(24, 24), slotAt(48, 24), slotAt(96, 96, 0, true, 64), slotAt(192, 96, 0, true, 67)};
            fillPassingNotes(c, 0);
            // Either both notes hold the coming 64, or they walk to it by scale steps from two
            // steps away: 67, 65 from above or 60, 62 from below. Each walk stops one step short,
            // so the structural note itself completes it.
            const auto lead = std::vector<int>{c.slots[0].pitch, c.slots[1].pitch};
            const bool held = lead == std::vector<int>{64, 64};
            const bool fromAbove = lead == std::vector<int>{67, 65};
            const bool fromBelow = lead == std::vector<int>{60, 62};
            EXPECT_TRUE(held || fromAbove || fromBelow) << lead[0] << " " << lead[1];
        }
}

TEST(MelodyFigures, EndingOneHeadsBackToTheFirstStructuralPitch)
{
    for (int ending : {0, 1})
    {
        HandComposer hand(settingsOf(stylePopHook, moodHappy, lengthPhrase));
        hand.overChords({{60, 64, 67}}, 2);
        hand.oneUnit({});
        hand.profile.ending = ending;
        hand.profile.figureCost[0] = -100000;
        auto& c = hand.composer;
        // The last two slots follow the final structural note, so no later pitch exists for a run
        // to aim at. Ending 1 supplies the first structural pitch, 60, as the target.
        c.slots = {slotAt(0, 96, 0, true, 60), slotAt(96, 96, 0, true, 67), slotAt(216, 24), slotAt(240, 48)};
        fillPassingNotes(c, 0);
        if (ending == 1)
        {
            // From 67 toward 60 by scale steps the run passes 65 and 64. It has only two slots, so
            // it heads for the target without reaching it.
            EXPECT_EQ(c.slots[2].pitch, 65);
            EXPECT_EQ(c.slots[3].pitch, 64);
        }
        else
        {
            // Without a target elsewhere there is no run.
            EXPECT_NE(std::vector<int>({c.slots[2].pitch, c.slots[3].pitch}), std::vector<int>({65, 64}));
        }
    }
}

TEST(MelodyFigures, EqualStructuralPitchesNeverRun)
{
    HandComposer hand(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    hand.overChords({{60, 64, 67}}, 2);
    hand.oneUnit({});
    // The run is made by far the cheapest and the other seven figures tie at 0, so if a run were
    // still possible here it would win.
    hand.profile.figureCost[0] = -100000;
    for (int f = 1; f < 8; ++f)
        hand.profile.figureCost[static_cast<std::size_t>(f)] = 0;
    auto& c = hand.composer;
    c.slots = {slotAt(0, 96, 0, true, 64), slotAt(120, 24), slotAt(144, 24), slotAt(168, 24),
               slotAt(192, 96, 0, true, 64)};
    fillPassingNotes(c, 0);
    // A run would need a target apart from its start: another figure fills the gap.
    for (std::size_t i = 1; i <= 3; ++i)
        EXPECT_GE(c.slots[i].pitch, 0);
    // The last filler note must connect to the closing 64 without exceeding the largest leap the
    // profile allows.
    const int span = std::abs(c.slots[3].pitch - 64);
    EXPECT_LE(span, hand.profile.maxLeap);
}

TEST(MelodyPeak, ShortHighPointSwallowsFollowingNotes)
{
    HandComposer hand(settingsOf(styleBallad, moodHappy, lengthPhrase));
    hand.overChords({{60, 64, 67}}, 4);
    hand.oneUnit({});
    ASSERT_TRUE(hand.profile.peakEnabled);
    hand.profile.shape = 0;
    auto& c = hand.composer;
    c.low = 60;
    c.high = 79;
    // The slot at 480 is structural and is neither the opening note nor the phrase end. At 24
    // ticks it is also too short to stand as a high point unchanged.
    c.slots = {slotAt(0, 96, 0, true), slotAt(384, 96), slotAt(480, 24, 0, true),
               slotAt(504, 24),        slotAt(528, 24), slotAt(672, 96, 0, true)};
    c.slots.back().phraseEnd = true;
    placePeak(c);
    ASSERT_EQ(c.slots.size(), 5u);
    EXPECT_TRUE(c.slots[2].peak);
    // Growing from 24 to 48 makes the high point end at 528. That covers the slot at 504, which is
    // removed, so six slots become five and 528 moves up to index 3.
    EXPECT_EQ(c.slots[2].length, 48);
    EXPECT_EQ(c.slots[3].tick, 528);
    // Within 60..79 the two highest chord tones are 79 and 76, and the lowest bit of this hash
    // picks between them. The test repeats the draw, so seed, index and tag here must match those
    // used by placePeak.
    const bool second = (melodyHash(c.settings.seed, 0, MelodyTags::HIGH) & 1u) != 0;
    EXPECT_EQ(c.peakPitch, second ? 76 : 79);

    // With the second candidate more than 4 below the top, the highest wins.
    c.slots = {slotAt(0, 96, 0, true), slotAt(480, 96, 0, true), slotAt(672, 96, 0, true)};
    c.slots.back().phraseEnd = true;
    // Raising the window to 81 puts 76 five semitones below its top, against three before, so the
    // choice no longer depends on the hash.
    c.high = 81;
    placePeak(c);
    EXPECT_EQ(c.peakPitch, 79);

    // A chord tone too low for a high point leaves the melody without one.
    c.slots = {slotAt(0, 96, 0, true), slotAt(480, 96, 0, true), slotAt(672, 96, 0, true)};
    // Both 76 and 79 lie inside 74..79, so being in the window is not enough. Even 79 is just 5
    // above the low end, where it was 19 above in the first case.
    c.low = 74;
    c.high = 79;
    placePeak(c);
    // The 79 left by the previous call must be replaced, so placePeak has to reset the high point
    // when it finds none.
    EXPECT_EQ(c.peakPitch, 1000);
    for (const auto& s : c.slots)
        EXPECT_FALSE(s.peak);
}

TEST(MelodyPitches, WholeStagesKeepTheHighPointOnTop)
{
    const auto chords = MelodyFixtures::popProgression();
    for (int style : {stylePopHook, styleBallad, styleFolk, styleJazzy, styleCinematic})
        for (int mood = 0; mood < 6; ++mood)
            for (int length : {lengthShortRepeated, lengthPhrase, lengthLongLine})
                for (std::uint32_t seed : {1u, 2u, 3u})
                {
                    auto settings = settingsOf(style, mood, length);
                    settings.seed = seed;
                    auto prepared = MelodyFixtures::prepare(settings, chords);
                    ASSERT_TRUE(MelodyFixtures::runStages(prepared));
                    const auto& c = *prepared.composer;
                    for (const auto& s : c.slots)
                    {
                        EXPECT_GE(s.pitch, 0);
                        // Without a high point only the check that every slot received a pitch
                        // applies. With one, the comparison is strict: an unmarked slot may not
                        // even equal it.
                        if (c.peakPitch != 1000)
                        {
                            if (s.peak)
                            {
                                EXPECT_EQ(s.pitch, c.peakPitch);
                            }
                            else
                            {
                                EXPECT_LT(s.pitch, c.peakPitch) << style << " " << mood << " " << length << " " << seed
                                                                << " tick " << s.tick << " structural " << s.structural;
                            }
                        }
                    }
                }
}

TEST(MelodyVary, VariationOneKeepsPassZero)
{
    auto prepared =
        MelodyFixtures::prepare(settingsOf(stylePopHook, moodHappy, lengthPhrase), MelodyFixtures::popProgression());
    ASSERT_TRUE(MelodyFixtures::runStages(prepared));
    auto& c = *prepared.composer;
    const auto slots = c.slots;
    // varyMelody is called directly on a finished composer, and the slots are compared whole, so a
    // change to any compared field would fail, not just a new pitch.
    varyMelody(c);
    EXPECT_EQ(c.slots, slots);
}

TEST(MelodyVary, CalmChangesNoRhythm)
{
    // Jazzy is not part of this list, so the promise of an unchanged rhythm is tested for these
    // four styles alone.
    for (int style : {stylePopHook, styleBallad, styleFolk, styleCinematic})
        for (int length : {lengthShortRepeated, lengthPhrase, lengthLongLine})
        {
            auto settings = settingsOf(style, moodCalm, length);
            auto plain = MelodyFixtures::prepare(settings, MelodyFixtures::popProgression());
            ASSERT_TRUE(MelodyFixtures::runStages(plain));
            settings.variation = 7;
            auto varied = MelodyFixtures::prepare(settings, MelodyFixtures::popProgression());
            ASSERT_TRUE(MelodyFixtures::runStages(varied));
            const auto& a = plain.composer->slots;
            const auto& b = varied.composer->slots;
            // The loop pairs slots by index, so the sizes must agree before any slot is read.
            ASSERT_EQ(a.size(), b.size()) << style << " " << length;
            for (std::size_t i = 0; i < a.size(); ++i)
            {
                EXPECT_EQ(a[i].tick, b[i].tick);
                EXPECT_EQ(a[i].length, b[i].length);
                EXPECT_EQ(a[i].peak, b[i].peak);
                // Pitches may differ in a varied melody. Only a phrase end in a unit that is not
                // marked variable has to keep its pitch here.
                if (!plain.composer->units[static_cast<std::size_t>(a[i].unit)].variable && a[i].phraseEnd)
                {
                    EXPECT_EQ(a[i].pitch, b[i].pitch);
                }
            }
            EXPECT_EQ(plain.composer->peakPitch, varied.composer->peakPitch);
        }
}

TEST(MelodyVary, FailedSecondPassKeepsTheFirst)
{
    auto settings = settingsOf(styleBallad, moodHappy, lengthPhrase);
    auto prepared = MelodyFixtures::prepare(settings, MelodyFixtures::popProgression());
    ASSERT_TRUE(MelodyFixtures::runStages(prepared));
    auto& c = *prepared.composer;
    // Copied before the second pass, because varyMelody works in place and must put back both the
    // slots and the high point when that pass fails.
    const auto slots = c.slots;
    const int peak = c.peakPitch;
    // Without coverage the second placement has no slot to pitch.
    c.coverage.clear();
    c.settings.variation = 2;
    varyMelody(c);
    EXPECT_EQ(c.slots, slots);
    EXPECT_EQ(c.peakPitch, peak);
}

TEST(MelodyPitches, LandingSets)
{
    struct Case
    {
        const char* name;
        int mood;
        std::vector<int> chord;
        bool closesMelody;
        bool cadence;
        std::vector<int> expected;
    };
    // The expected values are pitch classes with C as 0. Over a G chord that neither closes nor is
    // a cadence, D, G and B are all open, giving {2, 7, 11}; over A minor only E remains. Tense
    // admits F and D over a C chord, so a landing need not be a chord tone.
    const Case cases[] = {
        {"home on the tonic", moodHappy, {60, 64, 67}, true, true, {0}},
        {"Driving may end on the fifth", moodDriving, {60, 64, 67}, true, true, {0, 7}},
        {"cadence off the tonic lands on the root", moodHappy, {55, 59, 62}, false, true, {7}},
        {"open set", moodHappy, {55, 59, 62}, false, false, {2, 7, 11}},
        {"open set without key tones", moodHappy, {57, 60, 64}, false, false, {4}},
        {"Dreamy drifts off the tonic", moodDreamy, {60, 64, 67}, true, true, {2, 4, 7, 9}},
        {"Tense stays open", moodTense, {60, 64, 67}, true, true, {2, 5, 7}},
    };
    for (const auto& c : cases)
    {
        HandComposer hand(settingsOf(stylePopHook, c.mood, lengthPhrase));
        hand.overChords({c.chord});
        hand.oneUnit({});
        // The unit is copied and its flags are set on the copy, which is passed to landingSet
        // directly; the composer's own unit stays as it was.
        auto unit = hand.composer.units.front();
        unit.closesMelody = c.closesMelody;
        unit.cadence = c.cadence;
        const auto set = landingSet(hand.composer, slotAt(96, 96), unit);
        std::vector<int> classes;
        for (int i = 0; i < 12; ++i)
            if (set[static_cast<std::size_t>(i)])
                classes.push_back(i);
        EXPECT_EQ(classes, c.expected) << c.name;
    }
}

TEST(MelodyPitches, RepeatPitchEchoesTheFirstStatement)
{
    struct Case
    {
        int style;
        int kind;
        int shift;
        int offset;
        std::optional<int> expected;
    };
    // Pop keeps the model's 64 over the new chord, while Ballad fits it to 59. The shift is
    // applied afterwards, so Ballad's one step up gives 60 and Pop's one step down gives 62.
    const Case cases[] = {
        {stylePopHook, unitEcho, 0, 0, 64},    // literal: the model's pitch, whatever the chord
        {styleBallad, unitEcho, 0, 0, 59},     // fitted: C's third becomes G's third
        {styleBallad, unitSequence, 1, 0, 60}, // then one usable step up
        {stylePopHook, unitSequence, -1, 0, 62},
        {stylePopHook, unitAnswer, 0, 96, std::nullopt}, // an answer's second half is free
        {stylePopHook, unitNew, 0, 0, std::nullopt},
        {stylePopHook, unitDevelopment, 0, 0, std::nullopt},
        {stylePopHook, unitEcho, 0, 48, std::nullopt}, // no model at that offset
    };
    for (const auto& c : cases)
    {
        HandComposer hand(settingsOf(c.style, moodHappy, lengthPhrase));
        hand.overChords({{60, 64, 67}, {55, 59, 62}});
        hand.oneUnit({});
        auto& composer = hand.composer;
        // Two half-bars make units of 192 ticks, so an answer's second half begins at offset 96.
        // The single unit made by the fixture is cut to end there, which leaves the second bar for
        // the restatement.
        composer.unitHalfBars = 2;
        MelodyUnit model = composer.units.front();
        model.end = 192;
        MelodyUnit later;
        later.start = 192;
        later.end = 384;
        later.kind = c.kind;
        later.shift = c.shift;
        later.occurrence = 1;
        composer.units = {model, later};
        // The model has notes at offsets 0 and 96 only, so the case with offset 48 finds nothing
        // to echo. The third slot lies over the second chord, which is what makes literal and
        // fitted echoes differ.
        composer.slots = {slotAt(0, 96, 0, true, 64), slotAt(96, 96, 0, true, 67), slotAt(192 + c.offset, 96, 1, true)};
        composer.slots[1].offset = 96;
        composer.slots[2].unit = 1;
        // The helper stored the absolute tick as the offset. The lookup matches positions within a
        // unit, so the later slot needs its offset counted from tick 192.
        composer.slots[2].offset = c.offset;
        EXPECT_EQ(repeatPitch(composer, 2), c.expected) << c.style << " kind " << c.kind;
    }
}

TEST(MelodyVary, KeepsThePlanLandingsAndHighPoint)
{
    for (int style : {stylePopHook, styleBallad, styleFolk, styleJazzy, styleCinematic})
        for (int mood : {moodHappy, moodTense, moodDreamy})
            for (int length : {lengthPhrase, lengthLongLine})
            {
                auto settings = settingsOf(style, mood, length);
                auto plain = MelodyFixtures::prepare(settings, MelodyFixtures::popProgression());
                ASSERT_TRUE(MelodyFixtures::runStages(plain));
                settings.variation = 5;
                auto varied = MelodyFixtures::prepare(settings, MelodyFixtures::popProgression());
                ASSERT_TRUE(MelodyFixtures::runStages(varied));
                const auto& a = *plain.composer;
                const auto& b = *varied.composer;
                EXPECT_EQ(a.units, b.units);
                EXPECT_EQ(a.phrases, b.phrases);
                EXPECT_EQ(a.peakPitch, b.peakPitch);
                // Phrase ends and the high point of the plain melody are stored by tick. A varied
                // slot is held to a stored pitch only when it starts on the same tick, since the
                // notes between may change in number and position.
                std::map<int, int> landings;
                for (const auto& s : a.slots)
                    if (s.phraseEnd || s.peak)
                        landings[s.tick] = s.pitch;
                for (const auto& s : b.slots)
                    if (const auto kept = landings.find(s.tick); kept != landings.end())
                    {
                        EXPECT_EQ(s.pitch, kept->second) << style << " " << mood << " " << length << " tick " << s.tick;
                    }
            }
}

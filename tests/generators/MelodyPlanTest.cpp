/*
 * Checks the way from a number of bars to timed slots: bars are split into phrases, phrases into
 * units with roles, each role gets a rhythm built from cells and fitted to a density, and the
 * rhythms are laid over the chords as slots. Times are in ticks, 192 to a bar and 96 to a
 * half-bar. The rhythm tests call each step alone, while the slot tests give a HandComposer its
 * chords and one unit's onsets and then place them. The last test follows the full order of plan,
 * rhythms and placement, where each step uses the result of the one before.
 */
#include "generators/MelodyPlan.h"

#include "MelodyFixtures.h"

#include <gtest/gtest.h>

#include <set>

using namespace Dunvane;
using MelodyFixtures::settingsOf;
using MelodyFixtures::HandComposer;

namespace
{
// Reduces slots to tick and length, so that a test can compare timing without filling in the other
// fields.
std::vector<std::pair<int, int>> ticksAndLengths(const std::vector<MelodySlot>& slots)
{
    std::vector<std::pair<int, int>> result;
    for (const auto& s : slots)
        result.emplace_back(s.tick, s.length);
    return result;
}
} // namespace

TEST(MelodyPlan, SplitPhraseBars)
{
    // A remainder of two bars stands as a phrase of its own, but a single bar left over joins the
    // phrase before it, so 9 becomes 4 and 5. Zero or negative bar counts give no phrases.
    EXPECT_EQ(splitPhraseBars(10, 4), (std::vector<int>{4, 4, 2}));
    EXPECT_EQ(splitPhraseBars(9, 4), (std::vector<int>{4, 5}));
    EXPECT_EQ(splitPhraseBars(3, 4), (std::vector<int>{3}));
    EXPECT_EQ(splitPhraseBars(0, 4), (std::vector<int>{}));
    EXPECT_EQ(splitPhraseBars(-2, 4), (std::vector<int>{}));
    EXPECT_EQ(splitPhraseBars(13, 8), (std::vector<int>{8, 5}));
}

TEST(MelodyPlan, PhraseLengthsAndFallbackForms)
{
    const auto phrase = melodyProfile(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    // The arguments after the profile are seed, first bar and bar count. Six bars become 3 and 3
    // rather than 4 and 2, so the planner balances phrases in a way the plain split does not.
    const auto six = planMelodyPhrases(phrase, 1, 0, 6);
    ASSERT_EQ(six.phrases.size(), 2u);
    EXPECT_EQ(six.phrases[0].bars, 3);
    EXPECT_EQ(six.phrases[1].bars, 3);
    EXPECT_EQ(six.phrases[1].start, 3 * 192);
    EXPECT_TRUE(six.phrases[1].last);

    // Only form 4 has weight, and it needs phrases longer than 3 bars.
    auto sentence = phrase;
    sentence.formWeight = {0, 0, 0, 0, 1, 0};
    // Six bars give phrases of 3, which rules out form 4. No other form has weight, so the default
    // is used. Eight bars leave room for it.
    EXPECT_EQ(planMelodyPhrases(sentence, 1, 0, 6).form, sentence.defaultForm);
    EXPECT_EQ(planMelodyPhrases(sentence, 1, 0, 8).form, 4);

    const auto short4 = melodyProfile(settingsOf(stylePopHook, moodHappy, lengthShortRepeated));
    for (std::uint32_t seed = 1; seed < 20; ++seed)
    {
        const auto plan = planMelodyPhrases(short4, seed, 2, 4);
        ASSERT_EQ(plan.phrases.size(), 1u);
        EXPECT_GT(plan.units.size(), 1u);
        EXPECT_EQ(plan.form, 0) << seed;
        // Planning starts at bar 2, so the phrase begins at tick 384; positions count from the
        // start of the song, not of the plan.
        EXPECT_EQ(plan.phrases[0].start, 2 * 192);
    }
}

TEST(MelodyPlan, OpenerAndFirstStatements)
{
    // The bar counts include 1 and several odd ones, so the rules also hold for lengths that do
    // not divide into even phrases.
    for (int style : {stylePopHook, styleBallad, styleJazzy, styleCinematic})
        for (int length : {lengthShortRepeated, lengthPhrase, lengthLongLine})
            for (int bars : {1, 2, 3, 5, 8, 12, 17})
                for (std::uint32_t seed = 1; seed <= 6; ++seed)
                {
                    const auto profile = melodyProfile(settingsOf(style, moodHappy, length));
                    const auto plan = planMelodyPhrases(profile, seed, 0, bars);
                    ASSERT_FALSE(plan.units.empty());
                    const auto& first = plan.units.front();
                    EXPECT_EQ(first.kind, unitNew);
                    EXPECT_EQ(first.role, 0);
                    EXPECT_TRUE(first.opener);
                    EXPECT_TRUE(first.firstStatement);
                    // Collects the roles in use and the roles that have a first statement. They
                    // must be equal, since a later unit that refers to a role never stated would
                    // have no model.
                    std::set<int> roles, stated;
                    int roleZero = 0;
                    for (const auto& unit : plan.units)
                    {
                        roles.insert(unit.role);
                        if (unit.firstStatement)
                        {
                            stated.insert(unit.role);
                            EXPECT_EQ(unit.occurrence, 0);
                        }
                        else
                        {
                            // Occurrence counts from 0 at the first statement, so every
                            // restatement has at least 1.
                            EXPECT_GE(unit.occurrence, 1);
                        }
                        roleZero += unit.role == 0 ? 1 : 0;
                    }
                    EXPECT_EQ(roles, stated) << style << " " << length << " " << bars << " " << seed;
                    EXPECT_EQ(plan.roleZeroUnits, roleZero);
                    EXPECT_TRUE(plan.units.back().closesMelody);
                    // The last unit must reach the end of the final bar: for 5 bars that is tick
                    // 960.
                    EXPECT_EQ(plan.units.back().end, bars * 192);
                }
}

TEST(MelodyRhythm, CellsExpandWithPickups)
{
    // Each cell covers one half-bar, so the second cell's notes are shifted by 96 and start at 96
    // and 144. The pushed note at 72 lies just ahead of that boundary.
    const auto onsets = expandRhythmCells({8, 2});
    const std::vector<MelodyOnset> expected{{0, 48, false}, {72, 24, true}, {96, 48, false}, {144, 48, false}};
    EXPECT_EQ(onsets, expected);
    ASSERT_EQ(melodyRhythmCells().size(), 21u);
    // Cell 14 holds no notes and so acts as a rest. Code that uses the cells must cope with one
    // that adds no onset.
    EXPECT_TRUE(melodyRhythmCells()[14].notes.empty());
}

TEST(MelodyRhythm, CellsBelongToTheGrid)
{
    struct Case
    {
        int style;
        std::set<int> allowed;
    };
    std::set<int> grid24;
    // Leaves cells 0 to 9, 14 and 15. Jazzy shares 0, 1, 2 and 14 with this set and adds 16 to 20,
    // while 10 to 13 are allowed for none of the styles tested here.
    for (int k = 0; k < 21; ++k)
        if (!((k >= 10 && k <= 13) || (k >= 16 && k <= 20)))
            grid24.insert(k);
    const Case cases[] = {
        {styleJazzy, {0, 1, 2, 14, 16, 17, 18, 19, 20}}, {stylePopHook, grid24}, {styleCinematic, grid24}};
    for (const auto& c : cases)
        for (int mood = 0; mood < 6; ++mood)
        {
            const auto profile = melodyProfile(settingsOf(c.style, mood, lengthPhrase));
            for (std::uint32_t seed = 1; seed <= 30; ++seed)
                for (int role = 0; role < 3; ++role)
                    for (int halfBars : {1, 2, 4})
                        for (const int cell : cellRhythmCells(profile, seed, role, halfBars))
                            EXPECT_TRUE(c.allowed.count(cell) > 0) << c.style << " cell " << cell;
        }
}

TEST(MelodyRhythm, RoleTwoNeverOpensOnItsFirstTick)
{
    for (int style : {stylePopHook, styleBallad, styleFolk, styleJazzy, styleCinematic})
        for (int mood = 0; mood < 6; ++mood)
            for (int space : {spaceSung, spaceLight})
            {
                const auto profile = melodyProfile(settingsOf(style, mood, lengthPhrase, space));
                for (std::uint32_t seed = 1; seed <= 20; ++seed)
                    for (int halfBars : {2, 4})
                    {
                        // Role 2 has to leave its first tick empty, so the unit opens with a short
                        // rest. The rhythm must be non-empty before its front is read.
                        const auto onsets = roleRhythm(profile, seed, 2, halfBars);
                        ASSERT_FALSE(onsets.empty());
                        EXPECT_GT(onsets.front().tick, 0) << style << " " << mood << " " << space << " " << seed;
                    }
            }
}

TEST(MelodyRhythm, DensityFitKeepsTheFirstOnsetAndNoOverlaps)
{
    for (int style : {stylePopHook, styleBallad, styleFolk, styleJazzy, styleCinematic})
        for (int mood = 0; mood < 6; ++mood)
        {
            const auto profile = melodyProfile(settingsOf(style, mood, lengthPhrase));
            for (std::uint32_t seed = 1; seed <= 20; ++seed)
                for (int role = 0; role < 3; ++role)
                    for (int halfBars : {1, 2, 4})
                    {
                        // The raw cells are kept beside the fitted rhythm, because thinning,
                        // splitting and pushing may change everything except where the first note
                        // starts.
                        const auto cells = cellRhythm(profile, seed, role, halfBars);
                        const auto fitted = fitRhythmDensity(cells, profile, seed, halfBars);
                        ASSERT_FALSE(fitted.empty());
                        EXPECT_EQ(fitted.front().tick, cells.front().tick);
                        for (std::size_t i = 0; i + 1 < fitted.size(); ++i)
                        {
                            EXPECT_LT(fitted[i].tick, fitted[i + 1].tick);
                            // Notes may touch but not overlap: one ending at 96 may be followed by
                            // one starting at 96.
                            EXPECT_LE(fitted[i].tick + fitted[i].length, fitted[i + 1].tick);
                        }
                    }
        }
}

TEST(MelodyRhythm, DensityFitThinsAndSplits)
{
    auto profile = melodyProfile(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    // Turning syncopation off keeps pushes out of the result, so only the thinning and splitting
    // are seen.
    profile.syncopation = 0;
    profile.density = 2; // one note per half-bar over two half-bars
    const auto thin = fitRhythmDensity(expandRhythmCells({6, 6}), profile, 1, 2);
    ASSERT_EQ(thin.size(), 1u);
    EXPECT_EQ(thin[0].tick, 0);
    // The one note left grows to fill both half-bars, so thinning closes the gaps it makes instead
    // of leaving rests.
    EXPECT_EQ(thin[0].length, 192);

    // The results fit a target of density × half-bars / 4: before it was 2 × 2 / 4 = 1 note, and
    // now it is 16 × 2 / 4 = 8. Eight notes over 192 ticks are 24 each, exactly the split grid.
    profile.density = 16;
    profile.splitGrid = 24;
    const auto split = fitRhythmDensity(expandRhythmCells({0, 0}), profile, 1, 2);
    ASSERT_EQ(split.size(), 8u);
    for (std::size_t i = 0; i < split.size(); ++i)
        EXPECT_EQ(split[i].length, 24);
}

TEST(MelodyRhythm, PushesMoveAnOnsetAheadOfTheBoundary)
{
    auto profile = melodyProfile(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    profile.density = 8;
    profile.syncopation = 3;
    // Four half-bars: boundaries 96 and 192 may be pushed.
    const auto pushed = fitRhythmDensity(expandRhythmCells({2, 2, 2, 2}), profile, 1, 4);
    // The onset at 96 moves 24 ticks ahead to 72 and still ends at 144, so it lasts 72, and the
    // note before it shrinks from 48 to 24. The one at 192 moves to 168 in the same way, while 288
    // stays in place.
    const std::vector<MelodyOnset> expected{{0, 48},         {48, 24},  {72, 72, true}, {144, 24},
                                            {168, 72, true}, {240, 48}, {288, 48},      {336, 48}};
    EXPECT_EQ(pushed, expected);
}

TEST(MelodyRhythm, Variants)
{
    const std::vector<MelodyOnset> base{{0, 48}, {48, 24}, {72, 24}, {96, 96}, {216, 24}};
    EXPECT_EQ(rhythmVariant(base, 0, 24), base);
    // Variant 1 drops the last onset and lets the one before it last until the old end: 96 + 144 =
    // 240.
    EXPECT_EQ(rhythmVariant(base, 1, 24), (std::vector<MelodyOnset>{{0, 48}, {48, 24}, {72, 24}, {96, 144}}));
    // Variant 2 halves the first note, 48 into 24 and 24, and leaves the rest alone.
    EXPECT_EQ(rhythmVariant(base, 2, 24),
              (std::vector<MelodyOnset>{{0, 24}, {24, 24}, {48, 24}, {72, 24}, {96, 96}, {216, 24}}));
    // Only onsets from tick 96 on that lie off the half-bar grid move, and
    // only while they stay before the next onset or the half-bar's end.
    EXPECT_EQ(rhythmVariant(base, 3, 24),
              (std::vector<MelodyOnset>{{0, 48}, {48, 24}, {72, 24}, {96, 120}, {240, 24}}));
    // The onset at 120 can move to 144 because it then ends right at the next onset, 168. The one
    // at 168 would land on 192, the end of its half-bar, and so stays. The note before a moved
    // onset is lengthened to meet it.
    const std::vector<MelodyOnset> late{{0, 120}, {120, 24}, {168, 24}};
    EXPECT_EQ(rhythmVariant(late, 3, 24), (std::vector<MelodyOnset>{{0, 144}, {144, 24}, {168, 24}}));
    // A rhythm of one note comes back unchanged, as dropping its last onset would leave nothing.
    EXPECT_EQ(rhythmVariant({{0, 24}}, 1, 24), (std::vector<MelodyOnset>{{0, 24}}));
}

TEST(MelodyRhythm, AiryRhythmsStayInTheirUnit)
{
    for (int style : {stylePopHook, styleBallad, styleJazzy})
        for (int mood = 0; mood < 6; ++mood)
        {
            const auto profile = melodyProfile(settingsOf(style, mood, lengthPhrase, spaceAiry));
            for (std::uint32_t seed = 1; seed <= 10; ++seed)
                for (int role = 0; role < 3; ++role)
                    for (int halfBars : {1, 2, 4})
                    {
                        const auto onsets = airyRhythm(profile, seed, role, halfBars);
                        // Even a unit of a single half-bar must hold two onsets, and the last has
                        // to start before the unit ends at halfBars × 96.
                        ASSERT_GE(onsets.size(), 2u);
                        for (std::size_t i = 0; i + 1 < onsets.size(); ++i)
                        {
                            EXPECT_LE(onsets[i].tick + onsets[i].length, onsets[i + 1].tick);
                            EXPECT_GT(onsets[i].length, 0);
                        }
                        EXPECT_LT(onsets.back().tick, halfBars * 96);
                    }
        }
}

TEST(MelodySlots, TenseDelaysThePhraseStart)
{
    for (int style : {stylePopHook, styleJazzy})
    {
        HandComposer hand(settingsOf(style, moodTense, lengthPhrase));
        hand.overChords({{60, 64, 67}});
        // The first note is 48 long, so after a delay of 24 or 16 ticks enough of it is left to
        // keep, and it simply starts later.
        hand.oneUnit({{0, 48}, {48, 30}, {96, 96}});
        placeMelodySlots(hand.composer, 0);
        const int delay = style == styleJazzy ? 16 : 24;
        ASSERT_FALSE(hand.composer.slots.empty());
        EXPECT_EQ(hand.composer.slots.front().tick, delay);

        hand.oneUnit({{0, 30}, {48, 48}, {96, 96}});
        placeMelodySlots(hand.composer, 0);
        // 30 - 24 leaves 6 ticks: the note disappears; Jazzy keeps 14.
        EXPECT_EQ(hand.composer.slots.front().tick, style == styleJazzy ? 16 : 48);
    }
}

TEST(MelodySlots, CalmPullsTheFirstOnsetToTheUnitStart)
{
    HandComposer hand(settingsOf(stylePopHook, moodCalm, lengthPhrase));
    hand.overChords({{60, 64, 67}});
    // The first note is stretched rather than shifted: its start moves from 24 to 0, its end stays
    // at 48, and its length doubles.
    hand.oneUnit({{24, 24}, {48, 48}, {96, 96}});
    placeMelodySlots(hand.composer, 0);
    ASSERT_FALSE(hand.composer.slots.empty());
    EXPECT_EQ(hand.composer.slots.front().tick, 0);
    EXPECT_EQ(hand.composer.slots.front().length, 48);
}

TEST(MelodySlots, HeldNoteSplitsAtAChordChange)
{
    HandComposer hand(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    hand.overChords({{60, 64, 67}, {55, 59, 62}});
    hand.oneUnit({{0, 288}, {288, 96}});
    placeMelodySlots(hand.composer, 0);
    const auto& slots = hand.composer.slots;
    // The note held to 288 crosses the change at 192 and is cut there. The second part is marked
    // as a tie so that it continues the first, but it belongs to the new chord and needs a pitch
    // that suits it.
    ASSERT_EQ(ticksAndLengths(slots), (std::vector<std::pair<int, int>>{{0, 192}, {192, 96}, {288, 96}}));
    EXPECT_FALSE(slots[0].tie);
    EXPECT_TRUE(slots[1].tie);
    // The offset still counts from the start of the unit, not from the start of the held note.
    EXPECT_EQ(slots[1].offset, 192);
    EXPECT_EQ(slots[0].chord, 0);
    EXPECT_EQ(slots[1].chord, 1);
    EXPECT_TRUE(slots[1].firstOverChord);
    EXPECT_TRUE(slots[1].structural);
    EXPECT_TRUE(slots[2].phraseEnd);
}

TEST(MelodySlots, AnOnsetJustBeforeTheChangeAnticipatesTheChord)
{
    HandComposer hand(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    hand.overChords({{60, 64, 67}, {55, 59, 62}});
    // The note at 168 spends 24 ticks over the old chord and 96 over the new one. It is given to
    // the new chord and stays whole, unlike the long note in the test above.
    hand.oneUnit({{0, 168}, {168, 120}, {288, 96}});
    placeMelodySlots(hand.composer, 0);
    const auto& slots = hand.composer.slots;
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[1].tick, 168);
    EXPECT_EQ(slots[1].chord, 1);
    EXPECT_FALSE(slots[1].tie);
}

TEST(MelodySlots, SlotsOutsideTheCoverageGo)
{
    HandComposer hand(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    hand.overChords({{60, 64, 67}, {55, 59, 62}});
    // The two spans leave a gap from 150 to 189. The onset at 144 stays although its 24 ticks run
    // past 150, so the start of a note decides; the onset at 168 falls in the gap and is dropped.
    hand.composer.coverage = {{-3, 150}, {189, 384}};
    hand.oneUnit({{0, 96}, {144, 24}, {168, 24}, {192, 192}});
    placeMelodySlots(hand.composer, 0);
    std::vector<int> ticks;
    for (const auto& s : hand.composer.slots)
        ticks.push_back(s.tick);
    EXPECT_EQ(ticks, (std::vector<int>{0, 144, 192}));
}

TEST(MelodySlots, LongPhrasesLandOnTheLastChord)
{
    HandComposer hand(settingsOf(stylePopHook, moodHappy, lengthPhrase));
    hand.overChords({{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}});
    // Sixteen even notes fill the four bars, so a landing can come about only by merging notes at
    // the end.
    std::vector<MelodyOnset> eighths;
    for (int t = 0; t < 768; t += 48)
        eighths.push_back({t, 48});
    hand.oneUnit(eighths);
    placeMelodySlots(hand.composer, 0);
    const auto& slots = hand.composer.slots;
    ASSERT_FALSE(slots.empty());
    // The last chord starts at 3 × 192 = 576. The onset there grows to the full bar and takes the
    // place of those at 624, 672 and 720.
    EXPECT_EQ(slots.back().tick, 576);
    EXPECT_EQ(slots.back().length, 192);
    EXPECT_TRUE(slots.back().phraseEnd);
    EXPECT_EQ(std::count_if(slots.begin(), slots.end(), [](const MelodySlot& s) { return s.phraseEnd; }), 1);
}

TEST(MelodySlots, EveryBarWithSlotsHasAStructuralSlot)
{
    const auto chords = MelodyFixtures::popProgression();
    for (int style : {stylePopHook, styleBallad, styleFolk, styleJazzy, styleCinematic})
        for (int mood : {moodHappy, moodTense, moodCalm, moodDriving})
            for (int length : {lengthShortRepeated, lengthPhrase, lengthLongLine})
                for (int space : {spaceSung, spaceLight, spaceAiry})
                {
                    auto prepared = MelodyFixtures::prepare(settingsOf(style, mood, length, space), chords);
                    ASSERT_TRUE(prepared.composer);
                    auto& c = *prepared.composer;
                    // The plan has to be applied before the rhythms are made, because their length
                    // comes from the composer's unitHalfBars, and placement in turn needs the
                    // rhythms of all three roles.
                    applyMelodyPlan(c, planMelodyPhrases(*prepared.profile, 1, c.firstBar, c.barCount));
                    for (int role = 0; role < 3; ++role)
                        c.rhythms[role] = roleRhythm(*prepared.profile, 1, role, c.unitHalfBars);
                    placeMelodySlots(c, 0);
                    std::map<int, bool> bars;
                    for (std::size_t i = 0; i < c.slots.size(); ++i)
                    {
                        // A bar enters the map only when a slot starts in it, and one structural
                        // slot is enough to turn its entry true. Bars that are silent by design
                        // are therefore not counted as failures.
                        bars[c.slots[i].tick / 192] |= c.slots[i].structural;
                        if (i > 0)
                        {
                            EXPECT_LE(c.slots[i - 1].tick, c.slots[i].tick);
                        }
                    }
                    EXPECT_FALSE(bars.empty());
                    for (const auto& [bar, structural] : bars)
                        EXPECT_TRUE(structural) << "bar " << bar << " style " << style << " mood " << mood;
                }
}

/*
 * Checks the bass line renderer, which turns a chord pattern into a low single line, and ends its
 * shared-renderer case with arpeggio and chop runs. Settings come from a preset or from quarters,
 * and bassOver builds one chord to a four-beat bar, renders it and returns the new pattern for
 * comparison. Tests that need the error text, or chords with gaps between them, call
 * performBassLine directly. Expected pitches are literal, so a change in how the renderer places
 * the bass in its range shows up here first.
 */
#include "PerformanceFixtures.h"
#include "generators/PerformancePresets.h"
#include "generators/PerformanceRenderers.h"
#include "model/ChordSymbols.h"
#include "model/PitchContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace Dunvane;
using namespace Dunvane::test;

namespace
{
// The failure is non-fatal: after an unknown id the test runs on with default settings.
BassLineSettings presetBass(const char* id)
{
    for (const auto& preset : getBassLinePresets())
        if (preset.id == id)
            return preset.settings;
    ADD_FAILURE() << "no preset " << id;
    return {};
}

// Four hits a bar on plain settings. With chordRoot off the line is built on the lowest written
// note, so the expected pitches do not depend on chord detection.
BassLineSettings quarters(int notes)
{
    BassLineSettings s;
    s.rhythm = parseRhythm(2, "xxxx");
    s.notes = notes;
    s.chordRoot = false;
    return s;
}

// GoogleTest's ASSERT macros need a function returning void, so this one uses EXPECT. After a
// failed render the pattern is still returned and the calling test goes on.
Performance bassOver(const std::vector<std::vector<int>>& chords, const BassLineSettings& s)
{
    auto p = barChords(chords);
    const auto result = performBassLine(p, s);
    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    return p;
}
} // namespace

TEST(PerformBassLine, PushOutsideNoneToABeatIsRefusedFirst)
{
    auto p = barChords({cMajor});
    const auto before = p;
    auto s = quarters(0);
    s.octaves = 4; // would fail the Range check later
    // NaN compares false with both bounds, so a check of the form push < 0 || push > 1 would let
    // it through. The Push message must also win over the octaves fault set above, which fixes the
    // order of the checks.
    for (const double push : {1.5, -0.5, std::numeric_limits<double>::quiet_NaN()})
    {
        s.push = push;
        EXPECT_EQ(performBassLine(p, s).getErrorMessage(), "Push must be between none and a beat");
    }
    EXPECT_TRUE(samePerformance(p, before));
}

TEST(PerformBassLine, PresetsPlayExactPitches)
{
    struct Case
    {
        const char* preset;
        std::vector<std::vector<int>> chords;
        std::vector<int> pitches;
        std::vector<double> starts;
    };
    // C, written at 48, plays at 36, and its fifth is taken below it: 36 - 5 = 31. F likewise
    // gives 41 and 36.
    const std::vector<Case> cases{
        {"two-feel", {cMajor, fMajor}, {36, 31, 41, 36}, {0, 2, 4, 6}},
        {"root-and-fifth", {cMajor, fMajor}, {36, 31, 36, 31, 41, 36, 41, 36}, {0, 1, 2, 3, 4, 5, 6, 7}},
        // The fifth before G would be G itself: the bass plays instead.
        {"root-and-fifth", {cMajor, gMajor}, {36, 31, 36, 36, 43, 38, 43, 38}, {0, 1, 2, 3, 4, 5, 6, 7}},
    };

    for (const auto& c : cases)
    {
        const auto p = bassOver(c.chords, presetBass(c.preset));
        EXPECT_EQ(pitchesOf(p), c.pitches) << c.preset;
        EXPECT_EQ(startsOf(p), c.starts) << c.preset;
    }
}

TEST(PerformBassLine, HeldBassHoldsEachChordToTheNext)
{
    const auto p = bassOver({cMajor, aMinor, fMajor, gMajor}, presetBass("held-bass"));
    ASSERT_EQ(p.notes.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ(p.notes[i].startBeat, 4.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(p.notes[i].durationBeats, 4.0);
    }
}

TEST(PerformBassLine, ChordRootChoosesTheDetectedRootOverTheLowestNote)
{
    auto s = quarters(0);
    s.chordRoot = true;
    // The chord is D over F sharp. Its detected root, 50, plays as 38, while its lowest note, 42,
    // plays as 30.
    EXPECT_EQ(pitchesOf(bassOver({{42, 45, 50}}, s)), (std::vector<int>(4, 38)));
    s.chordRoot = false;
    EXPECT_EQ(pitchesOf(bassOver({{42, 45, 50}}, s)), (std::vector<int>(4, 30)));
}

TEST(PerformBassLine, ChordRootPlaysTheRootTheChordSymbolNamesInEveryKey)
{
    // Each chord written the way a chord symbol is written: its bass under the chord it names.
    const auto written = [](const char* symbol, int transposition)
    {
        ChordSymbol chord;
        EXPECT_TRUE(parseChordSymbol(symbol, chord).wasOk()) << symbol;
        const auto context = pitchContextForChord(chord, {});
        // Only the first inputToneCount entries of inputTones belong to the chord, so the copy
        // stops there.
        std::vector<int> pitches(context.inputTones.begin(), context.inputTones.begin() + context.inputToneCount);
        for (auto& pitch : pitches)
            pitch += transposition;
        return pitches;
    };

    struct Case
    {
        const char* symbol;
        int root; // pitch class the chord symbol names
    };
    // The notes of the minor sevenths over their seventh also spell a sixth chord (A-C-E-G is C6 too).
    const std::vector<Case> cases{{"Am7/G", 9}, {"Bm7/A", 11}, {"Dm7/C", 2}, {"Em7/D", 4},
                                  {"D/F#", 2},  {"G/B", 7},    {"C/E", 0},   {"Cmaj7", 0}};

    auto s = quarters(0);
    s.chordRoot = true;
    for (const auto& c : cases)
        for (int transposition = 0; transposition < 12; ++transposition)
        {
            SCOPED_TRACE(juce::String(c.symbol) + " up " + juce::String(transposition));
            for (const int pitch : pitchesOf(bassOver({written(c.symbol, transposition)}, s)))
                EXPECT_EQ(pitch % 12, (c.root + transposition) % 12);
        }

    // A line on the root takes its fifth from the same root: Am7/G alternates A and E.
    auto rootAndFifth = quarters(1);
    rootAndFifth.chordRoot = true;
    std::set<int> pitchClasses;
    for (const int pitch : pitchesOf(bassOver({written("Am7/G", 0)}, rootAndFifth)))
        pitchClasses.insert(pitch % 12);
    // A is 9 and its fifth E is 4. A line built on the written bass G would give 7 and 2 instead.
    EXPECT_EQ(pitchClasses, (std::set<int>{9, 4}));
}

TEST(PerformBassLine, AProgramOfTheWrongLengthIsIgnored)
{
    auto s = presetBass("root-and-fifth");
    const auto plain = bassOver({cMajor, fMajor}, s);

    // The rhythm has four hits a bar, so three entries do not fit. If they were used, octaves
    // would replace the fifths and the comparison would fail.
    s.program = {"8", "8", "8"};
    EXPECT_TRUE(samePerformance(bassOver({cMajor, fMajor}, s), plain));

    // With one entry per hit the program takes over: R plays the bass and 8 the octave above it,
    // 36 and 48 over C.
    s.program = {"R", "8", "R", "8"};
    EXPECT_EQ(pitchesOf(bassOver({cMajor, fMajor}, s)), (std::vector<int>{36, 48, 36, 48, 41, 53, 41, 53}));
}

TEST(PerformBassLine, LeadInsOnlyBeforeRealMoves)
{
    auto s = quarters(0);
    s.approach = 3;
    s.intoEveryChord = true;
    for (int move = 0; move < 12; ++move)
    {
        const std::vector<int> next{48 + move, 52 + move, 55 + move};
        const auto p = bassOver({cMajor, next}, s);
        ASSERT_EQ(p.notes.size(), 8u);
        // The distance counts in the nearer direction: 10 semitones up is 2 down, and 11 up is 1
        // down. Moves of 0, 1, 2, 10 and 11 are therefore too small to lead in, and the hit on
        // beat 3 stays a plain bass note at velocity 100.
        const bool leads = move >= 3 && move <= 9;
        EXPECT_EQ(p.notes[3].velocity, leads ? 70 : 100) << move;
        if (!leads)
        {
            EXPECT_EQ(writtenPitch(p.notes[3]), writtenPitch(p.notes[0])) << move;
        }
    }

    // Push leads in as Chromatic does.
    auto chromatic = presetBass("fifth-and-lead-in");
    auto pushStyle = chromatic;
    pushStyle.approach = 5;
    const std::vector<std::vector<int>> moves{cMajor, fMajor, gMajor, cMajor};
    EXPECT_TRUE(samePerformance(bassOver(moves, chromatic), bassOver(moves, pushStyle)));
}

TEST(PerformBassLine, EveryBarVariationWithoutCandidatesChangesNothing)
{
    auto s = presetBass("two-feel");
    const std::vector<std::vector<int>> chords{cMajor, aMinor, fMajor, gMajor};
    const auto plain = bassOver(chords, s);
    s.variation = 2;
    EXPECT_TRUE(samePerformance(bassOver(chords, s), plain));
    // The query has to agree with the renderer: over these four bars, 16 beats, no seed can change
    // the line, so it must say so even with variation switched on.
    EXPECT_FALSE(bassLineHasTakeVariation(s, 16.0));
}

TEST(PerformBassLine, VariedHitsFollowTheSeedAlone)
{
    auto s = presetBass("root-and-fifth");
    s.variation = 2;
    const std::vector<std::vector<int>> chords{cMajor, aMinor, fMajor, gMajor, cMajor, aMinor, fMajor, gMajor};
    EXPECT_TRUE(bassLineHasTakeVariation(s, 32.0));
    const auto first = bassOver(chords, s);
    EXPECT_TRUE(samePerformance(bassOver(chords, s), first));

    // Bars 0 and 4 neither drop nor vary a hit, whatever the seed.
    s.variation = 0;
    const auto plain = bassOver(chords, s);
    // Dividing the start by 4 and truncating gives the bar number, and the remainder by 4 keeps
    // the first bar of each group of four. A note at 17.0 is in bar 4 and is kept; one at 13.0 is
    // in bar 3 and is not.
    const auto barsZeroAndFour = [](const Performance& p)
    {
        std::vector<std::pair<double, int>> notes;
        for (const auto& note : p.notes)
            if (static_cast<int>(note.startBeat / 4.0) % 4 == 0)
                notes.emplace_back(note.startBeat, writtenPitch(note));
        return notes;
    };

    s.variation = 2;
    bool anotherTakeDiffers = false;
    // Each seed must leave those two bars as in the unvaried line. For the rest of the line one
    // differing take is enough, since two seeds may choose alike.
    for (int seed = 1; seed <= 8; ++seed)
    {
        s.seed = seed;
        const auto take = bassOver(chords, s);
        EXPECT_EQ(barsZeroAndFour(take), barsZeroAndFour(plain)) << seed;
        anotherTakeDiffers = anotherTakeDiffers || pitchesOf(take) != pitchesOf(first);
    }
    EXPECT_TRUE(anotherTakeDiffers);
}

TEST(PerformBassLine, StylesStayOnTheirFigures)
{
    EXPECT_EQ(pitchesOf(bassOver({cMajor}, presetBass("octave-see-saw"))),
              (std::vector<int>{36, 48, 36, 48, 36, 48, 36, 48}));

    // This figure climbs from the bass through the fifth above to the octave and back: 36, 43, 48,
    // 43. The root-and-fifth preset puts the fifth below the bass instead.
    auto s = quarters(3);
    s.rhythm = parseRhythm(3, "xxxxxxxx");
    EXPECT_EQ(pitchesOf(bassOver({cMajor}, s)), (std::vector<int>{36, 43, 48, 43, 36, 43, 48, 43}));

    auto pedal = presetBass("pedal");
    // Tonic 7 is G, which plays at 31 whatever the chord above it.
    pedal.tonic = 7;
    const auto p = bassOver({cMajor, fMajor, gMajor, cMajor}, pedal);
    // A loop over no notes would pass without checking anything, so an empty result has to stop
    // the test here.
    ASSERT_FALSE(p.notes.empty());
    for (const auto& note : p.notes)
        EXPECT_EQ(writtenPitch(note), 31);
}

TEST(PerformBassLine, AWalkMovesByStepsTowardsTheNextBass)
{
    auto s = presetBass("walking-quarters");
    // Bit n stands for pitch class n, so the set bits 0, 2, 4, 5, 7, 9 and 11 are the scale.
    s.scaleMask = 0b101010110101; // C major
    const auto p = bassOver({cMajor, fMajor, gMajor, cMajor}, s);
    ASSERT_EQ(p.notes.size(), 16u);
    for (std::size_t i = 1; i < p.notes.size(); ++i)
        EXPECT_LE(std::abs(writtenPitch(p.notes[i]) - writtenPitch(p.notes[i - 1])), 9) << i;
    // Four notes fill a bar, so note 4 * bar is its downbeat, which must land on the chord's own
    // bass class. The octave is left open.
    for (std::size_t bar = 0; bar < 4; ++bar)
        EXPECT_EQ(writtenPitch(p.notes[4 * bar]) % 12, std::vector<int>({0, 5, 7, 0})[bar]);
}

TEST(PerformanceRenderers, AVanishingNoteBeforeTheChordsDoesNotFault)
{
    auto withBlip = []
    {
        // The first note lasts a billionth of a beat and is followed by silence up to beat 4, so a
        // renderer meets a chord with practically no length.
        auto p = chordPattern({{{60}, 0.0, 1e-9}, {cMajor, 4.0, 4.0}});
        return p;
    };

    auto p = withBlip();
    auto root = quarters(0);
    ASSERT_TRUE(performBassLine(p, root).wasOk());
    EXPECT_EQ(pitchesOf(p), (std::vector<int>(4, 36)));
    // The hits on beats 0 to 3 produce nothing, not even the one that falls on the tiny note.
    EXPECT_EQ(startsOf(p), (std::vector<double>{4, 5, 6, 7}));

    ArpeggioSettings arpeggio;
    arpeggio.lowestNote = 60;
    auto a = withBlip();
    auto result = juce::Result::ok();
    performArpeggio(result, a, arpeggio);
    // SUCCEED cannot fail, so either an ok or an error result is accepted. What counts is that the
    // render returns.
    SUCCEED() << result.getErrorMessage();

    ChopSettings chop;
    chop.lowestNote = 60;
    auto c = withBlip();
    performChop(result, c, chop);
    SUCCEED() << result.getErrorMessage();
}

TEST(PerformBassLine, TonicPedalRestsWhereTheChordsDo)
{
    // Beats 4 to 8 hold no chord. A tonic pedal takes its pitch from the key, not the chord, so it
    // could play on through the gap; it has to rest there, and the first note must end at 4
    // instead of ringing on to 8.
    auto p = chordPattern({{cMajor, 0.0, 4.0}, {fMajor, 8.0, 4.0}});
    ASSERT_TRUE(performBassLine(p, presetBass("pedal")).wasOk());
    EXPECT_EQ(pitchesOf(p), (std::vector<int>{36, 36}));
    EXPECT_EQ(startsOf(p), (std::vector<double>{0.0, 8.0}));
    ASSERT_EQ(p.notes.size(), 2u);
    EXPECT_DOUBLE_EQ(p.notes[0].durationBeats, 4.0);
    EXPECT_DOUBLE_EQ(p.notes[1].durationBeats, 4.0);
}

TEST(PerformBassLine, PushPlaysAPhraseStartEarlyAndDropsItsDownbeat)
{
    auto s = quarters(0);
    s.rhythm = parseRhythm(3, "xxxxxxxx");
    s.push = 0.5;

    // Looks up the pitch starting at a beat, within a small tolerance for rounding. The value -1
    // is no MIDI pitch and stands for no note starting there.
    const auto noteAt = [](const Performance& p, double beat)
    {
        for (const auto& note : p.notes)
            if (std::abs(note.startBeat - beat) < 1e-9)
                return writtenPitch(note);
        return -1;
    };

    // F starts bar 4, a four-bar phrase.
    const auto phrase = bassOver({cMajor, cMajor, cMajor, cMajor, fMajor}, s);
    // With a push of 0.5 the F due at 16.0 sounds at 15.5, in place of the C that step would have
    // played. The downbeat is then silent and the eighths resume at 16.5.
    EXPECT_EQ(noteAt(phrase, 15.5), 41);
    EXPECT_EQ(noteAt(phrase, 16.0), -1);
    EXPECT_EQ(noteAt(phrase, 16.5), 41);

    // Into a chord inside the phrase only with Into every chord.
    const auto inside = bassOver({cMajor, fMajor}, s);
    // Beat 4 is a chord change but not the start of a four-bar phrase, so C keeps its last eighth
    // and F enters on the beat.
    EXPECT_EQ(noteAt(inside, 3.5), 36);
    EXPECT_EQ(noteAt(inside, 4.0), 41);

    s.intoEveryChord = true;
    const auto every = bassOver({cMajor, fMajor}, s);
    EXPECT_EQ(noteAt(every, 3.5), 41);
    EXPECT_EQ(noteAt(every, 4.0), -1);
}

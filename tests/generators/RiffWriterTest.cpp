/*
 * Follows riffs from their text patterns to finished notes. The first tests cover the shared table
 * of riff kinds and the parser behind it, the next ones the separate steps of planning the slots,
 * voicing a step and snapping a pitch to a set of allowed pitch classes. The last group runs
 * composeMelody with the riff style and reads both the notes and the report, checking form, range,
 * variation and roots.
 */
#include "MelodyFixtures.h"

#include "generators/MelodyGenerator.h"
#include "generators/RiffWriter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Dunvane;

namespace
{
// Fixes the style to riffs and leaves the fields not set here at their defaults; tests that need a
// range or a variation set it afterwards.
MelodySettings riffSettings(int mood, int length)
{
    MelodySettings s;
    s.style = styleRiff;
    s.mood = mood;
    s.length = length;
    return s;
}

// Builds the set of allowed pitch classes, with C as 0. The numbers index the array directly, so
// they must lie between 0 and 11.
std::array<bool, 12> pitchClasses(std::initializer_list<int> classes)
{
    std::array<bool, 12> set{};
    for (const int pc : classes)
        set[static_cast<std::size_t>(pc)] = true;
    return set;
}
} // namespace

TEST(RiffKinds, EveryPatternParses)
{
    std::size_t patterns = 0;
    for (const auto& kind : riffKinds())
    {
        // One faulty pattern empties the parsed list of its whole group, so comparing sizes is
        // enough to find a typing error in the table.
        EXPECT_EQ(kind.parsedRiffs.size(), kind.riffs.size());
        EXPECT_EQ(kind.parsedTurnarounds.size(), kind.turnarounds.size());
        EXPECT_EQ(kind.parsedStops.size(), kind.stops.size());
        patterns += kind.riffs.size() + kind.turnarounds.size() + kind.stops.size();
    }
    // The fixed total makes sure that a pattern added to or dropped from the table is noticed
    // here.
    EXPECT_EQ(patterns, 53u);
}

TEST(RiffKinds, TheTableIsBuiltOnceWhoeverAsksFirst)
{
    // The vector gets its full size before the threads start. Each thread then writes its own
    // element, and no element moves while another thread is writing.
    std::vector<const std::array<RiffKind, 6>*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &riffKinds(); });
    // The pointers may be read only after the joins, which make the threads' writes visible here.
    for (auto& t : threads)
        t.join();
    for (const auto* table : seen)
        EXPECT_EQ(table, &riffKinds());
}

TEST(ParseRiffGroup, OneFaultyPatternSpoilsTheGroup)
{
    const auto& happy = riffKinds()[moodHappy];
    const int steps = happy.stepsPerBar;

    auto shortRhythm = happy.riffs;
    shortRhythm[2].rhythm = "x-ox-oX-ox-"; // one step short
    EXPECT_TRUE(parseRiffGroup(shortRhythm, steps).empty());

    auto extraToken = happy.riffs;
    extraToken[1].pitches = "0,7 0,9 0,7 0,9 0,7 0,9 0,7|0,10 0,9 0";
    EXPECT_TRUE(parseRiffGroup(extraToken, steps).empty());

    // The unchanged group still parses, so the empty results above come from the edits and not
    // from the group itself.
    EXPECT_EQ(parseRiffGroup(happy.riffs, steps).size(), happy.riffs.size());
}

TEST(ParseRiffPattern, ReadsStepsLengthsAndAlternatives)
{
    // A dash after a rest still lengthens the last note.
    const auto accent = parseRiffPattern({"X-.-", "0"}, 4);
    ASSERT_TRUE(accent.has_value());
    ASSERT_EQ(accent->size(), 1u);
    // The length is one step for the X plus one for each dash, while the rest between them adds
    // nothing: 1 + 1 + 1 = 3.
    EXPECT_EQ(accent->front(), (RiffStep{0, 3, riffAccent, {{0}}}));

    // Three notes are served by two pitch tokens because a ghost note takes none. A comma stacks
    // pitches within one choice, a bar separates the choices, and extra spaces are ignored.
    const auto mixed = parseRiffPattern({"xg.r", " 0,7|-2  5 "}, 4);
    ASSERT_TRUE(mixed.has_value());
    ASSERT_EQ(mixed->size(), 3u);
    EXPECT_EQ((*mixed)[0], (RiffStep{0, 1, riffNote, {{0, 7}, {-2}}}));
    EXPECT_EQ((*mixed)[1], (RiffStep{1, 1, riffGhost, {}}));
    EXPECT_EQ((*mixed)[2], (RiffStep{3, 1, riffRinging, {{5}}}));

    struct Bad
    {
        const char* rhythm;
        const char* pitches;
    };
    // In turn: a dash with no note before it, an unknown rhythm letter, too few pitch tokens, too
    // many, a letter after a number, an empty choice, an empty pitch after a comma, and a minus
    // sign without digits.
    for (const auto& bad : {Bad{"-x..", "0"}, Bad{"x.y.", "0 0"}, Bad{"x.x.", "0"}, Bad{"x...", "0 1"},
                            Bad{"x...", "1a"}, Bad{"x...", "0||7"}, Bad{"x...", "0,"}, Bad{"x...", "-"}})
        EXPECT_FALSE(parseRiffPattern({bad.rhythm, bad.pitches}, 4).has_value()) << bad.rhythm << " / " << bad.pitches;
}

TEST(RiffPlan, LaysOutTheItemsOverTheSlots)
{
    struct Case
    {
        int length;
        int slots;
        int barsPerPattern;
        std::vector<int> items;
    };
    // A plan has one item for each slot, so no slots give an empty plan. In these rows the phrase
    // and long line plans close on item 3 in their last slot, however short they are, while the
    // short repeated ones never use it.
    const Case cases[] = {
        {lengthPhrase, 8, 1, {0, 0, 0, 1, 0, 0, 0, 3}},
        {lengthPhrase, 5, 1, {0, 0, 1, 0, 3}},
        {lengthPhrase, 3, 1, {0, 1, 3}},
        {lengthLongLine, 9, 1, {0, 0, 0, 1, 2, 2, 2, 2, 3}},
        {lengthLongLine, 4, 1, {0, 1, 2, 3}},
        {lengthShortRepeated, 3, 1, {0, 0, 1}},
        {lengthShortRepeated, 6, 1, {0, 0, 0, 1, 0, 0}},
        {lengthShortRepeated, 4, 2, {0, 1, 0, 1}},
        {lengthPhrase, 4, 2, {0, 1, 0, 3}},
        {lengthLongLine, 3, 2, {0, 2, 3}},
        {lengthLongLine, 6, 2, {0, 1, 2, 3, 0, 3}},
        {lengthLongLine, 8, 2, {0, 1, 2, 3, 0, 1, 2, 3}},
        {lengthPhrase, 6, 2, {0, 1, 0, 1, 0, 3}},
        {lengthPhrase, 0, 1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(riffPlan(c.length, c.slots, c.barsPerPattern), c.items)
            << "length " << c.length << " slots " << c.slots << " bars " << c.barsPerPattern;
}

TEST(VoiceRiffStep, PowerStacksMoveWholeInTheirDirection)
{
    // With C as the one allowed class, C and G cannot both fit at any shift. Voiced singly, C is
    // already allowed and G finds nothing close enough, so it stays at 67.
    const auto nothing = pitchClasses({0});

    // "1,8" on root 60 is C# G#, outside the set: one semitone up (D A) is
    // tried before one down (C G), though the set holds both.
    EXPECT_EQ(voiceRiffStep({1, 8}, 60, pitchClasses({0, 2, 9, 7}), false, -1, -1), (std::vector<int>{62, 69}));
    // "10,17" (A# F) under the sixth rule tries down first: A E.
    EXPECT_EQ(voiceRiffStep({10, 17}, 60, pitchClasses({0, 9, 4, 11, 6}), true, -1, -1), (std::vector<int>{69, 76}));
    // Without it, up first: B F#.
    EXPECT_EQ(voiceRiffStep({10, 17}, 60, pitchClasses({0, 9, 4, 11, 6}), false, -1, -1), (std::vector<int>{71, 78}));
    // A stack that fits nowhere is voiced note by note; the root stays.
    EXPECT_EQ(voiceRiffStep({0, 7}, 60, nothing, false, -1, -1), (std::vector<int>{60, 67}));
}

TEST(SnapRiffPitch, AvoidedNeighboursAreOnlyAFallback)
{
    const auto set = pitchClasses({1, 3}); // around D (62): C# and D# only
    // The last two arguments are pitches to avoid; -1 matches no pitch, so nothing is ruled out
    // here. Both neighbours of 62 are allowed, and the lower one is taken.
    EXPECT_EQ(snapRiffPitch(62, 2, set, false, -1, -1), 61) << "down first for a whole tone";
    EXPECT_EQ(snapRiffPitch(62, 2, set, false, 61, -1), 63) << "the avoided pitch is skipped";
    EXPECT_EQ(snapRiffPitch(62, 2, set, false, 61, 63), 61) << "both avoided: the first one remembered";
    EXPECT_EQ(snapRiffPitch(62, 2, pitchClasses({}), false, -1, -1), 62) << "nothing fits: the pitch itself";
    EXPECT_EQ(snapRiffPitch(62, 2, pitchClasses({2}), false, 62, 62), 62) << "the pitch itself is never avoided";
}

TEST(WriteRiff, ABluesRiffOverThreeBarsPlaysBothRiffsAndTheStop)
{
    const auto source = MelodyFixtures::popProgression(3);
    std::vector<NoteEvent> notes;
    MelodyReport report;
    ASSERT_TRUE(composeMelody(source, riffSettings(moodMelancholic, lengthLongLine), {}, notes, report).wasOk());
    EXPECT_EQ(describeMelodyReport(report), "A riff, then a second one, over 3 bars");
    EXPECT_TRUE(report.secondRiff);
    // Bar k plays plan slot k: the opening riff, the second riff, the stop.
    for (const auto& n : report.notes)
        EXPECT_EQ(n.unit, n.tick / 192) << n.tick;
    // There are 192 ticks in a bar, so a note at tick 400 belongs to unit 2. The flag must be set
    // on the notes of that unit and on no others.
    for (const auto& n : report.notes)
        EXPECT_EQ(n.phraseEnd, n.unit == 2) << "only the last bar is the stop";
    // The stop rings to the end.
    EXPECT_NEAR(notes.back().startBeat + notes.back().durationBeats, 12.0, 1e-9);
}

TEST(WriteRiff, TheRangeWindowHoldsEveryNote)
{
    // Each mood brings its own riff patterns, so the window is checked against all six.
    for (int mood = 0; mood < 6; ++mood)
    {
        auto settings = riffSettings(mood, lengthPhrase);
        settings.rangeOffset = 0; // start 2
        settings.rangeSpan = 2;
        std::vector<NoteEvent> notes;
        MelodyReport report;
        ASSERT_TRUE(composeMelody(MelodyFixtures::popProgression(), settings, {}, notes, report).wasOk());
        const int low = 48;
        // From 48 up to 71 is two octaves, as the span asks. The melancholic mood widens this
        // upwards to 83, a third octave, and leaves the lower limit where it is.
        const int high = mood == moodMelancholic ? 83 : 71; // blues riffs need three octaves
        EXPECT_EQ(report.lowPitch, low);
        EXPECT_EQ(report.highPitch, high);
        // A riff reports no peak note, which is shown by -1.
        EXPECT_EQ(report.peakPitch, -1);
        for (const auto& n : report.notes)
        {
            EXPECT_GE(n.pitch, low);
            EXPECT_LE(n.pitch, high);
        }
        // Notes of one pitch never overlap.
        for (std::size_t i = 0; i < report.notes.size(); ++i)
            for (std::size_t j = i + 1; j < report.notes.size(); ++j)
                if (report.notes[j].pitch == report.notes[i].pitch)
                {
                    EXPECT_LE(report.notes[i].tick + report.notes[i].length, report.notes[j].tick);
                    // The next note of the same pitch is enough, provided the notes are listed in
                    // tick order: each one is compared with its direct successor as the outer loop
                    // moves on.
                    break;
                }
    }
}

TEST(WriteRiff, VariationRepicksThePatterns)
{
    const auto source = MelodyFixtures::popProgression(2);
    auto settings = riffSettings(moodDriving, lengthShortRepeated);
    std::vector<NoteEvent> notes;
    MelodyReport plain, varied;
    ASSERT_TRUE(composeMelody(source, settings, {}, notes, plain).wasOk());
    // Source and settings are otherwise the same for both calls, so a difference in the notes can
    // come from this field alone.
    settings.variation = 2;
    ASSERT_TRUE(composeMelody(source, settings, {}, notes, varied).wasOk());
    EXPECT_NE(plain.notes, varied.notes);
    EXPECT_EQ(plain.variableNoteCount, static_cast<int>(plain.notes.size())) << "two bars: every note may vary";
    EXPECT_EQ(describeMelodyReport(plain), "A 1-bar riff, 2 times");
}

TEST(WriteRiff, ScaleOnlyRiffsFollowTheKeyDegrees)
{
    // One held chord; with scaleOnly a boogie walks C F C G anyway.
    const auto source = MelodyFixtures::chordSource({{{60, 64, 67}, 0.0, 16.0}}, 16.0);
    // The mood selects the boogie patterns, and the short repeated length keeps one riff
    // returning, so the bars can be compared by their roots.
    auto settings = riffSettings(moodHappy, lengthShortRepeated);
    settings.scaleOnly = true;
    settings.rangeOffset = 0;
    settings.rangeSpan = 2;
    std::vector<NoteEvent> notes;
    MelodyReport report;
    ASSERT_TRUE(composeMelody(source, settings, {}, notes, report).wasOk());
    // C, F, C and G within the two octaves that begin at 48. The source holds a single C major
    // chord for 16 beats, so the moves to F and G cannot come from a chord change.
    const int roots[4] = {48, 53, 48, 55};
    for (int bar = 0; bar < 4; ++bar)
    {
        // The start value lies above the highest MIDI pitch, 127. A bar with no note on its first
        // tick keeps 128 and fails the comparison instead of passing unnoticed.
        int lowest = 128;
        for (const auto& n : report.notes)
            if (n.tick == bar * 192)
                lowest = std::min(lowest, n.pitch);
        EXPECT_EQ(lowest, roots[bar]) << "bar " << bar;
    }
}

/*
 * Checks the entry points around the melody generator: composing a few bars and repeating them
 * over a longer section, replacing a pattern's chords with melody notes, and searching for another
 * variation or seed. Sources and settings come from MelodyFixtures, and outcomes are read from the
 * written notes, the report and the returned message. The search tests also follow the search from
 * inside: a SearchLog registers itself as observer and collects the settings of the runs in order.
 * That observer is shared state, so a log must exist before the search is called and must not
 * overlap with another log.
 */
#include "MelodyFixtures.h"

#include "generators/MelodyEntry.h"
#include "generators/MelodyGenerator.h"
#include "generators/NoteToolScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

using namespace Dunvane;
using MelodyFixtures::settingsOf;

namespace
{
// Records the settings of every generator run a search makes.
struct SearchLog
{
    SearchLog()
    {
        // The callback captures this, so the log has to stay at one address for as long as it is
        // registered.
        setMelodySearchObserver([this](const MelodySettings& s) { runs.push_back(s); });
    }
    // An empty callback replaces the one holding this; otherwise a later search would write into a
    // destroyed log.
    ~SearchLog() { setMelodySearchObserver({}); }
    // A copy's destructor would clear the observer while the original still expects to receive
    // runs.
    SearchLog(const SearchLog&) = delete;
    SearchLog& operator=(const SearchLog&) = delete;

    // In call order, which the tests rely on when they read the first, second or last run.
    std::vector<MelodySettings> runs;
};

// Length and velocity are left out, so two notes count as the same when they start on the same
// tick at the same pitch. The set form makes shared pairs countable by lookup.
std::set<std::pair<int, int>> pairsOf(const MelodyReport& report)
{
    std::set<std::pair<int, int>> pairs;
    for (const auto& n : report.notes)
        pairs.insert({n.tick, n.pitch});
    return pairs;
}
} // namespace

TEST(ComposeMelodyOverBars, WritesBarsAndRepeatsThemOverTheSection)
{
    auto settings = settingsOf(stylePopHook, moodHappy, lengthPhrase);
    // 16 bars of source divided into 8-bar copies gives 2 copies of 32 beats each.
    settings.bars = 8;

    std::vector<NoteEvent> notes;
    MelodyReport report;
    ASSERT_TRUE(composeMelodyOverBars(MelodyFixtures::popProgression(16), settings, {}, notes, report).wasOk());
    EXPECT_EQ(report.barsWritten, 8);
    EXPECT_EQ(report.repeats, 2);
    // The separator contains bytes above 127, so the text has to go through fromUTF8; the plain
    // char constructor of juce::String expects ASCII.
    EXPECT_TRUE(describeMelodyReport(report).startsWith(juce::String::fromUTF8("8 bars, 2 times \xC2\xB7 ")));
    // The second half repeats the first.
    std::vector<NoteEvent> first, second;
    // The small margin puts a note that rounding left just under beat 32 into the second half,
    // where it belongs.
    for (const auto& n : notes)
        (n.startBeat < 32.0 - 1e-9 ? first : second).push_back(n);
    ASSERT_EQ(first.size(), second.size());
    // Compares start and pitch of all notes but the last of each half; the size check above makes
    // indexing second valid.
    for (std::size_t i = 0; i + 1 < first.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(second[i].startBeat, first[i].startBeat + 32.0);
        EXPECT_EQ(second[i].target.fixedMidiNote, first[i].target.fixedMidiNote);
    }

    // With bars equal to the section length there is nothing to repeat: the report then gives 0
    // bars written and 1 repeat.
    ASSERT_TRUE(composeMelodyOverBars(MelodyFixtures::popProgression(8), settings, {}, notes, report).wasOk());
    EXPECT_EQ(report.barsWritten, 0);
    EXPECT_EQ(report.repeats, 1);
}

TEST(ComposeMelodyOverBars, TheLastCopyIsCutAtTheSectionEnd)
{
    auto settings = settingsOf(styleFolk, moodDriving, lengthShortRepeated);
    settings.bars = 4;
    // Ten bars in copies of four need three copies, starting at beats 0, 16 and 32. The third has
    // room for 8 of its 16 beats before the section ends at beat 40.
    const auto source = MelodyFixtures::popProgression(10);

    std::vector<NoteEvent> notes;
    MelodyReport report;
    ASSERT_TRUE(composeMelodyOverBars(source, settings, {}, notes, report).wasOk());
    EXPECT_EQ(report.barsWritten, 4);
    EXPECT_EQ(report.repeats, 3);

    std::vector<NoteEvent> scratch;
    MelodyReport scratchReport;
    // The chord cycle is four bars long, so this source equals the first four bars of the ten-bar
    // one and yields the melody that is being copied, without any repeat or cut.
    ASSERT_TRUE(composeMelody(MelodyFixtures::popProgression(4), settings, {}, scratch, scratchReport).wasOk());
    const auto inThirdCopy = std::count_if(notes.begin(), notes.end(), [](const NoteEvent& n) { return n.startBeat >= 32.0; });
    const auto inItsFirstTwoBars =
        std::count_if(scratch.begin(), scratch.end(), [](const NoteEvent& n) { return n.startBeat < 8.0 - 1e-9; });
    EXPECT_EQ(inThirdCopy, inItsFirstTwoBars);
    for (const auto& n : notes)
    {
        EXPECT_LT(n.startBeat, 40.0 - 1e-9);
        // Bounding the end as well as the start catches a note that begins before the cut but
        // would ring past the section end.
        EXPECT_LE(n.startBeat + n.durationBeats, 40.0 + 1e-9);
    }
}

TEST(ComposeMelodyOverBars, TheRepeatedMelodyKeepsItsOwnTail)
{
    // Whatever the cut copy ends on, at most the wrapper's tail stays silent:
    // 2 beats for Space Airy (but not for riffs), else 1.5.
    struct Case
    {
        int style;
        int space;
        double tail;
    };
    const Case cases[] = {{stylePopHook, spaceAiry, 2.0},
                          {stylePopHook, spaceSung, 1.5},
                          {styleRiff, spaceAiry, 1.5},
                          {styleBallad, spaceLight, 1.5}};
    // Nine bars; the first bar of every four holds its chord for one beat
    // only, so the cut third copy falls silent early.
    std::vector<MelodyFixtures::ChordSpec> chords;
    // Bars 1 and 5 get the one-beat chord; bar 9 would match too, but the bar < 8 condition gives
    // it the full four beats. The third copy starts at beat 32 and keeps only its first bar,
    // written over a one-beat chord.
    for (int bar = 0; bar < 9; ++bar)
        chords.push_back({{60, 64, 67}, bar * 4.0, bar % 4 == 0 && bar < 8 ? 1.0 : 4.0});
    const auto source = MelodyFixtures::chordSource(chords, 36.0);
    for (const auto& c : cases)
    {
        double widest = 0.0;
        // One melody may end later than the tail allows, so 48 combinations of mood and seed are
        // tried and the longest silence is kept.
        for (int mood = 0; mood < 6; ++mood)
            for (std::uint32_t seed = 1; seed <= 8; ++seed)
            {
                auto settings = settingsOf(c.style, mood, lengthPhrase, c.space);
                settings.bars = 4;
                settings.seed = seed;
                std::vector<NoteEvent> notes;
                MelodyReport report;
                ASSERT_TRUE(composeMelodyOverBars(source, settings, {}, notes, report).wasOk());
                double end = 0.0;
                for (const auto& n : notes)
                    end = std::max(end, n.startBeat + n.durationBeats);
                widest = std::max(widest, 36.0 - end);
            }
        // Works in both directions: no melody leaves more silence than the tail, and at least one
        // leaves exactly that much.
        EXPECT_NEAR(widest, c.tail, 1e-9) << "style " << c.style << " space " << c.space;
    }
}

TEST(WriteMelody, ReplacesTheChordsWithMelodyNotes)
{
    auto pattern = MelodyFixtures::popProgression();
    // The pedal events occupy two ids that the notes would otherwise receive, so numbering has to
    // skip 0 and 2 and give the first three notes 1, 3 and 4.
    pattern.pedal = {{"melody-0", 0.0, 1.0, 127}, {"melody-2", 4.0, 1.0, 127}};
    const auto before = pattern;
    MelodyReport report;
    ASSERT_TRUE(writeMelody(pattern, settingsOf(styleJazzy, moodHappy, lengthPhrase), {}, &report).wasOk());

    ASSERT_GE(pattern.notes.size(), 3u);
    EXPECT_EQ(pattern.notes[0].id, "melody-1");
    EXPECT_EQ(pattern.notes[1].id, "melody-3");
    EXPECT_EQ(pattern.notes[2].id, "melody-4");
    EXPECT_EQ(pattern.notes.size(), report.notes.size());
    EXPECT_EQ(pattern.name, before.name);
    EXPECT_EQ(pattern.lengthBeats, before.lengthBeats);
    EXPECT_EQ(pattern.pedal.size(), 2u);
    EXPECT_TRUE(validateMelodyPattern(pattern).wasOk());
}

TEST(WriteMelody, FailuresChangeNothing)
{
    // A Pattern longer than 256 beats: the melody is written but the Pattern is
    // not valid, and the user hears about the melody, not the validator.
    auto tooLong = MelodyFixtures::popProgression(65);
    const auto before = tooLong;
    MelodyReport report;
    // A marker value: if the failed call touched the caller's report, 99 would be gone.
    report.barCount = 99;
    const auto r = writeMelody(tooLong, settingsOf(stylePopHook, moodCalm, lengthPhrase), {}, &report);
    EXPECT_EQ(r.getErrorMessage(), juce::String(MelodyMessages::noFit));
    ASSERT_EQ(tooLong.notes.size(), before.notes.size());
    EXPECT_EQ(tooLong.notes.front().id, before.notes.front().id);
    EXPECT_EQ(report.barCount, 99);

    Performance empty = MelodyFixtures::chordSource({}, 16.0);
    EXPECT_EQ(writeMelody(empty, settingsOf(stylePopHook, moodCalm, lengthPhrase), {}, &report).getErrorMessage(),
              juce::String(MelodyMessages::noChords));
}

TEST(WriteMelody, ThroughTheNoteToolTheMelodyLandsInTheSection)
{
    auto pattern = MelodyFixtures::chordSource({}, 32.0);
    // The pattern itself has no notes; its chords sit in the progression, which the scope below
    // selects as chord source.
    pattern.progression = MelodyFixtures::popProgression().notes;
    Project project;
    Section section;
    section.hasProgression = true;
    section.sequence.push_back(pattern);
    project.sections.push_back(section);

    NoteToolScope scope;
    scope.followsSection = true;
    scope.chordSource = ChordSource::chords;
    scope.allNotes = true;

    MelodyReport report;
    const auto settings = settingsOf(stylePopHook, moodHappy, lengthPhrase);
    // The tool wraps writeMelody and captures the report by reference, so the report remains
    // readable after applyNoteTool returns.
    const NoteTool tool = [&](Performance& p) { return writeMelody(p, settings, {}, &report); };
    NoteToolResult result;
    ASSERT_TRUE(applyNoteTool(project, scope, tool, result).wasOk()) ;
    const auto& notes = result.project.sections[0].sequence[0].notes;
    ASSERT_FALSE(notes.empty());
    // The ids seen here are those given by the note tool, not the melody- ids that writeMelody
    // hands out when called directly.
    for (std::size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(notes[i].id, "tool:" + juce::String(static_cast<int>(i)));
    EXPECT_EQ(notes.size(), report.notes.size());
    EXPECT_FALSE(describeMelodyReport(report).isEmpty());
}

TEST(MelodyOpeningSignature, HidesPitchesTheSearchDidNotChoose)
{
    MelodyReport report;
    // Both notes have the same flags except the first, which is false for the second note. Its
    // pitch 74 therefore becomes -1 in the signature, while its tick 48 is kept.
    report.openingNotes = {{0, 48, 72, true, false, false, 0}, {48, 24, 74, false, false, false, 0}};
    EXPECT_EQ(melodyOpeningSignature(report), (std::vector<std::pair<int, int>>{{0, 72}, {48, -1}}));
}

TEST(ChooseNextMelodyVariation, TriesAtMost64NumbersOnShortMelodiesAnd8OnLongerOnes)
{
    struct Case
    {
        int bars;
        int tries;
    };
    for (const auto& c : {Case{1, 64}, Case{2, 64}, Case{3, 8}, Case{8, 8}})
        for (int style = 0; style < 6; ++style)
        {
            // Created inside the loop so that each search starts with an empty list.
            SearchLog log;
            auto settings = settingsOf(style, moodCalm, lengthShortRepeated, spaceAiry);
            settings.variation = 5;
            const auto choice = chooseNextMelodyVariation(MelodyFixtures::popProgression(c.bars), settings, {});
            ASSERT_FALSE(log.runs.empty());
            EXPECT_EQ(log.runs.front(), settings) << "the current melody comes first";
            // The extra run is the current melody, which is generated once for comparison before
            // the candidates.
            ASSERT_LE(log.runs.size(), static_cast<std::size_t>(c.tries + 1));
            for (std::size_t i = 1; i < log.runs.size(); ++i)
                EXPECT_EQ(log.runs[i].variation, 5 + static_cast<int>(i));
            // Fewer runs than the limit means the search stopped at a match, so the last run is
            // the winner. At the full count a hit on the final try is not told apart here and goes
            // unchecked.
            if (choice.found && log.runs.size() < static_cast<std::size_t>(c.tries + 1))
            {
                EXPECT_EQ(choice.seed, static_cast<std::uint32_t>(log.runs.back().variation));
            }
        }
}

TEST(ChooseNextMelodyVariation, ASectionThatCannotVaryUsesEveryTry)
{
    // Short chords: every variation writes the same few notes.
    for (const auto& [bars, tries] : {std::pair{1, 64u}, std::pair{4, 8u}})
    {
        std::vector<MelodyFixtures::ChordSpec> chords;
        for (int bar = 0; bar < bars; ++bar)
            chords.push_back({{60, 64, 67}, bar * 4.0, 0.5});
        const auto source = MelodyFixtures::chordSource(chords, bars * 4.0);
        SearchLog log;
        const auto choice =
            chooseNextMelodyVariation(source, settingsOf(styleBallad, moodCalm, lengthLongLine, spaceAiry), {});
        // Shows that this source does produce a melody, so the search below fails for lack of a
        // different one and not because generation fails.
        ASSERT_TRUE(tryMelody(source, settingsOf(styleBallad, moodCalm, lengthLongLine, spaceAiry), {}).has_value());
        // The whole allowance is spent: 1 + 64 = 65 runs for one bar, 1 + 8 = 9 for four.
        EXPECT_EQ(log.runs.size(), tries + 1);
        EXPECT_FALSE(choice.found);
        EXPECT_EQ(choice.seed, 1u);
    }
}

TEST(ChooseNextMelodyVariation, WrapsAroundInsteadOfOverflowing)
{
    SearchLog log;
    auto settings = settingsOf(stylePopHook, moodHappy, lengthPhrase);
    // The next number after INT_MAX does not fit an int, so the count has to continue at INT_MIN.
    settings.variation = INT_MAX;
    const auto choice = chooseNextMelodyVariation(MelodyFixtures::popProgression(2), settings, {});
    ASSERT_GE(log.runs.size(), 2u);
    EXPECT_EQ(log.runs[1].variation, INT_MIN);
    if (log.runs.size() > 2)
    {
        EXPECT_EQ(log.runs[2].variation, INT_MIN + 1);
    }
    ASSERT_TRUE(choice.found);
    // The choice carries the variation as an unsigned number, so INT_MIN arrives as 2147483648;
    // the cast brings back the signed value that the run used.
    EXPECT_EQ(static_cast<std::int32_t>(choice.seed), log.runs.back().variation);
}

TEST(ChooseFreshMelodySeed, NeverReturnsTheCurrentOpening)
{
    for (int style = 0; style < 6; ++style)
        for (const int bars : {2, 8})
        {
            const auto source = MelodyFixtures::popProgression(bars);
            auto settings = settingsOf(style, moodHappy, lengthShortRepeated);
            settings.seed = 7;
            const auto current = tryMelody(source, settings, {});
            ASSERT_TRUE(current.has_value());
            const auto choice = chooseFreshMelodySeed(source, settings, {}, {3, 40});
            // Finding nothing is an accepted outcome; the rules below apply only to a seed that
            // was chosen.
            if (!choice.found)
                continue;
            // The used seeds are 3 and 40 and the current one is 7, so the first candidate can be
            // 41 at the earliest.
            EXPECT_GT(choice.seed, 40u) << "candidates start after the largest used seed";
            auto chosen = settings;
            chosen.seed = choice.seed;
            chosen.variation = 1;
            const auto fresh = tryMelody(source, chosen, {});
            ASSERT_TRUE(fresh.has_value());
            EXPECT_NE(melodyOpeningSignature(*fresh), melodyOpeningSignature(*current));
        }
}

TEST(ChooseFreshMelodySeed, WithoutUsedSeedsTheCurrentSeedIsTheOnlyReference)
{
    const auto source = MelodyFixtures::popProgression(4);
    auto settings = settingsOf(stylePopHook, moodDreamy, lengthPhrase);
    settings.seed = 11;
    // Not 1, so that the seed's plain melody and the current melody are two different runs in the
    // log.
    settings.variation = 3;

    SearchLog log;
    const auto choice = chooseFreshMelodySeed(source, settings, {}, {});
    ASSERT_GE(log.runs.size(), 3u);
    // The reference is the current seed without its variation, then the current melody.
    EXPECT_EQ(log.runs[0].seed, 11u);
    EXPECT_EQ(log.runs[0].variation, 1);
    EXPECT_EQ(log.runs[1], settings);
    EXPECT_EQ(log.runs[2].seed, 12u);
    ASSERT_TRUE(choice.found);

    // The winner differs from the reference in at least max(3, m/3) (tick, pitch) pairs.
    auto reference = settings;
    reference.variation = 1;
    auto chosen = settings;
    chosen.seed = choice.seed;
    chosen.variation = 1;
    // Both melodies are generated again outside the search, at variation 1, to measure their
    // distance independently.
    const auto a = pairsOf(*tryMelody(source, reference, {}));
    const auto b = pairsOf(*tryMelody(source, chosen, {}));
    std::size_t common = 0;
    for (const auto& p : b)
        common += a.count(p);
    // The left side counts pairs found in only one of the melodies. The right side rounds a third
    // of the new melody up: with 20 pairs each and 16 shared, 40 - 32 = 8 meets the required 22 /
    // 3 = 7.
    EXPECT_GE(a.size() + b.size() - 2 * common, std::max<std::size_t>(3, (b.size() + 2) / 3));
}

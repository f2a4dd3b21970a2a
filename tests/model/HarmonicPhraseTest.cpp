/*
 * Follows timed notes on their way to harmony spans. A set of pitches is first recognised as a
 * chord; the phrase analysis then cuts time where notes or overrides begin and end, recognises
 * what sounds in each piece, imposes the overrides and, if asked, joins equal neighbours. Tests
 * that expect success go through analyse, while analysisFailure also checks that a refused call
 * leaves the caller's spans alone. Recognition is compared with a plain reference version over
 * each non-empty set of pitch classes.
 */
#include "model/HarmonicPhrase.h"

#include "model/ChordSymbols.h"
#include "model/Scales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Dunvane;

namespace
{
using Pairs = FunctionPairs;

// The failure tests compare the full text, because the message is what tells a refused length or
// count from a bad note, a bad override or too many spans.
const juce::String limitsMessage = "The harmonic phrase input exceeds its time or event limits";
const juce::String noteMessage = "A harmonic phrase input note has an invalid time or MIDI pitch";
const juce::String overrideMessage = "A harmonic phrase override is invalid or overlaps another override";
const juce::String spanLimitMessage = "The harmonic phrase needs too many distinct harmony spans";

// The first value is the bass mode and the second turns merging on. In bass mode 0 an inversion
// counts as the same harmony unless its bass was imposed.
const HarmonicPhraseOptions separate{0, false};
const HarmonicPhraseOptions merged{0, true};

// A span list that a failed call must leave exactly as it was.
std::vector<HarmonySpan> sentinelSpans()
{
    // Times and pitches are unlike anything a default span holds, so a list that was cleared,
    // extended or partly written is noticed.
    HarmonySpan span;
    span.start = 1.5;
    span.end = 2.5;
    span.harmony = harmonyFromPitches({62, 65, 69});
    return {span};
}

// The assertion requires a void function and on failure leaves only this helper, so the calling
// test carries on. It still guards the reads of spans[0] that follow.
void expectSentinel(const std::vector<HarmonySpan>& spans)
{
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].start, 1.5);
    EXPECT_EQ(spans[0].end, 2.5);
    EXPECT_EQ(spans[0].harmony.pitches, (std::vector<int>{62, 65, 69}));
}

// Notes that all sound over [start, end).
std::vector<HarmonicPhraseNote> chord(double start, double end, std::initializer_list<int> pitches)
{
    std::vector<HarmonicPhraseNote> notes;

    for (const auto pitch : pitches)
        notes.push_back({start, end, pitch});

    return notes;
}

std::vector<HarmonicPhraseNote> joined(std::initializer_list<std::vector<HarmonicPhraseNote>> parts)
{
    std::vector<HarmonicPhraseNote> notes;

    for (const auto& part : parts)
        notes.insert(notes.end(), part.begin(), part.end());

    return notes;
}

// A negative bass means that none is imposed; the field is then stored as 0 and hasBass stays
// false. Root, times and intervals go through unchecked so that tests can build invalid overrides.
HarmonyOverride overrideOf(double start, double end, int root, std::vector<int> intervals = {}, int bass = -1)
{
    HarmonyOverride o;
    o.start = start;
    o.end = end;
    o.root = root;
    o.intervals = std::move(intervals);
    o.hasBass = bass >= 0;
    o.bass = std::max(bass, 0);
    return o;
}

std::vector<HarmonySpan> analyse(const std::vector<HarmonicPhraseNote>& notes, double length,
                                 const std::vector<HarmonyOverride>& overrides = {},
                                 const HarmonicPhraseOptions& options = separate)
{
    std::vector<HarmonySpan> spans;
    // Starting from a failure makes sure the call really writes its result, since an untouched
    // value would fail the check. The returned result must equal the one written through the
    // parameter.
    auto result = juce::Result::fail("not run");
    const auto returned = analyseHarmonicPhrase(result, notes, length, spans, overrides, options);
    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ(returned, result);
    return spans;
}

juce::String analysisFailure(const std::vector<HarmonicPhraseNote>& notes, double length,
                             const std::vector<HarmonyOverride>& overrides = {})
{
    auto spans = sentinelSpans();
    // Here the start value is success, so an error can only come from the call itself.
    auto result = juce::Result::ok();
    const auto returned = analyseHarmonicPhrase(result, notes, length, spans, overrides, separate);
    EXPECT_EQ(returned, result);
    expectSentinel(spans);
    // A wrongly accepted input returns "(ok)", which equals none of the expected messages and
    // shows up plainly in the test output.
    return result.failed() ? result.getErrorMessage() : juce::String("(ok)");
}

// The list comparison recognition is defined by, written plainly: every
// sounding pitch class as root against every table quality.
struct ReferenceCandidate
{
    int root;
    // Points into the shared quality table and is not owned. It stays usable because
    // chordQualityTable returns the same object on each call.
    const ChordQuality* quality;
    bool exact;
};

std::vector<ReferenceCandidate> referenceCandidates(const std::vector<int>& pitches)
{
    // Relative to 0 these are the plain pitch classes in ascending order, so roots are tried from
    // the lowest upwards and the candidates come out grouped by root.
    const auto classes = relativePitchClasses(pitches, 0);
    const auto s = static_cast<int>(classes.size());
    std::vector<ReferenceCandidate> best;
    int bestScore = -1;

    for (const auto root : classes)
    {
        const auto above = relativePitchClasses(pitches, root);

        for (const auto& quality : chordQualityTable())
        {
            // An exact match scores 1000, far above any partial one. A partial match needs all
            // tones of a quality with at least three classes to sound, so a power chord is only
            // ever matched exactly. Its score favours larger qualities and takes off 4 for each
            // extra sounding class: a triad within four classes scores 30 - 4 = 26, a seventh
            // chord within five 40 - 4 = 36. The subset test relies on both lists being sorted.
            const auto q = static_cast<int>(quality.pitchClasses.size());
            int score = -1;

            if (above == quality.pitchClasses)
                score = 1000;
            else if (q >= 3
                     && std::includes(above.begin(), above.end(), quality.pitchClasses.begin(),
                                      quality.pitchClasses.end()))
                score = 10 * q + 4 * (q - s);

            // A better score empties the list and an equal one is added to it, so the result holds
            // all readings that tie for the best. Within one root they keep the order of the
            // table.
            if (score < 0 || score < bestScore)
                continue;

            if (score > bestScore)
                best.clear();

            bestScore = score;
            best.push_back({root, &quality, score == 1000});
        }
    }

    return best;
}
} // namespace

TEST(HarmonyRecognition, ReadsTheChordThePitchesSpell)
{
    struct Case
    {
        const char* description;
        std::vector<int> pitches;
        int root;
        const char* quality;
        bool named;
        bool ambiguous;
        double confidence;
        std::vector<int> rootCandidates;
        std::vector<int> intervals;
        Pairs functions;
    };

    // Confidence has five values: 1.0 for an exact match on one root, 0.5 for exact matches on
    // several, 0.6 and 0.25 for the same two cases with a partial match, and 0.0 when nothing
    // fits. For C E G A, the classes over C are {0, 4, 7, 9} and over A {0, 3, 7, 10}; both are
    // exact, hence 0.5. An unnamed harmony offers each sounding class as a candidate and takes the
    // lowest as its root.
    const std::vector<Case> cases{
        {"C major triad", {60, 64, 67}, 0, "", true, false, 1.0, {0}, {0, 4, 7}, {{1, 0}, {2, 4}, {3, 7}}},
        {"C6 ties with Am7; the bass C decides", {60, 64, 67, 69}, 0, "6", true, true, 0.5, {0, 9}, {0, 4, 7, 9},
         {{1, 0}, {2, 4}, {3, 7}, {7, 9}}},
        {"Am7 over A", {57, 60, 64, 67}, 9, "m7", true, true, 0.5, {0, 9}, {0, 3, 7, 10},
         {{1, 0}, {2, 3}, {3, 7}, {4, 10}}},
        {"a bare third matches nothing", {60, 64}, 0, "", false, true, 0.0, {0, 4}, {0, 4}, {{1, 0}, {2, 4}}},
        {"unnamed roots on the lowest class, not the bass", {64, 72}, 0, "", false, true, 0.0, {0, 4}, {0, 4},
         {{1, 0}, {2, 4}}},
        {"a lone pitch", {62}, 2, "", false, false, 0.0, {2}, {0}, {{1, 0}}},
        {"a bare fifth is the power chord", {60, 67}, 0, "5", true, false, 1.0, {0}, {0, 7}, {{1, 0}, {3, 7}}},
        // Abmaj7#5 is the only exact reading; the bass C is not a candidate root.
        {"the bass outside the candidates", {60, 64, 67, 68}, 8, "maj7#5", true, false, 1.0, {8}, {0, 4, 8, 11},
         {{1, 0}, {2, 4}, {3, 8}, {4, 11}}},
        // Only the major triad fits inside C E F# G; the extra tone gets its own function.
        {"partial, one root", {60, 64, 66, 67}, 0, "", true, false, 0.6, {0}, {0, 4, 6, 7},
         {{1, 0}, {2, 4}, {3, 7}, {3, 6}}},
        // Cmaj7, C#m7b5 and Em6 each fit four of the five classes.
        {"partial, several roots", {60, 64, 67, 71, 73}, 0, "maj7", true, true, 0.25, {0, 1, 4}, {0, 1, 4, 7, 11},
         {{1, 0}, {2, 4}, {3, 7}, {4, 11}, {5, 1}}},
        {"octave doublings count once", {48, 60, 64, 76, 79}, 0, "", true, false, 1.0, {0}, {0, 4, 7},
         {{1, 0}, {2, 4}, {3, 7}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        const auto h = harmonyFromPitches(c.pitches);
        EXPECT_FALSE(h.isRest);
        EXPECT_EQ(h.root, c.root);
        // The rows list their pitches in ascending order, so the first is the bass. It keeps its
        // octave, and the pitches come back with their doublings, although roots and intervals are
        // worked out from pitch classes.
        EXPECT_EQ(h.bass, c.pitches.front());
        EXPECT_EQ(h.pitches, c.pitches);
        EXPECT_EQ(h.qualityName, juce::String(c.quality));
        EXPECT_EQ(h.named, c.named);
        EXPECT_EQ(h.ambiguous, c.ambiguous);
        EXPECT_EQ(h.confidence, c.confidence);
        EXPECT_EQ(h.rootCandidates, c.rootCandidates);
        EXPECT_EQ(h.intervals, c.intervals);
        EXPECT_EQ(h.functions, c.functions);
        EXPECT_FALSE(h.overridden);
        EXPECT_FALSE(h.bassOverridden);
    }
}

TEST(HarmonyRecognition, NoPitchesIsTheDefaultRest)
{
    const auto h = harmonyFromPitches({});
    EXPECT_TRUE(h.isRest);
    // Root 0 is also the pitch class of C, so code has to look at isRest before it reads a meaning
    // into the root.
    EXPECT_EQ(h.root, 0);
    EXPECT_EQ(h.bass, -1);
    EXPECT_TRUE(h.pitches.empty());
    EXPECT_TRUE(h.intervals.empty());
    EXPECT_TRUE(h.functions.empty());
    EXPECT_TRUE(h.rootCandidates.empty());
    EXPECT_FALSE(h.named || h.ambiguous || h.overridden || h.bassOverridden);
    EXPECT_EQ(h.confidence, 0.0);
}

// Every table quality, spelled on any root over its own root, reads back as itself.
TEST(HarmonyRecognition, EveryTableQualityIsRecognisedOnItsRoot)
{
    for (const auto& quality : chordQualityTable())
        for (int root = 0; root < 12; ++root)
        {
            SCOPED_TRACE(testing::Message() << "quality \"" << quality.name << "\" on " << root);
            // The classes start with 0 and ascend from 48 + root, so the root is always the bass.
            // That settles ties: the notes of C6 also spell Am7, and without the root in the bass
            // the wrong one of the two could be chosen.
            std::vector<int> pitches;

            for (const auto pc : quality.pitchClasses)
                pitches.push_back(48 + root + pc);

            const auto h = harmonyFromPitches(pitches);
            EXPECT_TRUE(h.named);
            EXPECT_EQ(h.root, root);
            EXPECT_EQ(h.qualityName, quality.name);
            // Here a whole quality is spelled out, so the match is exact and only the two exact
            // confidences can occur.
            EXPECT_EQ(h.confidence, h.ambiguous ? 0.5 : 1.0);
            EXPECT_EQ(h.functions, quality.tones);
        }
}

// Recognition compares masks for speed; every pitch-class set must read as
// the plain list comparison reads it.
TEST(HarmonyRecognition, MatchesThePlainListComparisonForEveryPitchClassSet)
{
    // Bit pc of the mask stands for pitch class pc. Mask 0 is left out because no pitches make a
    // rest; the other 4095 masks cover each possible set.
    for (int mask = 1; mask < 4096; ++mask)
    {
        std::vector<int> pitches;

        for (int pc = 0; pc < 12; ++pc)
            if ((mask >> pc) & 1)
                pitches.push_back(60 + pc);

        // Put the highest class in the bass half the time, so the bass rule is exercised too.
        if ((mask & 1) == 0 && pitches.size() > 1)
        {
            // Moves the top pitch down two octaves, below all the others, so the list stays
            // ascending and keeps the same classes. Mask 146 holds classes 1, 4 and 7: 61, 64, 67
            // becomes 43, 61, 64. Sets that contain C are left alone, and there the bass is also
            // the lowest class.
            pitches.insert(pitches.begin(), pitches.back() - 24);
            pitches.pop_back();
        }

        SCOPED_TRACE(testing::Message() << "mask " << mask);
        const auto h = harmonyFromPitches(pitches);
        const auto reference = referenceCandidates(pitches);

        // When no quality fits, the root is the lowest sounding class even if another class is in
        // the bass.
        if (reference.empty())
        {
            EXPECT_FALSE(h.named);
            EXPECT_EQ(h.root, relativePitchClasses(pitches, 0).front());
            continue;
        }

        // Candidates with the same root stand next to each other, so a comparison with the last
        // root stored is enough to drop repeats.
        std::vector<int> roots;

        for (const auto& c : reference)
            if (roots.empty() || roots.back() != c.root)
                roots.push_back(c.root);

        // The bass decides between tied roots when it is one of them; otherwise the lowest root is
        // taken. Of the candidates on that root, the first one in table order gives the name.
        const auto bassClass = pitchClassOf(pitches.front());
        const auto root = std::find(roots.begin(), roots.end(), bassClass) != roots.end() ? bassClass : roots.front();
        const auto chosen =
            *std::find_if(reference.begin(), reference.end(), [&](const auto& c) { return c.root == root; });

        ASSERT_TRUE(h.named);
        EXPECT_EQ(h.rootCandidates, roots);
        EXPECT_EQ(h.root, root);
        EXPECT_EQ(h.qualityName, chosen.quality->name);
        EXPECT_EQ(h.confidence, chosen.exact ? (roots.size() > 1 ? 0.5 : 1.0) : (roots.size() > 1 ? 0.25 : 0.6));
    }
}

TEST(FunctionPairs, TableQualitiesGiveTheirPairsOtherListsTheirFunctionalTones)
{
    // {0, 3, 6, 9} is the table's "dim7", so its 9 gets function 4, whereas the general rule used
    // by defaultFunctionPairs gives a 9 function 7. {3, 0} is not in the table's order, so it
    // falls under the general rule and keeps the order it was given.
    EXPECT_EQ(functionPairsFor({0, 3, 7}), (Pairs{{1, 0}, {2, 3}, {3, 7}}));
    EXPECT_EQ(functionPairsFor({0, 3, 6, 9}), (Pairs{{1, 0}, {2, 3}, {3, 6}, {4, 9}}));
    EXPECT_EQ(functionPairsFor({0, 1, 5}), (Pairs{{1, 0}, {5, 1}, {6, 5}}));
    EXPECT_EQ(functionPairsFor({3, 0}), (Pairs{{2, 3}, {1, 0}}));
    EXPECT_TRUE(functionPairsFor({}).empty());
    EXPECT_EQ(defaultFunctionPairs({0, 4, 7, 9}), (Pairs{{1, 0}, {2, 4}, {3, 7}, {7, 9}}));
}

TEST(PitchClassList, HoldsOneToTwelveAscendingPitchClasses)
{
    // The list must rise strictly and stay within 0..11, which by itself limits it to twelve
    // entries. It need not contain 0, so {4, 7} is valid.
    EXPECT_TRUE(isPitchClassList({0}));
    EXPECT_TRUE(isPitchClassList({0, 4, 7}));
    EXPECT_TRUE(isPitchClassList({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_TRUE(isPitchClassList({4, 7}));
    EXPECT_FALSE(isPitchClassList({}));
    EXPECT_FALSE(isPitchClassList({0, 7, 4}));
    EXPECT_FALSE(isPitchClassList({0, 4, 4}));
    EXPECT_FALSE(isPitchClassList({0, 12}));
    EXPECT_FALSE(isPitchClassList({-1, 4}));
}

TEST(SameHarmony, ComparesRootIntervalsFunctionsAndTheEffectiveBass)
{
    const auto rest = harmonyFromPitches({});
    const auto cMajor = harmonyFromPitches({60, 64, 67});
    const auto cMajorOverE = harmonyFromPitches({64, 67, 72});
    const auto aMinor = harmonyFromPitches({57, 60, 64});

    EXPECT_TRUE(sameHarmony(rest, rest, separate));
    EXPECT_FALSE(sameHarmony(rest, cMajor, separate));
    EXPECT_FALSE(sameHarmony(cMajor, rest, separate));
    EXPECT_FALSE(sameHarmony(cMajor, aMinor, separate));
    // Another voicing of the same chord is the same harmony: octaves and doublings are not
    // compared.
    EXPECT_TRUE(sameHarmony(cMajor, harmonyFromPitches({48, 55, 64}), separate));

    // The inversion differs only by its bass, which counts in bass mode 1.
    EXPECT_TRUE(sameHarmony(cMajor, cMajorOverE, separate));
    EXPECT_FALSE(sameHarmony(cMajor, cMajorOverE, {1, false}));
    // The basses 60 and 48 are different pitches but share class 0, so even in bass mode 1 they
    // count as equal.
    EXPECT_TRUE(sameHarmony(cMajor, harmonyFromPitches({48, 64, 67}), {1, false}));

    // An imposed bass counts in any bass mode.
    auto imposed = cMajor;
    // The imposed E differs from what the plain chord counts as its bass. Both directions are
    // checked because only one side carries the flag, and sameness must not depend on which comes
    // first.
    imposed.bassOverridden = true;
    imposed.bass = 64;
    EXPECT_FALSE(sameHarmony(cMajor, imposed, separate));
    EXPECT_FALSE(sameHarmony(imposed, cMajor, separate));

    // Function pairs compare as a set of the same size.
    auto reordered = cMajor;
    std::reverse(reordered.functions.begin(), reordered.functions.end());
    EXPECT_TRUE(sameHarmony(cMajor, reordered, separate));
    auto relabelled = cMajor;
    // Changes the function of the third from 2 to 6 and leaves its interval alone, so only the
    // function number separates the two harmonies.
    relabelled.functions[1].first = 6;
    EXPECT_FALSE(sameHarmony(cMajor, relabelled, separate));
    auto extra = cMajor;
    // The pair {1, 0} is already in the list, so as sets the two would be equal. Only a comparison
    // of the sizes tells them apart.
    extra.functions.emplace_back(1, 0);
    EXPECT_FALSE(sameHarmony(cMajor, extra, separate));
}

TEST(HarmonicPhraseAnalysis, SilenceIsOneRestSpan)
{
    // No notes are valid input: the whole length is still covered, so a caller gets at least one
    // span for any accepted length.
    const auto spans = analyse({}, 8.0);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].start, 0.0);
    EXPECT_EQ(spans[0].end, 8.0);
    EXPECT_TRUE(spans[0].harmony.isRest);
}

TEST(HarmonicPhraseAnalysis, ANoteAndTheSilenceAfterItAreTwoSpans)
{
    // A single pitch is not a rest, yet no quality matches it, so the first span is unnamed and
    // its root is the pitch's own class.
    const auto spans = analyse({{0.0, 4.0, 60}}, 8.0);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].start, 0.0);
    EXPECT_EQ(spans[0].end, 4.0);
    EXPECT_FALSE(spans[0].harmony.isRest);
    EXPECT_FALSE(spans[0].harmony.named);
    EXPECT_EQ(spans[0].harmony.root, 0);
    EXPECT_EQ(spans[1].start, 4.0);
    EXPECT_EQ(spans[1].end, 8.0);
    EXPECT_TRUE(spans[1].harmony.isRest);
}

TEST(HarmonicPhraseAnalysis, BoundariesWithinTheToleranceCutOnce)
{
    // The starts of the second and third notes lie 0.5e-9 apart and become one boundary at the
    // earlier time. Without the tolerance a sliver holding only 60 and 64 would stand between the
    // two spans.
    const auto spans = analyse({{0.0, 4.0, 60}, {1.0, 4.0, 64}, {1.0 + 0.5e-9, 4.0, 67}}, 4.0);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1].start, 1.0);
    EXPECT_EQ(spans[1].harmony.pitches, (std::vector<int>{60, 64, 67}));
}

TEST(HarmonicPhraseAnalysis, ANoteEndingAHairPastTheLengthIsClipped)
{
    // The two ends bracket the tolerance: 0.5e-9 past the length is accepted and cut back to
    // exactly 8.0, while 2e-9 past it is refused.
    const auto spans = analyse({{0.0, 8.0 + 0.5e-9, 60}}, 8.0);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].end, 8.0);
    EXPECT_EQ(analysisFailure({{0.0, 8.0 + 2e-9, 60}}, 8.0), noteMessage);
}

// Random overlapping notes: the spans tile [0, length] and each one holds
// exactly the pitches that sound in its middle.
TEST(HarmonicPhraseAnalysis, SpansTileTheLengthWithTheSoundingPitches)
{
    // A fixed seed repeats the same notes on each run with a given standard library. Times are
    // multiples of 0.25, which a double holds exactly, so the boundaries below can be compared
    // without a margin. The latest start is 63 * 0.25 = 15.75, so an end clipped to 16 still lies
    // after its start.
    std::mt19937 random(26);
    std::uniform_int_distribution<int> quarter(0, 63);
    std::uniform_int_distribution<int> length(1, 12);
    std::uniform_int_distribution<int> pitch(48, 72);
    std::vector<HarmonicPhraseNote> notes;

    for (int i = 0; i < 120; ++i)
    {
        const auto start = quarter(random) * 0.25;
        notes.push_back({start, std::min(start + length(random) * 0.25, 16.0), pitch(random)});
    }

    const auto spans = analyse(notes, 16.0);
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.front().start, 0.0);
    EXPECT_EQ(spans.back().end, 16.0);

    for (std::size_t i = 0; i < spans.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "span " << i);
        EXPECT_LT(spans[i].start, spans[i].end);

        if (i > 0)
        {
            EXPECT_EQ(spans[i].start, spans[i - 1].end);
        }

        // Nothing starts or stops inside a span, so its middle stands for all of it and avoids the
        // question of who owns an edge. Unisons are removed below because a span lists each pitch
        // once.
        const auto middle = (spans[i].start + spans[i].end) / 2.0;
        std::vector<int> sounding;

        for (const auto& note : notes)
            if (note.start <= middle && middle < note.end)
                sounding.push_back(note.pitch);

        std::sort(sounding.begin(), sounding.end());
        sounding.erase(std::unique(sounding.begin(), sounding.end()), sounding.end());
        EXPECT_EQ(spans[i].harmony.pitches, sounding);
        EXPECT_EQ(spans[i].harmony.isRest, sounding.empty());
    }
}

TEST(HarmonicPhraseAnalysis, RefusesLengthsAndCountsBeyondItsLimits)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    // The length must be finite and greater than 0; a comparison with NaN is false, so it needs
    // refusing as well.
    EXPECT_EQ(analysisFailure({}, 0.0), limitsMessage);
    EXPECT_EQ(analysisFailure({}, -1.0), limitsMessage);
    EXPECT_EQ(analysisFailure({}, nan), limitsMessage);
    EXPECT_EQ(analysisFailure({}, infinity), limitsMessage);

    // The limit itself is allowed and one note more is not. All the notes are identical, so the
    // full list still gives a single span.
    std::vector<HarmonicPhraseNote> notes(maxHarmonicPhraseEvents, {0.0, 1.0, 60});
    EXPECT_EQ(analyse(notes, 1.0).size(), 1u);
    notes.push_back({0.0, 1.0, 60});
    EXPECT_EQ(analysisFailure(notes, 1.0), limitsMessage);

    // The limit check comes first: the broken note is never looked at.
    notes.push_back({-1.0, 1.0, 60});
    EXPECT_EQ(analysisFailure(notes, 1.0), limitsMessage);

    // The loop runs up to and including the limit and so makes one override too many. The length
    // grows by one as well, so that each of them fits and only the count can be the reason for the
    // refusal.
    std::vector<HarmonyOverride> overrides;

    for (int i = 0; i <= maxHarmonicPhraseEvents; ++i)
        overrides.push_back(overrideOf(i, i + 1, 0));

    EXPECT_EQ(analysisFailure({}, maxHarmonicPhraseEvents + 1.0, overrides), limitsMessage);
    overrides.pop_back();
    // The limit applies to overrides too. Over silence they have no effect on the harmony but
    // still cut it, so merging is needed to get back to a single rest.
    EXPECT_EQ(analyse({}, maxHarmonicPhraseEvents + 1.0, overrides, merged).size(), 1u);
}

TEST(HarmonicPhraseAnalysis, RefusesNotesWithBadTimesOrPitches)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // A start must lie before the length, so 8.0 is already too late, and a note of zero or
    // negative duration is refused. Pitches run from 0 to 127.
    const std::vector<HarmonicPhraseNote> badNotes{
        {-0.5, 1.0, 60}, {8.0, 9.0, 60}, {2.0, 2.0, 60}, {3.0, 2.0, 60}, {nan, 1.0, 60},
        {0.0, nan, 60},  {0.0, 1.0, -1}, {0.0, 1.0, 128},
    };

    for (const auto& bad : badNotes)
    {
        SCOPED_TRACE(testing::Message() << bad.start << " .. " << bad.end << " pitch " << bad.pitch);
        // The bad note comes after a good one, so a check that looked only at the first note would
        // not pass.
        EXPECT_EQ(analysisFailure({{0.0, 1.0, 60}, bad}, 8.0), noteMessage);
    }

    // Both ends of the pitch range are accepted. The three spans are the first note, the silence
    // from 1.0 to 7.5 and the last note.
    EXPECT_EQ(analyse({{0.0, 1.0, 0}, {7.5, 8.0, 127}}, 8.0).size(), 3u);
}

TEST(HarmonicPhraseAnalysis, RefusesInvalidOrOverlappingOverrides)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* description;
        std::vector<HarmonyOverride> overrides;
    };

    auto badBass = overrideOf(0.0, 2.0, 0);
    badBass.hasBass = true;
    badBass.bass = 12;

    // Overrides must already be in time order; they are refused, not sorted. The thirteen
    // intervals have to repeat a value, since only twelve fit into 0..11. The bass is checked only
    // when hasBass is set, which the accepted case after the loop relies on.
    const std::vector<Case> cases{
        {"out of time order", {overrideOf(4.0, 6.0, 0), overrideOf(0.0, 2.0, 0)}},
        {"overlapping", {overrideOf(0.0, 4.0, 0), overrideOf(3.0, 6.0, 0)}},
        {"before the start", {overrideOf(-1.0, 2.0, 0)}},
        {"empty", {overrideOf(2.0, 2.0, 0)}},
        {"past the length", {overrideOf(6.0, 8.0 + 2e-9, 0)}},
        {"not finite", {overrideOf(nan, 2.0, 0)}},
        {"root 12", {overrideOf(0.0, 2.0, 12)}},
        {"root -1", {overrideOf(0.0, 2.0, -1)}},
        {"intervals out of order", {overrideOf(0.0, 2.0, 0, {0, 7, 4})}},
        {"interval 12", {overrideOf(0.0, 2.0, 0, {0, 12})}},
        {"thirteen intervals", {overrideOf(0.0, 2.0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11})}},
        {"bass 12", {badBass}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(analysisFailure({{0.0, 8.0, 60}}, 8.0, c.overrides), overrideMessage);
    }

    // Touching overrides, a bass outside 0..11 that is not used, and an end a hair past the length are fine.
    auto unusedBass = overrideOf(4.0, 8.0 + 0.5e-9, 0);
    unusedBass.bass = 40;
    EXPECT_EQ(analyse({{0.0, 8.0, 60}}, 8.0, {overrideOf(0.0, 4.0, 0), unusedBass}).size(), 2u);
}

TEST(HarmonicPhraseAnalysis, OverridesImposeRootIntervalsAndBass)
{
    struct Case
    {
        const char* description;
        std::vector<int> pitches;
        HarmonyOverride imposed;
        int root;
        std::vector<int> intervals;
        const char* quality;
        Pairs functions;
        int bass;
        bool bassOverridden;
    };

    // An imposed bass goes to the nearest pitch of its class. From 60, class 4 is 4 up (64), class
    // 7 is 5 down (55), and class 6 is 6 either way and goes down (54). At the edges the other
    // direction is taken: from 127, class 0 would be 132 and becomes 120; from 0, class 7 would be
    // -5 and becomes 7. A new root without intervals re-reads the sounding classes: C E G over E
    // is {0, 3, 8}, which the table lacks, so it is named "Override".
    const std::vector<Case> cases{
        {"root and intervals from the table", {60, 64, 67}, overrideOf(0.0, 4.0, 9, {0, 3, 7}), 9, {0, 3, 7}, "m",
         {{1, 0}, {2, 3}, {3, 7}}, 60, false},
        {"a new root over the sounding classes", {60, 64, 67}, overrideOf(0.0, 4.0, 4), 4, {0, 3, 8}, "Override",
         {{1, 0}, {2, 3}, {3, 8}}, 60, false},
        {"imposed intervals outside the table", {60, 64, 67}, overrideOf(0.0, 4.0, 0, {0, 1, 2}), 0, {0, 1, 2},
         "Override", {{1, 0}, {5, 1}, {5, 2}}, 60, false},
        // The same root without intervals keeps what recognition found.
        {"the recognised root kept", {60, 64, 66, 67}, overrideOf(0.0, 4.0, 0), 0, {0, 4, 6, 7}, "",
         {{1, 0}, {2, 4}, {3, 7}, {3, 6}}, 60, false},
        {"bass up by the shorter way", {60, 64, 67}, overrideOf(0.0, 4.0, 0, {}, 4), 0, {0, 4, 7}, "",
         {{1, 0}, {2, 4}, {3, 7}}, 64, true},
        {"bass down by the shorter way", {60, 64, 67}, overrideOf(0.0, 4.0, 0, {}, 7), 0, {0, 4, 7}, "",
         {{1, 0}, {2, 4}, {3, 7}}, 55, true},
        {"a tritone moves the bass down", {60, 64, 67}, overrideOf(0.0, 4.0, 0, {}, 6), 0, {0, 4, 7}, "",
         {{1, 0}, {2, 4}, {3, 7}}, 54, true},
        {"bass kept inside the top of the range", {127}, overrideOf(0.0, 4.0, 7, {}, 0), 7, {0}, "", {{1, 0}}, 120,
         true},
        {"bass kept inside the bottom of the range", {0}, overrideOf(0.0, 4.0, 0, {}, 7), 0, {0}, "", {{1, 0}}, 7,
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        std::vector<HarmonicPhraseNote> notes;

        for (const auto pitch : c.pitches)
            notes.push_back({0.0, 4.0, pitch});

        const auto spans = analyse(notes, 4.0, {c.imposed});
        ASSERT_EQ(spans.size(), 1u);
        const auto& h = spans[0].harmony;
        EXPECT_EQ(h.root, c.root);
        EXPECT_EQ(h.intervals, c.intervals);
        EXPECT_EQ(h.qualityName, juce::String(c.quality));
        EXPECT_EQ(h.functions, c.functions);
        EXPECT_EQ(h.bass, c.bass);
        EXPECT_EQ(h.bassOverridden, c.bassOverridden);
        // The pitches remain those that sound, even when the imposed bass, such as 55, is not
        // among them. The override counts as certain, so confidence is 1.0 and its root is the
        // sole candidate.
        EXPECT_EQ(h.pitches, c.pitches);
        EXPECT_EQ(h.confidence, 1.0);
        EXPECT_TRUE(h.named);
        EXPECT_TRUE(h.overridden);
        EXPECT_FALSE(h.ambiguous);
        EXPECT_EQ(h.rootCandidates, std::vector<int>{c.root});
    }
}

TEST(HarmonicPhraseAnalysis, OverridesApplyOnlyWhereTheyLieAndNeverToSilence)
{
    const auto notes = joined({chord(0.0, 2.0, {60, 64, 67}), chord(4.0, 8.0, {60, 64, 67})});
    const auto spans = analyse(notes, 8.0, {overrideOf(1.0, 3.0, 9, {0, 3, 7}), overrideOf(5.0, 6.0, 2, {0, 3, 7})});

    // Each pair is a start and a root, with -1 for a rest. The first override reaches from the
    // chord into the silence: it recolours 1.0 to 2.0 and leaves the rest a rest, but its end
    // still cuts the silence at 3.0.
    const std::vector<std::pair<double, int>> expected{{0.0, 0}, {1.0, 9}, {2.0, -1}, {3.0, -1},
                                                       {4.0, 0}, {5.0, 2}, {6.0, 0}};
    ASSERT_EQ(spans.size(), expected.size());

    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "span " << i);
        EXPECT_EQ(spans[i].start, expected[i].first);
        EXPECT_EQ(spans[i].harmony.isRest, expected[i].second < 0);
        // Roots 9 and 2 come only from the overrides, as the held chord has root 0.
        EXPECT_EQ(spans[i].harmony.overridden, expected[i].second == 9 || expected[i].second == 2);

        if (expected[i].second >= 0)
        {
            EXPECT_EQ(spans[i].harmony.root, expected[i].second);
        }
    }
}

// A note a hair before an override's start opens the span the override owns.
TEST(HarmonicPhraseAnalysis, AnOverrideOwnsASpanThatOpensWithinTheToleranceOfItsStart)
{
    const auto notes = joined({chord(0.0, 2.0 - 0.5e-9, {60, 64, 67}), chord(2.0 - 0.5e-9, 4.0, {57, 60, 64})});
    // The two boundaries near 2.0 fall together at the earlier time, so the second span opens
    // 0.5e-9 before its override and, strictly, while the first one is still running. The
    // tolerance gives it to the second. Neither chord has root 5 or 2, so the roots show which
    // override was used.
    const auto spans = analyse(notes, 4.0, {overrideOf(0.0, 2.0, 5, {0, 4, 7}), overrideOf(2.0, 4.0, 2, {0, 3, 7})});
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].harmony.root, 5);
    EXPECT_EQ(spans[1].harmony.root, 2);
}

TEST(HarmonicPhraseAnalysis, MergingJoinsNeighboursWithTheSameHarmony)
{
    const auto held = chord(0.0, 8.0, {60, 64, 67});
    // This override names the root the chord already has and no intervals, so the middle piece
    // differs only in details such as the overridden flag, which the comparison ignores.
    const std::vector<HarmonyOverride> sameRoot{overrideOf(2.0, 4.0, 0)};

    // The override cuts the held chord but changes nothing that sameness sees.
    EXPECT_EQ(analyse(held, 8.0, sameRoot, separate).size(), 3u);
    const auto joinedSpans = analyse(held, 8.0, sameRoot, merged);
    ASSERT_EQ(joinedSpans.size(), 1u);
    EXPECT_EQ(joinedSpans[0].start, 0.0);
    EXPECT_EQ(joinedSpans[0].end, 8.0);
    // The flag comes from the middle piece alone: one overridden piece marks the whole joined
    // span.
    EXPECT_TRUE(joinedSpans[0].harmony.overridden);

    // A different harmony in between keeps the spans apart.
    EXPECT_EQ(analyse(held, 8.0, {overrideOf(2.0, 4.0, 9, {0, 3, 7})}, merged).size(), 3u);

    // Silence merges with silence only.
    const auto rests = analyse({{2.0, 3.0, 60}}, 8.0, {overrideOf(4.0, 5.0, 0)}, merged);
    ASSERT_EQ(rests.size(), 3u);
    EXPECT_EQ(rests[2].start, 3.0);
    EXPECT_TRUE(rests[2].harmony.isRest);
}

TEST(HarmonicPhraseAnalysis, AMergedSpanKeepsTheWeakestConfidenceAndEveryRootCandidate)
{
    // C6 is ambiguous with Am7; an override on the first half settles it there.
    const auto spans = analyse(chord(0.0, 4.0, {60, 64, 67, 69}), 4.0, {overrideOf(0.0, 2.0, 0)}, merged);
    ASSERT_EQ(spans.size(), 1u);
    const auto& h = spans[0].harmony;
    EXPECT_EQ(h.confidence, 0.5);
    EXPECT_TRUE(h.ambiguous);
    EXPECT_TRUE(h.overridden);
    EXPECT_TRUE(h.named);
    EXPECT_EQ(h.rootCandidates, (std::vector<int>{0, 9}));

    // An override names a lone pitch; merged with the unnamed rest of it the span is unnamed.
    const auto lone = analyse({{0.0, 4.0, 60}}, 4.0, {overrideOf(0.0, 2.0, 0)}, merged);
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_FALSE(lone[0].harmony.named);
    EXPECT_EQ(lone[0].harmony.confidence, 0.0);
}

TEST(HarmonicPhraseAnalysis, AMergedSpanTakesAnImposedBass)
{
    // First inversion, then the same chord with its root imposed as bass: the same effective bass.
    const auto spans = analyse(chord(0.0, 4.0, {64, 67, 72}), 4.0, {overrideOf(2.0, 4.0, 0, {}, 0)}, merged);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].harmony.bass, 60);
    EXPECT_TRUE(spans[0].harmony.bassOverridden);
}

TEST(HarmonicPhraseAnalysis, RefusesMoreThanTheSpanLimit)
{
    // Each note and the silence after it make two spans: 65536 in all.
    std::vector<HarmonicPhraseNote> notes;

    for (int i = 0; i < maxHarmonicPhraseEvents; ++i)
        notes.push_back({static_cast<double>(i), i + 0.5, 60 + i % 2});

    const auto length = static_cast<double>(maxHarmonicPhraseEvents);
    // The override starts inside the first note and ends together with it, which adds one cut:
    // 65537 spans, exactly the limit.
    EXPECT_EQ(analyse(notes, length, {overrideOf(0.25, 0.5, 0)}).size(), static_cast<std::size_t>(maxHarmonySpans));

    auto spans = sentinelSpans();
    auto result = juce::Result::ok();
    // Ending the override at 0.3 adds a second cut inside the first note and takes the count one
    // past the limit. The call has to fail as a whole and must not hand back the spans it had room
    // for.
    analyseHarmonicPhrase(result, notes, length, spans, {overrideOf(0.25, 0.3, 0)}, separate);
    EXPECT_EQ(result.getErrorMessage(), spanLimitMessage);
    expectSentinel(spans);
}
